/*
 * Builds menus whose entries are found by integer code, and re-themes action icons. Both ways of
 * adding an entry end in insertItem(), which files one shared item record by group, by section and
 * by action pointer. A click in an exclusive group goes through the action pointer map to
 * setCurrentActionCode(), the path callers take too, so the current code and its signal come from
 * one place. Groups must be declared before their entries, because insertItem() asks the group
 * whether to make an entry checkable. Showing or hiding entries also moves their section's title
 * row.
 */
#include "ui/widgets/controls/actions_menu.h"

#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/themed_icons.h"

#include <QActionGroup>
#include <QPointer>
#include <QQueue>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <climits>

namespace brelka {

// ---- ActionEx ------------------------------------------------------------------------------

ActionEx::ActionEx(const QString& text, QObject* parent) : QAction(text, parent) {}

ActionEx::ActionEx(const QString& iconName, const QString& text, QObject* parent) : QAction(text, parent) {
    if (iconName.isEmpty()) return;
    // The name is kept unresolved, so that updateActionIcons() can resolve it again for another
    // theme. An empty name has returned above, leaving iconSize_ at (-1, -1).
    iconName_ = iconName;
    setIcon(DPICapable::createIcon(themedIconName(iconName), &iconSize_));
}

bool ActionEx::hasTriggeredReceivers() const {
    // triggered() is the default-argument form of triggered(bool) and has its own entry.
    return receivers(SIGNAL(triggered(bool))) > 0 || receivers(SIGNAL(triggered())) > 0;
}

void ActionEx::updateActionIcons(QWidget* root) {
    QQueue<QWidget*> queue;
    if (root != nullptr) queue.enqueue(root);
    while (!queue.isEmpty()) {
        QWidget* widget = queue.dequeue();
        for (QAction* action : widget->actions()) {
            if (auto* coded = qobject_cast<ActionEx*>(action)) {
                const QString resolved = themedIconName(coded->iconName_);
                // A name that resolves to itself holds no placeholder, so its icon is left alone.
                if (resolved != coded->iconName_) {
                    coded->setIcon(DPICapable::createIcon(resolved, &coded->iconSize_));
                }
            }
            // Any kind of action can carry a submenu, so this stands outside the ActionEx test: a
            // plain QAction may lead to themed ones further down.
            if (QMenu* menu = action->menu()) queue.enqueue(menu);
        }
    }
}

// ---- ActionsMenu ---------------------------------------------------------------------------

ActionsMenu::ActionsMenu(QWidget* parent) : QMenu(parent), DPICapable(this) {}

ActionsMenu::~ActionsMenu() = default;

// An undeclared index gives a null pointer; value() does not create an entry as operator[] would.
ActionsMenu::GroupPtr ActionsMenu::group(int groupIndex) const { return groups_.value(normalised(groupIndex)); }

void ActionsMenu::addGroup(int groupIndex, bool exclusive) {
    auto record = GroupPtr::create();
    record->index = normalised(groupIndex);
    if (exclusive) record->actionGroup = new QActionGroup(this);
    groups_.insert(record->index, record);
}

QAction* ActionsMenu::createTitleAction(const QString& title) {
    auto* row = new QWidget(this);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 1);
    auto* label = new LinkLabel(row);
    label->setColorsSet(LinkLabel::MenuTitle);
    label->setBold(true);
    label->setContentsMargins(4, 4, 4, 4);
    label->setText(title);
    label->setCursor(Qt::ArrowCursor);
    layout->addWidget(label, 0);
    auto* action = new QWidgetAction(this);
    // The widget action takes ownership of the row, so deleting the action deletes the row and its
    // label too.
    action->setDefaultWidget(row);
    return action;
}

// A section gets a record even when its title is empty: placeSectionTitle() asserts that the
// record exists, then stops at the null titleAction. A title row goes to the end of the menu, so
// entries appended afterwards come below it.
void ActionsMenu::setSectionTitle(int groupIndex, int sectionIndex, const QString& title) {
    auto section = SectionPtr::create();
    section->groupIndex = normalised(groupIndex);
    section->sectionIndex = normalised(sectionIndex);
    if (!title.isEmpty()) {
        section->titleAction = createTitleAction(title);
        addAction(section->titleAction);
    }
    sectionTitles_[section->groupIndex].insert(section->sectionIndex, section);
}

void ActionsMenu::insertItem(QAction* before, const ItemPtr& item, bool separatorBefore, bool separatorAfter) {
    const GroupPtr record = group(item->groupIndex);
    Q_ASSERT_X(record != nullptr, "ActionsMenu", "an action added to an undeclared group");
    QAction* action = item->action;
    if (record != nullptr && record->actionGroup != nullptr) {
        // The QActionGroup makes Qt uncheck the previous entry, and the connection tells the menu
        // about the click. Entries of a non-exclusive group get neither, so clicking them does not
        // change the current code.
        action->setCheckable(true);
        record->actionGroup->addAction(action);
        connect(action, &QAction::triggered, this, &ActionsMenu::onMenuActionTriggered);
    }
    // The insertions share the same `before` and so land in call order: with both separators and
    // an entry X as `before`, the menu reads separator, action, separator, X.
    if (separatorBefore) insertSeparator(before);
    insertAction(before, action);
    if (separatorAfter) insertSeparator(before);
    // insert() replaces an equal key, so a code used twice in a group leaves only the later entry
    // reachable through itemsByGroup_, while itemsByAction_ still knows both.
    itemsBySection_[item->groupIndex][item->sectionIndex].insert(item->actionCode, item);
    itemsByGroup_[item->groupIndex].insert(item->actionCode, item);
    itemsByAction_.insert(action, item);
}

QAction* ActionsMenu::addCodedAction(QAction* before, int actionCode, const QString& text, bool separatorBefore,
                                     bool separatorAfter, const QString& iconName, int groupIndex, int sectionIndex,
                                     const QKeySequence& shortcut) {
    auto item = ItemPtr::create();
    item->actionCode = actionCode;
    item->groupIndex = normalised(groupIndex);
    item->sectionIndex = normalised(sectionIndex);
    // The menu is the parent, so clear() deletes this action unless another widget shows it as
    // well; the returned pointer must not be used after that.
    item->action = new QAction(text, this);
    item->shortcut = shortcut;
    if (!iconName.isEmpty()) item->action->setIcon(createIcon(iconName));
    if (!shortcut.isEmpty()) item->action->setShortcut(shortcut);
    insertItem(before, item, separatorBefore, separatorAfter);
    return item->action;
}

void ActionsMenu::addExistingAction(QAction* before, QAction* action, bool separatorBefore, bool separatorAfter,
                                    int groupIndex, int sectionIndex) {
    if (action == nullptr) return;
    auto item = ItemPtr::create();
    // The value before the decrement is used: -1 first, then -2. An action code of -1 is taken
    // literally; only group and section indexes turn -1 into 0.
    item->actionCode = nextAutoCode_--;
    item->groupIndex = normalised(groupIndex);
    item->sectionIndex = normalised(sectionIndex);
    item->action = action;
    item->shortcut = action->shortcut();
    insertItem(before, item, separatorBefore, separatorAfter);
}

void ActionsMenu::setCurrentActionCode(int actionCode, int groupIndex) {
    const int g = normalised(groupIndex);
    const GroupPtr record = group(g);
    Q_ASSERT_X(record != nullptr, "ActionsMenu", "setCurrentActionCode on an undeclared group");
    if (record == nullptr) return;
    const QMap<int, ItemPtr> items = itemsByGroup_.value(g);
    if (const ItemPtr item = items.value(actionCode); item != nullptr) {
        // A click on the entry that is already current ends here and emits nothing.
        if (record->currentCode == actionCode) return;
        // The code is stored before the signal goes out, so a receiver that calls back with the
        // same code returns at once. setChecked() emits toggled, not triggered, and so does not
        // re-enter onMenuActionTriggered().
        record->currentCode = actionCode;
        item->action->setChecked(true);
        if (signalLock == 0) emit currentChanged(actionCode, g);
        return;
    }
    // In an exclusive group with entries 10 and 20, added in that order, and 20 current, asking
    // for 99 unchecks 20 and stores kNoCode. currentActionCode() then answers 10, the first entry,
    // because nothing is checked.
    if (items.isEmpty()) return;
    if (const ItemPtr current = items.value(record->currentCode); current != nullptr) {
        current->action->setChecked(false);
    }
    record->currentCode = kNoCode;
}

void ActionsMenu::onMenuActionTriggered() {
    auto* action = qobject_cast<QAction*>(sender());
    // An action owned elsewhere can stay connected after clear(); it has no record any more, so
    // its click is ignored.
    if (const ItemPtr item = itemsByAction_.value(action); item != nullptr) {
        setCurrentActionCode(item->actionCode, item->groupIndex);
    }
}

QAction* ActionsMenu::currentAction(int groupIndex) const {
    const GroupPtr record = group(groupIndex);
    if (record == nullptr || record->actionGroup == nullptr) return nullptr;
    if (QAction* checked = record->actionGroup->checkedAction()) return checked;
    // The fallback is the action first added to the QActionGroup, which need not be the topmost
    // one, since entries can be inserted above others.
    const QList<QAction*> actions = record->actionGroup->actions();
    return actions.isEmpty() ? nullptr : actions.first();
}

int ActionsMenu::currentActionCode(int groupIndex) const {
    const GroupPtr record = group(groupIndex);
    Q_ASSERT_X(record != nullptr && record->actionGroup != nullptr, "ActionsMenu",
               "currentActionCode needs an exclusive group");
    Q_ASSERT_X(record == nullptr || record->actionGroup == nullptr || !record->actionGroup->actions().isEmpty(),
               "ActionsMenu", "currentActionCode needs a group with actions");
    const ItemPtr item = itemsByAction_.value(currentAction(groupIndex));
    return item != nullptr ? item->actionCode : kNoCode;
}

QAction* ActionsMenu::checkedAction() const {
    const GroupPtr record = group(0);
    Q_ASSERT_X(record != nullptr && record->actionGroup != nullptr, "ActionsMenu",
               "checkedAction needs an exclusive group 0");
    if (record == nullptr || record->actionGroup == nullptr) return nullptr;
    // Unlike currentAction(), this has no fallback and gives null when nothing is checked.
    return record->actionGroup->checkedAction();
}

bool ActionsMenu::isActionEnabled(int actionCode, int groupIndex) const {
    const int g = normalised(groupIndex);
    if (!groups_.contains(g)) return false;
    const ItemPtr item = itemsByGroup_.value(g).value(actionCode);
    return item != nullptr && item->action->isVisible() && item->action->isEnabled();
}

// Keeps the title row directly above the section's first visible entry. Positions come from the
// menu itself, because the section map is sorted by code. In a menu of title, A, B where A has
// just been hidden, B is found at position 2 and the row goes before it: A, title, B.
void ActionsMenu::placeSectionTitle(const MenuItem& item) {
    const SectionPtr section = sectionTitles_.value(item.groupIndex).value(item.sectionIndex);
    Q_ASSERT_X(section != nullptr, "ActionsMenu", "an action of an undeclared section");
    if (section == nullptr || section->titleAction == nullptr) return;
    const QList<QAction*> menuActions = actions();
    int first = INT_MAX;
    for (const ItemPtr& member : itemsBySection_.value(item.groupIndex).value(item.sectionIndex)) {
        if (!member->action->isVisible()) continue;
        const int position = menuActions.indexOf(member->action);
        if (position >= 0 && position < first) first = position;
    }
    if (first == INT_MAX) {
        // The row leaves the menu but still exists, so a later call can insert it again.
        removeAction(section->titleAction);
    } else if (menuActions.at(first) != section->titleAction) {
        // insertAction() first takes out an action the menu already has, so the row moves instead
        // of appearing twice.
        insertAction(menuActions.at(first), section->titleAction);
    }
}

void ActionsMenu::setActionsVisible(const QList<CodeInGroup>& list, bool visible) {
    for (const CodeInGroup& entry : list) {
        const ItemPtr item = itemsByGroup_.value(normalised(entry.second)).value(entry.first);
        Q_ASSERT_X(item != nullptr, "ActionsMenu", "setActionsVisible with a code absent from its group");
        if (item == nullptr) continue;
        item->action->setVisible(visible);
        if (visible && !item->shortcut.isEmpty()) item->action->setShortcut(item->shortcut);
        // This must follow setVisible(), because the row's place depends on the visibility just
        // set.
        placeSectionTitle(*item);
    }
}

void ActionsMenu::setActionText(const CodeInGroup& entry, const QString& text) {
    const ItemPtr item = itemsByGroup_.value(normalised(entry.second)).value(entry.first);
    Q_ASSERT_X(item != nullptr, "ActionsMenu", "setActionText with a code absent from its group");
    if (item != nullptr) item->action->setText(text);
}

void ActionsMenu::setGroupEnabled(int groupIndex, bool enabled) {
    // Hidden entries are switched too; title rows have no item record and stay as they are.
    for (const ItemPtr& item : itemsByGroup_.value(normalised(groupIndex))) {
        item->action->setEnabled(enabled);
    }
}

void ActionsMenu::setIconsVisibleInMenu(bool visible) {
    for (QAction* action : actions()) {
        action->setIconVisibleInMenu(visible);
    }
}

void ActionsMenu::clear() {
    // Title rows taken out of the menu and the action groups belong to the menu as well:
    // they go with the records that refer to them.
    QList<QPointer<QAction>> titles;
    for (const auto& sections : qAsConst(sectionTitles_)) {
        for (const SectionPtr& section : sections) {
            if (section->titleAction != nullptr) titles.append(section->titleAction);
        }
    }
    QList<QActionGroup*> actionGroups;
    for (const GroupPtr& record : qAsConst(groups_)) {
        if (record->actionGroup != nullptr) actionGroups.append(record->actionGroup);
    }
    // The records hold raw pointers, so they are dropped before the actions are deleted. The
    // titles and action groups were collected above because nothing leads to them afterwards.
    forget();
    QMenu::clear();
    // Rows still in the menu were deleted by QMenu::clear(), which turned their QPointer null, and
    // deleting null does nothing. Only rows taken out earlier are deleted here.
    for (const QPointer<QAction>& title : titles) delete title.data();
    qDeleteAll(actionGroups);
}

void ActionsMenu::forget() {
    groups_.clear();
    sectionTitles_.clear();
    itemsByGroup_.clear();
    itemsBySection_.clear();
    itemsByAction_.clear();
}

}  // namespace brelka
