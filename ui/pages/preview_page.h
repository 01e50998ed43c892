// PreviewPage: the filter-settings page of the editor window ("Adjust and Preview"). The main
// view shows the filtered preview of the selected area as the preview manager delivers it;
// the page switches the preview modes (the filter-settings checks), loads, saves and resets
// filter presets, runs the filter undo and redo, edits the preset's description and keeps
// the filter-related items of the main menu in step. Every settings change goes through the
// task's current preset variant, which keeps the history.
#pragma once

#include "ui/editor/common_editor_page.h"

#include <QList>
#include <QString>

class QEvent;

namespace brelka {

class ActionsMenu;
class Image;
class PreviewPageView;
struct UserFilterParameters;

// The preview modes of the filter-settings checks.
inline constexpr PreviewMode kSpatialFilterTuningPreview = 2;
inline constexpr PreviewMode kRepeatedFramesCheckPreview = 3;
inline constexpr PreviewMode kNoiseLevelCheckPreview = 5;
inline constexpr PreviewMode kLocalFlickerCheckPreview = 6;

class PreviewPage : public CommonEditorPage {
    Q_OBJECT

public:
    // The longest description, in bytes of its UTF-8 form (the field keeps a final zero).
    static constexpr int kDescriptionLimit = 2047;
    // The custom event that shows the description of a loaded preset.
    static constexpr int kShowPresetInfoEvent = 1000;
    static constexpr char kDefaultPresetFileName[] = "Custom Default.kfp";
    static constexpr char kViewerModeKey[] = "ViewerMode_Preview";
    static constexpr char kViewerLayoutKey[] = "ViewerLayout_Preview";

    explicit PreviewPage(QWidget* parent = nullptr);
    ~PreviewPage() override;

    // ---- overrides of the base --------------------------------------------------------------
    ZoomView* createZoomView(bool isMain, int viewerLayout) override;
    void updateViewerModeActions() override;
    int maxViewerMode() const override;
    void setPreviewMode(PreviewMode mode) override;
    QList<PreviewModeEntry> previewModes() const override;
    bool attachToEditor(BaseFiltrationTaskEditorForm* editorWindow, int pageIndex) override;
    void loadViewerSettings() override;
    void saveViewerSettings() override;

    // ---- for the panels and the toolbar -------------------------------------------------------
    // The check switch of the panels: as choosing the mode from the check menu.
    void switchPreviewMode(PreviewMode mode);
    void setAutoPreview(bool on);
    // Marks `mode` in a check menu filled like the main menu's.
    static void showPreviewModeInCheckMenu(PreviewMode mode, ActionsMenu* menu);
    // Triggers the next (or previous) check mode of the menu, "Finish" past the last one.
    static void stepCheckModeByWheel(ActionsMenu* menu, bool forward);
    // Fills a check menu: the numbered check modes, then "Finish".
    void fillCheckMenu(ActionsMenu* menu);
    // The save dialog and the write; false when cancelled or when writing failed.
    bool savePresetAs(QString folder, QString fileName, bool rememberFolder);

    // Whether the settings already have what the preview mode needs.
    static bool isAdaptedToPreviewMode(const UserFilterParameters& settings, PreviewMode mode);
    // The mode's name in previewModes(), empty when the page does not offer it.
    QString previewModeName(PreviewMode mode) const;

    PreviewPageView* previewView() const { return previewView_; }
    PreviewMode previewModeBeforeComparing() const { return previewModeBeforeComparing_; }

signals:
    void autoPreviewToggled(brelka::Bool autoPreviewEnabled);

public slots:
    void onPresetChanged(brelka::ZkTask* task, brelka::Bool dataChanged, brelka::Bool nameChanged,
                         brelka::Bool loadedFromFile, brelka::Bool changedFlagChanged);
    void onPresetHistoryChanged(brelka::ZkTask* task);
    void onVariantActivated(brelka::ZkTask* task, int prevVariantIdx, int variantIdx);
    void onVariantRemoved(brelka::ZkTask* task, int variantIdx);
    void onComparingWithVariantStarted(int index);
    void onComparingWithVariantStopped();
    void onPreviewImageChanged(const brelka::Image* newPreviewImage, const brelka::Image* newPreviewFreqImage,
                               const brelka::Image* newPreviewMaskImage, const brelka::Image* newRoughPreviewImage,
                               QRect previewRect, brelka::Int timeTaken);
    void onPreviewModeActionTriggered();
    void onStopCheckActionTriggered();
    void onToggleAutoPreviewActionTriggered();
    void onZoomViewAutoPreviewToggled(brelka::Bool autoPreviewEnabled);
    void resetFilter();
    void loadPreset();
    void loadPreset(const QString& fileName);
    void savePreset();
    void saveAsDefaultPreset();
    void resetToProgramDefaultPreset();
    void changePresetOptions();
    void undo();
    void redo();
    void historySwitchTo(brelka::Int historyItemId);
    void showPresetInfoEditDialog();
    void putSelection();

protected slots:
    void onSrcImageChanged(bool mainImageChanged) override;
    void onTaskChanged(brelka::ZkTask* oldTask, brelka::ZkTask* newTask) override;
    void onAfterTaskChanged() override;
    void onComparisonToggled(bool isComparing) override;
    void updateMenuItemsState() override;
    void onCurrentViewIndexChanged() override;
    void onZoomViewContextMenuRequested(QPoint pos) override;

protected:
    bool event(QEvent* event) override;

private:
    // The main view's variant caption by the comparison state.
    void refreshVariantCaption();
    // The task's frame is there and its profile is ready.
    bool isReady() const;
    // The description of the current settings, read as UTF-8.
    QString currentDescription() const;
    // Filter undo and redo enabled by the current variant's history (and `ready`).
    void updateUndoRedoItems(bool ready);

    PreviewPageView* previewView_ = nullptr;
    PreviewMode previewModeBeforeComparing_ = kFinalResultPreview;
};

}  // namespace brelka
