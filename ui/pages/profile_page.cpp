/*
 * Turns the user's selection, the menu commands and the task's signals into noise-profile work on
 * the window's current ZkTask, and shows the outcome in the page's main view. Building and tuning
 * are started here and run by the task; its finished signals lead back to handlers that report the
 * time or choose the preview mode. buildArea_ remembers the area used for building, and the note
 * at the selection depends on whether the selection still matches it. View and menu connections
 * are made once in attachToEditor, task connections anew in onTaskChanged. A start-up event,
 * posted once per page, begins pending work when a usable frame is there.
 */
#include "ui/pages/profile_page.h"
#include "ui/pages/profile_page_toolbar.h"

#include "app/application.h"
#include "app/settings/settings_values.h"
#include "engine/core/image_with_levels.h"
#include "engine/profile/building/profile_analysis.h"
#include "engine/profile/building/sample_area.h"
#include "engine/profile/filter_instance.h"
#include "host/tasks/preview_manager.h"
#include "host/tasks/profile_fields.h"
#include "ui/common/hooks.h"
#include "ui/common/message_boxes.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/variant_gui_manager.h"
#include "ui/editor/viewer_frame.h"
#include "ui/editor/viewer_toolbar.h"
#include "ui/pages/profile_page_advanced_side_panel.h"
#include "ui/pages/profile_page_simple_side_panel.h"
#include "ui/pages/profile_viewer_dialog.h"
#include "ui/widgets/views/profile_page_view.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace brelka {

namespace {

// One selection-frame style per size class of the selection's smaller side.
struct FrameStyleRow {
    // Becomes both the width and the height of the style's sizeLimit.
    int limit;
    int penStyle;
    int penWidth;
    // The two colours serve the main view only; createZoomView gives other views the grey pair
    // below.
    QRgb mainFirst;
    QRgb mainSecond;
};
constexpr FrameStyleRow kFrameStyles[] = {
    {15, 2, 1, qRgb(255, 15, 15), qRgb(128, 0, 0)},     {31, 1, 1, qRgb(255, 208, 15), qRgb(100, 97, 2)},
    {63, 1, 2, qRgb(255, 208, 15), qRgb(100, 97, 2)},   {127, 1, 4, qRgb(255, 208, 15), qRgb(100, 97, 2)},
    {191, 1, 6, qRgb(15, 192, 15), qRgb(0, 94, 0)},     {319, 1, 8, qRgb(15, 192, 15), qRgb(0, 94, 0)},
    {511, 1, 8, qRgb(15, 192, 15), qRgb(0, 94, 0)},     {512, 1, 10, qRgb(15, 192, 15), qRgb(0, 94, 0)},
};
constexpr QRgb kOtherFirst = qRgb(192, 192, 192);
constexpr QRgb kOtherSecond = qRgb(64, 64, 64);

// This side and the next two only fill in message texts. The decisions come from wholeAreaGrade,
// so a change here alone alters what the user reads, not what is accepted.
constexpr int kMinimumBuildSide = 32;
constexpr int kRecommendedSide = 128;
constexpr int kMinimumFineTuneSide = 16;
// Unlike the sides above, this one is a real limit: buildProfile starts no automatic search when
// either side of the frame is below it.
constexpr int kMinimumSearchFrameSide = 64;
// The frames 2 to 12 among which the most noisy frame is chosen.
constexpr int kSampleFrameFirst = 2;
// The last sampled frame is 2 + 11 - 1 = 12. The count also sizes the frame array in buildProfile.
constexpr int kSampleFrameCount = 11;

// Without options the warnings count as switched on.
bool showProfilingWarnings() {
    const BrelkaVideoOptions* options = applicationOptions();
    return options == nullptr || options->showProfilingWarnings;
}

}  // namespace

// The function-local static registers the type on the first call and returns the same number
// afterwards, so posting and receiving agree on it.
int ProfilePage::startupEventType() {
    static const int type = QEvent::registerEventType();
    return type;
}

ProfilePage::ProfilePage(QWidget* parent) : CommonEditorPage(parent), buildArea_(noArea()) {
    setObjectName(QStringLiteral("profilePage"));
    setSidePanels(new ProfilePageSimpleSidePanel(this), new ProfilePageAdvancedSidePanel(this));
    startupEventType();
    // No view is attached yet, so this call sets only the mode kept by the base; attachToEditor
    // brings the view in line later.
    setPreviewMode(kShowOriginalPreview);
}

ProfilePage::~ProfilePage() = default;

// ---- views and modes -------------------------------------------------------------------------------

ZoomView* ProfilePage::createZoomView(bool isMain, int) {
    // The main view gets the coloured styles and sample colours, every other view the grey ones,
    // which keeps the two kinds apart on the screen.
    auto* view = new ProfilePageView(viewerFrame, kProfilePage, isMain, !isMain);
    for (const FrameStyleRow& row : kFrameStyles) {
        SelectionStyle style;
        style.sizeLimit = QSize(row.limit, row.limit);
        style.penStyle = row.penStyle;
        style.penWidth = row.penWidth;
        style.penColor = QColor(isMain ? row.mainFirst : kOtherFirst);
        style.frameVisible = true;
        style.frameColor = QColor(isMain ? row.mainSecond : kOtherSecond);
        view->addSelectionStyle(style);
    }
    view->setPutSize(QSize(kPutSelectionSide, kPutSelectionSide));
    view->setMainSampleColor(isMain ? QColor(98, 171, 255) : QColor(kOtherFirst));
    view->setMainSampleFrameColor(isMain ? QColor(32, 32, 140) : QColor(kOtherSecond));
    connect(view, &QWidget::customContextMenuRequested, this, &ProfilePage::onZoomViewContextMenuRequested);
    return view;
}

// Advanced mode also applies while no editor window is attached, so the limit is then 6.
int ProfilePage::maxViewerMode() const { return advancedMode() ? 6 : 2; }

bool ProfilePage::componentDrawFlag() const {
    return freqImageKindForViewerMode(viewerMode()) == 4 && previewMode() == kShowOriginalPreview;
}

void ProfilePage::updateViewerModeActions() {
    // The base goes first, so that the two names set below are the ones that remain.
    CommonEditorPage::updateViewerModeActions();
    if (viewerToolbar() == nullptr) return;
    const QString names[2] = {viewerModeLongName(ModeNormal),
                              viewerModeLongName(ChannelYCrCbLowSum) + tr(" (Default)")};
    const QList<QAction*> items = viewerToolbar()->viewerModeColumnItems(ViewerToolbar::kModeColumn);
    // The main menu belongs to the window and is shared, so its texts are touched only while this
    // page is the current one; the toolbar is the page's own.
    MainMenu* menu = editorWindow() != nullptr && isCurrent() ? editorWindow()->mainMenu() : nullptr;
    for (int mode = 0; mode < 2; ++mode) {
        // The column may hold fewer than two items or empty places, so each one is checked before
        // its text is set.
        if (mode < items.size() && items[mode] != nullptr) items[mode]->setText(names[mode]);
        if (menu != nullptr && menu->viewerModeMenu != nullptr) {
            menu->viewerModeMenu->setActionText({mode, MainMenu::kViewerModeGroup}, names[mode]);
        }
    }
}

QList<CommonEditorPage::PreviewModeEntry> ProfilePage::previewModes() const {
    // The page's own two modes come first and the common ones follow. setPreviewMode looks up its
    // caption in this same list.
    QList<PreviewModeEntry> list = {{kShowOriginalPreview, {tr("Show Original")}},
                                    {kProfileCheckPreview, {tr("Profile Check")}}};
    list += CommonEditorPage::previewModes();
    return list;
}

void ProfilePage::setPreviewMode(PreviewMode mode) {
    // Setting the current mode again does nothing, not even for the view. attachToEditor has to
    // work around this when it brings a new view up to date.
    if (mode == previewMode()) return;
    CommonEditorPage::setPreviewMode(mode);
    if (view_ == nullptr) return;
    QString name;
    // Modes up to and including kFinalResultPreview leave the name empty; those above it take the
    // first caption of their entry.
    if (mode > kFinalResultPreview) {
        for (const PreviewModeEntry& entry : previewModes()) {
            if (entry.code == mode && !entry.captions.isEmpty()) name = entry.captions.first();
        }
    }
    // Going back to the original drops the images of the last preview, so that none of them stays
    // in the view.
    if (mode == kShowOriginalPreview) view_->setPreviewImages(nullptr, nullptr, nullptr, nullptr, QRect());
    view_->setAutoPreview(mode != kShowOriginalPreview);
    view_->setCaptions(name, mode == kProfileCheckPreview ? tr("Assist Image") : tr("Filtered"));
}

void ProfilePage::loadViewerSettings() {
    const int mode = readIntFromStores(readStores(), QStringLiteral("ViewerMode_Profile"), defaultViewerMode());
    // Layout 1 is the fallback given to the reader, as defaultViewerMode() is for the mode. Both
    // keys must match those in saveViewerSettings.
    const int layout = readIntFromStores(readStores(), QStringLiteral("ViewerLayout_Profile"), 1);
    setViewerMode(mode, layout);
}

void ProfilePage::saveViewerSettings() {
    // Without a store to write to, the settings are silently not saved.
    if (QSettings* store = writeStore()) {
        writeInt(*store, QStringLiteral("ViewerMode_Profile"), viewerMode());
        writeInt(*store, QStringLiteral("ViewerLayout_Profile"), viewerLayout());
    }
}

// ---- attachment ------------------------------------------------------------------------------------

bool ProfilePage::attachToEditor(BaseFiltrationTaskEditorForm* editorWindow, int pageIndex) {
    // The toolbar is handed to the base before it attaches (the side panels come from the
    // constructor).
    if (editorWindow != nullptr && !isAttached() && toolbar() == nullptr) setToolbar(new ProfilePageToolbar(this));
    // The base must attach first: the main view is fetched from it on the next line, and all
    // connections below need that view.
    if (!CommonEditorPage::attachToEditor(editorWindow, pageIndex)) return false;
    view_ = qobject_cast<ProfilePageView*>(mainView());
    if (view_ == nullptr) return false;

    connect(view_, &ZoomView::selectionChanged, this, &ProfilePage::onSelectionChanged);
    connect(view_, &ProfilePageView::autoProfile, this, &ProfilePage::autoBuildProfileWithMultiFrames);
    connect(view_, &ProfilePageView::fineTune, this, &ProfilePage::fineTune);
    // The exchange with the manager runs both ways: the view reports the rectangle to preview, and
    // the finished images come back through onPreviewImageChanged.
    if (PreviewManager* manager = editorWindow->previewManager()) {
        connect(manager, &PreviewManager::previewImageChanged, this, &ProfilePage::onPreviewImageChanged);
        connect(manager, &PreviewManager::previewImageBuildingStateChanged, view_,
                &ZoomSelectView::onPreviewImageBuildingStateChanged);
        connect(view_, &ZoomSelectView::previewRectChanged, manager, &PreviewManager::onPreviewRectChanged);
    }
    connect(editorWindow, &BaseFiltrationTaskEditorForm::optionsChanged, this, &ProfilePage::onOptionsChanged);
    connect(editorWindow, &BaseFiltrationTaskEditorForm::optionsChanged, view_, &ZoomSelectView::onOptionsChanged);
    // The base connects afterTaskChanged to the virtual handler already.

    if (MainMenu* menu = editorWindow->mainMenu()) {
        // Skips absent actions and wraps the slot in a lambda, which drops the checked flag of
        // triggered. With the page as context, the connection ends when the page is destroyed.
        const auto link = [this](QAction* action, void (ProfilePage::*slot)()) {
            if (action != nullptr) connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        };
        link(menu->profileUndoAction, &ProfilePage::undo);
        link(menu->profileRedoAction, &ProfilePage::redo);
        link(menu->newProfileAction, &ProfilePage::newProfile);
        // The member is overloaded, so qOverload<>() picks the version without parameters.
        link(menu->loadProfileAction, qOverload<>(&ProfilePage::loadProfile));
        link(menu->saveProfileAction, &ProfilePage::saveProfile);
        link(menu->autoProfileMultiFrameAction, &ProfilePage::autoBuildProfileWithMultiFrames);
        link(menu->autoProfileCurrentFrameAction, &ProfilePage::autoBuildProfileWithCurrentFrame);
        link(menu->genericProfileAction, &ProfilePage::toggleGenericProfile);
        link(menu->autoFineTuneAction, &ProfilePage::autoFineTune);
        link(menu->fineTuneAction, &ProfilePage::fineTune);
        link(menu->autoCompleteAction, &ProfilePage::autoComplete);
        link(menu->resetFineTuningAction, &ProfilePage::resetEqualizer);
        link(menu->profileViewerAction, &ProfilePage::showProfileViewer);
        link(menu->profileCheckAction, &ProfilePage::toggleProfileCheck);
    }
    // The mode is already the original one from the constructor, and a repeated call would return
    // early. Going through another mode first makes the second call reach the new view and set its
    // auto preview and captions.
    setPreviewMode(kFinalResultPreview);
    setPreviewMode(kShowOriginalPreview);
    return true;
}

// ---- small reads -----------------------------------------------------------------------------------

ZkTask* ProfilePage::currentTask() const { return editorWindow() != nullptr ? editorWindow()->task() : nullptr; }

bool ProfilePage::frameValid() const {
    const ZkTask* task = currentTask();
    return task != nullptr && ZkTask::usableFrame(task->workingImage());
}

bool ProfilePage::profileReady() const {
    ZkTask* task = currentTask();
    // The qualification is needed: inside the class the plain name finds the member function
    // without parameters, which hides the free one.
    return task != nullptr && brelka::profileReady(task->currentProfile().profile);
}

bool ProfilePage::profileGeneric() const {
    ZkTask* task = currentTask();
    return task != nullptr && isGenericProfile(task->currentProfile().profile);
}

bool ProfilePage::advancedMode() const {
    return editorWindow() == nullptr || editorWindow()->editorMode() != kBeginnerMode;
}

void ProfilePage::clearLastOperation() {
    // An empty name with the time -1 stands for no last operation.
    if (editorWindow() != nullptr) editorWindow()->setLastOperation(QString(), -1);
}

void ProfilePage::reportLastOperation(const QString& name) {
    // The time runs from the latest start of operationTimer_, which the building and tuning
    // methods start before they call the task. If it was never started, 0 is reported.
    if (editorWindow() != nullptr) editorWindow()->setLastOperation(name, operationTimer_.isValid() ? operationTimer_.elapsed() : 0);
}

// ---- building ----------------------------------------------------------------------------------------

bool ProfilePage::checkAreaBeforeBuilding(int width, int height) {
    // Grades 0 and 1 are refused, 2 and 3 need the user's consent, and higher ones pass without a
    // question. Each refusal also clears the last operation, so callers need not do it.
    const int grade = wholeAreaGrade(width, height);
    if (grade <= 1) {
        showError(tr("Too small area to build a noise profile.\n\nThe selected area should be at least %1x%2 pixels "
                     "large.")
                      .arg(kMinimumBuildSide)
                      .arg(kMinimumBuildSide));
        clearLastOperation();
        return false;
    }
    // With profiling warnings switched off, a small area is accepted without asking; the refusal
    // above stays in force.
    if ((grade == 2 || grade == 3) && showProfilingWarnings()) {
        const QMessageBox::StandardButton answer = askConfirmation(
            tr("The selected area is small.\n\nUsing a larger area may produce a more accurate noise profile.\nThe "
               "recommended size is %1x%2 (or more) pixels.\n\nYou can:\n1) Manually select a larger area, if "
               "possible\n2) Continue building profile using the currently-selected area\n3) Try to create a "
               "Generic profile")
                .arg(kRecommendedSide)
                .arg(kRecommendedSide),
            tr("Use the small area"), tr("Cancel"));
        // Any answer other than Yes, whichever way the box was closed, counts as a cancel.
        if (answer != QMessageBox::Yes) {
            clearLastOperation();
            return false;
        }
    }
    return true;
}

void ProfilePage::autoBuildProfileWithMultiFrames() { buildProfile(true); }
void ProfilePage::autoBuildProfileWithCurrentFrame() { buildProfile(false); }

// A selection is built from directly. Without one, the task is asked to search for an area itself,
// and its find comes back through onFinishedFindBuildAndTune for approval.
void ProfilePage::buildProfile(bool multiFrame) {
    ZkTask* task = currentTask();
    if (task == nullptr || view_ == nullptr) return;
    const Image* frame = task->workingImage();
    if (view_->hasSelection()) {
        const QRect area = view_->selectionRect();
        // refreshNoiseLevelText compares the selection with this area to decide between an
        // absolute and a relative noise text.
        buildArea_ = area;
        if (checkAreaBeforeBuilding(area.width(), area.height())) {
            operationTimer_.start();
            if (multiFrame && frame != nullptr) {
                std::array<const Image*, kSampleFrameCount> frames{};
                // Slot i holds frame i + 2, so the slots 0 to 10 hold the frames 2 to 12.
                for (int i = 0; i < kSampleFrameCount; ++i) frames[size_t(i)] = task->videoFrame(kSampleFrameFirst + i);
                const int64_t index = chooseSampleFrame(task->filterInstance(), area.x(), area.y(), area.width(),
                                                        area.height(), *frame, frames.data(), kSampleFrameCount);
                // The result counts from the start of the array, hence the offset: index 3 means
                // frame 5. With -1 the working frame stays as it is.
                if (index != -1) task->setWorkingImageIndex(index + kSampleFrameFirst);
            }
            task->buildProfile(area.x(), area.y(), area.width(), area.height(), true, multiFrame);
        }
    } else {
        // Both sides must reach the limit: a frame of 640x48 is turned down because of its height,
        // and the user has to select an area by hand.
        if (frame == nullptr || frame->width() < kMinimumSearchFrameSide || frame->height() < kMinimumSearchFrameSide) {
            showInformation(tr("Frame size is too small to find a uniform area automatically.\nPlease select a "
                               "uniform area manually."));
            return;
        }
        // The area is not known until the search ends; onFinishedFindBuildAndTune fills it in once
        // the find is accepted.
        buildArea_ = noArea();
        operationTimer_.start();
        task->autoProfile(0, multiFrame);
    }
    refreshNoiseLevelText();
}

void ProfilePage::onFinishedFindBuildAndTune(FindFlatAreaError findError, const QRect& apRect, Int frameIdx,
                                             Bool& applyProfile) {
    // The answer to the task starts as a refusal, so every early return below declines the
    // profile. Only the last line, reached after all checks, accepts it.
    applyProfile = false;
    ZkTask* task = currentTask();
    if (task == nullptr || view_ == nullptr) return;
    // Here nothing usable was found, so the working frame and the selection are left alone.
    if (findError == UniformAreaTooSmall) {
        showInformation(tr("Brelka Video cannot automatically find a uniform area.\nPlease select a uniform area "
                           "manually and use Auto Profile again.\nYou can also try to create a Generic profile."));
        clearLastOperation();
        return;
    }
    // The rectangle belongs to the found frame, so that frame is made the working one before the
    // area is selected in it.
    task->setWorkingImageIndex(frameIdx);
    view_->setSelectionRect(apRect);
    if (!view_->isSelectionCentreVisible()) view_->zoomFit();
    // These two results get a question of their own in place of the size check, so the user is not
    // asked twice. Any other result goes through the same size rules as a manual selection.
    if (findError == UniformAreaNotUniform || findError == UniformAreaClipped) {
        const QMessageBox::StandardButton answer = askConfirmation(
            tr("Brelka Video cannot automatically find a large uniform area.\n\nYou can continue building profile "
               "using the selected area,\nbut resulting profile quality may be low.\n\nYou can also try to create a "
               "Generic profile."),
            tr("Continue building profile"), tr("Cancel"));
        if (answer != QMessageBox::Yes) {
            clearLastOperation();
            return;
        }
    } else {
        const QRect selection = view_->selectionRect();
        // The check has already shown its message and cleared the last operation when it returns
        // false.
        if (!checkAreaBeforeBuilding(selection.width(), selection.height())) return;
    }
    // Taken from the view, not from apRect, so that the later comparison with the view's selection
    // is made between equal sources.
    buildArea_ = view_->selectionRect();
    applyProfile = true;
}

void ProfilePage::onFinishedBuildProfile(ZkTask*, Bool, ProfileSourceType prevProfileSource) {
    reportLastOperation(QStringLiteral("AP"));
    // The source before the build is needed because the rule reacts to leaving a generic profile
    // as well as to getting one.
    applyPreviewModeRule(prevProfileSource);
}

void ProfilePage::onFinishedAutoFineTune(ZkTask*, Bool) { reportLastOperation(QStringLiteral("AFT")); }
void ProfilePage::onFinishedFineTune(ZkTask*, Bool) { reportLastOperation(QStringLiteral("FT")); }

void ProfilePage::onFinishedPrepareProfileInBG(ZkTask* task, ProfileSourceType prevProfileSource) {
    // A background result of a task that is no longer shown must not move the selection or the
    // preview of the current one.
    if (task == nullptr || task != currentTask()) return;
    QRect remembered;
    if (task->takePendingProfileArea(&remembered)) {
        buildArea_ = remembered;
        if (view_ != nullptr) view_->setSelectionRect(remembered);
    } else {
        // Without a remembered area nothing is known about where the profile came from, so an old
        // rectangle must not stay behind.
        buildArea_ = noArea();
    }
    applyPreviewModeRule(prevProfileSource);
}

// A generic profile switches to the profile check, and replacing a generic one by another kind
// switches back to the original. In the remaining case, one non-generic profile after another, the
// mode the user chose is kept.
void ProfilePage::applyPreviewModeRule(ProfileSourceType previousSource) {
    ZkTask* task = currentTask();
    if (task == nullptr || !brelka::profileReady(task->currentProfile().profile)) return;
    const ProfileSourceType source = profileSourceType(task->currentProfile().profile);
    if (source == ProfileSourceType::Generic) {
        setPreviewMode(kProfileCheckPreview);
    } else if (previousSource == ProfileSourceType::Generic) {
        setPreviewMode(kShowOriginalPreview);
    }
}

// ---- fine-tuning and the variant's edits -------------------------------------------------------------

void ProfilePage::fineTune() {
    ZkTask* task = currentTask();
    if (task == nullptr || view_ == nullptr) return;
    operationTimer_.start();
    const QRect area = view_->selectionRect();
    // Any grade above 0 is enough here. An area of grade 1 can therefore be used for fine-tuning,
    // although checkAreaBeforeBuilding refuses it for building.
    if (view_->hasSelection() && wholeAreaGrade(area.width(), area.height()) > 0) {
        task->manualFineTune(area.x(), area.y(), area.width(), area.height());
    } else {
        showError(tr("Too small area for fine-tuning.\n\nThe selected area should be at least %1x%2 pixels large.")
                      .arg(kMinimumFineTuneSide)
                      .arg(kMinimumFineTuneSide));
    }
}

void ProfilePage::autoFineTune() {
    ZkTask* task = currentTask();
    if (task == nullptr) return;
    // onFinishedAutoFineTune reads this timer, so it has to start before the task does.
    operationTimer_.start();
    task->autoFineTune();
}

void ProfilePage::newProfile() {
    if (ZkTask* task = currentTask()) task->currentProfile().newProfile();
}

void ProfilePage::autoComplete() {
    if (ZkTask* task = currentTask()) task->currentProfile().autoCompleteEqualizer();
}

void ProfilePage::resetEqualizer() {
    if (ZkTask* task = currentTask()) task->currentProfile().resetEqualizer();
}

void ProfilePage::showProfileViewer() {
    ZkTask* task = currentTask();
    if (task == nullptr) return;
    ProfileViewerDialog dialog(editorWindow(), task);
    // exec() blocks until the dialog is closed, so the dialog can live on the stack.
    dialog.exec();
}

void ProfilePage::toggleProfileCheck() {
    if (editorWindow() != nullptr) editorWindow()->showPage(kProfilePage);
    // Every mode other than the profile check leads to the check, the final result included; a
    // second call then ends at the original, not at the mode before.
    setPreviewMode(previewMode() == kProfileCheckPreview ? kShowOriginalPreview : kProfileCheckPreview);
}

void ProfilePage::updateProfileDevNameMode() {
    if (ZkTask* task = currentTask()) task->currentProfile().describeDeviceFromProfile();
}

void ProfilePage::undo() {
    // The flag tells undo from redo, and -1 means that no particular history item is asked for.
    if (ZkTask* task = currentTask()) task->currentProfile().undoRedo(true, -1);
}

void ProfilePage::redo() {
    if (ZkTask* task = currentTask()) task->currentProfile().undoRedo(false, -1);
}

void ProfilePage::historySwitchTo(Int historyItemId) {
    // Uses the same call as redo, but names the history item to go to.
    if (ZkTask* task = currentTask()) task->currentProfile().undoRedo(false, historyItemId);
}

// ---- selection and the noise-level text -----------------------------------------------------------------

void ProfilePage::onSelectionChanged(Bool operationInProgress) {
    if (view_ == nullptr) return;
    // While the selection is still being dragged, only its size is shown. The measurement waits
    // for the end of the operation, and the warnings are cleared because they belong to the former
    // area.
    if (operationInProgress) {
        if (view_->hasSelection()) {
            const QRect r = view_->selectionRect();
            view_->setSampleNote(selectionSizeText(std::min(r.width(), r.height()), advancedMode()));
        } else {
            view_->hideSampleNote();
        }
        view_->clearWarnings();
    } else {
        measureSelection();
    }
    if (editorWindow() != nullptr) editorWindow()->updateControlsState();
}

void ProfilePage::measureSelection() {
    ZkTask* task = currentTask();
    if (view_ == nullptr || task == nullptr || !view_->hasSelection()) {
        measurement_.reset();
        // -1 marks a channel without a band. The signal is sent in this case too, so that
        // listeners drop the values of the former selection.
        markedBands_ = {-1, -1, -1};
        emit eqMeasurementsChanged();
        refreshNoiseLevelText();
        return;
    }
    const QRect r = view_->selectionRect();
    // QRect::right() and bottom() are the last pixels inside: a selection at x = 10 with a width
    // of 32 passes 10 and 41, not 42.
    measurement_.check(ProfileArea{r.left(), r.top(), r.right(), r.bottom()}, *task);
    // Reset before the test, so a measurement that did not finish leaves no bands of the previous
    // one.
    markedBands_ = {-1, -1, -1};
    if (measurement_.done && measurement_.areaImage != nullptr && measurement_.areaImage->allocated()) {
        float means[3] = {0.0f, 0.0f, 0.0f};
        measurement_.areaImage->PlaneMeans(means[0], means[1], means[2]);
        // A mono image has one meaningful mean, which is copied so that all three channels mark
        // the same band: 40 becomes 40, 40, 40.
        if (measurement_.areaImage->mono()) means[1] = means[2] = means[0];
        for (int i = 0; i < 3; ++i) markedBands_[size_t(i)] = bandOfMean(means[i]);
    }
    emit eqMeasurementsChanged();
    refreshNoiseLevelText();
}

void ProfilePage::refreshNoiseLevelText() {
    if (view_ == nullptr) return;
    ZkTask* task = currentTask();
    const QRect selection = view_->selectionRect();
    // Without a finished measurement, or with an area below size class 1, no noise level is shown
    // at all.
    if (task == nullptr || !view_->hasSelection() || !measurement_.done ||
        sizeClassPosition(selection.width(), selection.height()) < 1.0f) {
        view_->hideSampleNote();
        view_->clearWarnings();
        return;
    }
    const DeviceNoiseProfile& profile = task->currentProfile().profile;
    bool relative = false;
    float reference = 0.0f;
    // A comparison needs a finished profile of a real area. Generic profiles have none, and during
    // a running job the profile may still change.
    if (!isGenericProfile(profile) && brelka::profileReady(profile) && !task->isProfileJobRunning()) {
        QRect lastArea;
        int64_t lastFrame = -1;
        task->profileAreaInfo(&lastArea, &lastFrame, nullptr, nullptr);
        // On the very area and frame of the profile the text stays absolute. The same rectangle on
        // another frame already counts as different: built on frame 5 and viewed on frame 6, it
        // gives a relative text.
        if (selection != buildArea_ || task->workingImageIndex() != lastFrame) {
            relative = true;
            float total = 0.0f;
            float perScale[5] = {};
            float y = 0.0f;
            float cb = 0.0f;
            float cr = 0.0f;
            // Only reference is used afterwards; the other variables are there because the call
            // fills them as well.
            profileStatistics(profile, total, reference, perScale, y, cb, cr);
        }
    }
    view_->setSampleNote(noiseLevelText(measurement_.score, relative, reference));
    // The option that silences the questions before building also hides the channel warnings at
    // the selection.
    if (showProfilingWarnings()) {
        view_->setWarnings(measurement_.failingChannels, measurement_.highChannels);
    } else {
        view_->clearWarnings();
    }
}

// ---- window and task events -----------------------------------------------------------------------------

void ProfilePage::onSrcImageChanged(bool mainImageChanged) {
    CommonEditorPage::onSrcImageChanged(mainImageChanged);
    if (view_ == nullptr) return;
    // A new main image makes the remembered area meaningless. For other changes the area stays,
    // but the selection has to be measured again on the new picture.
    if (mainImageChanged) {
        buildArea_ = noArea();
    } else if (view_->hasSelection()) {
        measureSelection();
    }
    // onPreviewImageChanged ignores results while the page is not current, so the old images would
    // stay in the view for good if they were kept.
    if (!isCurrent()) view_->setPreviewImages(nullptr, nullptr, nullptr, nullptr, QRect());
    updateProfileAreaMarker();
    maybePostStartupEvent();
}

void ProfilePage::updateProfileAreaMarker() {
    ZkTask* task = currentTask();
    if (view_ == nullptr) return;
    if (task == nullptr) {
        view_->setShowMainSample(false);
        return;
    }
    QRect area;
    int64_t frame = -1;
    task->profileAreaInfo(&area, &frame, nullptr, nullptr);
    // The flag tells the view whether the marked area lies on the frame now shown or on another
    // one.
    view_->setMainSample(area, frame == task->workingImageIndex());
    view_->setShowMainSample(!isNoArea(area));
}

void ProfilePage::onProfileChanged() {
    updateProfileAreaMarker();
    if (editorWindow() != nullptr) editorWindow()->updateControlsState();
    refreshNoiseLevelText();
    // A profile that is ready and not generic leaves the mode untouched, so editing it does not
    // pull the user out of a filtered preview.
    if (!profileReady()) {
        setPreviewMode(kShowOriginalPreview);
    } else if (profileGeneric()) {
        setPreviewMode(kProfileCheckPreview);
    }
}

void ProfilePage::onProfileHistoryChanged(ZkTask* task) {
    if (task == nullptr || editorWindow() == nullptr || editorWindow()->mainMenu() == nullptr) return;
    const ProfileVariant& variant = task->currentProfile();
    MainMenu* menu = editorWindow()->mainMenu();
    // An action is enabled only while its stack has an entry, so undo() and redo() are not offered
    // with nothing to step to.
    menu->profileUndoAction->setEnabled(!variant.history.undoStack().empty());
    menu->profileRedoAction->setEnabled(!variant.history.redoStack().empty());
}

void ProfilePage::onPreviewImageChanged(const Image* newPreviewImage, const Image* newPreviewFreqImage,
                                        const Image* newPreviewMaskImage, const Image* newRoughPreviewImage,
                                        QRect previewRect, Int timeTaken) {
    if (view_ == nullptr || !isCurrent()) return;
    // A component preview without display levels is not drawn as one.
    view_->setPreviewImages(newPreviewImage, dynamic_cast<const ImageWithLevels*>(newPreviewFreqImage),
                            newPreviewMaskImage, newRoughPreviewImage, previewRect);
    // Times below 1 are not reported, which keeps the last operation already shown.
    if (timeTaken >= 1 && editorWindow() != nullptr) editorWindow()->setLastOperation(tr("Preview"), timeTaken);
}

// The options decide whether warnings appear, so the note and the warnings are set again.
void ProfilePage::onOptionsChanged() { refreshNoiseLevelText(); }

void ProfilePage::onEditorModeChanged() {
    CommonEditorPage::onEditorModeChanged();
    refreshNoiseLevelText();
}

QString ProfilePage::variantName(int index) const {
    ZkTask* task = currentTask();
    // An index outside the variants yields an empty name, never an access past the end.
    if (task == nullptr || index < 0 || index >= task->variantCount()) return QString();
    return task->profileVariant(index).variantName();
}

void ProfilePage::updateVariantCaption() {
    ZkTask* task = currentTask();
    if (view_ == nullptr) return;
    // The name is of use only when there are several variants and they are being compared.
    // editorWindow() needs no test of its own, because currentTask() returns a task only when
    // there is a window.
    const bool shown = task != nullptr && task->variantCount() > 1 && editorWindow()->variantManager() != nullptr &&
                       editorWindow()->variantManager()->isComparing();
    view_->setVariantName(shown ? variantName(task->currentVariantIndex()) : QString());
}

void ProfilePage::onVariantActivated(ZkTask*, int, int) { updateVariantCaption(); }
void ProfilePage::onVariantRemoved(ZkTask*, int) { updateVariantCaption(); }

void ProfilePage::onComparisonToggled(bool isComparing) {
    CommonEditorPage::onComparisonToggled(isComparing);
    updateVariantCaption();
}

void ProfilePage::onComparingWithVariantStarted(int index) {
    if (view_ != nullptr) view_->setVariantName(variantName(index));
    // Remembered so that onComparingWithVariantStopped can return to it, whatever mode changes the
    // comparison brings.
    savedPreviewMode_ = previewMode();
}

void ProfilePage::onComparingWithVariantStopped() {
    ZkTask* task = currentTask();
    if (view_ != nullptr && task != nullptr) view_->setVariantName(variantName(task->currentVariantIndex()));
    setPreviewMode(savedPreviewMode_);
}

void ProfilePage::onTaskChanged(ZkTask* oldTask, ZkTask* newTask) {
    CommonEditorPage::onTaskChanged(oldTask, newTask);
    // Connecting the same task a second time would run each handler twice per signal.
    if (oldTask == newTask) return;
    if (oldTask != nullptr) {
        // The base has already moved its own connection to the new task.
        disconnect(oldTask, nullptr, this, nullptr);
        if (view_ != nullptr && ZkTask::usableFrame(oldTask->workingImage()) && view_->hasSelection()) {
            // The selection is left with the old task. When the user comes back to that task,
            // onAfterTaskChanged takes it from there and selects it again.
            oldTask->setPendingProfileArea(view_->selectionRect());
        }
    }
    if (newTask == nullptr) return;
    // finishedFindBuildAndTune hands its answer back through a reference: direct only.
    connect(newTask, &ZkTask::finishedFindBuildAndTune, this, &ProfilePage::onFinishedFindBuildAndTune,
            Qt::DirectConnection);
    connect(newTask, &ZkTask::finishedBuildProfile, this, &ProfilePage::onFinishedBuildProfile);
    connect(newTask, &ZkTask::finishedAutoFineTune, this, &ProfilePage::onFinishedAutoFineTune);
    connect(newTask, &ZkTask::finishedFineTune, this, &ProfilePage::onFinishedFineTune);
    connect(newTask, &ZkTask::finishedPrepareProfileInBG, this, &ProfilePage::onFinishedPrepareProfileInBG);
    // The lambda drops whatever the signal carries, as the handler reads the current state itself.
    connect(newTask, &ZkTask::profileChanged, this, [this] { onProfileChanged(); });
    connect(newTask, &ZkTask::profileHistoryChanged, this, &ProfilePage::onProfileHistoryChanged);
    connect(newTask, &ZkTask::variantActivated, this, &ProfilePage::onVariantActivated);
    connect(newTask, &ZkTask::variantRemoved, this, &ProfilePage::onVariantRemoved);
    connect(newTask, &ZkTask::comparingWithVariantStarted, this, &ProfilePage::onComparingWithVariantStarted);
    connect(newTask, &ZkTask::comparingWithVariantStopped, this, &ProfilePage::onComparingWithVariantStopped);
    // The task may have begun its work before these connections existed, so progress already under
    // way is shown at once.
    if (newTask->thread() != nullptr && newTask->isProfileStageRunning()) showCurrentTaskProgress();
}

void ProfilePage::onAfterTaskChanged() {
    ZkTask* task = currentTask();
    QRect remembered;
    // Both tests are needed: an area may have been stored and still be the "no area" value, which
    // must not become a selection.
    if (task != nullptr && task->takePendingProfileArea(&remembered) && !isNoArea(remembered)) {
        buildArea_ = remembered;
        if (view_ != nullptr) view_->setSelectionRect(remembered);
    } else {
        buildArea_ = noArea();
    }
    // The mode follows the new task's profile; the one used with the former task is not carried
    // over.
    setPreviewMode(profileReady() && profileGeneric() ? kProfileCheckPreview : kShowOriginalPreview);
    maybePostStartupEvent();
}

void ProfilePage::onCurrentViewIndexChanged() {
    if (isCurrent() && editorWindow() != nullptr) {
        if (MainMenu* menu = editorWindow()->mainMenu()) {
            // Undo and redo exist once for the filter and once for the profile. The shortcuts go
            // to the profile pair when this page becomes current, so one key does not address two
            // actions.
            menu->moveShortcuts(menu->filterUndoAction, menu->profileUndoAction);
            menu->moveShortcuts(menu->filterRedoAction, menu->profileRedoAction);
        }
        ZkTask* task = currentTask();
        if (task != nullptr && task->isProfileStageRunning()) showCurrentTaskProgress();
    }
    CommonEditorPage::onCurrentViewIndexChanged();
    maybePostStartupEvent();
}

void ProfilePage::onTaskProgressUpdated(ZkTask* task, ProgressUpdateT update) {
    // A task without a thread has nothing running whose progress could be shown.
    if (task == nullptr || task->thread() == nullptr) return;
    // The end of a job, good or bad, is passed on in every case, so the display cannot stay stuck.
    // Intermediate steps are left out while the filter stage runs.
    if (update.state == ProgressUpdateT::Finished || update.state == ProgressUpdateT::Failed ||
        !task->isFilterStageRunning()) {
        onProgressUpdated(task, update);
    }
}

// ---- the start-up event -------------------------------------------------------------------------------

void ProfilePage::maybePostStartupEvent() {
    // Called from several places, since the page becoming current and the frame becoming usable
    // can happen in either order. Whichever comes last posts the event.
    if (startupPosted_ || !isCurrent() || !frameValid()) return;
    startupPosted_ = true;
    // Posting puts the work off until control is back in the event loop, after the handler that
    // called this has finished. Qt takes ownership of the event and deletes it.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(startupEventType())));
}

bool ProfilePage::event(QEvent* e) {
    if (e->type() != QEvent::Type(startupEventType())) return CommonEditorPage::event(e);
    e->accept();
    ZkTask* task = currentTask();
    if (task == nullptr) return true;
    // A pending preparation goes before a pending fine-tuning, and at most one of them is started.
    // Fine-tuning also needs a profile that is already complete.
    if (task->profilePreparationPending() && frameValid()) {
        if (editorWindow() != nullptr) editorWindow()->showPage(kProfilePage);
        // Works like the menu command: it uses the selection if there is one, else it starts the
        // search.
        autoBuildProfileWithCurrentFrame();
    } else if (task->backgroundFineTunePending() && frameValid() && profileReady()) {
        operationTimer_.start();
        task->autoFineTune();
    }
    return true;
}

}  // namespace brelka
