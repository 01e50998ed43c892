// Coded actions and action menus: independent exclusive groups and their current codes, the
// signal lock, absent codes, group -1, titled sections that follow their visible actions,
// automatic codes, separators, and themed action icons after a restyle.
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/style/application_stylist.h"

#include <QActionGroup>
#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

using Pair = ActionsMenu::CodeInGroup;

// Group 0 exclusive: section 0 "Primary" with codes 0-2, section 1 "Channels" with codes
// 3-4. Group 1 exclusive, untitled, codes 0-3.
struct TwoGroups {
    ActionsMenu menu;
    TwoGroups() {
        // The order matters to these tests: a group is declared first, then a section in it, then
        // the section's actions.
        menu.addGroup(0, true);
        menu.setSectionTitle(0, 0, QStringLiteral("Primary"));
        // Without further arguments an action goes into group 0, section 0.
        for (int code = 0; code < 3; ++code) menu.addCodedAction(nullptr, code, QStringLiteral("P%1").arg(code));
        menu.setSectionTitle(0, 1, QStringLiteral("Channels"));
        for (int code = 3; code < 5; ++code) {
            menu.addCodedAction(nullptr, code, QStringLiteral("C%1").arg(code), false, false, QString(), 0, 1);
        }
        menu.addGroup(1, true);
        menu.setSectionTitle(1, 0, QString());
        for (int code = 0; code < 4; ++code) {
            // Codes 0 to 3 occur in group 0 as well, so a code identifies an action only together
            // with its group. The first of these actions also asks for a separator in front of it.
            menu.addCodedAction(nullptr, code, QStringLiteral("S%1").arg(code), code == 0, false, QString(), 1, 0);
        }
    }
    // Finds an action by its present text, which is why the fixture gives each section its own
    // letter. Once an action is renamed, its old text yields null.
    QAction* action(const QString& text) const {
        for (QAction* a : menu.actions()) {
            if (a->text() == text) return a;
        }
        return nullptr;
    }
    // Counts title rows among the actions now in the menu. A title that has been taken out is not
    // counted and later ones move up, so tests that hide a section fetch its title beforehand.
    QAction* title(int section) const {
        int found = 0;
        for (QAction* a : menu.actions()) {
            if (qobject_cast<QWidgetAction*>(a) != nullptr && found++ == section) return a;
        }
        return nullptr;
    }
};

TEST(ActionsMenu, ExclusiveGroupsKeepTheirOwnCurrentCodes) {
    TwoGroups t;
    QSignalSpy changed(&t.menu, &ActionsMenu::currentChanged);
    // Title rows and separators are in the same list but carry no code, so they are left out of
    // the check.
    for (QAction* a : t.menu.actions()) {
        if (qobject_cast<QWidgetAction*>(a) == nullptr && !a->isSeparator()) {
            EXPECT_TRUE(a->isCheckable());
        }
    }
    t.menu.setCurrentActionCode(2);
    t.menu.setCurrentActionCode(3, 1);
    // Asserted rather than expected, because the next lines index into the recorded signals.
    ASSERT_EQ(changed.count(), 2);
    // The signal carries the code first and the group second.
    EXPECT_EQ(changed.at(0), (QList<QVariant>{2, 0}));
    EXPECT_EQ(changed.at(1), (QList<QVariant>{3, 1}));
    EXPECT_TRUE(t.action(QStringLiteral("P2"))->isChecked());
    // Code 3 belongs to both C3 and S3; the group argument 1 selects S3 and leaves P2 checked in
    // group 0.
    EXPECT_TRUE(t.action(QStringLiteral("S3"))->isChecked());
    EXPECT_EQ(t.menu.currentActionCode(), 2);
    EXPECT_EQ(t.menu.currentActionCode(1), 3);
    EXPECT_EQ(t.menu.checkedAction(), t.action(QStringLiteral("P2")));
    EXPECT_EQ(t.menu.currentAction(1), t.action(QStringLiteral("S3")));

    // The current code again: nothing.
    t.menu.setCurrentActionCode(2, 0);
    EXPECT_EQ(changed.count(), 2);
    // Locked: the check mark moves, no signal; unlocked the new code would have been told.
    t.menu.signalLock = 1;
    t.menu.setCurrentActionCode(4);
    t.menu.signalLock = 0;
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(t.action(QStringLiteral("C4"))->isChecked());
    EXPECT_FALSE(t.action(QStringLiteral("P2"))->isChecked());
    // The lock silences the signal only: the new code is recorded. That is why setting 4 again
    // after unlocking is no change and stays silent.
    EXPECT_EQ(t.menu.currentActionCode(), 4);
    t.menu.setCurrentActionCode(4);
    EXPECT_EQ(changed.count(), 2);

    // Choosing with the mouse goes through the action group and tells the code once.
    t.action(QStringLiteral("P1"))->trigger();
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(2), (QList<QVariant>{1, 0}));
    // A second click on the checked entry neither unchecks it nor reports its code again.
    t.action(QStringLiteral("P1"))->trigger();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(t.action(QStringLiteral("P1"))->isChecked());
}

TEST(ActionsMenu, AnAbsentCodeClearsTheCurrentEntryWithoutASignal) {
    TwoGroups t;
    t.menu.setCurrentActionCode(3, 1);
    QSignalSpy changed(&t.menu, &ActionsMenu::currentChanged);
    // No action in group 1 has the code 77.
    t.menu.setCurrentActionCode(77, 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(t.action(QStringLiteral("S3"))->isChecked());
    EXPECT_EQ(t.menu.currentAction(1), t.action(QStringLiteral("S0")));  // the first of the action group
    // This 0 comes from the fallback to S0, so the call gives the same answer as when S0 has
    // really been chosen.
    EXPECT_EQ(t.menu.currentActionCode(1), 0);
    // The group's current code is "none" now: setting 3 again is a change.
    t.menu.setCurrentActionCode(3, 1);
    // Had the absent code been ignored, 3 would still be current and setting it would have sent
    // nothing.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{3, 1}));
    // An empty group keeps silent and does nothing.
    ActionsMenu empty;
    // The group is declared but has no actions, so there is no first action to fall back on and
    // both lookups give null.
    empty.addGroup(0, true);
    QSignalSpy quiet(&empty, &ActionsMenu::currentChanged);
    empty.setCurrentActionCode(5);
    EXPECT_EQ(quiet.count(), 0);
    EXPECT_EQ(empty.currentAction(), nullptr);
    EXPECT_EQ(empty.checkedAction(), nullptr);
}

TEST(ActionsMenu, GroupMinusOneIsGroupZeroEverywhere) {
    TwoGroups t;
    QSignalSpy changed(&t.menu, &ActionsMenu::currentChanged);
    // The signal reports the group as 0 even though -1 was passed in.
    t.menu.setCurrentActionCode(1, -1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{1, 0}));
    EXPECT_EQ(t.menu.currentActionCode(-1), t.menu.currentActionCode(0));
    EXPECT_EQ(t.menu.currentAction(-1), t.action(QStringLiteral("P1")));
    t.menu.setActionText(Pair(1, -1), QStringLiteral("Renamed"));
    // Read through currentAction, because looking up the text "P1" no longer finds the renamed
    // action.
    EXPECT_EQ(t.menu.currentAction(0)->text(), QStringLiteral("Renamed"));
    // Disabling reaches both sections of the group, as C4 shows, and leaves group 1 alone.
    t.menu.setGroupEnabled(-1, false);
    EXPECT_FALSE(t.menu.isActionEnabled(0, 0));
    EXPECT_FALSE(t.action(QStringLiteral("C4"))->isEnabled());
    EXPECT_TRUE(t.action(QStringLiteral("S0"))->isEnabled());
    t.menu.setGroupEnabled(0, true);
    EXPECT_TRUE(t.menu.isActionEnabled(0, -1));
    t.menu.setActionsVisible({Pair(0, -1)}, false);
    // The group was enabled again just above, so this answer comes from the action being hidden: a
    // hidden action counts as not enabled.
    EXPECT_FALSE(t.menu.isActionEnabled(0, 0));
    // Sections -1 and 0 are one section too.
    QAction* primary = t.title(0);
    // Added with group and section both -1, then addressed below as code 9 of group 0.
    t.menu.addCodedAction(nullptr, 9, QStringLiteral("P9"), false, false, QString(), -1, -1);
    // Code 0 was hidden earlier. With 1, 2 and 9 hidden as well, the section has no visible action
    // left and its title row leaves the menu.
    t.menu.setActionsVisible({Pair(1, 0), Pair(2, 0), Pair(9, 0)}, false);
    EXPECT_FALSE(t.menu.actions().contains(primary));
    // Undeclared groups and absent codes are not enabled.
    EXPECT_FALSE(t.menu.isActionEnabled(0, 5));
    EXPECT_FALSE(t.menu.isActionEnabled(42, 0));
}

TEST(ActionsMenu, TitledSectionsFollowTheirFirstVisibleAction) {
    TwoGroups t;
    // Kept as a pointer because the row is taken out of the menu below, where title() could not
    // find it. The object itself survives and the same row comes back.
    QAction* channels = t.title(1);
    ASSERT_NE(channels, nullptr);
    QAction* c3 = t.action(QStringLiteral("C3"));
    QAction* c4 = t.action(QStringLiteral("C4"));
    EXPECT_EQ(t.menu.actions().indexOf(channels) + 1, t.menu.actions().indexOf(c3));
    c3->setShortcut(QKeySequence());
    t.menu.setActionsVisible({Pair(3, 0), Pair(4, 0)}, false);
    EXPECT_FALSE(t.menu.actions().contains(channels));
    // Only the section that lost its last visible action loses its title.
    EXPECT_TRUE(t.menu.actions().contains(t.title(0)));
    // C3 stays hidden, so the title has to appear directly before C4, not at the place where it
    // stood at first.
    t.menu.setActionsVisible({Pair(4, 0)}, true);
    const QList<QAction*> afterOne = t.menu.actions();
    ASSERT_TRUE(afterOne.contains(channels));
    EXPECT_EQ(afterOne.indexOf(channels) + 1, afterOne.indexOf(c4));
    t.menu.setActionsVisible({Pair(3, 0)}, true);
    const QList<QAction*> afterBoth = t.menu.actions();
    // With C3 visible again the title moves up in front of it. The count of 1 below shows that it
    // was moved and not inserted a second time.
    EXPECT_EQ(afterBoth.indexOf(channels) + 1, afterBoth.indexOf(c3));
    EXPECT_EQ(afterBoth.count(channels), 1);

    // The title row: a bold menu-title link label with margins 4 and the arrow cursor.
    auto* row = qobject_cast<QWidgetAction*>(channels);
    ASSERT_NE(row, nullptr);
    // The label is searched for below the row's widget, so it need not be a direct child.
    auto* label = row->defaultWidget()->findChild<LinkLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Channels"));
    EXPECT_EQ(label->colorsSet(), LinkLabel::MenuTitle);
    EXPECT_TRUE(label->bold());
    EXPECT_EQ(label->contentsMargins(), QMargins(4, 4, 4, 4));
    EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(row->defaultWidget()->layout()->contentsMargins(), QMargins(0, 0, 0, 1));
}

TEST(ActionsMenu, ShownActionsGetTheirShortcutsBack) {
    ActionsMenu menu;
    menu.addGroup(0, false);
    menu.setSectionTitle(0, 0, QString());
    QAction* open = menu.addCodedAction(nullptr, 1, QStringLiteral("Open"), false, false, QString(), 0, 0,
                                        QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    menu.setActionsVisible({Pair(1, 0)}, false);
    // The shortcut is cleared by hand while the action is hidden, so its later return can only
    // come from the menu having remembered it.
    open->setShortcut(QKeySequence());
    menu.setActionsVisible({Pair(1, 0)}, true);
    EXPECT_TRUE(open->isVisible());
    EXPECT_EQ(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
}

TEST(ActionsMenu, NonExclusiveActionsAreNotCheckableAndChangeNoCode) {
    ActionsMenu menu;
    menu.addGroup(0, true);
    menu.setSectionTitle(0, 0, QString());
    menu.addCodedAction(nullptr, 0, QStringLiteral("Zoom 1"));
    menu.addCodedAction(nullptr, 1, QStringLiteral("Zoom 2"));
    menu.addGroup(1, false);
    menu.setSectionTitle(1, 0, QString());
    // Fit has code 0 in group 1, the same code as "Zoom 1" in group 0. Triggering it must not move
    // group 0 away from code 1.
    QAction* fit = menu.addCodedAction(nullptr, 0, QStringLiteral("Fit"), true, false, QString(), 1);
    menu.setCurrentActionCode(1);
    // Created after the code was set, so that first change is not counted.
    QSignalSpy changed(&menu, &ActionsMenu::currentChanged);
    EXPECT_FALSE(fit->isCheckable());
    fit->trigger();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(menu.currentActionCode(), 1);
    EXPECT_TRUE(menu.isActionEnabled(0, 1));
    menu.setIconsVisibleInMenu(false);
    // The setting reaches every entry of the menu, including the separator before Fit.
    for (QAction* a : menu.actions()) EXPECT_FALSE(a->isIconVisibleInMenu());
}

TEST(ActionsMenu, AutomaticCodesCountDownAcrossClearAndCallersKeepTheirActions) {
    auto menu = std::make_unique<ActionsMenu>();
    // These actions belong to the test, not to the menu, which may hold them but must not delete
    // them.
    QAction first(QStringLiteral("First")), second(QStringLiteral("Second")), third(QStringLiteral("Third"));
    first.setShortcut(QKeySequence(QStringLiteral("Ctrl+1")));
    menu->addGroup(0, true);
    menu->setSectionTitle(0, 0, QStringLiteral("Mine"));
    // Existing actions are given no code by the caller. The menu numbers them downwards from -1,
    // so first becomes -1 and second -2.
    menu->addExistingAction(nullptr, &first);
    menu->addExistingAction(nullptr, &second);
    // Joining an exclusive group makes the caller's action checkable.
    EXPECT_TRUE(first.isCheckable());
    menu->setCurrentActionCode(-2);
    EXPECT_TRUE(second.isChecked());
    EXPECT_EQ(menu->currentActionCode(), -2);
    // Hidden and shown again, the caller's shortcut comes back.
    menu->setActionsVisible({Pair(-1, 0)}, false);
    first.setShortcut(QKeySequence());
    menu->setActionsVisible({Pair(-1, 0)}, true);
    EXPECT_EQ(first.shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));

    // The QPointer turns null when the action is deleted, which makes the deletion by clear()
    // visible. The explicit code 7 uses up no automatic code.
    QPointer<QAction> own = menu->addCodedAction(nullptr, 7, QStringLiteral("Own"));
    menu->clear();
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_TRUE(own.isNull());  // the menu's own action went with the menu's contents
    EXPECT_EQ(first.text(), QStringLiteral("First"));  // the caller's action lives on
    // Clearing also deletes the helper objects, the action groups and the title rows, so they do
    // not pile up when a menu is refilled.
    EXPECT_EQ(menu->findChildren<QActionGroup*>().size(), 0);
    EXPECT_EQ(menu->findChildren<QWidgetAction*>().size(), 0);
    EXPECT_FALSE(menu->isActionEnabled(-1, 0));

    // clear() dropped the groups and sections too, so they are declared anew before anything is
    // added.
    menu->addGroup(0, true);
    menu->setSectionTitle(0, 0, QString());
    menu->addExistingAction(nullptr, &third);
    // The count goes on after clear(): -1 and -2 were used before, so third gets -3 and an old
    // code never comes to mean a new action.
    EXPECT_TRUE(menu->isActionEnabled(-3, 0));
    menu->setCurrentActionCode(-3);
    EXPECT_TRUE(third.isChecked());
    // Destroying the menu must leave the caller's actions alive, just as clearing it did.
    menu.reset();
    EXPECT_EQ(third.text(), QStringLiteral("Third"));
}

TEST(ActionsMenu, SeparatorsGoBeforeAndAfterTheNewAction) {
    ActionsMenu menu;
    menu.addGroup(0, false);
    menu.setSectionTitle(0, 0, QString());
    // The two flags ask for a separator before and after the action; here only the one after is
    // wanted.
    QAction* a = menu.addCodedAction(nullptr, 0, QStringLiteral("A"), false, true);
    QList<QAction*> list = menu.actions();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0), a);
    EXPECT_TRUE(list.at(1)->isSeparator());
    QAction* b = menu.addCodedAction(nullptr, 1, QStringLiteral("B"));
    // The first argument is the action to insert in front of; null appends at the end, as for A
    // and B.
    QAction* c = menu.addCodedAction(b, 2, QStringLiteral("C"), true, true);
    list = menu.actions();
    // A, separator, separator, C, separator, B
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(list.at(0), a);
    // The separator after A and the one before C stand side by side: the menu does not merge them.
    EXPECT_TRUE(list.at(1)->isSeparator());
    EXPECT_TRUE(list.at(2)->isSeparator());
    EXPECT_EQ(list.at(3), c);
    EXPECT_TRUE(list.at(4)->isSeparator());
    EXPECT_EQ(list.at(5), b);
}

TEST(ActionsMenu, MenuIconsAreBuiltFromTheGivenName) {
    ActionsMenu menu;
    menu.addGroup(0, false);
    menu.setSectionTitle(0, 0, QString());
    QAction* help = menu.addCodedAction(nullptr, 0, QStringLiteral("Help"), false, false, QStringLiteral("Help.png"));
    QAction* none = menu.addCodedAction(nullptr, 1, QStringLiteral("None"), false, false, QStringLiteral("Missing.png"));
    EXPECT_FALSE(help->icon().isNull());
    // Compared as rendered pixels, since two separately built icons are different objects even
    // when they show the same picture.
    EXPECT_EQ(help->icon().pixmap(16, 16).toImage(), DPICapable::createIcon(QStringLiteral("Help.png")).pixmap(16, 16).toImage());
    // A name without a picture still gives an action, only without an icon.
    EXPECT_TRUE(none->icon().isNull());
}

#ifdef QT_NO_DEBUG
// Release builds answer broken preconditions instead of asserting.
TEST(ActionsMenu, BrokenPreconditionsAreAnsweredSafely) {
    ActionsMenu menu;
    // No group has been declared yet, so every lookup answers "none" instead of failing.
    EXPECT_EQ(menu.currentActionCode(3), ActionsMenu::kNoCode);
    EXPECT_EQ(menu.checkedAction(), nullptr);
    EXPECT_EQ(menu.currentAction(3), nullptr);
    menu.setCurrentActionCode(1, 3);
    menu.addGroup(0, false);
    QAction* plain = menu.addCodedAction(nullptr, 0, QStringLiteral("Plain"));
    // Group 0 exists now but is not exclusive, and such a group keeps no current code.
    EXPECT_EQ(menu.currentActionCode(0), ActionsMenu::kNoCode);
    EXPECT_EQ(menu.checkedAction(), nullptr);
    // No section declared, codes absent: skipped.
    menu.setActionsVisible({Pair(0, 0), Pair(5, 0), Pair(0, 8)}, false);
    // The list also names a missing code and an undeclared group; neither stops the valid pair
    // from being hidden.
    EXPECT_FALSE(plain->isVisible());
    menu.setActionText(Pair(5, 0), QStringLiteral("x"));
    // An action put into an undeclared group is still shown, just not checkable.
    QAction* stray = menu.addCodedAction(nullptr, 0, QStringLiteral("Stray"), false, false, QString(), 4);
    EXPECT_FALSE(stray->isCheckable());
    EXPECT_TRUE(menu.actions().contains(stray));
}
#endif

TEST(ActionEx, ThemedIconsFollowTheThemeAfterTheRefresh) {
    auto stylist = std::make_unique<ApplicationStylist>(nullptr);
    // Set before the actions are created, because their icons are built for the theme in force at
    // that moment.
    stylist->setColorTheme(1);
    // Declared after the stylist, so the bar is destroyed first, together with the menus and
    // actions below it.
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    QMenu* tuning = file->addMenu(QStringLiteral("Tuning"));
    // The theme fills the placeholder: theme 1 gives "FinishTuning.png" and theme 2
    // "FinishTuningDark.png".
    auto* finish = new ActionEx(QStringLiteral("FinishTuning%1.png"), QStringLiteral("Finish"), tuning);
    auto* help = new ActionEx(QStringLiteral("Help.png"), QStringLiteral("Help"), file);
    auto* plain = new ActionEx(QStringLiteral("Plain"), file);
    tuning->addAction(finish);
    file->addAction(help);
    file->addAction(plain);
    const auto image = [](const QIcon& icon) { return icon.pixmap(12, 12).toImage(); };
    const auto iconOf = [](const char* name) { return DPICapable::createIcon(QLatin1String(name)); };
    EXPECT_EQ(finish->iconName(), QStringLiteral("FinishTuning%1.png"));
    EXPECT_EQ(finish->iconSize(), QSize(12, 12));
    EXPECT_EQ(plain->iconSize(), QSize(-1, -1));
    EXPECT_TRUE(plain->icon().isNull());
    EXPECT_EQ(image(finish->icon()), image(iconOf("FinishTuning.png")));
    // If the two pictures were equal, the checks below could not tell a refreshed icon from a
    // stale one.
    ASSERT_NE(image(iconOf("FinishTuning.png")), image(iconOf("FinishTuningDark.png")));

    stylist->setColorTheme(2);
    // The cache key changes when an icon is replaced by a newly built one. The name "Help.png" has
    // no placeholder, so the refresh has to leave this icon as it is.
    const qint64 helpKey = help->icon().cacheKey();
    EXPECT_EQ(image(finish->icon()), image(iconOf("FinishTuning.png")));  // not before the refresh
    // Finish sits two menus below the bar, under File and Tuning, so the refresh has to descend
    // through submenus to reach it.
    ActionEx::updateActionIcons(&bar);
    EXPECT_EQ(image(finish->icon()), image(iconOf("FinishTuningDark.png")));
    EXPECT_EQ(help->icon().cacheKey(), helpKey);
    EXPECT_TRUE(plain->icon().isNull());
    stylist->setColorTheme(1);
    ActionEx::updateActionIcons(&bar);
    EXPECT_EQ(image(finish->icon()), image(iconOf("FinishTuning.png")));
    stylist->setColorTheme(0);
}

}  // namespace
}  // namespace brelka
