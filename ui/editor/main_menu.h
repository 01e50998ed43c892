// MainMenu: the editor window's menu bar. It creates every menu and item of the editor and
// places them; the window, the pages and the variant manager connect the items they serve,
// and an item that nobody connects is hidden when the window is first shown. The bar itself
// serves the plug-in-wide items: skipping the processing, closing, the editor mode, the
// preferences with their two hidden shortcuts, help and the update items.
//
// The items are ActionEx objects parented to the bar; the pointers below are the bar's
// items, for the window, the pages and the variant manager to connect and to show.
#pragma once

#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/style/dpi_capable.h"

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMenuBar>
#include <QString>

class QActionGroup;
class QMenu;
class QShortcut;

namespace brelka {

class MainMenu : public QMenuBar, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // Start modes of the preferences dialog.
    enum PreferencesStartMode : int {
        kNoPreferencesPage = 0,
        kDefaultsPage = 1,
        kOptimizerSearch = 2,  // the performance page; the best-combination search starts by itself
        kFiltrationPage = 3,
        kPerformancePage = 4,
    };
    // Data of an item or a menu's item that the first-show rule leaves alone.
    static constexpr int kKeepItemData = 1;
    // Groups of the viewer-mode menu.
    static constexpr int kViewerModeGroup = 0;
    static constexpr int kViewerLayoutGroup = 1;
    static constexpr int kLayoutStepGroup = 2;
    // Groups of the zoom menu.
    static constexpr int kZoomLevelGroup = 0;
    static constexpr int kZoomCommandGroup = 1;

    explicit MainMenu(QWidget* parent = nullptr);
    ~MainMenu() override;

    // Creates every menu, item, group and shortcut and the connections the bar owns.
    void createMenusAndActions();
    // Places the items in their menus and the menus in the bar, the mode menu in the corner.
    void assembleMenuBar();
    // The factory of the items: the shortcuts are set only when given; the role always.
    ActionEx* createAction(const QString& text, const QString& iconName, const QList<QKeySequence>& keys,
                           QAction::MenuRole role = QAction::TextHeuristicRole);

    // Reloads the preferences (forced), runs the preferences dialog with the window as
    // parent at the start mode and, when it was accepted, has the window emit optionsChanged.
    void openPreferences(int startMode);

    // The first-show rule: hides "&Contents", every item of the bar that nothing connects
    // (with its keys suspended) and every menu left without a visible item.
    void hideUnconnectedItems();
    // Shows the item exactly when `available` and something is connected to it; its keys
    // are suspended while it is not shown and restored when it is.
    void setActionAvailable(QAction* action, bool available);
    void setMenuAvailable(QMenu* menu, bool available);
    // Moves the keys of `source` (or those suspended for it) to `target`, or keeps them for
    // `target` while it is hidden.
    void moveShortcuts(QAction* source, QAction* target);
    // Keeps the item's keys in suspendedShortcuts and clears them on the item.
    void suspendShortcuts(QAction* action);
    // Separator tidying of every menu of the bar.
    void tidyMenuSeparators();
    // Checks the item of the mode and titles the mode menu with it.
    void showEditorMode(int mode);

    const QHash<QAction*, QList<QKeySequence>>& suspendedShortcuts() const { return suspendedShortcuts_; }
    QMenuBar* cornerMenuBar() const { return cornerBar_; }

    // ---- menus ---------------------------------------------------------------------------------
    QMenu* effectMenu = nullptr;
    QMenu* taskMenu = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* viewMenu = nullptr;
    ActionsMenu* zoomMenu = nullptr;
    ActionsMenu* viewerModeMenu = nullptr;
    QMenu* navigatorMenu = nullptr;
    QMenu* profileMenu = nullptr;
    QMenu* filterMenu = nullptr;
    ActionsMenu* filterCheckMenu = nullptr;
    QMenu* variantMenu = nullptr;
    QMenu* copyProfileMenu = nullptr;
    QMenu* copyFilterMenu = nullptr;
    QMenu* toolsMenu = nullptr;
    QMenu* helpMenu = nullptr;
    QMenu* updatesMenu = nullptr;
    QMenu* modeMenu = nullptr;

    // ---- items ---------------------------------------------------------------------------------
    // E&ffect
    ActionEx* skipProcessingAction = nullptr;
    ActionEx* applyAction = nullptr;
    ActionEx* cancelAction = nullptr;
    // &Edit
    ActionEx* copyOutputAction = nullptr;
    ActionEx* pasteInputAction = nullptr;
    // &View
    ActionEx* panningAction = nullptr;
    ActionEx* alphaAction = nullptr;
    QAction* zoomFitAction = nullptr;
    QAction* zoomInAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QAction* nextLayoutAction = nullptr;
    QAction* previousLayoutAction = nullptr;
    ActionEx* navigatorTopLeftAction = nullptr;
    ActionEx* navigatorBottomLeftAction = nullptr;
    ActionEx* showNavigatorAction = nullptr;
    // &Profile
    ActionEx* profileUndoAction = nullptr;
    ActionEx* profileRedoAction = nullptr;
    ActionEx* newProfileAction = nullptr;
    ActionEx* loadProfileAction = nullptr;
    ActionEx* autoMatchAction = nullptr;
    ActionEx* saveProfileAction = nullptr;
    ActionEx* autoProfileMultiFrameAction = nullptr;
    ActionEx* autoProfileCurrentFrameAction = nullptr;
    ActionEx* autoProfileTargetAction = nullptr;
    ActionEx* smartProfileAction = nullptr;
    ActionEx* genericProfileAction = nullptr;
    ActionEx* autoFineTuneAction = nullptr;
    ActionEx* fineTuneAction = nullptr;
    ActionEx* autoCompleteAction = nullptr;
    ActionEx* resetFineTuningAction = nullptr;
    ActionEx* profileViewerAction = nullptr;
    ActionEx* profileCheckAction = nullptr;
    // F&ilter
    ActionEx* filterUndoAction = nullptr;
    ActionEx* filterRedoAction = nullptr;
    ActionEx* resetFilterAction = nullptr;
    ActionEx* loadPresetAction = nullptr;
    ActionEx* savePresetAction = nullptr;
    ActionEx* setDefaultPresetAction = nullptr;
    ActionEx* presetDescriptionAction = nullptr;
    ActionEx* filterTuningAssistAction = nullptr;
    ActionEx* showPreviewAction = nullptr;
    ActionEx* startPlaybackAction = nullptr;
    ActionEx* stopPlaybackCurrentAction = nullptr;
    ActionEx* stopPlaybackInitialAction = nullptr;
    // Va&riant
    ActionEx* showVariantsAction = nullptr;
    ActionEx* newVariantAction = nullptr;
    ActionEx* removeVariantAction = nullptr;
    // T&ools
    ActionEx* calibrationTargetAction = nullptr;
    ActionEx* batchProfilerAction = nullptr;
    ActionEx* profileConverterAction = nullptr;
    ActionEx* beginnerModeAction = nullptr;
    ActionEx* advancedModeAction = nullptr;
    ActionEx* taskThumbsAction = nullptr;
    ActionEx* preferencesAction = nullptr;
    // &Help
    ActionEx* helpAction = nullptr;
    ActionEx* contentsAction = nullptr;
    ActionEx* readMeAction = nullptr;
    ActionEx* whatsNewAction = nullptr;
    ActionEx* howToAction = nullptr;
    ActionEx* webPageAction = nullptr;
    ActionEx* forumAction = nullptr;
    ActionEx* reportBugAction = nullptr;
    ActionEx* emailSupportAction = nullptr;
    ActionEx* aboutAction = nullptr;
    // &Updates
    ActionEx* updateToAction = nullptr;
    ActionEx* releaseNotesAction = nullptr;
    // The two keys without an item and the second key of "Zoom In".
    QShortcut* performanceShortcut = nullptr;
    QShortcut* optimizerShortcut = nullptr;
    QShortcut* zoomInShortcut = nullptr;
    QActionGroup* navigatorPositionGroup = nullptr;
    QActionGroup* modeGroup = nullptr;

signals:
    void zoomIndexChanged(int zoomIndex);
    void viewerModeChanged(int viewerMode, int viewerLayout);
    void aboutToShow();
    void aboutToHide();

public slots:
    // Enables "&Help" and "&Contents" exactly when the user guide was found.
    void updateItemsState();

private slots:
    void onStylistStyleChanged();
    void exitProgramActionTriggered();
    void pluginGlobalDisableActionTriggered();
    void onViewerModeChanged();
    void onChangeModeActionTriggered();
    void optionsActionTriggered();
    void onPerformanceShortcutActivated();
    void onOptimizerShortcutActivated();
    void helpActionTriggered();
    void contentsActionTriggered();
    void readmeActionTriggered();
    void whatsNewActionTriggered();
    void howtoActionTriggered();
    void webPageActionTriggered();
    void forumActionTriggered();
    void reportBugActionTriggered();
    void emailSupportActionTriggered();
    void aboutActionTriggered();
    void updateToActionTriggered();
    void releaseNotesActionTriggered();

private:
    void restoreShortcuts(QAction* action);
    QMenu* createMenu(const QString& title);
    void createViewMenus();
    void createProfileAndFilterMenus();
    void createOtherMenus();
    QList<QMenu*> signallingMenus() const;

    QHash<QAction*, QList<QKeySequence>> suspendedShortcuts_;
    QMenuBar* cornerBar_ = nullptr;
};

}  // namespace brelka
