/*
 * Runs the editor page on which a filter preset is tuned and its result previewed. attachToEditor
 * must succeed first: it wires views, preview manager and main menu together, and until then many
 * methods simply return on a null view or editor. User actions change the task's current preset
 * variant; the task's signals come back to the page, which refreshes menus and captions. Preview
 * images arrive from the manager and go to the main view. Edits made here record the earlier
 * settings in the variant's history, so that undo can return to them.
 */
#include "ui/pages/preview_page.h"

#include "app/application.h"
#include "app/remembered_folders.h"
#include "app/settings/settings_values.h"
#include "app/text_helpers.h"
#include "engine/core/image_with_levels.h"
#include "engine/profile/files/kfp_file.h"
#include "engine/profile/files/profile_texts.h"
#include "host/tasks/preset_variant.h"
#include "host/tasks/preview_manager.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/zk_task.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/hooks.h"
#include "ui/common/message_boxes.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/variant_gui_manager.h"
#include "ui/editor/viewer_frame.h"
#include "ui/editor/viewer_toolbar.h"
#include "ui/pages/preset_info_dialog.h"
#include "ui/pages/preview_page_advanced_side_panel.h"
#include "ui/pages/preview_page_simple_side_panel.h"
#include "ui/pages/preview_page_toolbar.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/views/preview_page_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include <cstring>

namespace brelka {
namespace {

// Menu actions are addressed by code and group together, so the code of "Finish" needs to be
// unique within its own group alone and may equal that of a check mode.
constexpr int kCheckModesGroup = 0;
constexpr int kFinishGroup = 1;
constexpr int kFinishCode = 0;

// The selection outlines: small selections dashed and thin, large ones solid.
constexpr QSize kSmallSelectionLimit(47, 47);
constexpr QSize kLargeSelectionLimit(1280, 1280);

// The check menu's items without separators: the check modes, then "Finish".
QList<QAction*> checkMenuItems(ActionsMenu* menu) {
    QList<QAction*> items;
    // showPreviewModeInCheckMenu and stepCheckModeByWheel take the last item for "Finish" and
    // those before it for check modes. Another item placed after "Finish" would break both.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) items.append(action);
    }
    return items;
}

}  // namespace

PreviewPage::PreviewPage(QWidget* parent) : CommonEditorPage(parent) { setObjectName(QStringLiteral("previewPage")); }

PreviewPage::~PreviewPage() = default;

// ---- views and viewer modes ------------------------------------------------------------------------

ZoomView* PreviewPage::createZoomView(bool isMain, int) {
    auto* view = new PreviewPageView(this, kPreviewPage, isMain, !isMain);
    const QColor second(64, 64, 64);
    // In the main view red marks a small selection and blue a large one; in the other views both
    // are grey and differ by line style and width.
    const QColor small = isMain ? QColor(255, 15, 15) : QColor(192, 192, 192);
    const QColor large = isMain ? QColor(15, 15, 255) : QColor(192, 192, 192);
    view->addSelectionStyle({kSmallSelectionLimit, Qt::DashLine, 1, small, !isMain, second});
    view->addSelectionStyle({kLargeSelectionLimit, Qt::SolidLine, 2, large, !isMain, second});
    // The toolbar attaches inside the base's attachment and needs the typed main view.
    if (isMain) previewView_ = view;
    return view;
}

// Lets the base name all the modes first and then overwrites the names that read differently on
// this page, in the toolbar's column and in the main menu.
void PreviewPage::updateViewerModeActions() {
    CommonEditorPage::updateViewerModeActions();
    if (viewerToolbar() == nullptr) return;
    const QString names[2] = {viewerModeLongName(ModeNormal) + tr(" (Default)"), viewerModeLongName(ChannelYCrCbLowSum)};
    const QList<QAction*> items = viewerToolbar()->viewerModeColumnItems(ViewerToolbar::kModeColumn);
    // The main menu is shared by the editor's pages, so it is renamed while this page is in front
    // and otherwise left to the page that is.
    ActionsMenu* menu = isCurrent() && editorWindow()->mainMenu() != nullptr ? editorWindow()->mainMenu()->viewerModeMenu
                                                                           : nullptr;
    // The mode serves directly as index into names and items, so the range from ModeNormal to
    // ChannelYCrCbLowSum must be exactly 0 and 1.
    for (int mode = ModeNormal; mode <= ChannelYCrCbLowSum; ++mode) {
        if (mode < items.size()) items[mode]->setText(names[mode]);
        if (menu != nullptr) menu->setActionText({mode, MainMenu::kViewerModeGroup}, names[mode]);
    }
}

int PreviewPage::maxViewerMode() const {
    // Beginner mode ends the range at 2; the other editor modes, and a page without an editor, get
    // 6.
    return editorWindow() != nullptr && editorWindow()->editorMode() == kBeginnerMode ? 2 : 6;
}

void PreviewPage::loadViewerSettings() {
    const QSettings* store = mainStore();
    if (store == nullptr) return;
    // A missing key yields the page's default mode, and -1 for the layout. Without a store nothing
    // is set and the current mode stays.
    const int mode = readInt(*store, QLatin1String(kViewerModeKey), defaultViewerMode());
    const int layout = readInt(*store, QLatin1String(kViewerLayoutKey), -1);
    setViewerMode(mode, layout);
}

void PreviewPage::saveViewerSettings() {
    QSettings* store = mainStore();
    if (store == nullptr) return;
    writeInt(*store, QLatin1String(kViewerModeKey), viewerMode());
    writeInt(*store, QLatin1String(kViewerLayoutKey), viewerLayout());
}

// ---- preview modes ----------------------------------------------------------------------------------

QList<CommonEditorPage::PreviewModeEntry> PreviewPage::previewModes() const {
    // The names are the system's fixed texts; they are not translated.
    QList<PreviewModeEntry> modes = {
        {kNoiseLevelCheckPreview, {QStringLiteral("Noise Level Check")}},
        {kLocalFlickerCheckPreview, {QStringLiteral("Local Flicker Check")}},
        {kRepeatedFramesCheckPreview, {QStringLiteral("Repeated Frames Check")}},
        {kSpatialFilterTuningPreview, {QStringLiteral("Spatial Filter Tuning")}},
    };
    // The page's own checks come first. This order also gives the numbers in the check menu and
    // the sequence in which the wheel steps through it.
    modes.append(CommonEditorPage::previewModes());
    return modes;
}

QString PreviewPage::previewModeName(PreviewMode mode) const {
    for (const PreviewModeEntry& entry : previewModes()) {
        // captions.value(0) gives an empty string instead of failing when an entry has no caption;
        // an unknown mode ends in an empty string as well.
        if (entry.code == mode) return entry.captions.value(0);
    }
    return QString();
}

// Modes 2 to 6 depend on a switch in the settings and count as adapted once it is not zero. The
// remaining modes need nothing from the settings, so they are reported as adapted and leave the
// preset alone.
bool PreviewPage::isAdaptedToPreviewMode(const UserFilterParameters& settings, PreviewMode mode) {
    switch (mode) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: return presetModeSwitch(settings, mode) != 0;
    default: return true;
    }
}

// Enters a preview mode in three steps: adapt the preset if the mode needs it, let the base take
// over the mode, then set the captions of the main view. Nothing here turns an adapted setting
// back when the mode is left; that is up to undo.
void PreviewPage::setPreviewMode(PreviewMode mode) {
    // Without this return, choosing the same mode again could adapt the settings anew and add
    // another history entry.
    if (mode == previewMode()) return;
    const QString name = previewModeName(mode);
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    // Without a task there are no settings to adapt, yet the mode and the captions still change.
    if (task != nullptr) {
        PresetVariant& variant = task->currentPreset();
        if (!isAdaptedToPreviewMode(variant.current, mode)) {
            // The entry keeps the settings as they were, so undo returns to them.
            const UserFilterParameters before = variant.current;
            variant.pushHistory(before, tr("Undo adapt settings for ") + name, tr("Redo adapt settings for ") + name);
            UserFilterParameters adapted = before;
            applyPresetMode(adapted, mode);
            variant.setCurrent(adapted, false);
        }
    }
    CommonEditorPage::setPreviewMode(mode);
    if (previewView_ == nullptr) return;
    // Checks show an assist image instead of a filtered one, so the second caption says so. The
    // final result is the usual view and gets no mode name.
    switch (mode) {
    case kSpatialFilterTuningPreview:
    case kRepeatedFramesCheckPreview:
    case kNoiseLevelCheckPreview:
    case kLocalFlickerCheckPreview: previewView_->setCaptions(name, tr("Assist Image")); break;
    case kFinalResultPreview: previewView_->setCaptions(QString(), tr("Filtered")); break;
    default: previewView_->setCaptions(name, tr("Filtered")); break;
    }
}

// Acts as a toggle: asking for the mode that is already active returns to the final result. The
// page is brought to the front first, so that the user sees the effect wherever the request came
// from.
void PreviewPage::switchPreviewMode(PreviewMode mode) {
    if (editorWindow() == nullptr) return;
    editorWindow()->showPage(kPreviewPage);
    const PreviewMode wanted = mode == previewMode() ? kFinalResultPreview : mode;
    setPreviewMode(wanted);
    // A check turns the automatic preview on; going back to the final result leaves that switch as
    // it is.
    if (wanted != kFinalResultPreview) setAutoPreview(true);
}

void PreviewPage::onPreviewModeActionTriggered() {
    auto* action = qobject_cast<QAction*>(sender());
    // The mode comes from the data that fillCheckMenu stored in the action. A direct call has no
    // sending action and does nothing.
    if (action == nullptr || !action->data().isValid()) return;
    // Choosing the active check again leaves it for the final result.
    switchPreviewMode(action->data().toInt());
}

void PreviewPage::onStopCheckActionTriggered() { setPreviewMode(kFinalResultPreview); }

void PreviewPage::fillCheckMenu(ActionsMenu* menu) {
    if (menu == nullptr) return;
    menu->addGroup(kFinishGroup, false);
    menu->addGroup(kCheckModesGroup, true);
    int number = 1;
    for (const PreviewModeEntry& entry : previewModes()) {
        // The final result gets no item of its own, because "Finish" leads to it.
        if (entry.code == kFinalResultPreview) continue;
        // The caption carries a running number, as in "1. Noise Level Check". Since the final
        // result is skipped before the counter moves, the numbers have no gap.
        QAction* item = menu->addCodedAction(nullptr, entry.code,
                                             QStringLiteral("%1. %2").arg(number++).arg(entry.captions.value(0)),
                                             false, false, QString(), kCheckModesGroup);
        item->setCheckable(true);
        // The mode is kept twice: as the action's code, by which the menu finds and marks the
        // item, and as its data, which the slot reads.
        item->setData(entry.code);
        // Connected to triggered, which setChecked does not emit, so marking an item from code
        // does not switch the mode.
        connect(item, &QAction::triggered, this, &PreviewPage::onPreviewModeActionTriggered);
    }
    QAction* finish = menu->addCodedAction(nullptr, kFinishCode, tr("Finish"), false, false, QString(), kFinishGroup);
    finish->setCheckable(false);
    // Stays disabled until showPreviewModeInCheckMenu reports an active check.
    finish->setEnabled(false);
    connect(finish, &QAction::triggered, this, &PreviewPage::onStopCheckActionTriggered);
}

// Brings the menu in line with the mode without changing the mode itself. updateMenuItemsState
// calls it on each refresh, so it has to be harmless when repeated.
void PreviewPage::showPreviewModeInCheckMenu(PreviewMode mode, ActionsMenu* menu) {
    if (menu == nullptr) return;
    const QList<QAction*> items = checkMenuItems(menu);
    if (mode == kFinalResultPreview) {
        // The code -1 stands for no current item. The loop then also clears the check marks one by
        // one, with signals blocked so that nobody reacts to them.
        menu->setCurrentActionCode(-1, kCheckModesGroup);
        for (QAction* item : items) {
            const QSignalBlocker blocker(item);
            item->setChecked(false);
        }
    } else {
        menu->setCurrentActionCode(mode, kCheckModesGroup);
    }
    if (!items.isEmpty()) items.last()->setEnabled(mode != kFinalResultPreview);
}

// Moves to the neighbouring check mode by triggering its action, so the wheel takes the same path
// as a click. Stepping beyond either end finishes the check instead of wrapping round.
void PreviewPage::stepCheckModeByWheel(ActionsMenu* menu, bool forward) {
    if (menu == nullptr) return;
    const QList<QAction*> items = checkMenuItems(menu);
    const int n = items.size();
    // At least one check mode besides "Finish" is needed, or items[n - 2] below would lie outside
    // the list.
    if (n < 2) return;
    int checked = -1;
    // The loop stops before the last item, which is "Finish" and cannot be checked.
    for (int j = 0; j < n - 1; ++j) {
        if (items[j]->isChecked()) {
            checked = j;
            break;
        }
    }
    QAction* target = nullptr;
    if (checked >= 0) {
        // With four modes and "Finish", n is 5. From the item at index 3 forward 4 < 4 fails, and
        // from index 0 backward 0 > 0 fails, so both trigger "Finish".
        if (forward && checked + 1 < n - 1) {
            target = items[checked + 1];
        } else if (!forward && checked > 0) {
            target = items[checked - 1];
        } else {
            target = items.last();
        }
    } else {
        // With no check active, forward starts at the first mode and backward at the last one,
        // index 3 in a menu of five items.
        target = forward ? items.first() : items[n - 2];
    }
    target->trigger();
}

// ---- attachment ---------------------------------------------------------------------------------

bool PreviewPage::attachToEditor(BaseFiltrationTaskEditorForm* editorWindow, int pageIndex) {
    // The toolbar and side panels must exist before the base attaches the page, as the base puts
    // them in place. The test for a toolbar keeps a further call from creating a second set.
    if (editorWindow != nullptr && !isAttached() && toolbar() == nullptr) {
        setToolbar(new PreviewPageToolbar(this));
        setSidePanels(new PreviewPageSimpleSidePanel(this), new PreviewPageAdvancedSidePanel(this));
    }
    // The steps after this one need the base's attachment; if it fails, nothing has been connected
    // yet.
    if (!CommonEditorPage::attachToEditor(editorWindow, pageIndex)) return false;
    // The main view must be a PreviewPageView, as createZoomView makes it; with another type the
    // page reports failure.
    previewView_ = qobject_cast<PreviewPageView*>(mainView());
    if (previewView_ == nullptr) return false;
    previewView_->setCaptions(QString(), tr("Filtered"));

    connect(previewView_, &ZoomSelectView::autoPreviewToggled, this, &PreviewPage::onZoomViewAutoPreviewToggled);
    // These connections close the preview's circle: the view reports a new area to the manager,
    // the manager builds the image, and the page passes it back to the view.
    if (PreviewManager* manager = editorWindow->previewManager()) {
        connect(manager, &PreviewManager::previewImageChanged, this, &PreviewPage::onPreviewImageChanged);
        connect(manager, &PreviewManager::previewImageBuildingStateChanged, previewView_,
                &ZoomSelectView::onPreviewImageBuildingStateChanged);
        connect(previewView_, &ZoomSelectView::previewRectChanged, manager, &PreviewManager::onPreviewRectChanged);
        connect(previewView_, &ZoomSelectView::autoPreviewToggled, manager, &PreviewManager::onBuildPreviewImage);
        connect(manager, &PreviewManager::playbackStarted, editorWindow,
                &BaseFiltrationTaskEditorForm::updateControlsState);
        connect(manager, &PreviewManager::playbackStopped, editorWindow,
                &BaseFiltrationTaskEditorForm::updateControlsState);
    }
    connect(editorWindow, &BaseFiltrationTaskEditorForm::optionsChanged, previewView_, &ZoomSelectView::onOptionsChanged);

    // The lambdas drop the checked flag of triggered and pick the overload without arguments. With
    // the page as context the connections end when the page is destroyed.
    if (MainMenu* menu = editorWindow->mainMenu()) {
        connect(menu->filterUndoAction, &QAction::triggered, this, [this](bool) { undo(); });
        connect(menu->filterRedoAction, &QAction::triggered, this, [this](bool) { redo(); });
        connect(menu->resetFilterAction, &QAction::triggered, this, [this](bool) { resetFilter(); });
        connect(menu->loadPresetAction, &QAction::triggered, this, [this](bool) { loadPreset(); });
        connect(menu->savePresetAction, &QAction::triggered, this, [this](bool) { savePreset(); });
        connect(menu->setDefaultPresetAction, &QAction::triggered, this, [this](bool) { saveAsDefaultPreset(); });
        connect(menu->presetDescriptionAction, &QAction::triggered, this,
                [this](bool) { showPresetInfoEditDialog(); });
        if (PreviewManager* manager = editorWindow->previewManager()) {
            connect(menu->startPlaybackAction, &QAction::triggered, manager,
                    qOverload<>(&PreviewManager::startPlayback));
            connect(menu->stopPlaybackCurrentAction, &QAction::triggered, manager,
                    &PreviewManager::stopPlaybackCurrent);
            connect(menu->stopPlaybackInitialAction, &QAction::triggered, manager,
                    &PreviewManager::stopPlaybackInitial);
        }
        fillCheckMenu(menu->filterCheckMenu);
        // Copies the view's present state once; later changes arrive through
        // onZoomViewAutoPreviewToggled.
        menu->showPreviewAction->setChecked(previewView_->isAutoPreview());
        connect(menu->showPreviewAction, &QAction::triggered, this,
                [this](bool) { onToggleAutoPreviewActionTriggered(); });
    }
    return true;
}

// ---- task, variants and comparing ---------------------------------------------------------------

void PreviewPage::onTaskChanged(ZkTask* oldTask, ZkTask* newTask) {
    // The selection belongs to the old task's picture, so it is cleared before the base changes
    // over.
    if (previewView_ != nullptr) previewView_->clearSelection();
    CommonEditorPage::onTaskChanged(oldTask, newTask);
    // Signals of the old task are cut off, or it would go on changing the captions and menus of a
    // page that shows another task. This list and the one below must name the same signals.
    if (oldTask != nullptr) {
        disconnect(oldTask, &ZkTask::presetChanged, this, &PreviewPage::onPresetChanged);
        disconnect(oldTask, &ZkTask::presetHistoryChanged, this, &PreviewPage::onPresetHistoryChanged);
        disconnect(oldTask, &ZkTask::variantActivated, this, &PreviewPage::onVariantActivated);
        disconnect(oldTask, &ZkTask::variantRemoved, this, &PreviewPage::onVariantRemoved);
        disconnect(oldTask, &ZkTask::comparingWithVariantStarted, this, &PreviewPage::onComparingWithVariantStarted);
        disconnect(oldTask, &ZkTask::comparingWithVariantStopped, this, &PreviewPage::onComparingWithVariantStopped);
    }
    if (newTask != nullptr) {
        connect(newTask, &ZkTask::presetChanged, this, &PreviewPage::onPresetChanged);
        connect(newTask, &ZkTask::presetHistoryChanged, this, &PreviewPage::onPresetHistoryChanged);
        connect(newTask, &ZkTask::variantActivated, this, &PreviewPage::onVariantActivated);
        connect(newTask, &ZkTask::variantRemoved, this, &PreviewPage::onVariantRemoved);
        connect(newTask, &ZkTask::comparingWithVariantStarted, this, &PreviewPage::onComparingWithVariantStarted);
        connect(newTask, &ZkTask::comparingWithVariantStopped, this, &PreviewPage::onComparingWithVariantStopped);
    }
}

void PreviewPage::onAfterTaskChanged() {
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    if (previewView_ != nullptr) {
        previewView_->setVariantName(task != nullptr && task->variantCount() >= 2 ? task->currentPreset().variantName()
                                                                                  : QString());
    }
    // A new task starts at the final result, whatever check was active before. The new task is in
    // place by now, so an adaptation of settings would go to it and not to the old one.
    setPreviewMode(kFinalResultPreview);
}

void PreviewPage::refreshVariantCaption() {
    if (previewView_ == nullptr) return;
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    const VariantGUIManager* manager = editorWindow() != nullptr ? editorWindow()->variantManager() : nullptr;
    // The variant's name is of use while variants are being compared; with fewer than two, or with
    // the comparison off, an empty name takes it off the view.
    const bool shown = task != nullptr && task->variantCount() >= 2 && manager != nullptr && manager->isComparing();
    previewView_->setVariantName(shown ? task->currentPreset().variantName() : QString());
}

void PreviewPage::onVariantActivated(ZkTask*, int, int) { refreshVariantCaption(); }

void PreviewPage::onVariantRemoved(ZkTask*, int) { refreshVariantCaption(); }

void PreviewPage::onComparisonToggled(bool isComparing) {
    CommonEditorPage::onComparisonToggled(isComparing);
    refreshVariantCaption();
}

// Labels the view with the variant compared against and notes the preview mode, to which
// onComparingWithVariantStopped returns. An index out of range skips the label, but the mode is
// noted all the same.
void PreviewPage::onComparingWithVariantStarted(int index) {
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    if (previewView_ != nullptr && task != nullptr && index >= 0 && index < task->variantCount()) {
        previewView_->setVariantName(task->presetVariant(index).variantName());
    }
    previewModeBeforeComparing_ = previewMode();
}

void PreviewPage::onComparingWithVariantStopped() {
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    if (previewView_ != nullptr && task != nullptr) previewView_->setVariantName(task->currentPreset().variantName());
    // Relies on the mode noted when comparing started, so the two signals have to come in pairs.
    setPreviewMode(previewModeBeforeComparing_);
}

// ---- previews and views ---------------------------------------------------------------------------

void PreviewPage::onPreviewImageChanged(const Image* newPreviewImage, const Image* newPreviewFreqImage,
                                        const Image* newPreviewMaskImage, const Image* newRoughPreviewImage,
                                        QRect previewRect, Int timeTaken) {
    // A page in the background ignores new images; onSrcImageChanged clears its view instead.
    if (editorWindow() == nullptr || !isCurrent() || previewView_ == nullptr) return;
    // The views take the component bands as an image with display levels; a plain image
    // carries none to show.
    const auto* freq = dynamic_cast<const ImageWithLevels*>(newPreviewFreqImage);
    // A missing or plain component image has become null through the cast, and the view is then
    // given no component bands.
    previewView_->setPreviewImages(newPreviewImage, freq, newPreviewMaskImage, newRoughPreviewImage, previewRect);
    // A time of 0 or less is not reported as the last operation.
    if (timeTaken > 0) editorWindow()->setLastOperation(tr("Preview"), timeTaken);
}

void PreviewPage::onSrcImageChanged(bool mainImageChanged) {
    CommonEditorPage::onSrcImageChanged(mainImageChanged);
    // While the page is in the background it takes no new previews, so the images of the previous
    // source would otherwise still be there when the user returns.
    if (previewView_ != nullptr && !isCurrent()) {
        previewView_->setPreviewImages(nullptr, nullptr, nullptr, nullptr, QRect());
    }
}

// Undo and redo exist twice in the main menu, for the profile and for the filter, but with one set
// of keys. The keys move to the filter's items when this page comes to the front, as Qt treats a
// key held by two active actions as ambiguous.
void PreviewPage::onCurrentViewIndexChanged() {
    CommonEditorPage::onCurrentViewIndexChanged();
    if (editorWindow() == nullptr) return;
    if (isCurrent()) {
        if (MainMenu* menu = editorWindow()->mainMenu()) {
            menu->moveShortcuts(menu->profileUndoAction, menu->filterUndoAction);
            menu->moveShortcuts(menu->profileRedoAction, menu->filterRedoAction);
        }
    } else if (PreviewManager* manager = editorWindow()->previewManager()) {
        // Leaving the page ends the animation, since its images would no longer be shown.
        manager->stopAnimation();
    }
}

void PreviewPage::onZoomViewContextMenuRequested(QPoint pos) {
    auto* view = qobject_cast<ZoomSelectView*>(sender());
    if (view == nullptr) return;
    QMenu menu(this);
    QAction* item = menu.addAction(tr("&Select Preview Area Here\tDouble Click"));
    // The position travels in the action's data, so the view's slot can tell where the click was.
    // It is in viewport coordinates; the global position below serves to place the menu.
    item->setData(pos);
    connect(item, &QAction::triggered, view, &ZoomSelectView::onPutSelectionActionTriggered);
    if (PreviewManager* manager = editorWindow() != nullptr ? editorWindow()->previewManager() : nullptr) {
        // Playback pauses while the menu is open, so the picture under it does not change. Showing
        // and hiding come in pairs, and so do blocking and unblocking.
        connect(&menu, &QMenu::aboutToShow, manager, qOverload<>(&PreviewManager::blockAnimation));
        connect(&menu, &QMenu::aboutToHide, manager, qOverload<>(&PreviewManager::unBlockAnimation));
    }
    const QPoint global = view->viewport()->mapToGlobal(pos);
    // A hook can take the place of the modal menu. The menu lives on the stack, so the hook must
    // be done with it before it returns.
    if (uiHooks().runMenu) {
        uiHooks().runMenu(&menu, global);
    } else {
        menu.exec(global);
    }
}

void PreviewPage::putSelection() {
    if (previewView_ == nullptr) return;
    // The view places its selection by viewport position: the centre of what it shows.
    previewView_->putSelection(previewView_->mapFromScene(previewView_->visibleArea(0).center()));
}

void PreviewPage::setAutoPreview(bool on) {
    if (previewView_ != nullptr) previewView_->setAutoPreview(on);
}

void PreviewPage::onToggleAutoPreviewActionTriggered() {
    if (previewView_ != nullptr) previewView_->setAutoPreview(!previewView_->isAutoPreview());
}

void PreviewPage::onZoomViewAutoPreviewToggled(Bool autoPreviewEnabled) {
    if (editorWindow() != nullptr && editorWindow()->mainMenu() != nullptr) {
        // setChecked does not emit triggered, the signal connected to the toggle, so this update
        // does not come back as another toggle.
        editorWindow()->mainMenu()->showPreviewAction->setChecked(autoPreviewEnabled);
    }
}

// ---- menu items ------------------------------------------------------------------------------------

bool PreviewPage::isReady() const {
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    // Filtering needs three things: a task, a usable working image and a finished profile. The
    // order of the tests keeps a null task from being used.
    return task != nullptr && ZkTask::usableFrame(task->workingImage()) && profileReady(task->currentProfile().profile);
}

// Undo and redo are each offered while their stack holds something. The history signal and the
// general menu refresh share this method, so both use the same rule.
void PreviewPage::updateUndoRedoItems(bool ready) {
    MainMenu* menu = editorWindow() != nullptr ? editorWindow()->mainMenu() : nullptr;
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    if (menu == nullptr) return;
    const bool undo = ready && task != nullptr && !task->currentPreset().history.undoStack().empty();
    const bool redo = ready && task != nullptr && !task->currentPreset().history.redoStack().empty();
    menu->filterUndoAction->setEnabled(undo);
    menu->filterRedoAction->setEnabled(redo);
}

void PreviewPage::onPresetHistoryChanged(ZkTask*) { updateUndoRedoItems(true); }

void PreviewPage::updateMenuItemsState() {
    BaseFiltrationTaskEditorForm* editor = editorWindow();
    MainMenu* menu = editor != nullptr ? editor->mainMenu() : nullptr;
    if (menu == nullptr) return;
    const bool ready = isReady();
    const bool front = isCurrent();
    PreviewManager* manager = editor->previewManager();
    // Without a manager nothing can be playing, so that counts as stopped.
    const bool stopped = manager == nullptr || manager->playbackAnimator().isStopped();
    ZkTask* task = editor->task();

    updateUndoRedoItems(ready);
    for (QAction* item : {menu->resetFilterAction, menu->loadPresetAction, menu->savePresetAction,
                          menu->setDefaultPresetAction, menu->presetDescriptionAction}) {
        item->setEnabled(ready);
    }
    menu->showPreviewAction->setEnabled(front);
    menu->setMenuAvailable(menu->filterCheckMenu, editor->editorMode() == kAdvancedMode);
    menu->filterCheckMenu->menuAction()->setEnabled(ready);

    // Start and stop take turns in the menu: one is available while the other is not. Whether an
    // available item can be used is set separately through setEnabled.
    menu->setActionAvailable(menu->startPlaybackAction, stopped);
    // Playback needs at least two valid frames; a single image has nothing to play.
    menu->startPlaybackAction->setEnabled(front && task != nullptr && task->validFrameCount() > 1);
    menu->setActionAvailable(menu->stopPlaybackCurrentAction, !stopped);
    menu->stopPlaybackCurrentAction->setEnabled(front);
    menu->setActionAvailable(menu->stopPlaybackInitialAction, front && !stopped);
    if (front && !stopped) {
        // The toggle key belongs to the stop that the preference chooses.
        const BrelkaVideoOptions* options = applicationOptions();
        const bool atCurrent = options == nullptr || options->stopPlaybackOnCurrentFrame;
        QAction* keyed = atCurrent ? menu->stopPlaybackCurrentAction : menu->stopPlaybackInitialAction;
        QAction* other = atCurrent ? menu->stopPlaybackInitialAction : menu->stopPlaybackCurrentAction;
        // The shortcut doubles as the mark of which item currently holds the key, so repeated
        // refreshes change nothing until the preference changes.
        if (keyed->shortcut().isEmpty()) {
            keyed->setShortcut(QKeySequence(tr("Ctrl+P", "Toggle Playback")));
            keyed->setIcon(menu->startPlaybackAction->icon());
            keyed->setChecked(true);
        }
        if (!other->shortcut().isEmpty()) {
            // Takes the key away from the other stop item; held by both, it would be ambiguous.
            other->setShortcuts(QList<QKeySequence>());
            other->setIcon(QIcon());
            other->setChecked(false);
        }
    }
    showPreviewModeInCheckMenu(previewMode(), menu->filterCheckMenu);
}

// ---- presets --------------------------------------------------------------------------------------

void PreviewPage::resetFilter() {
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    if (task == nullptr) return;
    PresetVariant& variant = task->currentPreset();
    const UserFilterParameters before = variant.current;
    variant.reset(true);
    // A preset that already had the default values gets no history entry, so undo has no step
    // without effect.
    if (filterPresetsEqual(before, variant.current)) return;
    variant.pushHistory(before, tr("Undo Reset All Settings"), tr("Redo Reset All Settings"));
}

void PreviewPage::loadPreset() {
    const QString fileName = openFileDialog(this, tr("Load Filter Preset"), presetLoadFolder(true),
                                            tr("Brelka Image Filter Preset (*.kfp)"));
    if (fileName.isEmpty()) return;
    // Remembered before the file is read, so the next dialog opens here even if loading fails.
    rememberPresetLoadFolder(QFileInfo(fileName).absolutePath());
    loadPreset(fileName);
}

void PreviewPage::loadPreset(const QString& fileName) {
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    if (task == nullptr) return;
    const int code = task->currentPreset().loadPreset(fileName);
    // Code 0 means success. Other codes become a message for the user.
    if (code != 0) showInformation(presetLoadErrorText(fileName.toStdString(), code));
}

// Asks for a file and saves the current preset there. Empty arguments are replaced by defaults:
// the folder by the last save folder, then the last load folder; the name by that of the preset.
// Returns false without a task, on cancelling and on a failed save, and saveAsDefaultPreset relies
// on that to leave the options alone.
bool PreviewPage::savePresetAs(QString folder, QString fileName, bool rememberFolder) {
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    if (task == nullptr) return false;
    PresetVariant& variant = task->currentPreset();
    if (folder.isEmpty()) {
        folder = presetSaveFolder(true);
        if (folder.isEmpty()) folder = presetLoadFolder(true);
    }
    if (fileName.isEmpty()) fileName = withExtension(QFileInfo(variant.name).completeBaseName(), QStringLiteral("kfp"));
    // Without a name the dialog just opens in the folder.
    const QString start = fileName.isEmpty() ? folder : QDir(folder).absoluteFilePath(fileName);
    QString chosen =
        saveFileDialog(this, tr("Save Filter Preset As"), start, tr("Brelka Image Filter Preset (*.kfp)"));
    if (chosen.isEmpty()) return false;
    // The user can type another name in the dialog, so the extension is applied again to the final
    // choice.
    chosen = withExtension(chosen, QStringLiteral("kfp"));
    if (rememberFolder) rememberPresetSaveFolder(QFileInfo(chosen).absolutePath());
    const int code = variant.savePreset(chosen);
    if (code != 0) {
        showInformation(presetSaveErrorText(chosen.toStdString(), code));
        return false;
    }
    BrelkaVideoOptions* options = applicationOptions();
    // Method 1 takes the defaults from a file. Overwriting that very file changes the defaults,
    // while saving to another path does not.
    if (options != nullptr && options->defPresetMethod == 1 && chosen == options->defaultPreset) {
        // The defaults in force come from this file: they follow what was just written.
        options->applyDefaultPreset();
        editorWindow()->emitOptionsChanged();
    }
    return true;
}

void PreviewPage::savePreset() { savePresetAs(QString(), QString(), true); }

void PreviewPage::saveAsDefaultPreset() {
    BrelkaVideoOptions* options = applicationOptions();
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    if (options == nullptr || task == nullptr) return;
    const QString fileName = QString::fromLatin1(kDefaultPresetFileName);
    // With the independent-folder option the dialog starts in the remembered folder and the choice
    // is remembered; otherwise it starts in the preset folder of the options, and the remembered
    // folder stays as it was.
    const bool saved = options->independentImProfPresDir ? savePresetAs(QString(), fileName, true)
                                                         : savePresetAs(options->presetDir, fileName, false);
    if (!saved) return;
    // Taken from the preset and not from fileName, since the user may have chosen another name or
    // folder in the dialog. The path and the method must be set before applyDefaultPreset, which
    // works from them.
    options->defaultPreset = task->currentPreset().name;
    options->defPresetMethod = 1;
    options->applyDefaultPreset();
    editorWindow()->emitOptionsChanged();
}

void PreviewPage::resetToProgramDefaultPreset() {
    BrelkaVideoOptions* options = applicationOptions();
    if (options == nullptr || editorWindow() == nullptr) return;
    // Method 0 stands for the program's own defaults. The path of the default file is kept, so it
    // is still known when a file is chosen again.
    options->defPresetMethod = 0;
    options->applyDefaultPreset();
    editorWindow()->emitOptionsChanged();
}

void PreviewPage::changePresetOptions() {
    if (editorWindow() != nullptr && editorWindow()->mainMenu() != nullptr) {
        editorWindow()->mainMenu()->openPreferences(MainMenu::kDefaultsPage);
    }
}

void PreviewPage::undo() {
    if (ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr) task->currentPreset().undoRedo(true, -1);
}

void PreviewPage::redo() {
    if (ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr) task->currentPreset().undoRedo(false, -1);
}

void PreviewPage::historySwitchTo(Int historyItemId) {
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    // The id -1 is what undo() passes for a plain single step, so here it is turned away instead
    // of undoing something the user did not pick.
    if (task == nullptr || historyItemId == -1) return;
    task->currentPreset().undoRedo(true, historyItemId);
}

// ---- description ------------------------------------------------------------------------------------

QString PreviewPage::currentDescription() const {
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    if (task == nullptr) return QString();
    const char* field = task->currentPreset().current.description;
    // The field has a fixed size and may be filled to its last byte without a terminating zero, so
    // the length is limited by the field's size.
    return QString::fromUtf8(field, int(lengthUpToNul(field, kSettingsDescriptionSize)));
}

// Lets the user edit the description and stores it as one undoable change. The settings are copied
// before the dialog opens, and that copy serves both as history entry and as base of the edited
// settings.
void PreviewPage::showPresetInfoEditDialog() {
    ZkTask* task = editorWindow() != nullptr ? editorWindow()->task() : nullptr;
    if (task == nullptr) return;
    PresetVariant& variant = task->currentPreset();
    const UserFilterParameters before = variant.current;
    const QString old = currentDescription();
    QString text;
    {
        // The block destroys the dialog, which stores its height, before the preset is changed.
        PresetInfoDialog dialog(this, old, kDescriptionLimit, false);
        if (dialog.exec() != QDialog::Accepted) return;
        text = dialog.text();
    }
    // Cut at a character boundary, so that the stored field is always valid UTF-8.
    const QByteArray bytes = PresetInfoDialog::fittedToUtf8Bytes(text, kDescriptionLimit).toUtf8();
    const size_t oldLength = lengthUpToNul(before.description, kSettingsDescriptionSize);
    // Compares the bytes to be stored with those in the field, so confirming an unchanged text
    // adds no history entry. The lengths are compared first, which keeps memcmp within both
    // buffers.
    if (size_t(bytes.size()) == oldLength && std::memcmp(bytes.constData(), before.description, oldLength) == 0) return;
    variant.pushHistory(before, tr("Undo Edit Preset Description"), tr("Redo Edit Preset Description"));
    UserFilterParameters edited = before;
    // The whole field is cleared first, so a shorter text does not leave the tail of the old one
    // behind it.
    std::memset(edited.description, 0, kSettingsDescriptionSize);
    // Copies no terminating zero and relies on kDescriptionLimit not exceeding the field's size;
    // what follows the text is zero from the memset.
    std::memcpy(edited.description, bytes.constData(), size_t(bytes.size()));
    variant.setCurrent(edited, false);
}

void PreviewPage::onPresetChanged(ZkTask*, Bool, Bool, Bool loadedFromFile, Bool) {
    const BrelkaVideoOptions* options = applicationOptions();
    if (loadedFromFile && options != nullptr && options->showPresetInfoOnLoad && !currentDescription().isEmpty()) {
        // The dialog is modal and would hold up the code that is still loading the preset, so it
        // is requested by a posted event and opens once control is back in the event loop. Qt
        // takes ownership of the event.
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kShowPresetInfoEvent)));
    }
    if (editorWindow() != nullptr) editorWindow()->updateControlsState();
}

// Opens the read-only description that onPresetChanged asked for. The text is read now, not when
// the event was posted, so it is that of the preset which is current at this moment.
bool PreviewPage::event(QEvent* event) {
    if (event->type() != QEvent::Type(kShowPresetInfoEvent)) return CommonEditorPage::event(event);
    bool doNotShow = false;
    {
        PresetInfoDialog dialog(editorWindow(), currentDescription(), kDescriptionLimit, true);
        dialog.exec();
        doNotShow = dialog.doNotShowChecked();
    }
    // The check box is worded the other way round than the option, hence the negation. It is taken
    // over however the dialog was closed, also with Escape, as the result of exec() is not looked
    // at.
    if (BrelkaVideoOptions* options = applicationOptions()) options->showPresetInfoOnLoad = !doNotShow;
    return true;
}

}  // namespace brelka
