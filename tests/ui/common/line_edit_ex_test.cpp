/*
 * Checks a line edit that counts the drags over it and signals changes of focus and double clicks.
 * The drag tests build the events by hand and send them straight to the widget, then compare the
 * count with the number of change signals. The last test compares a grab of the widget with a
 * stored picture.
 */
#include "ui/common/line_edit_ex.h"

#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace brelka {
namespace {

class LineEditExDrags : public ::testing::Test {
protected:
    // Drops reach only a widget on the screen.
    void SetUp() override {
        edit_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit_));
    }

    // sendEvent delivers before it returns, so the event can live on the stack and the count can
    // be read right after the call.
    void enter() {
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &mime_, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&edit_, &event);
    }
    void leave() {
        QDragLeaveEvent event;
        QApplication::sendEvent(&edit_, &event);
    }
    void move() {
        QDragMoveEvent event(QPoint(6, 6), Qt::CopyAction, &mime_, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&edit_, &event);
    }
    void drop() {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime_, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&edit_, &event);
    }

    test::QtWarningScope warnings_;
    QMimeData mime_;
    LineEditEx edit_;
    // Declared after edit_, because members are initialised in this order and the spy connects to
    // the finished widget.
    QSignalSpy changes_{&edit_, &LineEditEx::dragEnterCntChanged};
};

TEST_F(LineEditExDrags, CountFollowsEnterLeaveAndDrop) {
    mime_.setText(QStringLiteral("/tmp/folder"));
    enter();
    EXPECT_EQ(edit_.dragEnterCnt(), 1);
    leave();
    EXPECT_EQ(edit_.dragEnterCnt(), 0);
    enter();
    move();
    EXPECT_EQ(edit_.dragEnterCnt(), 1);
    drop();
    EXPECT_EQ(edit_.dragEnterCnt(), 0);
    // Two enters, one leave and one drop; the move changes nothing and so sends no signal.
    EXPECT_EQ(changes_.count(), 4);
    EXPECT_EQ(edit_.text(), QStringLiteral("/tmp/folder"));
}

TEST_F(LineEditExDrags, LeaveWithoutEnterStaysAtZero) {
    leave();
    leave();
    // The count stops at zero. If it fell to -2 here, the enter below would give -1 instead of 1.
    EXPECT_EQ(edit_.dragEnterCnt(), 0);
    EXPECT_EQ(changes_.count(), 0);
    enter();
    EXPECT_EQ(edit_.dragEnterCnt(), 1);
}

TEST(LineEditEx, FocusAndDoubleClickSignals) {
    test::QtWarningScope warnings;
    QWidget window;
    auto* edit = new LineEditEx(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    QSignalSpy focus(edit, &LineEditEx::focusChanged);
    QSignalSpy doubleClicks(edit, &LineEditEx::mouseDoubleClicked);
    window.show();
    // Keyboard focus is given only in the active window, so the focus signals depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    edit->setFocus();
    other->setFocus();
    // One signal for gaining the focus and one for losing it to the other field.
    EXPECT_EQ(focus.count(), 2);
    QTest::mouseDClick(edit, Qt::LeftButton);
    EXPECT_EQ(doubleClicks.count(), 1);
}

TEST(LineEditEx, MatchesItsPicture) {
    test::QtWarningScope warnings;
    LineEditEx edit;
    edit.setText(QStringLiteral("/Users/editor/Profiles"));
    // A fixed size keeps the grab comparable with the stored picture.
    edit.resize(220, 26);
    const QImage picture = test::grabImage(&edit);
    // Holds on scaled screens too, where the grab has more pixels than the widget has logical
    // ones.
    EXPECT_EQ(picture.devicePixelRatio(), edit.devicePixelRatioF());
    EXPECT_TRUE(test::matchesGolden(picture, QStringLiteral("common/line_edit_ex")));
}

}  // namespace
}  // namespace brelka
