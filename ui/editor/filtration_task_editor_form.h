// FiltrationTaskEditorForm: the editor window that the host's dialog command opens for one
// effect instance. It builds the form (two mode tabs over the noise-profile and the
// filter-settings page, the frame strip, the input-format selectors and the Apply and Cancel
// buttons), owns the pages, the navigator, the thumbnails model, the variant manager and the
// preview manager, switches pages, keeps the controls' state, composes the window title and
// applies or cancels. The concrete pages come from the page factory (editor_page_factory.h).
//
//   openFiltrationTaskEditor(nullptr, &task, 0);   // modal; task.appliedFlag() tells the rest
#pragma once

#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/viewer_modes.h"

#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class QEvent;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMessageBox;
class QPushButton;
class QShowEvent;
class QSizeGrip;
class QVBoxLayout;
class QDragEnterEvent;
class MenuButton;
class ZkTabWidget;

namespace brelka {

class BrelkaVideoOptions;
class FrameThumbsListView;
class FrameThumbsModel;
class GrowingMemoryStack;
class InputPage;
class OutputPage;
class VerticalLine;

}  // namespace brelka

namespace Ui {

// The window's form, built in code.
class filtrationTaskEditorForm {
public:
    QWidget* centralwidget = nullptr;
    QHBoxLayout* centralHorizontalLayout = nullptr;
    QWidget* editorWidget = nullptr;
    QVBoxLayout* editorWidgetLayout = nullptr;
    QWidget* tabsWidget = nullptr;
    QHBoxLayout* tabsWidgetLayout = nullptr;
    ZkTabWidget* modeTabs = nullptr;
    QWidget* inputTab = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    brelka::InputPage* inputPage = nullptr;
    QWidget* profileTab = nullptr;
    QVBoxLayout* vboxLayout = nullptr;
    brelka::CommonEditorPage* profilePage = nullptr;
    QWidget* previewTab = nullptr;
    QHBoxLayout* hboxLayout1 = nullptr;
    brelka::CommonEditorPage* previewPage = nullptr;
    QWidget* outputTab = nullptr;
    QHBoxLayout* hboxLayout2 = nullptr;
    brelka::OutputPage* outputPage = nullptr;
    QWidget* bottomWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* inputDataFormatWidget = nullptr;
    QHBoxLayout* buttonsWidgetLayout_2 = nullptr;
    MenuButton* scanTypeButton = nullptr;
    MenuButton* gammaButton = nullptr;
    QLabel* gammaWarningIconLabel = nullptr;
    brelka::VerticalLine* lineMiddle = nullptr;
    QWidget* thumbsWidget = nullptr;
    QHBoxLayout* buttonsWidgetLayout_4 = nullptr;
    brelka::FrameThumbsListView* thumbsListView = nullptr;
    QWidget* buttonsWidget = nullptr;
    QHBoxLayout* buttonsWidgetLayout = nullptr;
    QPushButton* actionSetupButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* applyButton = nullptr;
    QWidget* gripWidget = nullptr;
    brelka::MainMenu* mainMenu = nullptr;

    // The pages of tabs 1 and 2 come from the page factory (null when none is registered).
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);
};

}  // namespace Ui

namespace brelka {

class FiltrationTaskEditorForm : public BaseFiltrationTaskEditorForm, public Ui::filtrationTaskEditorForm {
    Q_OBJECT

public:
    // The menu bar is the form's, reached through the base's accessor.
    using BaseFiltrationTaskEditorForm::mainMenu;
    // The product's name in the window title.
    static constexpr const char* kProductTitle = "Brelka Video";
    static constexpr int kMinimumFrameSide = 48;
    static constexpr int kApplyDelayMs = 200;
    // Bits of the open flags.
    static constexpr int kShowScanTypeSelector = 1;
    static constexpr int kShowGammaSelector = 2;

    FiltrationTaskEditorForm(QWidget* parent, ZkTask* task, int openFlags);
    ~FiltrationTaskEditorForm() override;

    // ---- virtual operations -----------------------------------------------------------------
    void setTask(ZkTask* task) override;
    QString windowTitleText() const override;
    void setLastOperation(const QString& text, int64_t value) override;
    int currentViewIndex() const override;
    void showPage(int pageNumber) override;
    bool isCurrentPage(const CommonEditorPage* page) const override;
    CommonEditorPage* page(int pageNumber) const override;
    CommonEditorPage* currentPage() const override;
    ZoomView* currentMainView() const override;
    void setEditorMode(int mode) override;
    int thumbsModelValue() const override;
    int minDustAndScratchesRadius(const UserFilterParameters& settings) const override;
    int minRepeatedFramesRadius(const UserFilterParameters& settings) const override;
    void afterShow() override;
    int pageWidgetValue() const override;
    PreviewManager* previewManager() const override { return previewManager_.get(); }
    // The pixel-ratio hook: the mix-in's handling, every page's own, the button widths, the
    // grip and the warning picture.
    void updateDPI() override;

    // ---- state, for the tests ------------------------------------------------------------------
    FrameThumbsModel* thumbsModel() const { return thumbsModel_; }
    int previousTabIndex() const { return previousTabIndex_; }
    int currentTabIndex() const { return currentTabIndex_; }
    bool wasShown() const { return shown_; }
    bool alphaDefault() const { return alphaDefault_; }
    bool profileResetByScanType() const { return profileResetByScanType_; }
    void setProfileResetByScanType(bool value) { profileResetByScanType_ = value; }
    // Whether every existing page attached (a page without its main view fails).
    bool pagesAttached() const { return pagesAttached_; }
    // The window's size at which the current frame, at `zoom`, fills the current page's views
    // (shared out by the page's layout), with the window's parts around them.
    QSize windowSizeForZoom(double zoom) const;
    // The tab index of a page number, -1 for a page without a tab.
    int tabIndexOfPage(int pageNumber) const;
    // The first-use question about the scan type (buttons "Progressive" and "Interlaced", the
    // default first, and the "Do not ask again" check box), not yet shown.
    static std::unique_ptr<QMessageBox> createScanTypeQuestion(QWidget* parent);
    // The question after an unreadable default preset, with the reading error's text.
    static QString defaultPresetQuestion(const QString& reason);
    // The custom event types, registered once per process.
    static int menusReadyEventType();
    static int pageShownEventType();
    static int zoomFitEventType();
    static int zoomFitScaledEventType();
    static int firstUseEventType();
    static int scanTypeApplyEventType();
    static int gammaApplyEventType();
    static int afterShowEventType();

    // The "Video Scan Type" and "Input Data Type" codes.
    static constexpr int kProgressive = 0;
    static constexpr int kInterlaced = 1;
    static constexpr int kGammaCorrected = 0;
    static constexpr int kLinear = 1;

public slots:
    void updateControlsState() override;
    void emitBeforeSrcImageChanged() override;
    void emitSrcImageChanged(bool mainImageChanged) override;
    void toggleNavigator() override;
    void onNavigatorPositionChangedFromMenu() override;
    void onNavigatorPositionChangedFromNavigator() override;
    void applyPlugin();
    void applyPluginDelayed();
    void cancelPlugin();

private slots:
    void onModeTabsCurrentChanged(int newIndex);
    void onZoomIndexChangedOnPage(int zoomIndex);
    void onZoomIndexChangedInMainMenu(int zoomIndex);
    void onViewerModeChangedOnPage(int viewerMode, int viewerLayout);
    void onViewerModeChangedInMainMenu(int viewerMode, int viewerLayout);
    void onPreviewModeChanged();
    void onNextLayout();
    void onPrevLayout();
    void onGammaWarningIconLabelLinkActivated();
    void onStylistStyleChanged();
    void onFreqImageAllocateFailed();
    void onTaskWorkingImageChanged();
    void onTaskScanTypeChanged();
    void onTaskGammaChanged();
    void onScanTypeSelected();
    void onGammaSelected();
    void onProfileChanged();
    void onVariantIndexChanged();
    void onComparisonToggled();
    void onUpdateUserMessageReceived(QString message, QString title, int icon);
    void onNavigatorUnfoldStateChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildPageTable();
    void setupInputDataFormat();
    void connectTask(ZkTask* task, bool doConnect);
    void connectPage(CommonEditorPage* page, bool doConnect);
    void applyViewerMode(int viewerMode, int viewerLayout, PreviewMode previewMode);
    void updateApplyButtonTexts();
    void updateGammaWarning();
    void updateInputSelectorsState();
    void equaliseButtonWidths();
    void updateAlphaItem();
    void handleScanTypeApply();
    void handleGammaApply();
    // The questions and notices of the first show, in order, then the alpha item and the fit.
    void askFirstUseQuestions();
    void askScanType(BrelkaVideoOptions& options);
    void checkDefaultPreset(BrelkaVideoOptions& options);
    void showUpdateNotices(BrelkaVideoOptions& options);
    // Hands a key to the current main view; a key that comes back up ends here.
    void forwardKeyEvent(QKeyEvent* event);
    bool frameValid() const;
    bool profileValid() const;
    bool busy() const;
    // The task's current frame, or null.
    const Image* currentFrame() const;
    int pageNumberOfTab(int tabIndex) const;

    int previousTabIndex_ = 0;
    int currentTabIndex_ = 0;
    bool shown_ = false;
    QString lastOperation_;
    int64_t lastOperationValue_ = -1;
    bool alphaDefault_ = true;
    bool profileResetByScanType_ = false;
    std::array<int, 2> tabModes_{{kProfilePage, kPreviewPage}};
    std::array<int, kEditorPageCount> modeTabIndex_{{-1, 0, 1, -1}};
    std::array<CommonEditorPage*, kEditorPageCount> pages_{};
    QSizeGrip* sizeGrip_ = nullptr;
    FrameThumbsModel* thumbsModel_ = nullptr;
    std::unique_ptr<GrowingMemoryStack> scanTypeBuffer_;
    std::unique_ptr<PreviewManager> previewManager_;
    bool pagesAttached_ = true;
    bool gammaWarningShown_ = false;
    bool forwardingKey_ = false;
};

// Opens the editor on the task and runs it modally: refuses a frame set whose side frames do
// not match the central frame (logged) and a central frame smaller than 48 x 48 (a message),
// names the window as the current editor window while it runs and deletes it afterwards. The
// task's applied flag tells the caller whether the user applied.
void openFiltrationTaskEditor(QWidget* parent, ZkTask* task, int openFlags);

// The host's "run editor" entry (host/tasks/editor_runner.h): the open routine with no parent
// and the flags 0.
void runFiltrationTaskEditor(ZkTask& task);

}  // namespace brelka
