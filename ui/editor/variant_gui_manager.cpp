/*
 * Keeps the variant menu, the digit shortcuts and the comparison flag of an editor window in step,
 * and turns menu choices and key presses into calls on the window's current task. The flag and the
 * current page together decide what is usable, and this is worked out again whenever the window
 * reports a change of its controls. The task and page are fetched from the window on each use, so
 * a change of task needs no bookkeeping here. Until attachToEditor has run there is no window
 * pointer, and the slots do nothing beyond the flag and its signal.
 */
#include "ui/editor/variant_gui_manager.h"

#include "engine/profile/filter_instance.h"
#include "host/tasks/zk_task.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/variant_toolbar.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QShortcut>

namespace brelka {
namespace {

QString text(const char* source) { return QCoreApplication::translate("VariantGUIManager", source); }

}  // namespace

VariantGUIManager::VariantGUIManager(BaseFiltrationTaskEditorForm* editorWindow) : QObject(editorWindow) {
    for (int digit = 1; digit <= 9; ++digit) {
        // The digit key codes are consecutive, so digit 3 gives Qt::Key_3. The shortcut is
        // appended at position 2, and onVariantShortcutActivated gets the digit back from that
        // position, so the list order must not change.
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_0 + digit), editorWindow);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &VariantGUIManager::onVariantShortcutActivated);
        variantShortcuts_.append(shortcut);
    }
}

VariantGUIManager::~VariantGUIManager() = default;

// Call this once per manager: a second call would double the connections, and one click on the
// compare item would then switch the mode on and off again.
void VariantGUIManager::attachToEditor(BaseFiltrationTaskEditorForm* editorWindow) {
    editorWindow_ = editorWindow;
    connect(editorWindow, &BaseFiltrationTaskEditorForm::controlsStateChanged, this,
            &VariantGUIManager::onEditorControlsStateChanged);
    connect(editorWindow, &BaseFiltrationTaskEditorForm::editorModeChanged, this,
            &VariantGUIManager::onEditorModeChanged);
    if (MainMenu* menu = editorWindow->mainMenu()) {
        // The first-show rule leaves the menu and its copy submenus alone: they are served here.
        for (QAction* action : menu->variantMenu->actions()) action->setData(MainMenu::kKeepItemData);
        menu->variantMenu->menuAction()->setData(MainMenu::kKeepItemData);
        menu->copyProfileMenu->menuAction()->setData(MainMenu::kKeepItemData);
        menu->copyFilterMenu->menuAction()->setData(MainMenu::kKeepItemData);
        connect(menu->variantMenu, &QMenu::aboutToShow, this, &VariantGUIManager::onVariantMenuAboutToShow);
        connect(menu->showVariantsAction, &QAction::triggered, this, &VariantGUIManager::onToggleCompareTriggered);
        connect(menu->newVariantAction, &QAction::triggered, this, &VariantGUIManager::duplicateVariant);
        connect(menu->removeVariantAction, &QAction::triggered, this, &VariantGUIManager::onRemoveVariantTriggered);
    }
    // New shortcuts start enabled. This turns them off until comparison is on and the page
    // supports variants.
    updateShortcuts();
}

bool VariantGUIManager::pageSupportsVariants() const {
    if (editorWindow_ == nullptr) return false;
    const CommonEditorPage* page = editorWindow_->currentPage();
    return page != nullptr && page->variantToolbar != nullptr && page->variantToolbar->isActive();
}

// Gives 0 without a window or a task, which keeps the remove item and the copy submenus off.
int VariantGUIManager::variantCount() const {
    return editorWindow_ != nullptr && editorWindow_->task() != nullptr ? editorWindow_->task()->variantCount() : 0;
}

void VariantGUIManager::updateMenuState() {
    MainMenu* menu = editorWindow_ != nullptr ? editorWindow_->mainMenu() : nullptr;
    if (menu == nullptr) return;
    menu->setMenuAvailable(menu->variantMenu, editorWindow_->editorMode() != kBeginnerMode);
    // While comparing, the item stays enabled even on a page without variants, so that the mode
    // can still be left from there.
    menu->showVariantsAction->setEnabled(comparing_ || pageSupportsVariants());
    const int count = variantCount();
    // With kMaxVariants at 4, a fourth variant disables the new item, and a single remaining
    // variant disables the remove item.
    menu->newVariantAction->setEnabled(usable() && count < kMaxVariants);
    menu->removeVariantAction->setEnabled(usable() && count > 1);
    for (QMenu* copyMenu : {menu->copyProfileMenu, menu->copyFilterMenu}) {
        // The submenus show only when there is another variant to copy from. On a page without
        // variants they stay visible but disabled.
        copyMenu->menuAction()->setVisible(comparing_ && count > 1);
        copyMenu->menuAction()->setEnabled(usable());
    }
}

void VariantGUIManager::updateShortcuts() {
    // A disabled shortcut does not take its key, so digits typed outside comparison reach the
    // focused widget.
    for (QShortcut* shortcut : variantShortcuts_) shortcut->setEnabled(usable());
}

void VariantGUIManager::onEditorControlsStateChanged() {
    updateMenuState();
    updateShortcuts();
}

void VariantGUIManager::toggleComparison(bool isComparing) {
    // The flag is set first because usable(), and so the shortcuts and the menu state, read it.
    // setChecked does not emit triggered, so marking the menu item does not come back here through
    // onToggleCompareTriggered. Listeners get the signal before the window refreshes its controls
    // and can adapt first.
    comparing_ = isComparing;
    updateShortcuts();
    if (editorWindow_ != nullptr && editorWindow_->mainMenu() != nullptr) {
        editorWindow_->mainMenu()->showVariantsAction->setChecked(isComparing);
    }
    emit comparisonToggled(isComparing);
    if (editorWindow_ != nullptr) editorWindow_->updateControlsState();
}

void VariantGUIManager::onToggleCompareTriggered() { toggleComparison(!comparing_); }

void VariantGUIManager::onEditorModeChanged() {
    // Beginner mode hides the variant menu, so a running comparison is ended with it. Other mode
    // changes leave the comparison as it is.
    if (editorWindow_ != nullptr && editorWindow_->editorMode() == kBeginnerMode && comparing_) toggleComparison(false);
}

void VariantGUIManager::onVariantShortcutActivated() {
    auto* shortcut = qobject_cast<QShortcut*>(sender());
    ZkTask* task = editorWindow_ != nullptr ? editorWindow_->task() : nullptr;
    if (shortcut == nullptr || task == nullptr) return;
    // indexOf gives -1 for an unknown shortcut, which becomes 0 and is rejected on the next line.
    const int n = int(variantShortcuts_.indexOf(shortcut)) + 1;
    if (n <= 0) return;
    for (int i = 0; i < task->variantCount(); ++i) {
        // The key is matched with the variant's own number, not with its index. With variants
        // numbered 1 and 3, key 3 activates index 1 and key 2 does nothing.
        if (task->profileVariant(i).number != n) continue;
        if (i == task->currentVariantIndex()) {
            // Pressing the active variant's key goes back to the previous one, so repeated presses
            // of one key flip between two variants. Without a previous variant the key has no
            // effect.
            if (task->previousVariantIndex() >= 0) task->activateVariant(task->previousVariantIndex());
        } else {
            task->activateVariant(i);
        }
        return;
    }
}

void VariantGUIManager::onRemoveVariantTriggered() {
    if (editorWindow_ == nullptr || editorWindow_->task() == nullptr) return;
    editorWindow_->task()->removeVariant(editorWindow_->task()->currentVariantIndex());
    editorWindow_->updateControlsState();
}

void VariantGUIManager::onVariantMenuAboutToShow() {
    MainMenu* menu = editorWindow_ != nullptr ? editorWindow_->mainMenu() : nullptr;
    ZkTask* task = editorWindow_ != nullptr ? editorWindow_->task() : nullptr;
    if (menu == nullptr) return;
    // Both submenus are rebuilt at each opening, so the indices stored in their items match the
    // task's list at that moment. Clearing comes before the task check so that no items of an
    // earlier task remain.
    menu->copyProfileMenu->clear();
    menu->copyFilterMenu->clear();
    if (task == nullptr) return;
    const int active = task->currentVariantIndex();
    // The active variant's hashes are taken once and compared with those of each other variant.
    // Equal content means a copy would change nothing, so that item is marked identical and
    // disabled, separately for profile and preset.
    const uint64_t profileSum = FilterInstance::profileContentHash(task->currentProfile().profile);
    const uint64_t presetSum = FilterInstance::settingsHash(task->currentPreset().current);
    for (int i = 0; i < task->variantCount(); ++i) {
        if (i == active) continue;
        const QString name = task->profileVariant(i).variantName();
        QAction* profileItem = menu->copyProfileMenu->addAction(name);
        profileItem->setData(i);
        if (FilterInstance::profileContentHash(task->profileVariant(i).profile) == profileSum) {
            profileItem->setText(name + text(" (identical profile)"));
            profileItem->setEnabled(false);
        }
        connect(profileItem, &QAction::triggered, this, &VariantGUIManager::onCopyProfileTriggered);
        QAction* presetItem = menu->copyFilterMenu->addAction(name);
        presetItem->setData(i);
        if (FilterInstance::settingsHash(task->presetVariant(i).current) == presetSum) {
            presetItem->setText(name + text(" (identical filter setting)"));
            presetItem->setEnabled(false);
        }
        connect(presetItem, &QAction::triggered, this, &VariantGUIManager::onCopyPresetTriggered);
    }
}

void VariantGUIManager::onCopyProfileTriggered() {
    auto* item = qobject_cast<QAction*>(sender());
    ZkTask* task = editorWindow_ != nullptr ? editorWindow_->task() : nullptr;
    if (item == nullptr || task == nullptr) return;
    const int i = item->data().toInt();
    // The index dates from the opening of the menu, so it is checked against the present list, and
    // copying a variant onto itself is refused.
    if (i < 0 || i >= task->variantCount() || i == task->currentVariantIndex()) return;
    const QString operation = text("Copy noise profile from ") + task->profileVariant(i).variantName();
    ProfileVariant& active = task->currentProfile();
    // The current state goes into the history before copyFrom overwrites it. In the reverse order,
    // undo would lead back to the copied profile.
    active.pushCurrentToHistory(text("Undo ") + operation, text("Redo ") + operation);
    active.copyFrom(task->profileVariant(i), 0, true);
}

void VariantGUIManager::onCopyPresetTriggered() {
    auto* item = qobject_cast<QAction*>(sender());
    ZkTask* task = editorWindow_ != nullptr ? editorWindow_->task() : nullptr;
    if (item == nullptr || task == nullptr) return;
    const int i = item->data().toInt();
    if (i < 0 || i >= task->variantCount() || i == task->currentVariantIndex()) return;
    const QString operation = text("Copy filter settings from ") + task->presetVariant(i).variantName();
    PresetVariant& active = task->currentPreset();
    // As with the profile, the old settings are saved before they are replaced, and both labels
    // carry the name of the source variant.
    active.pushHistory(active.current, text("Undo ") + operation, text("Redo ") + operation);
    active.copyFrom(task->presetVariant(i), 0, false, true);
}

// Serves both the menu item and the toolbar's add button. The limit on variants is kept by
// disabling those controls, not in this slot.
void VariantGUIManager::duplicateVariant() {
    ZkTask* task = editorWindow_ != nullptr ? editorWindow_->task() : nullptr;
    if (task == nullptr) return;
    // The new variant starts from the active settings, without their history.
    PresetVariant settingsOnly;
    settingsOnly.copyFrom(task->currentPreset(), 0, false, false);
    // settingsOnly is a local object, so the task has to take what it needs from it before this
    // call returns.
    task->duplicateVariant(&settingsOnly, 0);
    editorWindow_->updateControlsState();
}

}  // namespace brelka
