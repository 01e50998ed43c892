// The widget driver on real widgets of an offscreen window: finding by object name, clicks
// with real mouse events, waiting with a time-out, and answering a modal message box.
#include "tools/uiauto/ui_automation.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace brelka::uiauto {
namespace {

class UiAutomation : public ::testing::Test {
protected:
    void SetUp() override {
        window.setObjectName(QStringLiteral("window"));
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("Apply"), &window);
        button->setObjectName(QStringLiteral("applyButton"));
        check = new QCheckBox(QStringLiteral("Advanced"), &window);
        check->setObjectName(QStringLiteral("advancedCheck"));
        layout->addWidget(button);
        layout->addWidget(check);
        window.show();
    }

    QWidget window;
    QPushButton* button = nullptr;
    QCheckBox* check = nullptr;
};

TEST_F(UiAutomation, FindsWidgetsByObjectName) {
    EXPECT_EQ(findWidget(QStringLiteral("applyButton")), button);
    EXPECT_EQ(find<QCheckBox>(QStringLiteral("advancedCheck"), &window), check);
    EXPECT_EQ(findWidget(QStringLiteral("window")), &window);
    EXPECT_EQ(find<QCheckBox>(QStringLiteral("applyButton")), nullptr) << "wrong type";
    EXPECT_EQ(findWidget(QStringLiteral("missing")), nullptr);
}

TEST_F(UiAutomation, ClicksWithRealMouseEvents) {
    QSignalSpy pressed(button, &QPushButton::pressed);
    QSignalSpy clicked(button, &QPushButton::clicked);
    ASSERT_TRUE(click(QStringLiteral("applyButton")));
    EXPECT_EQ(pressed.count(), 1) << "a press went through the widget's mouse handling";
    EXPECT_EQ(clicked.count(), 1);

    ASSERT_TRUE(click(check));
    EXPECT_TRUE(check->isChecked());

    // A disabled, hidden or missing widget is not clicked.
    button->setEnabled(false);
    EXPECT_FALSE(click(button));
    check->hide();
    EXPECT_FALSE(click(check));
    EXPECT_FALSE(click(QStringLiteral("missing")));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(UiAutomation, WaitsForAConditionOrItsTimeOut) {
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTimer::singleShot(0, button, [this] { click(button); });
    EXPECT_TRUE(waitFor([&] { return clicked.count() == 1; }));
    EXPECT_FALSE(waitFor([] { return false; }, 20));
}

TEST_F(UiAutomation, AnswersTheNextMessageBoxByButtonText) {
    {
        MessageBoxAnswer answer(QStringLiteral("No"));
        const auto result = QMessageBox::question(&window, QStringLiteral("Confirm"), QStringLiteral("Replace it?"));
        EXPECT_EQ(result, QMessageBox::No);
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(answer.text(), QStringLiteral("Replace it?"));
    }
    {
        // A box with its own buttons and an informative text; mnemonics do not count.
        MessageBoxAnswer answer(QStringLiteral("Keep Both"));
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("Error"),
                        QMessageBox::NoButton, &window);
        box.setInformativeText(QStringLiteral("The file exists."));
        QPushButton* keep = box.addButton(QStringLiteral("&Keep Both"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        EXPECT_EQ(box.clickedButton(), keep);
        EXPECT_EQ(answer.informativeText(), QStringLiteral("The file exists."));
    }
    {
        // No such button: the box stays open, and the test can close it itself.
        MessageBoxAnswer answer(QStringLiteral("Retry"));
        QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), QStringLiteral("Done"),
                        QMessageBox::Ok, &window);
        // Closed after the answer's own attempt, which is queued when the box is shown.
        QTimer::singleShot(0, &box, [&] {
            QTimer::singleShot(0, &box, [&] { box.button(QMessageBox::Ok)->click(); });
        });
        box.exec();
        EXPECT_FALSE(answer.answered());
        EXPECT_FALSE(answer.buttonFound());
    }
}

}  // namespace
}  // namespace brelka::uiauto
