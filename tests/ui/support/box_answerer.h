// Answers every information box that comes up while it lives (polling the modal widget every
// 5 ms) and keeps their informative texts.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

namespace brelka::test {

class BoxAnswerer {
public:
    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->informativeText());
                box->accept();
            }
        });
        timer_.start(5);
    }
    std::vector<QString> texts;

private:
    QTimer timer_;
};

}  // namespace brelka::test
