// The variant manager on the test editor window over the fixture task: the Va&riant menu's
// states, the digit keys, comparison and the editor mode, the copy submenus and copying.
#include "ui/editor/variant_gui_manager.h"

#include "engine/profile/filter_instance.h"
#include "host/tasks/zk_task.h"
#include "tools/uiauto/ui_automation.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/editor/variant_toolbar.h"

#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::TestEditorWindow;

// Each test gets its own window, page and task with a variant manager attached. env_ is declared
// first so that the settings folder and the application options exist before the window and the
// task are built, and are torn down after them.
class VariantManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is attached before the page and the task are set, so the task arrives at a
        // window that already has its variant manager.
        manager_ = new VariantGUIManager(&window_);
        window_.setVariantGUIManager(manager_);
        manager_->attachToEditor(&window_);
        window_.setPage(&page_, kPreviewPage);
        window_.setTask(task_.task.get());
    }
    // Each call copies a variant and makes the copy active: from the single variant of a new task,
    // addVariants(2) gives three variants with index 2 active.
    void addVariants(int count) {
        for (int i = 0; i < count; ++i) manager_->duplicateVariant();
    }
    MainMenu& menu() { return *window_.mainMenu(); }
    // Digits count from 1 and the shortcut list from 0, so digit(7) is entry 6.
    QShortcut* digit(int n) { return manager_->variantShortcuts().at(n - 1); }

    EditorEnvironment env_;
    TestEditorWindow window_;
    CommonEditorPage page_;
    test::EditorTask task_ = EditorEnvironment::makeTask();
    VariantGUIManager* manager_ = nullptr;
};

TEST_F(VariantManagerTest, MenuStatesFollowComparisonAndCount) {
    // Not comparing: the digits do nothing, the items are off, "Show Variants" stays on.
    EXPECT_FALSE(digit(1)->isEnabled());
    EXPECT_FALSE(menu().newVariantAction->isEnabled());
    EXPECT_FALSE(menu().removeVariantAction->isEnabled());
    EXPECT_TRUE(menu().showVariantsAction->isEnabled());

    menu().showVariantsAction->trigger();
    EXPECT_TRUE(manager_->isComparing());
    EXPECT_TRUE(menu().showVariantsAction->isChecked());
    EXPECT_TRUE(digit(1)->isEnabled());
    EXPECT_TRUE(menu().newVariantAction->isEnabled());
    // With a single variant there is nothing that may be removed and no other variant to copy
    // from, so the remove item is off and the copy submenu is hidden.
    EXPECT_FALSE(menu().removeVariantAction->isEnabled());
    EXPECT_FALSE(menu().copyProfileMenu->menuAction()->isVisible());

    menu().newVariantAction->trigger();
    EXPECT_EQ(task_.task->variantCount(), 2);
    EXPECT_TRUE(menu().removeVariantAction->isEnabled());
    EXPECT_TRUE(menu().copyProfileMenu->menuAction()->isVisible());
    // Two more copies bring the count from 2 to 4, where the item for a new variant goes off;
    // removing one brings it back at 3.
    addVariants(2);
    EXPECT_EQ(task_.task->variantCount(), 4);
    EXPECT_FALSE(menu().newVariantAction->isEnabled());
    menu().removeVariantAction->trigger();
    EXPECT_EQ(task_.task->variantCount(), 3);
    EXPECT_TRUE(menu().newVariantAction->isEnabled());

    // A page without variants: the items go off, comparison can still be switched off.
    page_.variantToolbar->attach(&window_, kInputPage);
    // The toolbar now stands for the input page; the explicit refresh comes before the menu states
    // are read again.
    window_.updateControlsState();
    EXPECT_FALSE(digit(1)->isEnabled());
    EXPECT_FALSE(menu().newVariantAction->isEnabled());
    EXPECT_TRUE(menu().showVariantsAction->isEnabled());
}

TEST_F(VariantManagerTest, DigitsActivateByNumber) {
    addVariants(2);  // variants 1, 2, 3; number 3 active, 2 before it
    manager_->toggleComparison(true);
    ASSERT_EQ(task_.task->currentVariantIndex(), 2);
    // Emitting activated() runs the connected handlers without a shown window or keyboard focus;
    // real key events are left to the test with the text field.
    emit digit(1)->activated();
    EXPECT_EQ(task_.task->currentVariantIndex(), 0);
    // The active variant's digit goes back to the one before it.
    emit digit(1)->activated();
    EXPECT_EQ(task_.task->currentVariantIndex(), 2);
    // No variant number 7: nothing happens.
    emit digit(7)->activated();
    EXPECT_EQ(task_.task->currentVariantIndex(), 2);
}

TEST_F(VariantManagerTest, BeginnerModeEndsComparison) {
    manager_->toggleComparison(true);
    // Created after comparison is switched on, so the one signal counted below comes from the
    // change of mode.
    QSignalSpy toggled(manager_, &VariantGUIManager::comparisonToggled);
    window_.setEditorMode(kBeginnerMode);
    EXPECT_FALSE(manager_->isComparing());
    EXPECT_FALSE(menu().showVariantsAction->isChecked());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled.at(0).at(0).toBool());
    EXPECT_FALSE(menu().variantMenu->menuAction()->isVisible());
    window_.setEditorMode(kAdvancedMode);
    EXPECT_TRUE(menu().variantMenu->menuAction()->isVisible());
}

TEST_F(VariantManagerTest, CopySubmenusAndCopying) {
    manager_->toggleComparison(true);
    addVariants(1);  // variant 2 active, a copy of variant 1
    // Changed after the copy was made, so the two presets differ while the two profiles are still
    // equal. That is why the profile item is disabled as identical and the preset item is enabled.
    task_.task->presetVariant(0).current.temporalRadius = 4;
    // No menu is opened here, so the signal that precedes opening is emitted by hand before the
    // submenu items are read.
    emit menu().variantMenu->aboutToShow();
    ASSERT_EQ(menu().copyProfileMenu->actions().size(), 1);
    QAction* profileItem = menu().copyProfileMenu->actions().at(0);
    QAction* presetItem = menu().copyFilterMenu->actions().at(0);
    EXPECT_EQ(profileItem->text(), QStringLiteral("Variant #1 (identical profile)"));
    EXPECT_FALSE(profileItem->isEnabled());
    EXPECT_EQ(presetItem->text(), QStringLiteral("Variant #1"));
    EXPECT_TRUE(presetItem->isEnabled());

    presetItem->trigger();
    // The copy goes from variant 1 into the active variant 2: the radius of 4 set above turns up
    // in the current preset, and the undo step lands in that preset's own history.
    EXPECT_EQ(task_.task->currentPreset().current.temporalRadius, 4);
    ASSERT_FALSE(task_.task->currentPreset().history.undoStack().empty());
    EXPECT_EQ(task_.task->currentPreset().history.undoStack().back()->undoText,
              QStringLiteral("Undo Copy filter settings from Variant #1"));

    // A different profile in variant 1 can be copied, with its undo text.
    task_.task->profileVariant(0).profile.noiseModel.built = 0;
    // The profile was edited directly, so its hash is invalidated by hand; a hash taken from the
    // earlier contents would no longer match them.
    FilterInstance::invalidateProfileHash(task_.task->profileVariant(0).profile);
    emit menu().variantMenu->aboutToShow();
    // Fetched again after the second aboutToShow, because the earlier pointer may belong to an
    // item that was replaced when the submenu was filled.
    profileItem = menu().copyProfileMenu->actions().at(0);
    EXPECT_EQ(profileItem->text(), QStringLiteral("Variant #1"));
    profileItem->trigger();
    ASSERT_FALSE(task_.task->currentProfile().history.undoStack().empty());
    EXPECT_EQ(task_.task->currentProfile().history.undoStack().back()->undoText,
              QStringLiteral("Undo Copy noise profile from Variant #1"));
}

TEST_F(VariantManagerTest, ADigitTypedIntoAFieldStaysInTheField) {
    addVariants(1);
    manager_->toggleComparison(true);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    auto* edit = new QLineEdit;
    auto* other = new QWidget;
    // This widget takes the focus but no text, so a digit sent to it is free to work as a
    // shortcut.
    other->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(edit);
    layout->addWidget(other);
    // The window takes ownership of body, and the layout has already made both fields children of
    // body, so nothing is deleted by hand.
    window_.setCentralWidget(body);
    window_.show();
    QApplication::setActiveWindow(&window_);
    // Qt matches window shortcuts only in an active window, so the keys must wait for the
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    // Variant 2 has to be active at the start: a digit 1 that reached the shortcut would then show
    // as a change from index 1 to 0.
    ASSERT_EQ(task_.task->currentVariantIndex(), 1);

    edit->setFocus();
    // A line edit claims printable keys through the ShortcutOverride event, so the digit is typed
    // instead of firing the shortcut.
    QTest::keyClick(edit, Qt::Key_1);
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
    EXPECT_EQ(task_.task->currentVariantIndex(), 1);
    // Elsewhere the digit activates its variant.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_1);
    EXPECT_EQ(task_.task->currentVariantIndex(), 0);
}

}  // namespace
}  // namespace brelka
