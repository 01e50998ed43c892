// Coded actions and action menus.
//
// ActionEx is an action whose icon comes from an icon file name that may follow the colour
// theme ("FinishTuning%1.png"); updateActionIcons() refreshes such icons below a widget
// after a restyling.
//
// ActionsMenu is a menu whose entries are integer codes in numbered groups. An exclusive
// group has checkable entries of which one is current; a group may be divided into numbered
// sections with bold title rows. Group -1 and section -1 in any argument mean 0; code
// -99999 means "no current entry". The class trusts its callers (a group is declared before
// its actions, a titled section before its actions are shown or hidden); a broken
// precondition asserts in debug builds and is answered with -99999 or null, or skipped, in
// release builds.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QPair>
#include <QSharedPointer>
#include <QSize>
#include <QString>

class QActionGroup;

namespace brelka {

class ActionEx : public QAction {
    Q_OBJECT

public:
    ActionEx(const QString& text, QObject* parent);
    // `iconName` may carry the theme placeholder "%1"; it is resolved for the current theme.
    ActionEx(const QString& iconName, const QString& text, QObject* parent);

    QString iconName() const { return iconName_; }
    // The small image's size, (-1, -1) without an icon.
    QSize iconSize() const { return iconSize_; }
    // Whether anything is connected to triggered(bool) or to triggered().
    bool hasTriggeredReceivers() const;

    // Breadth-first over `root` and the menus of its actions: every ActionEx whose name
    // holds the placeholder gets the icon of the current theme. Other icons stay.
    static void updateActionIcons(QWidget* root);

private:
    QSize iconSize_{-1, -1};
    QString iconName_;
};

class ActionsMenu : public QMenu, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    static constexpr int kNoCode = -99999;

    struct MenuGroup {
        int index = 0;
        // Exclusive groups only; owned by the menu.
        QActionGroup* actionGroup = nullptr;
        int currentCode = kNoCode;
    };
    struct MenuSection {
        int sectionIndex = 0;
        int groupIndex = 0;
        // The title row; null for an untitled section.
        QAction* titleAction = nullptr;
    };
    struct MenuItem {
        int actionCode = 0;
        int groupIndex = 0;
        int sectionIndex = 0;
        QAction* action = nullptr;
        // Set on the action again whenever it is shown.
        QKeySequence shortcut;
    };
    using GroupPtr = QSharedPointer<MenuGroup>;
    using SectionPtr = QSharedPointer<MenuSection>;
    using ItemPtr = QSharedPointer<MenuItem>;
    // (action code, group index)
    using CodeInGroup = QPair<int, int>;

    explicit ActionsMenu(QWidget* parent = nullptr);
    ~ActionsMenu() override;

    // Declares (or replaces) a group; an exclusive one gets its own action group.
    void addGroup(int groupIndex, bool exclusive);
    // Declares a section; a non-empty title appends a bold title row to the menu.
    void setSectionTitle(int groupIndex, int sectionIndex, const QString& title);
    // A new action inserted before `before` (null appends). The icon name is used as given.
    QAction* addCodedAction(QAction* before, int actionCode, const QString& text, bool separatorBefore = false,
                            bool separatorAfter = false, const QString& iconName = QString(), int groupIndex = -1,
                            int sectionIndex = -1, const QKeySequence& shortcut = QKeySequence());
    // The caller's action (not taken over) under the next automatic code: -1, -2, ...
    void addExistingAction(QAction* before, QAction* action, bool separatorBefore = false,
                           bool separatorAfter = false, int groupIndex = -1, int sectionIndex = -1);

    // The code of the group's checked action, or of its first action when none is checked.
    int currentActionCode(int groupIndex = -1) const;
    QAction* currentAction(int groupIndex = -1) const;
    // The checked action of group 0.
    QAction* checkedAction() const;
    // Whether the code exists in the group and its action is visible and enabled.
    bool isActionEnabled(int actionCode, int groupIndex = -1) const;
    // Shows or hides the actions; a titled section's row goes with its first visible action.
    void setActionsVisible(const QList<CodeInGroup>& actions, bool visible);
    void setActionText(const CodeInGroup& action, const QString& text);
    void setGroupEnabled(int groupIndex, bool enabled);
    void setIconsVisibleInMenu(bool visible);
    // Forgets every group, section and item and empties the menu. The automatic codes go on.
    void clear();

    // While non-zero, setCurrentActionCode emits nothing.
    int signalLock = 0;

signals:
    void currentChanged(int actionCode, int groupIndex);

public slots:
    // Makes the code current in its group; a code absent from the group clears the group's
    // current entry without a signal.
    void setCurrentActionCode(int actionCode, int groupIndex = -1);

private slots:
    void onMenuActionTriggered();

private:
    static int normalised(int index) { return index == -1 ? 0 : index; }
    QAction* createTitleAction(const QString& title);
    GroupPtr group(int groupIndex) const;
    // Steps shared by both ways of adding: checkability, insertion and the maps.
    void insertItem(QAction* before, const ItemPtr& item, bool separatorBefore, bool separatorAfter);
    void placeSectionTitle(const MenuItem& item);
    void forget();

    QMap<int, GroupPtr> groups_;
    QMap<int, QMap<int, SectionPtr>> sectionTitles_;
    QMap<int, QMap<int, ItemPtr>> itemsByGroup_;
    QMap<int, QMap<int, QMap<int, ItemPtr>>> itemsBySection_;
    QMap<QAction*, ItemPtr> itemsByAction_;
    int nextAutoCode_ = -1;
};

}  // namespace brelka
