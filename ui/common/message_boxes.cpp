#include "ui/common/message_boxes.h"

#include "ui/common/dialog_placement.h"
#include "ui/common/hooks.h"
#include "ui/common/osx_message_box.h"
#include "ui/common/utilities.h"

#include <QAbstractButton>

namespace brelka {
namespace {

constexpr int kInformationBreakLimit = 60;

int runBox(const QString& kind, const QString& message) {
    OSXMessageBox box(dialogParent(nullptr), kind, message);
    return box.exec();
}

}  // namespace

int showInformation(const QString& message) {
    return runBox(QMessageBox::tr("Information"), insertBreakPoints(message, kInformationBreakLimit));
}

int showInformation(const char* utf8Message) { return showInformation(QString::fromUtf8(utf8Message)); }

int showInformation(const std::string& utf8Message) {
    return showInformation(QString::fromStdString(utf8Message));
}

int showError(const QString& message) { return runBox(QMessageBox::tr("Error"), message); }

int showError(const char* utf8Message) { return showError(QString::fromUtf8(utf8Message)); }

QMessageBox::StandardButton askConfirmation(const QString& message) {
    return askConfirmation(message, QString(), QString());
}

QMessageBox::StandardButton askConfirmation(const QString& message, const QString& yesText,
                                            const QString& noText) {
    OSXMessageBox box(dialogParent(nullptr), QMessageBox::tr("Confirm"), message);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    if (!yesText.isEmpty()) {
        box.button(QMessageBox::Yes)->setText(yesText);
    }
    if (!noText.isEmpty()) {
        box.button(QMessageBox::No)->setText(noText);
    }
    box.exec();
    return box.standardButton(box.clickedButton()) == QMessageBox::Yes ? QMessageBox::Yes
                                                                       : QMessageBox::No;
}

QString frameTooSmallMessage(int minimumWidth, int minimumHeight) {
    return QStringLiteral("Frame is too small. It should be at least %1x%2 pixels large.")
        .arg(minimumWidth)
        .arg(minimumHeight);
}

void showFrameTooSmall(int minimumWidth, int minimumHeight) {
    showInformation(frameTooSmallMessage(minimumWidth, minimumHeight));
}

void showNativeAlert(const char* utf8Message) { uiHooks().showNativeAlert(utf8Message); }

}  // namespace brelka
