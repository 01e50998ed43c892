// ProfilePage: the profile files (loading, saving, the generic profile, the EXIF data kept in a
// profile) and the rules of the Profile menu and of the view's context menu.
#include "ui/pages/profile_page.h"

#include "app/remembered_folders.h"
#include "app/text_helpers.h"
#include "engine/profile/files/profile_texts.h"
#include "engine/profile/filter_instance.h"
#include "engine/runtime/error_log.h"
#include "host/tasks/profile_fields.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/hooks.h"
#include "ui/common/message_boxes.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/main_menu.h"
#include "ui/widgets/views/profile_page_view.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

namespace brelka {

namespace {

// Free functions have no QObject context, so the class name is passed as the translation context
// and these strings share the page's catalogue entries.
QString tr(const char* text) { return QCoreApplication::translate("ProfilePage", text); }

const QString kProfileExtension = QStringLiteral("dnp");
QString profileFilter() { return tr("Device Noise Profile (*.dnp)"); }
// The name the EXIF data is saved under when a special name is asked for.
constexpr char kSpecialExifName[] = "2291477921";

// The wait cursor for the scope of a synchronous load; pending events run once it shows.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so this push needs the matching pop in the destructor.
    // The cursor is set before events are processed, because the load that follows blocks the
    // event loop and the cursor might not show in time.
    WaitCursor() {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        QCoreApplication::processEvents();
    }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would run the destructor a second time and pop a cursor that this object never
    // pushed.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Drops the file name and makes the path absolute: "/p/cam.dnp" gives "/p".
QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// The save dialogs' start folder: the save folder, or the open folder when it is empty.
QString saveStartFolder() {
    const QString folder = profileSaveFolder(false);
    return folder.isEmpty() ? profileLoadFolder(false) : folder;
}

// With one part empty the other is returned alone, and two empty parts give an empty path. Folder
// "/p" and suggestion "cam.dnp" give "/p/cam.dnp".
QString startPath(const QString& folder, const QString& suggestion) {
    if (suggestion.isEmpty()) return folder;
    return folder.isEmpty() ? suggestion : QDir(folder).filePath(suggestion);
}

}  // namespace

// ---- files -------------------------------------------------------------------------------------------

void ProfilePage::toggleGenericProfile() {
    // Works as a switch: a generic profile already in place is replaced through newProfile() and
    // the function ends there; any other profile is replaced by the generic one.
    ZkTask* task = currentTask();
    if (task == nullptr) return;
    ProfileVariant& variant = task->currentProfile();
    if (isGenericProfile(variant.profile)) {
        variant.newProfile();
        return;
    }
    // The area is cleared before the load is tried, so it stays cleared when the load fails.
    buildArea_ = noArea();
    // Read now because a successful load replaces the profile, and applyPreviewModeRule() needs
    // the source type that held before.
    const ProfileSourceType before = profileSourceType(variant.profile);
    const Image* frame = task->workingImage();
    // Only a working image that is a single upper or lower field counts as interlaced. Without a
    // working image the load gets false and a gamma of 0.
    const bool interlaced =
        frame != nullptr && (frame->field() == ImageField::Upper || frame->field() == ImageField::Lower);
    const int32_t gamma = frame != nullptr ? int32_t(frame->gamma()) : 0;
    int code = 0;
    {
        // The inner block ends the wait cursor before a message box can open.
        WaitCursor wait;
        code = variant.loadGenericProfile(interlaced, gamma);
    }
    // Zero means success. On an error the user gets the message and the preview mode is left as it
    // is.
    if (code != 0) {
        showInformation(profileLoadErrorText("generic", code));
        return;
    }
    applyPreviewModeRule(before);
}

void ProfilePage::loadProfile() {
    const QString fileName =
        openFileDialog(editorWindow(), tr("Load Device Noise Profile"), profileLoadFolder(false), profileFilter());
    if (fileName.isEmpty()) return;
    // Remembered before the load, so the next dialog starts in this folder even if the file turns
    // out to be unreadable.
    rememberProfileLoadFolder(folderOf(fileName));
    loadProfile(fileName);
}

// The side panel's file name field also reaches this overload, by its text signature, so name and
// parameter type must stay as they are. It shows no dialog and leaves the remembered folder alone.
void ProfilePage::loadProfile(QString fileName) {
    ZkTask* task = currentTask();
    if (task == nullptr) return;
    ProfileVariant& variant = task->currentProfile();
    buildArea_ = noArea();
    const ProfileSourceType before = profileSourceType(variant.profile);
    const Image* frame = task->workingImage();
    int code = 0;
    {
        WaitCursor wait;
        // The gamma comes from the working image, or is 0 when there is none.
        code = variant.loadProfile(fileName, false, frame != nullptr ? int32_t(frame->gamma()) : 0);
    }
    if (code != 0) {
        showInformation(profileLoadErrorText(toLocal8BitString(fileName), code));
        return;
    }
    applyPreviewModeRule(before);
}

void ProfilePage::saveProfile() {
    ZkTask* task = currentTask();
    if (task == nullptr) return;
    ProfileVariant& variant = task->currentProfile();
    // completeBaseName() removes the folder and the last suffix only: "/p/cam.v2.dnp" gives
    // "cam.v2". An unnamed profile gives an empty suggestion, and the dialog then opens on the
    // folder alone.
    QString suggestion = QFileInfo(variant.name).completeBaseName();
    if (!suggestion.isEmpty()) suggestion = withExtension(suggestion, kProfileExtension);
    QString fileName = saveFileDialog(editorWindow(), tr("Save Device Noise Profile As"),
                                      startPath(saveStartFolder(), suggestion), profileFilter());
    if (fileName.isEmpty()) return;
    // Applied again after the dialog, because the user may have typed a different name there.
    fileName = withExtension(fileName, kProfileExtension);
    rememberProfileSaveFolder(folderOf(fileName));
    const int code = variant.saveProfile(fileName);
    if (code != 0) showInformation(profileSaveErrorText(toLocal8BitString(fileName), code));
}

void ProfilePage::saveProfileEXIFToFile(Bool generateSpecialName) {
    ZkTask* task = currentTask();
    if (task == nullptr) return;
    const ProfileVariant& variant = task->currentProfile();
    // The flag comes from the side panel's hidden gesture: Shift with Ctrl asks for the special
    // name, Shift with Alt for the profile's own base name.
    const QString suggestion = generateSpecialName ? QString::fromLatin1(kSpecialExifName)
                                                   : QFileInfo(variant.name).completeBaseName();
    QString fileName = saveFileDialog(editorWindow(), tr("Save EXIF From Device Noise Profile As"),
                                      startPath(saveStartFolder(), suggestion), profileFilter());
    if (fileName.isEmpty()) return;
    // The image suffix goes after the profile extension, so "cam.dnp" is written as "cam.dnp.tif".
    fileName = withExtension(fileName, kProfileExtension) + QStringLiteral(".tif");
    rememberProfileSaveFolder(folderOf(fileName));
    // No message follows; a failed write goes to the error log so that it is not lost.
    if (!variant.saveNoiseModelImage(fileName)) {
        const std::string text = "Cannot save the EXIF data of the profile to " + toLocal8BitString(fileName);
        writeErrorLog(text.c_str(), "ProfilePage::saveProfileEXIFToFile", __LINE__);
    }
}

// ---- menus ---------------------------------------------------------------------------------------------

ProfileMenuTerms ProfilePage::menuTerms() const {
    // Collects the facts that profileMenuState() combines. Without a task the terms keep their
    // false defaults except advancedMode, so the table then enables nothing.
    ProfileMenuTerms t;
    ZkTask* task = currentTask();
    t.advancedMode = advancedMode();
    if (task == nullptr) return t;
    const ProfileVariant& variant = task->currentProfile();
    t.frameValid = frameValid();
    t.profileReady = brelka::profileReady(variant.profile);
    t.generic = isGenericProfile(variant.profile);
    t.undoAvailable = !variant.history.undoStack().empty();
    t.redoAvailable = !variant.history.redoStack().empty();
    if (view_ != nullptr && view_->hasSelection()) {
        const QRect selection = view_->selectionRect();
        t.hasSelection = true;
        t.smallerSide = std::min(selection.width(), selection.height());
        // QRect compares all four edges, so moving the selection by one pixel makes it a different
        // area. The isNoArea() test keeps an unset sample area from matching.
        t.sameAsLastArea = !isNoArea(variant.sampleArea) && selection == variant.sampleArea;
    }
    // A negative sampleFrame stands for no remembered frame and must not match, whatever index the
    // task reports.
    t.sameFrameAsLast = variant.sampleFrame >= 0 && variant.sampleFrame == task->workingImageIndex();
    // The cheap tests come first, so the content hash is computed only for a ready profile with a
    // recorded checksum. Zero means that none was recorded.
    t.unalteredSinceLast =
        t.profileReady && variant.sampleChecksum != 0 &&
        FilterInstance::profileContentHash(variant.profile) == variant.sampleChecksum;
    t.lastWasMultiFrame = variant.sampleFlag;
    return t;
}

void ProfilePage::updateMenuItemsState() {
    // The menu belongs to the window, so a page that is not current must not write its own states
    // into it.
    if (editorWindow() == nullptr || editorWindow()->mainMenu() == nullptr || !isCurrent()) return;
    MainMenu* menu = editorWindow()->mainMenu();
    const ProfileMenuState s = menuState();
    menu->profileUndoAction->setEnabled(s.undo);
    menu->profileRedoAction->setEnabled(s.redo);
    for (QAction* action : {menu->newProfileAction, menu->loadProfileAction, menu->genericProfileAction})
        action->setEnabled(s.newLoadGeneric);
    // A QAction shows a check mark only when it is checkable, so this precedes setChecked().
    menu->genericProfileAction->setCheckable(true);
    menu->genericProfileAction->setChecked(s.genericChecked);
    menu->saveProfileAction->setEnabled(s.saveAndViewer);
    menu->profileViewerAction->setEnabled(s.saveAndViewer);
    menu->autoProfileMultiFrameAction->setEnabled(s.autoMultiFrame);
    menu->autoProfileMultiFrameAction->setText(s.autoMultiFrameText);
    menu->autoProfileCurrentFrameAction->setEnabled(s.autoCurrentFrame);
    menu->autoProfileCurrentFrameAction->setText(s.autoCurrentFrameText);
    menu->autoFineTuneAction->setEnabled(s.autoFineTune);
    menu->fineTuneAction->setEnabled(s.fineTune);
    menu->autoCompleteAction->setEnabled(s.autoCompleteAndReset);
    menu->resetFineTuningAction->setEnabled(s.autoCompleteAndReset);
    // Enabling and availability are separate. For a generic profile autoFineTune can still be
    // true, yet the entry is not made available, because fineTuningShown excludes generic
    // profiles.
    for (QAction* action :
         {menu->autoFineTuneAction, menu->fineTuneAction, menu->autoCompleteAction, menu->resetFineTuningAction})
        menu->setActionAvailable(action, s.fineTuningShown);
    menu->profileCheckAction->setEnabled(s.profileCheck);
    menu->profileCheckAction->setCheckable(true);
    // The mark follows the page's preview mode and not the table, so it is right however that mode
    // was entered.
    menu->profileCheckAction->setChecked(previewMode() == kProfileCheckPreview);
    menu->setActionAvailable(menu->profileCheckAction, s.profileCheckShown);
}

void ProfilePage::onZoomViewContextMenuRequested(QPoint pos) {
    // The view is taken from the signal's sender; a direct call has none and falls back to view_.
    auto* view = qobject_cast<ProfilePageView*>(sender());
    if (view == nullptr) view = view_;
    if (view == nullptr) return;
    QMenu menu(view);
    const ProfileMenuState s = menuState();
    if (view->currentHoverZone() == ZoomSelectView::kZoneOutside) {
        QAction* put = menu.addAction(tr("&Select Area Here\tDouble Click"));
        // The click position travels in the action's data, since triggered() itself carries no
        // coordinates.
        put->setData(pos);
        connect(put, &QAction::triggered, view, &ZoomSelectView::onPutSelectionActionTriggered);
    } else {
        QAction* multi = menu.addAction(tr("Build Profile (Most N&oisy Frame)"));
        // Enabling comes from the same table as the Profile menu, so both places agree.
        multi->setEnabled(s.autoMultiFrame);
        connect(multi, &QAction::triggered, this, &ProfilePage::autoBuildProfileWithMultiFrames);
        QAction* current = menu.addAction(tr("Build Profile (&Current Frame)"));
        current->setEnabled(s.autoCurrentFrame);
        connect(current, &QAction::triggered, this, &ProfilePage::autoBuildProfileWithCurrentFrame);
        // Left out altogether, not greyed, when fine tuning is not shown.
        if (s.fineTuningShown) {
            QAction* tune = menu.addAction(tr("&Manual Fine-Tune"));
            tune->setEnabled(s.fineTune);
            connect(tune, &QAction::triggered, this, &ProfilePage::fineTune);
        }
    }
    // The menu lives on this stack frame, so it has to be run to its end here. The position is
    // relative to the viewport and is mapped to the screen.
    uiHooks().runMenu(&menu, view->viewport()->mapToGlobal(pos));
}

}  // namespace brelka
