/*
 * Builds the editor's menu bar and keeps the visibility and shortcuts of its items in step with
 * what is served. createMenusAndActions has to run first, because assembleMenuBar only places the
 * objects it created. hideUnconnectedItems belongs after the receivers have been connected, since
 * it hides the items that have none. Keys taken off a hidden item wait in suspendedShortcuts_
 * until restoreShortcuts or moveShortcuts hands them out again. The remaining slots serve the
 * bar's own items, such as help, preferences, the editor mode and the update addresses.
 */
#include "ui/editor/main_menu.h"

#include "app/application.h"
#include "app/installed_documents.h"
#include "app/plugin_disabled_dialog.h"
#include "app/user_guide_opener.h"
#include "engine/runtime/error_log.h"
#include "host/plugin_state.h"
#include "host/user_guide.h"
#include "ui/common/hooks.h"
#include "ui/common/utilities.h"
#include "ui/common/web_links.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/viewer_modes.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/views/zoom_view.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include <cmath>

namespace brelka {
namespace {

// The delay of the closing item, so that the menu has gone before the window closes.
constexpr int kCloseDelayMs = 200;

// Fixes the translation context to "MainMenu", so the free functions and the members look in the
// same place. The optional comment tells apart equal texts with different meanings, and it must
// match the one in the translation.
QString menuText(const char* text, const char* comment = nullptr) {
    return QCoreApplication::translate("MainMenu", text, comment);
}

// The key sequence goes through the translation as well, so a language can bring its own shortcut.
// The translated text must still be one that QKeySequence can parse.
QKeySequence key(const char* text, const char* comment) { return QKeySequence(menuText(text, comment)); }

// The comparison is case-sensitive and looks only at the start of the text, so callers trim it
// first.
bool isWebAddress(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

// Whether something serves the item. The bar's own ActionEx items answer for themselves;
// the coded items of the action menus are served by their menu.
bool hasReceivers(QAction* action) {
    if (auto* item = qobject_cast<ActionEx*>(action)) return item->hasTriggeredReceivers();
    // A null action fails the cast above and ends here as not served.
    return action != nullptr;
}

// Looks at one level only: a submenu counts by the visibility of its own entry, whatever it holds,
// so nested menus have to be settled before their parents. Separators do not count, and an empty
// menu gives false.
bool hasVisibleItem(const QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible()) return true;
    }
    return false;
}

// Items that carry this data value are left alone by hideUnconnectedItems, even without a receiver
// or a visible child.
bool keptByData(const QAction* action) { return action->data() == QVariant(MainMenu::kKeepItemData); }

// The zoom level's text: the percentage rounded to one decimal.
QString zoomLevelText(double factor) {
    // A factor of 0.3333 becomes 333.3, is rounded to 333 and printed as 33.3%. The %g format
    // drops trailing zeros, so a factor of 1 reads 100%.
    return QString::asprintf("%g%%", std::round(factor * 1000.0) / 10.0);
}

}  // namespace

MainMenu::MainMenu(QWidget* parent) : QMenuBar(parent), DPICapable(this) {
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &MainMenu::onStylistStyleChanged);
    }
}

MainMenu::~MainMenu() = default;

// The action becomes a direct child of the bar, which is how hideUnconnectedItems finds it later.
// It belongs to no menu until assembleMenuBar adds it.
ActionEx* MainMenu::createAction(const QString& text, const QString& iconName, const QList<QKeySequence>& keys,
                                 QAction::MenuRole role) {
    auto* action = new ActionEx(iconName, text, this);
    if (!keys.isEmpty()) action->setShortcuts(keys);
    action->setMenuRole(role);
    return action;
}

// The bar is the parent here too: the passes over visibility and separators look for menus among
// its direct children.
QMenu* MainMenu::createMenu(const QString& title) {
    auto* menu = new QMenu(title, this);
    return menu;
}

void MainMenu::createMenusAndActions() {
    // E&ffect
    effectMenu = createMenu(menuText("E&ffect"));
    skipProcessingAction = createAction(menuText("&Skip Brelka Video Processing"), QString(), {});
    skipProcessingAction->setCheckable(true);
    // Without options the item starts unchecked.
    if (BrelkaVideoOptions* options = applicationOptions()) {
        skipProcessingAction->setChecked(options->processingSkipped());
    }
    applyAction = createAction(menuText("&Apply"), QString(), {QKeySequence(Qt::Key_Return)});
    cancelAction = createAction(menuText("Cancel"), QString(), {QKeySequence(Qt::Key_Escape)}, QAction::QuitRole);
    // The signal is triggered, not toggled: setChecked does not emit it, so the slot can correct
    // the check mark without calling itself again.
    connect(skipProcessingAction, &QAction::triggered, this, &MainMenu::pluginGlobalDisableActionTriggered);
    connect(cancelAction, &QAction::triggered, this, &MainMenu::exitProgramActionTriggered);

    // &Task and &Edit
    taskMenu = createMenu(menuText("&Task"));
    editMenu = createMenu(menuText("&Edit"));
    copyOutputAction = createAction(menuText("&Copy Output Image"), QString(), {key("Ctrl+C", "Copy")});
    pasteInputAction = createAction(menuText("&Paste Input Image"), QString(), {key("Ctrl+V", "Paste")});

    createViewMenus();
    createProfileAndFilterMenus();
    createOtherMenus();

    // Has to follow the three calls above, since signallingMenus returns the menu pointers as they
    // are at this moment.
    for (QMenu* menu : signallingMenus()) {
        connect(menu, &QMenu::aboutToShow, this, &MainMenu::aboutToShow);
        connect(menu, &QMenu::aboutToHide, this, &MainMenu::aboutToHide);
    }
}

void MainMenu::createViewMenus() {
    viewMenu = createMenu(menuText("&View"));

    zoomMenu = new ActionsMenu(this);
    zoomMenu->setTitle(menuText("&Zoom"));
    zoomMenu->addGroup(kZoomLevelGroup, true);
    for (int index = 0; index < ZoomView::zoomStepCount(); ++index) {
        // Only the default zoom step is the unit item and gets a shortcut. The code of each item
        // is its index among the ZoomView steps, so it can be sent on as the zoom index unchanged.
        const bool unit = index == ZoomView::kDefaultZoomIndex;
        zoomMenu->addCodedAction(nullptr, index, zoomLevelText(ZoomView::zoomFactor(index)), unit, unit, QString(),
                                 kZoomLevelGroup, -1, unit ? QKeySequence(QStringLiteral("Ctrl+Alt+0")) : QKeySequence());
    }
    zoomMenu->addSeparator();
    // Codes start again at 0 in this group, so a code has a meaning only together with its group:
    // 1 is Zoom In here, but the second zoom step in kZoomLevelGroup.
    zoomMenu->addGroup(kZoomCommandGroup, false);
    zoomFitAction = zoomMenu->addCodedAction(nullptr, 0, menuText("Zoom to Fit"), true, false, QString(), kZoomCommandGroup,
                                             -1, QKeySequence(QStringLiteral("Ctrl+0")));
    zoomInAction = zoomMenu->addCodedAction(nullptr, 1, menuText("Zoom In"), false, false, QString(), kZoomCommandGroup, -1,
                                            QKeySequence(QStringLiteral("Ctrl++")));
    zoomOutAction = zoomMenu->addCodedAction(nullptr, 2, menuText("Zoom Out"), false, false, QString(), kZoomCommandGroup,
                                             -1, QKeySequence(QStringLiteral("Ctrl+-")));
    // The lock is a counter, so each increment needs its decrement. The initial choice is also
    // made before currentChanged is connected below, so the bar sends no zoomIndexChanged during
    // setup.
    ++zoomMenu->signalLock;
    zoomMenu->setCurrentActionCode(ZoomView::kDefaultZoomIndex, kZoomLevelGroup);
    --zoomMenu->signalLock;
    connect(zoomMenu, &ActionsMenu::currentChanged, this, [this](int code, int group) {
        // The fit, in and out commands share this signal's menu, but their codes are not zoom
        // indexes and must not be passed on as such.
        if (group == kZoomLevelGroup) emit zoomIndexChanged(code);
    });
    // Where plus is typed with Shift on the equals key, Ctrl++ needs Shift too. This second
    // shortcut triggers the same action without it.
    zoomInShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+=")), this);
    connect(zoomInShortcut, &QShortcut::activated, zoomInAction, &QAction::trigger);

    viewerModeMenu = new ActionsMenu(this);
    viewerModeMenu->setTitle(menuText("&Viewer Mode"));
    viewerModeMenu->addGroup(kViewerModeGroup, true);
    struct Section {
        int first;
        int last;
        const char* title;
    };
    // Each section is an inclusive run of consecutive mode values, so the loop below depends on
    // the order of the enumeration, and a new mode shows up in the menu only if it falls inside
    // one of the ranges. QT_TRANSLATE_NOOP just marks the titles for extraction; menuText
    // translates them when they are set.
    const Section sections[] = {{ModeNormal, ChannelYCrCbLowSum, QT_TRANSLATE_NOOP("MainMenu", "Primary Modes")},
                                {ChannelRGB, ChannelYCrCb, QT_TRANSLATE_NOOP("MainMenu", "Channel Components")},
                                {ChannelYFreq, ChannelCbFreq, QT_TRANSLATE_NOOP("MainMenu", "Frequency Components")}};
    for (int s = 0; s < 3; ++s) {
        viewerModeMenu->setSectionTitle(kViewerModeGroup, s, menuText(sections[s].title));
        for (int mode = sections[s].first; mode <= sections[s].last; ++mode) {
            // The number in the shortcut is one more than the mode: mode 0 gets Ctrl+1 and mode 4
            // gets Ctrl+5.
            const QKeySequence keys(QStringLiteral("Ctrl+%1").arg(mode + 1));
            viewerModeMenu->addCodedAction(nullptr, mode, viewerModeLongName(mode), false, false,
                                           viewerModeIconName(mode) + QStringLiteral(".png"), kViewerModeGroup, s,
                                           keys);
        }
    }
    viewerModeMenu->addGroup(kViewerLayoutGroup, true);
    viewerModeMenu->setSectionTitle(kViewerLayoutGroup, 0, menuText("Viewer Split"));
    for (int layout = 0; layout < kViewerLayoutCount; ++layout) {
        const QString shortName = viewerLayoutShortName(layout);
        // The icon's file name is built from the short name, so a layout without one is listed
        // without an icon.
        const QString icon = shortName.isEmpty() ? QString() : QStringLiteral("Mode") + shortName + QStringLiteral(".png");
        viewerModeMenu->addCodedAction(nullptr, layout, viewerLayoutLongName(layout), false, false, icon,
                                       kViewerLayoutGroup, 0);
    }
    // These two items are commands, not a lasting choice; the handler connected below ignores
    // their group.
    viewerModeMenu->addGroup(kLayoutStepGroup, false);
    nextLayoutAction = viewerModeMenu->addCodedAction(nullptr, 0, menuText("Next Split Mode"), true, false, QString(),
                                                      kLayoutStepGroup, -1, QKeySequence(QStringLiteral("Ctrl+]")));
    previousLayoutAction = viewerModeMenu->addCodedAction(nullptr, 1, menuText("Previous Split Mode"), false, false,
                                                          QString(), kLayoutStepGroup, -1,
                                                          QKeySequence(QStringLiteral("Ctrl+[")));
    // The starting mode and layout are set before the handler is connected, so viewerModeChanged
    // is not sent for them.
    ++viewerModeMenu->signalLock;
    viewerModeMenu->setCurrentActionCode(ModeNormal, kViewerModeGroup);
    viewerModeMenu->setCurrentActionCode(OnePlusThreeBottom, kViewerLayoutGroup);
    --viewerModeMenu->signalLock;
    // The code is ignored because viewerModeChanged carries both the mode and the layout:
    // whichever group changed, onViewerModeChanged reads both again.
    connect(viewerModeMenu, &ActionsMenu::currentChanged, this, [this](int, int group) {
        if (group == kViewerModeGroup || group == kViewerLayoutGroup) onViewerModeChanged();
    });

    panningAction = createAction(QStringLiteral("Enable &Panning Mode"), QStringLiteral("Pan.png"),
                                 {key("Ctrl+D", "Toggle Panning Mode")});
    panningAction->setCheckable(true);
    alphaAction = createAction(QStringLiteral("Use Alpha Channel"), QStringLiteral("Alpha.png"), {});
    alphaAction->setCheckable(true);

    navigatorMenu = createMenu(menuText("&Navigator"));
    navigatorTopLeftAction = createAction(menuText("Top Left Corner"), QString(), {});
    navigatorBottomLeftAction = createAction(menuText("Bottom Left Corner"), QString(), {});
    // A QActionGroup is exclusive by default, so checking one corner unchecks the other. Neither
    // is checked here.
    navigatorPositionGroup = new QActionGroup(this);
    for (ActionEx* action : {navigatorTopLeftAction, navigatorBottomLeftAction}) {
        action->setCheckable(true);
        navigatorPositionGroup->addAction(action);
    }
    showNavigatorAction = createAction(menuText("&Show Navigator"), QString(), {key("F8", "Show Navigator")});
    showNavigatorAction->setCheckable(true);
    showNavigatorAction->setChecked(true);
}

void MainMenu::createProfileAndFilterMenus() {
    profileMenu = createMenu(menuText("&Profile"));
    profileUndoAction = createAction(menuText("&Undo Last Change"), QStringLiteral("UndoMenu.png"), {key("Ctrl+Z", "Undo")});
    profileRedoAction = createAction(menuText("&Redo Last Change"), QStringLiteral("RedoMenu.png"),
                                     {key("Shift+Ctrl+Z", "Redo"), key("Ctrl+Y", "Redo")});
    newProfileAction = createAction(menuText("&New"), QString(), {});
    loadProfileAction = createAction(menuText("&Load Profile..."), QStringLiteral("ProfileOpen.png"), {});
    autoMatchAction = createAction(menuText("Auto &Match"), QStringLiteral("AutoMatch.png"), {key("Ctrl+M", "Auto Match")});
    saveProfileAction = createAction(menuText("&Save As..."), QStringLiteral("ProfileSave.png"), {});
    autoProfileMultiFrameAction = createAction(menuText("Auto Profile (Most N&oisy Frame)"), QStringLiteral("AutoProfile.png"),
                                               {key("F2", "Auto Profile with Most Noisy Frame")});
    autoProfileCurrentFrameAction = createAction(menuText("Auto Profile (&Current Frame)"), QString(),
                                                 {key("Shift+F2", "Auto Profile with Current Frame")});
    autoProfileTargetAction = createAction(menuText("Auto Profile with Calibration &Target"), QString(),
                                           {key("F3", "Auto Profile with Calibration Target")});
    smartProfileAction = createAction(menuText("Smart Profile"), QString(), {key("F5", "Smart Profile")});
    genericProfileAction = createAction(menuText("&Generic Profile"), QStringLiteral("GenericProfile.png"),
                                        {key("F6", "Generic Profile")});
    genericProfileAction->setCheckable(true);
    autoFineTuneAction = createAction(menuText("&Auto Fine-Tune"), QStringLiteral("AutoFineTune.png"),
                                      {key("Ctrl+F", "Auto Fine-Tune")});
    fineTuneAction = createAction(menuText("&Fine-Tune Using Selected Area"), QStringLiteral("ManualFineTune.png"),
                                  {key("Ctrl+T", "Fine-Tune Using Selected Area")});
    autoCompleteAction = createAction(menuText("Auto Com&plete"), QStringLiteral("AutoComplete.png"), {});
    // The %1 in the icon name is not filled in here; the name goes to ActionEx as it stands.
    resetFineTuningAction = createAction(menuText("R&eset Fine-Tuning Results"), QStringLiteral("Trash%1.png"), {});
    profileViewerAction = createAction(menuText("Profile &Viewer..."), QStringLiteral("Info.png"),
                                       {key("Ctrl+Shift+I", "Profile Viewer...")});
    profileCheckAction = createAction(menuText("Profile Chec&k"), QStringLiteral("TuningAssist.png"),
                                      {key("Ctrl+K", "Profile Check")});
    profileCheckAction->setCheckable(true);

    filterMenu = createMenu(menuText("F&ilter"));
    // The filter's undo and redo get no keys, as Ctrl+Z, Shift+Ctrl+Z and Ctrl+Y already belong to
    // the profile items. Qt treats a key shared by two active actions as ambiguous and triggers
    // neither, so keys are passed from one action to another with moveShortcuts instead of being
    // assigned twice.
    filterUndoAction = createAction(menuText("&Undo Last Change"), QStringLiteral("UndoNFSMenu.png"), {});
    filterRedoAction = createAction(menuText("&Redo Last Change"), QStringLiteral("RedoNFSMenu.png"), {});
    resetFilterAction = createAction(menuText("Reset All &Filter Settings"), QStringLiteral("Trash%1.png"), {});
    loadPresetAction = createAction(menuText("&Load Filter Preset..."), QStringLiteral("PresetOpen.png"), {});
    savePresetAction = createAction(menuText("&Save Filter Preset..."), QStringLiteral("PresetSave.png"), {});
    setDefaultPresetAction = createAction(menuText("S&et As Default Preset..."), QString(), {});
    presetDescriptionAction = createAction(menuText("Preset &Description..."), QStringLiteral("InfoPreset.png"), {});
    filterTuningAssistAction = createAction(menuText("F&ilter Tuning Assist"), QStringLiteral("TuningAssist.png"), {});
    filterTuningAssistAction->setCheckable(true);
    // The menu starts without items. If it has no visible one when hideUnconnectedItems runs, its
    // entry is hidden, unless that entry carries the keep mark.
    filterCheckMenu = new ActionsMenu(this);
    filterCheckMenu->setTitle(menuText("Filter Settings &Check"));
    showPreviewAction = createAction(menuText("S&how Preview"), QStringLiteral("ToggleAutoPreview%1.png"),
                                     {key("Alt+H", "Toggle Auto Preview")});
    showPreviewAction->setCheckable(true);
    startPlaybackAction = createAction(menuText("Start &Playback"), QStringLiteral("Preview.png"),
                                       {key("Ctrl+P", "Toggle Playback")});
    stopPlaybackCurrentAction = createAction(menuText("Stop &Playback (Current Frame)"), QString(), {});
    stopPlaybackCurrentAction->setCheckable(true);
    stopPlaybackInitialAction = createAction(menuText("Stop P&layback (Initial Frame)"), QString(), {});
    stopPlaybackInitialAction->setCheckable(true);
}

void MainMenu::createOtherMenus() {
    variantMenu = createMenu(menuText("Va&riant"));
    showVariantsAction = createAction(menuText("Show Variants"), QStringLiteral("CompareVariants%1.png"),
                                      {key("F7", "Show/hide variants")});
    showVariantsAction->setCheckable(true);
    newVariantAction = createAction(menuText("New"), QString(), {});
    removeVariantAction = createAction(menuText("Remove"), QString(), {});
    // Both copy menus are created empty as well, and the same pass decides whether their entries
    // show.
    copyProfileMenu = createMenu(menuText("Copy Noise &Profile from"));
    copyFilterMenu = createMenu(menuText("Copy Fi&ter Settings from"));

    toolsMenu = createMenu(menuText("T&ools"));
    calibrationTargetAction = createAction(menuText("Calibration &Target..."), QString(), {});
    batchProfilerAction = createAction(menuText("&Batch Profiler..."), QString(), {});
    profileConverterAction = createAction(menuText("&Profile Converter..."), QString(), {});
    beginnerModeAction = createAction(menuText("&Beginner Mode"), QString(), {});
    advancedModeAction = createAction(menuText("&Advanced Mode"), QString(), {});
    // The group keeps exactly one of the two modes checked once a choice is made. The slot is
    // connected to triggered, so showEditorMode can set the check mark without asking the form to
    // change its mode again.
    modeGroup = new QActionGroup(this);
    for (ActionEx* action : {beginnerModeAction, advancedModeAction}) {
        action->setCheckable(true);
        modeGroup->addAction(action);
        connect(action, &QAction::triggered, this, &MainMenu::onChangeModeActionTriggered);
    }
    // This start state matches the title given to modeMenu at the end of this method;
    // showEditorMode later changes the two together.
    advancedModeAction->setChecked(true);
    taskThumbsAction = createAction(menuText("Tas&k Thumbs"), QString(), {});
    taskThumbsAction->setCheckable(true);
    taskThumbsAction->setChecked(true);
    preferencesAction = createAction(menuText("&Preferences..."), QString(), {key("F10", "Preferences...")},
                                     QAction::PreferencesRole);
    connect(preferencesAction, &QAction::triggered, this, &MainMenu::optionsActionTriggered);
    // This shortcut and the next have no menu item. They are QShortcut objects, so the passes that
    // hide actions and suspend their keys do not touch them.
    performanceShortcut = new QShortcut(key("Shift+Ctrl+P", "Performance tab"), this);
    connect(performanceShortcut, &QShortcut::activated, this, &MainMenu::onPerformanceShortcutActivated);
    optimizerShortcut = new QShortcut(key("Shift+Ctrl+O", "Optimizer"), this);
    connect(optimizerShortcut, &QShortcut::activated, this, &MainMenu::onOptimizerShortcutActivated);

    helpMenu = createMenu(menuText("&Help"));
    helpAction = createAction(menuText("&Help"), QString(), {key("F1", "Help")});
    contentsAction = createAction(menuText("&Contents"), QString(), {});
    readMeAction = createAction(menuText("Read &Me"), QString(), {});
    whatsNewAction = createAction(menuText("What's &New"), QString(), {});
    howToAction = createAction(menuText("H&ow to Use Brelka Image"), QString(), {});
    webPageAction = createAction(menuText("&Web Page"), QString(), {});
    forumAction = createAction(menuText("Community &Forum"), QString(), {});
    reportBugAction = createAction(menuText("Report a &Bug Online"), QString(), {});
    emailSupportAction = createAction(menuText("&Support via E-mail"), QString(), {});
    aboutAction = createAction(menuText("&About..."), QString(), {key("Alt+F1", "About...")}, QAction::AboutRole);
    connect(helpAction, &QAction::triggered, this, &MainMenu::helpActionTriggered);
    connect(contentsAction, &QAction::triggered, this, &MainMenu::contentsActionTriggered);
    connect(readMeAction, &QAction::triggered, this, &MainMenu::readmeActionTriggered);
    connect(whatsNewAction, &QAction::triggered, this, &MainMenu::whatsNewActionTriggered);
    connect(howToAction, &QAction::triggered, this, &MainMenu::howtoActionTriggered);
    connect(webPageAction, &QAction::triggered, this, &MainMenu::webPageActionTriggered);
    connect(forumAction, &QAction::triggered, this, &MainMenu::forumActionTriggered);
    connect(reportBugAction, &QAction::triggered, this, &MainMenu::reportBugActionTriggered);
    connect(emailSupportAction, &QAction::triggered, this, &MainMenu::emailSupportActionTriggered);
    connect(aboutAction, &QAction::triggered, this, &MainMenu::aboutActionTriggered);
    // The presence of the user guide is looked up again each time the Help menu opens, so its
    // items follow a guide that appears or goes away while the editor is running.
    connect(helpMenu, &QMenu::aboutToShow, this, &MainMenu::updateItemsState);

    updatesMenu = createMenu(menuText("&Updates"));
    // Neither update item has an address yet. openFeedAddress reads it from the action's data when
    // the item is triggered, so it has to be stored there beforehand.
    updateToAction = createAction(menuText("&Update to ..."), QString(), {});
    releaseNotesAction = createAction(menuText("&What's new in version ..."), QString(), {});
    connect(updateToAction, &QAction::triggered, this, &MainMenu::updateToActionTriggered);
    connect(releaseNotesAction, &QAction::triggered, this, &MainMenu::releaseNotesActionTriggered);

    // The mode menu of the corner bar holds the two mode items of T&ools.
    modeMenu = createMenu(menuText("&Advanced Mode"));
}

// A menu missing from this list still works, but its opening and closing do not reach the bar's
// own aboutToShow and aboutToHide signals.
QList<QMenu*> MainMenu::signallingMenus() const {
    return {effectMenu,     taskMenu,      editMenu,        viewMenu,       profileMenu, filterMenu,
            variantMenu,    toolsMenu,     helpMenu,        updatesMenu,    zoomMenu,    viewerModeMenu,
            navigatorMenu,  copyProfileMenu, copyFilterMenu, modeMenu};
}

// The order of the calls is the order on screen. Actions and submenus are only referred to here,
// so an action can be placed in more than one menu.
void MainMenu::assembleMenuBar() {
    effectMenu->addAction(skipProcessingAction);
    effectMenu->addSeparator();
    effectMenu->addAction(applyAction);
    effectMenu->addAction(cancelAction);

    // taskMenu receives no items in this method, although it is added to the bar below. Its entry
    // stays visible only if something has filled it, or marked it to be kept, by the time
    // hideUnconnectedItems runs.
    editMenu->addAction(copyOutputAction);
    editMenu->addAction(pasteInputAction);

    viewMenu->addMenu(zoomMenu);
    viewMenu->addMenu(viewerModeMenu);
    viewMenu->addAction(panningAction);
    viewMenu->addAction(alphaAction);
    viewMenu->addSeparator();
    viewMenu->addMenu(navigatorMenu);
    navigatorMenu->addAction(navigatorTopLeftAction);
    navigatorMenu->addAction(navigatorBottomLeftAction);
    navigatorMenu->addSeparator();
    navigatorMenu->addAction(showNavigatorAction);

    profileMenu->addActions({profileUndoAction, profileRedoAction});
    profileMenu->addSeparator();
    profileMenu->addActions({newProfileAction, loadProfileAction, autoMatchAction, saveProfileAction});
    profileMenu->addSeparator();
    profileMenu->addActions({autoProfileMultiFrameAction, autoProfileCurrentFrameAction, autoProfileTargetAction,
                             smartProfileAction, genericProfileAction});
    profileMenu->addSeparator();
    profileMenu->addActions({autoFineTuneAction, fineTuneAction, autoCompleteAction, resetFineTuningAction});
    profileMenu->addSeparator();
    profileMenu->addAction(profileViewerAction);
    profileMenu->addSeparator();
    profileMenu->addAction(profileCheckAction);

    filterMenu->addActions({filterUndoAction, filterRedoAction, resetFilterAction});
    filterMenu->addSeparator();
    filterMenu->addActions({loadPresetAction, savePresetAction, setDefaultPresetAction});
    filterMenu->addSeparator();
    filterMenu->addAction(presetDescriptionAction);
    filterMenu->addSeparator();
    filterMenu->addAction(filterTuningAssistAction);
    filterMenu->addMenu(filterCheckMenu);
    filterMenu->addSeparator();
    filterMenu->addAction(showPreviewAction);
    filterMenu->addSeparator();
    filterMenu->addActions({startPlaybackAction, stopPlaybackCurrentAction, stopPlaybackInitialAction});

    variantMenu->addAction(showVariantsAction);
    variantMenu->addSeparator();
    variantMenu->addActions({newVariantAction, removeVariantAction});
    variantMenu->addSeparator();
    variantMenu->addMenu(copyProfileMenu);
    variantMenu->addMenu(copyFilterMenu);

    // QMenu by default collapses a separator at the top, so this one shows only when items are
    // inserted above it.
    toolsMenu->addSeparator();
    toolsMenu->addActions({calibrationTargetAction, batchProfilerAction, profileConverterAction});
    toolsMenu->addSeparator();
    toolsMenu->addActions({beginnerModeAction, advancedModeAction});
    toolsMenu->addSeparator();
    toolsMenu->addActions({taskThumbsAction, preferencesAction});

    helpMenu->addActions({helpAction, contentsAction});
    helpMenu->addSeparator();
    helpMenu->addActions({readMeAction, whatsNewAction, howToAction});
    helpMenu->addSeparator();
    helpMenu->addActions({webPageAction, forumAction, reportBugAction, emailSupportAction});
    helpMenu->addSeparator();
    helpMenu->addAction(aboutAction);

    updatesMenu->addActions({updateToAction, releaseNotesAction});

    // These are the same two action objects as in the Tools menu, so their check marks agree in
    // both places without further code.
    modeMenu->addActions({beginnerModeAction, advancedModeAction});

    for (QMenu* menu : {effectMenu, taskMenu, editMenu, viewMenu, profileMenu, filterMenu, variantMenu, toolsMenu,
                        helpMenu, updatesMenu}) {
        addMenu(menu);
    }

    // The mode menu sits in a second menu bar used as the corner widget, which keeps it at the
    // right edge, apart from the other menus, and lets it have a bold font of its own.
    cornerBar_ = new QMenuBar(this);
    QFont bold = cornerBar_->font();
    bold.setWeight(75);
    cornerBar_->setFont(bold);
    cornerBar_->addMenu(modeMenu);
    setCornerWidget(cornerBar_, Qt::TopRightCorner);
}

// ---- availability --------------------------------------------------------------------------------

void MainMenu::hideUnconnectedItems() {
    // This item is connected to a slot, so the loop below would keep it. It is hidden explicitly,
    // and before the menus are judged by their visible items.
    contentsAction->setVisible(false);
    // Receivers are checked at this moment only: an action connected later stays hidden until
    // setActionAvailable shows it.
    for (ActionEx* action : findChildren<ActionEx*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (keptByData(action) || action->hasTriggeredReceivers()) continue;
        action->setVisible(false);
        // The keys are put aside and not lost, which frees them for another action while this one
        // is hidden.
        suspendShortcuts(action);
    }
    // A menu's item depends on the items of its submenus, so the pass repeats until no
    // menu item changes (each round settles at least one more level of nesting).
    const QList<QMenu*> menus = findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    // Suppose the items of Navigator are all hidden and View holds nothing else visible. If the
    // first round tests View before Navigator, it still sees the Navigator entry and stays; the
    // second round finds that entry hidden and hides View as well.
    for (bool changed = true; changed;) {
        changed = false;
        for (QMenu* menu : menus) {
            QAction* item = menu->menuAction();
            if (keptByData(item)) continue;
            const bool visible = hasVisibleItem(menu);
            if (item->isVisible() != visible) {
                item->setVisible(visible);
                changed = true;
            }
        }
    }
}

void MainMenu::suspendShortcuts(QAction* action) {
    if (action == nullptr) return;
    const QList<QKeySequence> keys = action->shortcuts();
    // This return also protects the store: a second call finds the action without keys and would
    // otherwise replace the saved list with an empty one.
    if (keys.isEmpty()) return;
    suspendedShortcuts_.insert(action, keys);
    action->setShortcuts(QList<QKeySequence>());
}

// An action without saved keys is left as it is. The entry is removed after use, so a later call
// cannot overwrite keys assigned in the meantime.
void MainMenu::restoreShortcuts(QAction* action) {
    const auto found = suspendedShortcuts_.find(action);
    if (found == suspendedShortcuts_.end()) return;
    action->setShortcuts(found.value());
    suspendedShortcuts_.erase(found);
}

void MainMenu::setActionAvailable(QAction* action, bool available) {
    if (action == nullptr) return;
    // The caller's wish is not enough: an ActionEx that nothing is connected to stays hidden even
    // when true is passed.
    available = available && hasReceivers(action);
    action->setVisible(available);
    if (available) {
        restoreShortcuts(action);
    } else {
        suspendShortcuts(action);
    }
}

// Switches a whole menu without changing the visibility of the items in it, so each item's own
// state is still there when the menu returns. Only direct items are visited; for a submenu that is
// its entry, not the actions inside.
void MainMenu::setMenuAvailable(QMenu* menu, bool available) {
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        // An item hidden for its own reasons keeps its keys suspended even when its menu becomes
        // available.
        if (available && action->isVisible()) {
            restoreShortcuts(action);
        } else {
            suspendShortcuts(action);
        }
    }
    // An available menu with nothing visible in it still gets no entry in the bar.
    menu->menuAction()->setVisible(available && hasVisibleItem(menu));
}

// Hands the keys of one action to another, wherever they are at the time: on the source or in the
// store. The target's own keys are replaced, not added to. The source is cleared first, so the two
// never hold the same keys together.
void MainMenu::moveShortcuts(QAction* source, QAction* target) {
    if (source == nullptr || target == nullptr) return;
    QList<QKeySequence> keys = source->shortcuts();
    source->setShortcuts(QList<QKeySequence>());
    // A suspended source has no keys on the action itself, so they are taken out of the store,
    // which also keeps a later restoreShortcuts from giving them back to it.
    if (keys.isEmpty()) keys = suspendedShortcuts_.take(source);
    // If Ctrl+Z was saved for a hidden source and the target is visible, Ctrl+Z becomes active on
    // the target at once. For a hidden target it is saved under the target's name until that
    // action is shown.
    if (target->isVisible()) {
        target->setShortcuts(keys);
    } else {
        suspendedShortcuts_.insert(target, keys);
    }
}

void MainMenu::tidyMenuSeparators() {
    for (QMenu* menu : findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) tidySeparators(menu);
}

// A value other than kBeginnerMode counts as advanced. setChecked emits no triggered signal, so
// this only updates the display: the check mark in both menus and the title in the corner.
void MainMenu::showEditorMode(int mode) {
    const bool advanced = mode != kBeginnerMode;
    (advanced ? advancedModeAction : beginnerModeAction)->setChecked(true);
    modeMenu->setTitle(advanced ? menuText("&Advanced Mode") : menuText("&Beginner Mode"));
}

// ---- the bar's own items -------------------------------------------------------------------------

void MainMenu::updateItemsState() {
    const bool guide = userGuidePresent();
    // The null checks let this run before the actions have been created.
    if (helpAction != nullptr) helpAction->setEnabled(guide);
    if (contentsAction != nullptr) contentsAction->setEnabled(guide);
}

void MainMenu::onStylistStyleChanged() { ActionEx::updateActionIcons(this); }

void MainMenu::exitProgramActionTriggered() {
    // The window is the timer's context: a window gone before the time is not touched.
    QWidget* target = window();
    QTimer::singleShot(kCloseDelayMs, target, [target] { target->close(); });
}

// The new state is derived from the stored option, not from the check mark, which Qt has already
// flipped by the time this slot runs. Setting the mark again from the option keeps the two in
// agreement.
void MainMenu::pluginGlobalDisableActionTriggered() {
    BrelkaVideoOptions* options = applicationOptions();
    if (options == nullptr) return;
    const bool skipped = !options->processingSkipped();
    options->setProcessingSkipped(skipped);
    skipProcessingAction->setChecked(skipped);
    if (skipped) {
        PluginDisabledDialog dialog(this, PluginDisabledDialog::SkippedNotice);
        dialog.exec();
    } else if (pluginState().uncachedFramesText.load() != nullptr) {
        PluginDisabledDialog dialog(this, PluginDisabledDialog::ReEnabledNotice);
        dialog.exec();
    }
    // The form is looked up only after the dialogs have closed: exec() runs an event loop of its
    // own, in which the form could have gone away.
    if (BaseFiltrationTaskEditorForm* form = currentEditorForm()) form->setLastOperation(QString(), -1);
}

void MainMenu::onViewerModeChanged() {
    emit viewerModeChanged(viewerModeMenu->currentActionCode(kViewerModeGroup),
                           viewerModeMenu->currentActionCode(kViewerLayoutGroup));
}

// Serves both mode items and tells them apart by sender(), so it has an effect only when called
// through a signal of one of them.
void MainMenu::onChangeModeActionTriggered() {
    QObject* item = sender();
    if (item != beginnerModeAction && item != advancedModeAction) return;
    BaseFiltrationTaskEditorForm* form = currentEditorForm();
    if (form == nullptr) return;
    form->setEditorMode(item == advancedModeAction ? kAdvancedMode : kBeginnerMode);
    // Shows the mode the form reports, not the one asked for: if the form keeps its old mode, the
    // check mark goes back to it.
    showEditorMode(form->editorMode());
}

void MainMenu::openPreferences(int startMode) {
    reloadOptions(true);
    // The dialog runs for as long as the user likes, and the window can be destroyed meanwhile.
    // The QPointer then turns null, and the method ends without touching it.
    QPointer<QWidget> owner = window();
    // An unset hook counts as a dialog that was not accepted, so nothing is announced.
    const bool accepted = uiHooks().runPreferencesDialog && uiHooks().runPreferencesDialog(owner, startMode);
    if (!accepted || owner.isNull()) return;
    // Only an editor form is told about changed options; a bar in another kind of window ends
    // here.
    if (auto* form = qobject_cast<BaseFiltrationTaskEditorForm*>(owner.data())) form->emitOptionsChanged();
}

// The menu item and the two shortcuts open the same dialog and differ only in the start value they
// pass.
void MainMenu::optionsActionTriggered() { openPreferences(kNoPreferencesPage); }
void MainMenu::onPerformanceShortcutActivated() { openPreferences(kPerformancePage); }
void MainMenu::onOptimizerShortcutActivated() { openPreferences(kOptimizerSearch); }

void MainMenu::helpActionTriggered() { openHelpTopic(QStringLiteral("1400")); }
void MainMenu::contentsActionTriggered() { openHelpTopic(QStringLiteral("1000")); }
void MainMenu::readmeActionTriggered() { openReadMe(); }
void MainMenu::whatsNewActionTriggered() { openWhatsNew(); }
void MainMenu::howtoActionTriggered() { openHowToPage(); }
void MainMenu::webPageActionTriggered() { openWebSite(); }
void MainMenu::forumActionTriggered() { openForum(); }
void MainMenu::reportBugActionTriggered() { openBugReportPage(); }
void MainMenu::emailSupportActionTriggered() { openSupportEmail(); }

void MainMenu::aboutActionTriggered() {
    // Without a hook the About item does nothing.
    if (uiHooks().runAboutDialog) uiHooks().runAboutDialog(nullptr);
}

namespace {

// The update items' addresses come from the downloaded update feed: only web addresses are
// opened; anything else is refused into the error log.
void openFeedAddress(const QAction* action, bool withSource, const QString& originMark) {
    // An action without data yields an empty text, which is not a web address, so it ends in the
    // log and nothing is opened. Blanks around the address are removed before the test.
    const QString address = action->data().toString().trimmed();
    if (!isWebAddress(address)) {
        // The bytes are held in a named variable because constData() points into them and they
        // must outlive the call that writes the log.
        const QByteArray text = ("Refused to open the update address \"" + address + "\"").toUtf8();
        writeErrorLog(text.constData(), "MainMenu", -1);
        return;
    }
    openUrlString(address, withSource, originMark);
}

}  // namespace

// Both update items go through the same address check; this one also passes an origin mark, while
// the release notes pass an empty one.
void MainMenu::updateToActionTriggered() { openFeedAddress(updateToAction, true, QStringLiteral("b")); }
void MainMenu::releaseNotesActionTriggered() { openFeedAddress(releaseNotesAction, true, QString()); }

}  // namespace brelka
