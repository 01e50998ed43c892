#include "platform/appkit/alert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cstdio>

namespace platform::appkit {

int Alert::runModal() const {
    std::vector<std::string> titles = buttons_;
    if (titles.empty()) titles.push_back("OK");
    QApplication* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr || application->thread() != QThread::currentThread()) {
        std::fprintf(stderr, "%s\n%s\n", messageText.c_str(), informativeText.c_str());
        std::fflush(stderr);
        return 0;
    }
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setText(QString::fromStdString(messageText));
    box.setInformativeText(QString::fromStdString(informativeText));
    std::vector<QPushButton*> pushButtons;
    for (const std::string& title : titles) {
        pushButtons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    }
    box.setDefaultButton(pushButtons.front());
    box.exec();
    for (size_t i = 0; i < pushButtons.size(); ++i) {
        if (box.clickedButton() == pushButtons[i]) return int(i);
    }
    return 0;
}

}  // namespace platform::appkit
