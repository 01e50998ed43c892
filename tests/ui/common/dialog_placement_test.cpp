/*
 * Checks where a dialog is centred and which widget becomes its parent when the caller names none.
 * Both depend on application-wide state: the cursor position, the active window and the registered
 * editor window. The tests therefore set that state themselves and clear the window pointers
 * afterwards.
 */
#include "ui/common/dialog_placement.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

TEST(CentreDialog, WithoutParentUsesTheScreenUnderTheCursor) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(area.center());
    QDialog dialog;
    dialog.resize(200, 100);
    centreDialog(&dialog);
    // At fractional scale factors the logical screen size is rounded: allow one pixel.
    const QPoint offset = dialog.frameGeometry().topLeft() - area.topLeft();
    // Half of the space left over on each axis: an area 800 wide and a frame 200 wide give an
    // offset of 300.
    EXPECT_NEAR(offset.x(), (area.width() - dialog.frameGeometry().width()) / 2, 1);
    EXPECT_NEAR(offset.y(), (area.height() - dialog.frameGeometry().height()) / 2, 1);
}

TEST(CentreDialog, WithParentUsesTheParentsScreen) {
    QWidget parent;
    parent.setGeometry(5, 5, 50, 50);
    QDialog dialog(&parent);
    dialog.resize(120, 80);
    // A cursor outside every screen must not matter when there is a parent.
    QCursor::setPos(-10000, -10000);
    centreDialog(&dialog);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Compares in steps of ten pixels, so centres at 403 and 407 both count as 40.
    EXPECT_EQ(dialog.frameGeometry().center().x() / 10, area.center().x() / 10);
}

class DialogParentTest : public ::testing::Test {
protected:
    // The registered window outlives a single test, so it is cleared even after a failed one.
    void TearDown() override { setCurrentEditorWindow(nullptr); }
};

TEST_F(DialogParentTest, FollowsTheChain) {
    QWidget given;
    EXPECT_EQ(dialogParent(&given), &given);
    EXPECT_EQ(dialogParent(nullptr, true), nullptr);
    EXPECT_EQ(dialogParent(nullptr), nullptr);

    auto host = std::make_unique<QWidget>();
    host->setObjectName(QStringLiteral("HostWidget"));
    // The host widget is found by its object name alone; it was neither shown nor registered.
    EXPECT_EQ(dialogParent(nullptr), host.get());

    auto editor = std::make_unique<QWidget>();
    setCurrentEditorWindow(editor.get());
    // A registered editor window goes before the host widget, which still exists here.
    EXPECT_EQ(dialogParent(nullptr), editor.get());
    // The pointer forgets a destroyed editor window.
    editor.reset();
    EXPECT_EQ(currentEditorWindow(), nullptr);
    EXPECT_EQ(dialogParent(nullptr), host.get());

    QWidget active;
    active.show();
    QApplication::setActiveWindow(&active);
    // An active window also goes before the host widget.
    EXPECT_EQ(dialogParent(nullptr), &active);
    active.hide();
    // Leaves no active window behind for later tests.
    QApplication::setActiveWindow(nullptr);
}

}  // namespace
}  // namespace brelka
