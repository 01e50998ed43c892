// ProfilePage: the editor page on which the user gets the clip's device noise profile:
// automatically from a uniform area of a frame (the selection, or an area the task finds),
// from a generic profile or from a "*.dnp" file; then fine-tunes it, checks it in the
// Profile Check preview and saves it. The page never analyses images itself: it checks the
// request, starts the task's job and reacts to the task's completion signals. The file
// operations and the Profile-menu rules are in profile_page_files.cpp.
#pragma once

#include "host/tasks/profile_area_check.h"
#include "ui/editor/common_editor_page.h"
#include "ui/pages/profile_page_rules.h"

#include <QElapsedTimer>
#include <QRect>

#include <array>

namespace brelka {

class ProfilePageView;

class ProfilePage : public CommonEditorPage {
    Q_OBJECT

public:
    // The preview modes this page adds to the base's.
    static constexpr PreviewMode kShowOriginalPreview = 0;
    static constexpr PreviewMode kProfileCheckPreview = 4;
    // The side of the selection put at a pointed position.
    static constexpr int kPutSelectionSide = 192;

    explicit ProfilePage(QWidget* parent = nullptr);
    ~ProfilePage() override;

    ZoomView* createZoomView(bool isMain, int viewerLayout) override;
    void updateViewerModeActions() override;
    int maxViewerMode() const override;
    int defaultViewerMode() const override { return 1; }
    bool componentDrawFlag() const override;
    void setPreviewMode(PreviewMode mode) override;
    QList<PreviewModeEntry> previewModes() const override;
    bool attachToEditor(BaseFiltrationTaskEditorForm* editorWindow, int pageIndex) override;
    void loadViewerSettings() override;
    void saveViewerSettings() override;

    ProfilePageView* view() const { return view_; }
    // The rectangle the current profile was built from in this page (isNoArea: none).
    const QRect& buildArea() const { return buildArea_; }
    const ProfileAreaCheck& selectionMeasurement() const { return measurement_; }
    // One band per channel in the equalizer's series order, -1 for none.
    const std::array<int, 3>& markedBands() const { return markedBands_; }
    // The custom event type of the start-up event (registered once per process).
    static int startupEventType();
    // The Profile-menu table's answer for the current state (also the context menu's).
    ProfileMenuState menuState() const { return profileMenuState(menuTerms()); }

signals:
    void eqMeasurementsChanged();

public slots:
    void autoBuildProfileWithMultiFrames();
    void autoBuildProfileWithCurrentFrame();
    void loadProfile();
    void loadProfile(QString fileName);
    void toggleGenericProfile();
    void saveProfile();
    void newProfile();
    void autoFineTune();
    void fineTune();
    void autoComplete();
    void resetEqualizer();
    void showProfileViewer();
    void toggleProfileCheck();
    void updateProfileDevNameMode();
    void saveProfileEXIFToFile(brelka::Bool generateSpecialName);
    void undo();
    void redo();
    void historySwitchTo(brelka::Int historyItemId);
    void onFinishedFindBuildAndTune(brelka::FindFlatAreaError findError, const QRect& apRect, brelka::Int frameIdx,
                                    brelka::Bool& applyProfile);
    void autoBuildProfileWithCalibrationTarget() {}
    void autoMatchProfile() {}
    void smartProfile() {}

protected slots:
    void onSelectionChanged(brelka::Bool operationInProgress);
    void onFinishedBuildProfile(brelka::ZkTask* task, brelka::Bool success,
                                brelka::ProfileSourceType prevProfileSource);
    void onFinishedAutoFineTune(brelka::ZkTask* task, brelka::Bool success);
    void onFinishedFineTune(brelka::ZkTask* task, brelka::Bool success);
    void onFinishedPrepareProfileInBG(brelka::ZkTask* task, brelka::ProfileSourceType prevProfileSource);
    void onProfileChanged();
    void onProfileHistoryChanged(brelka::ZkTask* task);
    void onPreviewImageChanged(const brelka::Image* newPreviewImage, const brelka::Image* newPreviewFreqImage,
                               const brelka::Image* newPreviewMaskImage, const brelka::Image* newRoughPreviewImage,
                               QRect previewRect, brelka::Int timeTaken);
    void onOptionsChanged();
    void onVariantActivated(brelka::ZkTask* task, int prevVariantIdx, int variantIdx);
    void onVariantRemoved(brelka::ZkTask* task, int variantIdx);
    void onComparingWithVariantStarted(int index);
    void onComparingWithVariantStopped();
    void onSrcImageChanged(bool mainImageChanged) override;
    void onTaskChanged(brelka::ZkTask* oldTask, brelka::ZkTask* newTask) override;
    void onAfterTaskChanged() override;
    void onEditorModeChanged() override;
    void onComparisonToggled(bool isComparing) override;
    void updateMenuItemsState() override;
    void onCurrentViewIndexChanged() override;
    void onZoomViewContextMenuRequested(QPoint pos) override;
    void onTaskProgressUpdated(brelka::ZkTask* task, brelka::ProgressUpdateT progressUpdate) override;

protected:
    bool event(QEvent* event) override;

private:
    ZkTask* currentTask() const;
    bool frameValid() const;
    bool profileReady() const;
    bool profileGeneric() const;
    bool advancedMode() const;
    // The size checks before building; false when the request ends here.
    bool checkAreaBeforeBuilding(int width, int height);
    void buildProfile(bool multiFrame);
    void clearLastOperation();
    void reportLastOperation(const QString& name);
    void applyPreviewModeRule(ProfileSourceType previousSource);
    void refreshNoiseLevelText();
    // The finished-selection step: measures the selection on the current frame.
    void measureSelection();
    void updateProfileAreaMarker();
    void updateVariantCaption();
    QString variantName(int index) const;
    // The terms of the Profile-menu table for the current state.
    ProfileMenuTerms menuTerms() const;
    void maybePostStartupEvent();

    ProfilePageView* view_ = nullptr;
    ProfileAreaCheck measurement_;
    QElapsedTimer operationTimer_;
    QRect buildArea_;
    std::array<int, 3> markedBands_ = {-1, -1, -1};
    PreviewMode savedPreviewMode_ = kShowOriginalPreview;
    bool startupPosted_ = false;
};

}  // namespace brelka
