// One started and one finished notification per burst of typing.
#include "ui/widgets/controls/edit_handlers.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace brelka {
namespace {

// Checks that a run of changes is reported as one start and one finish, both through the edit
// widgets and on the handler directly. The first change opens an edit; a quiet second, Enter or
// losing the focus closes it. Signal spies count both ends, and a finish with no open edit has to
// stay silent.
TEST(AdvancedLineEdit, ABurstOfTypingIsOneEdit) {
    AdvancedLineEdit edit;
    QSignalSpy started(&edit, &AdvancedLineEdit::textEditStarted);
    QSignalSpy finished(&edit, &AdvancedLineEdit::textEditFinished);
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 0);
    // A second of quiet finishes the edit.
    EXPECT_TRUE(finished.wait(5000));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
}

TEST(AdvancedLineEdit, EnterInThePauseFinishesAtOnceAndOnlyOnce) {
    AdvancedLineEdit edit;
    QSignalSpy started(&edit, &AdvancedLineEdit::textEditStarted);
    QSignalSpy finished(&edit, &AdvancedLineEdit::textEditFinished);
    QTest::keyClicks(&edit, QStringLiteral("xy"));
    // Return closes the edit without waiting for the quiet time, so the count is checked with no
    // wait.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    // The timer was stopped: nothing more comes.
    const auto timers = edit.findChildren<QTimer*>();
    for (const QTimer* timer : timers) EXPECT_FALSE(timer->isActive());
    // No edit is open any more, so a second Return must not report another finish.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    QTest::keyClicks(&edit, QStringLiteral("z"));
    // The new key opens a second edit, which shows that an early finish leaves the widget ready
    // for the next burst.
    EXPECT_EQ(started.count(), 2);
}

TEST(AdvancedEditHandler, QuietTimeIsOneSecondSingleShot) {
    AdvancedEditHandler handler;
    // The lookup works only while the timer is a child of the handler.
    QTimer* timer = handler.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isSingleShot());
    QSignalSpy started(&handler, &AdvancedEditHandler::editStarted);
    QSignalSpy finished(&handler, &AdvancedEditHandler::editFinished);
    handler.onEditingFinished();  // nothing open: nothing finishes
    EXPECT_EQ(finished.count(), 0);
    handler.onEditNotify();
    // This call falls inside the edit opened by the one before, so only one start is counted.
    handler.onEditNotify();
    EXPECT_EQ(started.count(), 1);
    handler.onEditingFinished();
    handler.onEditingFinished();
    EXPECT_EQ(finished.count(), 1);
}

TEST(AdvancedPlainTextEdit, LosingFocusFinishesTheEdit) {
    QWidget window;
    auto* edit = new AdvancedPlainTextEdit(&window);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    // A widget gets the keyboard focus only in the active window, and the finish below depends on
    // focus really moving.
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QSignalSpy started(edit, &AdvancedPlainTextEdit::textChangeStarted);
    QSignalSpy finished(edit, &AdvancedPlainTextEdit::textChangeFinished);
    QTest::keyClicks(edit, QStringLiteral("mode"));
    EXPECT_EQ(started.count(), 1);
    other->setFocus();
    // There is no wait before this check, so the finish comes from the lost focus and not from the
    // timer.
    EXPECT_EQ(finished.count(), 1);
}

}  // namespace
}  // namespace brelka
