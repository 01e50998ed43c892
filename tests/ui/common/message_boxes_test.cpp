/*
 * Checks the layout of the message box class and the functions that show information, errors and
 * questions. The layout tests build a box without showing it and measure its informative label
 * against widths taken from the application font. The other tests call functions that block until
 * the box is closed, so each first queues an answer that runs inside the box's own event loop.
 */
#include "ui/common/message_boxes.h"
#include "ui/common/osx_message_box.h"

#include "ui/support/qt_warning_scope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace brelka {
namespace {

QLabel* informativeLabel(QMessageBox& box) {
    // Qt's internal name for the label that holds the informative text; the search gives null if
    // the box has no such label.
    return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
}

int sixtyLetters() {
    // Measured at run time, since the widest label allowed depends on the application font.
    return QFontMetrics(QApplication::font()).horizontalAdvance(QString(60, QLatin1Char('H')));
}

TEST(OSXMessageBox, ShortTextGetsTheMinimumLabelWidth) {
    test::QtWarningScope warnings;
    OSXMessageBox box(nullptr, QStringLiteral("Information"), QStringLiteral("Saved."));
    QLabel* label = informativeLabel(box);
    ASSERT_NE(label, nullptr);
    // Equal minimum and maximum fix the label at 310 pixels even for a short text.
    EXPECT_EQ(label->minimumWidth(), 310);
    EXPECT_EQ(label->maximumWidth(), 310);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->contentsMargins().bottom(), 9);
    EXPECT_EQ(box.contentsMargins(), QMargins(16, 14, 10, 1));
    EXPECT_EQ(box.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(box.sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(box.text(), QStringLiteral("Information"));
}

TEST(OSXMessageBox, LineBetweenTheMinimumAndSixtyLettersSetsTheWidth) {
    // Lines are measured one by one; empty lines do not count.
    const QString line = QString(40, QLatin1Char('H'));
    OSXMessageBox box(nullptr, QStringLiteral("Information"),
                      QStringLiteral("short\n\n") + line + QStringLiteral("\nend"));
    const int lineWidth = QFontMetrics(QApplication::font()).boundingRect(line).width();
    // These two bounds make sure that the line itself sets the width: above 306, the 4 extra
    // pixels lift it over the minimum of 310, and below sixty letters the upper limit does not
    // apply.
    ASSERT_GT(lineWidth, 306);
    ASSERT_LT(lineWidth, sixtyLetters());
    const QMargins margins = informativeLabel(box)->contentsMargins();
    // A line of 400 pixels in a label without side margins gives 404.
    EXPECT_EQ(informativeLabel(box)->width(), lineWidth + margins.left() + margins.right() + 4);
}

TEST(OSXMessageBox, TextWiderThanSixtyLettersWrapsAtTheirWidth) {
    QString text;
    // Thirty words make 200 characters with their spaces, enough to pass the limit.
    for (int i = 0; i < 30; ++i) {
        text += QStringLiteral("word%1 ").arg(i);
    }
    OSXMessageBox box(nullptr, QStringLiteral("Information"), text);
    QLabel* label = informativeLabel(box);
    EXPECT_EQ(label->minimumWidth(), sixtyLetters());
    EXPECT_EQ(label->maximumWidth(), sixtyLetters());
    EXPECT_TRUE(label->wordWrap());
    // Taller than two lines of text, so the label really wraps at this width.
    EXPECT_GT(label->heightForWidth(sixtyLetters()), 2 * QFontMetrics(label->font()).height());
}

TEST(OSXMessageBox, MarkupInANameShowsAsWritten) {
    const QString message = QStringLiteral("Cannot read \"<b>Grain & Co</b>.dnp\"");
    OSXMessageBox box(nullptr, QStringLiteral("Error"), message);
    QLabel* label = informativeLabel(box);
    // With Qt's automatic format the tags would be taken as markup and vanish from the name.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), message);
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
}

// Runs `inspect` on the modal box once it is shown, then presses `button` on it.
void answerNextBox(std::function<void(QMessageBox&)> inspect, QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [inspect = std::move(inspect), button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspect(*box);
        QAbstractButton* pressed = box->button(button);
        // Without the button nothing would end the box's event loop; rejecting it lets the test go
        // on and fail instead of hanging.
        if (pressed == nullptr) {
            box->reject();
            return;
        }
        pressed->click();
    });
}

TEST(MessageBoxes, InformationAddsBreakPointsToLongWords) {
    const QString path = QStringLiteral("/") + QString(70, QLatin1Char('p'));
    QString shown, kind;
    answerNextBox(
        [&](QMessageBox& box) {
            kind = box.text();
            shown = box.informativeText();
        },
        QMessageBox::Ok);
    showInformation(path);
    EXPECT_EQ(kind, QStringLiteral("Information"));
    // The path has 71 characters. A zero-width space goes in after the slash and 60 letters,
    // leaving 10 letters behind it, so the label can wrap there without a visible mark.
    EXPECT_EQ(shown, path.left(61) + QChar(0x200B) + path.mid(61));
}

TEST(MessageBoxes, ErrorShowsTheMessageUnchanged) {
    // The last two bytes are one accented letter in UTF-8, which checks the decoding; the run of
    // 70 letters checks that no break point is added.
    const std::string message = "/" + std::string(70, 'e') + " \xC3\xA9";
    QString shown, kind;
    answerNextBox(
        [&](QMessageBox& box) {
            kind = box.text();
            shown = box.informativeText();
        },
        QMessageBox::Ok);
    showError(message.c_str());
    EXPECT_EQ(kind, QStringLiteral("Error"));
    EXPECT_EQ(shown, QString::fromStdString(message));
}

TEST(MessageBoxes, ConfirmationAnswersTheButtonAndKeepsEmptyCaptions) {
    QString yes, no;
    answerNextBox(
        [&](QMessageBox& box) {
            // The captions are read while the box is open, because it no longer exists once
            // askConfirmation has returned.
            yes = box.button(QMessageBox::Yes)->text();
            no = box.button(QMessageBox::No)->text();
        },
        QMessageBox::Yes);
    EXPECT_EQ(askConfirmation(QStringLiteral("Replace?"), QString(), QStringLiteral("Keep")),
              QMessageBox::Yes);
    // An empty caption leaves the standard text, mnemonic and translation included.
    EXPECT_EQ(yes, QMessageBox().tr("&Yes"));
    EXPECT_EQ(no, QStringLiteral("Keep"));

    QString kind;
    answerNextBox([&](QMessageBox& box) { kind = box.text(); }, QMessageBox::No);
    EXPECT_EQ(askConfirmation(QStringLiteral("Replace?")), QMessageBox::No);
    EXPECT_EQ(kind, QStringLiteral("Confirm"));

    // Closing the box with Escape counts as No.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(askConfirmation(QStringLiteral("Replace?"), QStringLiteral("Replace"), QString()),
              QMessageBox::No);
}

TEST(MessageBoxes, FrameTooSmall) {
    EXPECT_EQ(frameTooSmallMessage(48, 48),
              QStringLiteral("Frame is too small. It should be at least 48x48 pixels large."));
    QString shown;
    answerNextBox([&](QMessageBox& box) { shown = box.informativeText(); }, QMessageBox::Ok);
    // Unequal numbers show that width comes before height, which 48x48 cannot.
    showFrameTooSmall(64, 32);
    EXPECT_EQ(shown, QStringLiteral("Frame is too small. It should be at least 64x32 pixels large."));
}

}  // namespace
}  // namespace brelka
