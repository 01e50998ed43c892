// CommonEditorPage: the base of every page of the editor window. A page owns the viewer
// area of its mode tab: the main zoom view, in the multi-view modes three component views,
// the viewer toolbar under them, the side-panel column (a beginner and an advanced panel,
// one shown), a toolbar row and a variant-toolbar row. The base fixes the outline, the viewer
// modes and layouts and how the views are arranged and kept in step, the level adjustment,
// panning and alpha modes, the progress display in the main view, the navigator's side button
// and the wiring to the window, the task, the preview manager and the viewer toolbar; the
// concrete pages supply their views and rules through the virtual operations.
#pragma once

#include "host/tasks/zk_task.h"
#include "ui/common/meta_types.h"
#include "ui/editor/viewer_modes.h"
#include "ui/widgets/style/dpi_capable.h"

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <utility>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QMouseEvent;
class QVBoxLayout;

namespace brelka {

class BaseFiltrationTaskEditorForm;
class CommonSidePanel;
class CommonToolbar;
class ImageWithLevels;
class VariantToolbar;
class ViewerFrame;
class ViewerToolbar;
class ZoomView;

}  // namespace brelka

namespace Ui {

// The page's outline, built in code.
class commonEditorPage {
public:
    QVBoxLayout* vboxLayout = nullptr;
    QWidget* topLineWidget = nullptr;
    QVBoxLayout* vboxLayout1 = nullptr;
    QFrame* topLine = nullptr;
    QWidget* bodyWidget = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QVBoxLayout* leftLayout = nullptr;
    QWidget* toolbarContainerWidget = nullptr;
    QWidget* variantToolbarContainer = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    brelka::VariantToolbar* variantToolbar = nullptr;
    brelka::ViewerFrame* viewerFrame = nullptr;
    QWidget* sidePanelContainerWidget = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

}  // namespace Ui

namespace brelka {

class CommonEditorPage : public QWidget, public Ui::commonEditorPage, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // One preview mode offered by a page: its code and its captions.
    struct PreviewModeEntry {
        PreviewMode code = kFinalResultPreview;
        QStringList captions;
    };
    // Bits of setPartsEnabled.
    enum PagePart : int { kToolbarPart = 1, kMainViewPart = 2, kViewerToolbarPart = 4, kSidePanelsPart = 8 };
    static constexpr int kResizeSettleMs = 100;

    explicit CommonEditorPage(QWidget* parent = nullptr);
    ~CommonEditorPage() override;

    // ---- the page's own virtual operations, in slot order ------------------------------------
    // A new zoom view for the page; the base has none.
    virtual ZoomView* createZoomView(bool isMain, int viewerLayout);
    // Shows or hides the viewer-mode entries by the page's rules.
    virtual void updateViewerModeActions();
    // The DPI hook: the mix-in's handling, then the side-button pixmaps again.
    void updateDPI() override;
    virtual int maxViewerMode() const { return 0; }
    virtual int defaultViewerMode() const { return 0; }
    virtual bool componentDrawFlag() const { return false; }
    virtual void setPreviewMode(PreviewMode mode);
    virtual QList<PreviewModeEntry> previewModes() const;
    // The one-time wiring to the window; false when the page could not attach (no main view).
    virtual bool attachToEditor(BaseFiltrationTaskEditorForm* editorWindow, int pageIndex);
    virtual void loadViewerSettings() {}
    virtual void saveViewerSettings() {}

    // ---- operations used by other parts ----------------------------------------------------------
    void setPartsEnabled(int parts, bool enabled);
    void showCurrentTaskProgress();
    // (component share, main share) of the viewer area.
    static std::pair<double, double> viewAreaShares(QSize frameSize, bool multiView, int viewerLayout);
    // The column stretches of layout 2 for a viewer frame of this size.
    static std::pair<int, int> layoutTwoStretches(QSize frameSize);
    // The side button's length for a navigator panel of this height (none: 0 or below).
    static int sideButtonLength(int navigatorHeight);
    // The button's place in viewer-frame coordinates and its picture for the navigator's
    // present height.
    QRect sideButtonRect() const;
    QPixmap composeSideButton() const;
    // Drawn (and pressed) only with a source image and an applied, folded navigator panel.
    bool sideButtonShown() const;

    // ---- accessors -----------------------------------------------------------------------------
    ZoomView* mainView() const { return mainView_; }
    const QList<ZoomView*>& zoomViews() const { return zoomViews_; }
    ViewerToolbar* viewerToolbar() const { return viewerToolbar_; }
    CommonSidePanel* simpleSidePanel() const { return simpleSidePanel_; }
    CommonSidePanel* advancedSidePanel() const { return advancedSidePanel_; }
    CommonToolbar* toolbar() const { return toolbar_; }
    BaseFiltrationTaskEditorForm* editorWindow() const { return editorWindow_; }
    bool isAttached() const { return attached_; }
    int viewerMode() const { return viewerMode_; }
    int viewerLayout() const { return viewerLayout_; }
    int levelAdjustment() const { return levelAdjustment_; }
    PreviewMode previewMode() const { return previewMode_; }
    QGridLayout* viewGrid() const { return viewGrid_; }
    // The stored progress updates, by source.
    const QMap<QObject*, ProgressUpdateT>& progressUpdates() const { return progressUpdates_; }

signals:
    void viewerModeChanged(int viewerMode, int viewerLayout);
    void levelAdjustmentChanged(int levelAdjustment);
    void previewModeChanged(brelka::PreviewMode mode, brelka::PreviewMode prevMode);
    void panningModeChanged(bool isPanning);
    void alphaModeChanged(bool useAlpha);
    void pageResizeStarted();
    void pageResizeFinished();

public slots:
    void setViewerMode(int viewerMode, int viewerLayout = -1, brelka::Bool skipCurrentModeCheck = false);
    void setLevelAdjustment(int levelAdjustment);
    void setPanningMode(bool isPanning);
    void setAlphaMode(bool useAlpha);
    virtual void copy() {}
    virtual void paste() {}

protected slots:
    void embedSidePanelAccordingToEditorMode();
    virtual void onTaskChanged(brelka::ZkTask* oldTask, brelka::ZkTask* newTask);
    virtual void onAfterTaskChanged() {}
    virtual void onEditorModeChanged();
    virtual void onComparisonToggled(bool isComparing);
    virtual void updateMenuItemsState() {}
    virtual void onBeforeSrcImageChanged();
    virtual void onSrcImageChanged(bool mainImageChanged);
    void onFreqImageChanged(brelka::Int pageIdx, const brelka::ImageWithLevels* freqImg);
    void onFreqImageBuildingStateChanged(brelka::Int pageIdx, brelka::Bool isBuilding);
    virtual void onCurrentViewIndexChanged();
    virtual void onZoomViewContextMenuRequested(QPoint position);
    void onProgressUpdated(brelka::ZkTask* task, brelka::ProgressUpdateT progressUpdate);
    virtual void onTaskProgressUpdated(brelka::ZkTask* task, brelka::ProgressUpdateT progressUpdate);
    virtual void onEditorFormClosed();

private slots:
    void onStylistStyleChanged();
    void drawSideButtons(QWidget* widget);
    void onSideButtonPressed(QWidget* sender, QMouseEvent* e, bool& handled);
    void onSwitchToAdvancedModeRequested();
    void recalculateZoomViewsStretch();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Set by the concrete page's constructor.
    void setSidePanels(CommonSidePanel* simple, CommonSidePanel* advanced) {
        simpleSidePanel_ = simple;
        advancedSidePanel_ = advanced;
    }
    void setToolbar(CommonToolbar* toolbar) { toolbar_ = toolbar; }
    // The task's current source image, or null.
    const Image* currentSourceImage() const;
    // Whether this page is the window's current page.
    bool isCurrent() const;

private:
    void buildSideButtonPixmaps();
    void rearrangeViews(int mode, int layout);
    void applyComponentCodes();
    // The first stored entry with a known percentage, else the first entry; null when empty.
    QObject* currentProgressSource() const;
    void showProgress(const ProgressUpdateT& update);

    BaseFiltrationTaskEditorForm* editorWindow_ = nullptr;
    ViewerToolbar* viewerToolbar_ = nullptr;
    CommonSidePanel* simpleSidePanel_ = nullptr;
    CommonSidePanel* advancedSidePanel_ = nullptr;
    CommonToolbar* toolbar_ = nullptr;
    ZoomView* mainView_ = nullptr;
    QList<ZoomView*> zoomViews_;
    QVBoxLayout* viewerBox_ = nullptr;
    QGridLayout* viewGrid_ = nullptr;
    QVBoxLayout* sidePanelBox_ = nullptr;
    int viewerMode_ = 0;
    int viewerLayout_ = OnePlusThreeBottom;
    int levelAdjustment_ = 50;
    PreviewMode previewMode_ = kFinalResultPreview;
    QTimer resizeTimer_;
    QPixmap sideButtonPixmap_;
    QPixmap sideButtonFiller_;
    QPixmap sideButtonTop_;
    QPixmap sideButtonBottom_;
    QMap<QObject*, ProgressUpdateT> progressUpdates_;
    int pageIndex_ = -1;
    bool attached_ = false;
};

// The pages of page numbers 0 (input) and 3 (output): they add nothing.
class InputPage : public CommonEditorPage {
    Q_OBJECT

public:
    using CommonEditorPage::CommonEditorPage;
};

class OutputPage : public CommonEditorPage {
    Q_OBJECT

public:
    using CommonEditorPage::CommonEditorPage;
};

}  // namespace brelka
