/*
 * Runs one page of the editor: a main image view, up to three component views beside it, toolbars
 * and a side panel. The constructor builds the bare form, and attachToEditor then creates the main
 * view and wires everything; until it succeeds, mode and image changes are ignored. Toolbar
 * choices go to the page's setters, whose signals return to the toolbar and main view so that they
 * agree. The stored mode and layout decide how rearrangeViews places the views, and the main view
 * survives each rearrangement. Progress is kept per source, with one source shown at a time.
 */
#include "ui/editor/common_editor_page.h"

#include "app/application.h"
#include "engine/runtime/fatal_error.h"
#include "host/tasks/preview_manager.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/common_side_panel.h"
#include "ui/editor/common_toolbar.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/navigator_side_panel.h"
#include "ui/editor/variant_gui_manager.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/editor/viewer_frame.h"
#include "ui/editor/viewer_toolbar.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/views/zoom_view.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Ui {

// Nests the form as a thin line above a body, whose left column stacks toolbar, variant toolbar
// and viewer frame, with the side panel at its right. The toolbar container, viewer frame and side
// panel container get no layout here; attachToEditor adds those once their contents exist. Widgets
// belong to their Qt parents and go with the page.
void commonEditorPage::setupUi(QWidget* page) {
    if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("commonEditorPage"));
    vboxLayout = new QVBoxLayout(page);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(0);
    vboxLayout->setContentsMargins(0, 0, 0, 0);

    topLineWidget = new QWidget(page);
    topLineWidget->setObjectName(QStringLiteral("topLineWidget"));
    topLineWidget->setFixedHeight(3);
    vboxLayout1 = new QVBoxLayout(topLineWidget);
    vboxLayout1->setObjectName(QStringLiteral("vboxLayout1"));
    vboxLayout1->setSpacing(0);
    vboxLayout1->setContentsMargins(0, 0, 0, 0);
    // The spacer may shrink below its hint of 21, so it takes the one pixel left over and pushes
    // the 2-pixel line to the bottom of the 3-pixel strip.
    vboxLayout1->addItem(new QSpacerItem(20, 21, QSizePolicy::Minimum, QSizePolicy::Expanding));
    topLine = new QFrame(topLineWidget);
    topLine->setObjectName(QStringLiteral("topLine"));
    topLine->setFrameShape(QFrame::HLine);
    topLine->setFrameShadow(QFrame::Sunken);
    topLine->setFixedHeight(2);
    vboxLayout1->addWidget(topLine);
    vboxLayout->addWidget(topLineWidget);

    bodyWidget = new QWidget(page);
    bodyWidget->setObjectName(QStringLiteral("bodyWidget"));
    bodyWidget->setAutoFillBackground(true);
    // A plain QWidget needs this attribute to paint a background given by a style sheet.
    bodyWidget->setAttribute(Qt::WA_StyledBackground);
    hboxLayout = new QHBoxLayout(bodyWidget);
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(0);
    hboxLayout->setContentsMargins(0, 0, 0, 0);

    leftLayout = new QVBoxLayout();
    leftLayout->setObjectName(QStringLiteral("leftLayout"));
    leftLayout->setSpacing(0);
    {
        // Only the left and bottom margins are set to 3; the top and right ones are read back so
        // that they keep the style's values.
        const QMargins m = leftLayout->contentsMargins();
        leftLayout->setContentsMargins(3, m.top(), m.right(), 3);
    }
    toolbarContainerWidget = new QWidget(bodyWidget);
    toolbarContainerWidget->setObjectName(QStringLiteral("toolbarContainerWidget"));
    toolbarContainerWidget->setFixedHeight(32);
    leftLayout->addWidget(toolbarContainerWidget);
    variantToolbarContainer = new QWidget(bodyWidget);
    variantToolbarContainer->setObjectName(QStringLiteral("variantToolbarContainer"));
    variantToolbarContainer->setFixedHeight(34);
    horizontalLayout = new QHBoxLayout(variantToolbarContainer);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    variantToolbar = new brelka::VariantToolbar(variantToolbarContainer);
    variantToolbar->setObjectName(QStringLiteral("variantToolbar"));
    variantToolbar->setFixedHeight(34);
    horizontalLayout->addWidget(variantToolbar);
    leftLayout->addWidget(variantToolbarContainer);
    viewerFrame = new brelka::ViewerFrame(bodyWidget);
    viewerFrame->setObjectName(QStringLiteral("viewerFrame"));
    viewerFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    leftLayout->addWidget(viewerFrame);
    hboxLayout->addLayout(leftLayout);

    sidePanelContainerWidget = new QWidget(bodyWidget);
    sidePanelContainerWidget->setObjectName(QStringLiteral("sidePanelContainerWidget"));
    sidePanelContainerWidget->setFixedWidth(295);
    sidePanelContainerWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    hboxLayout->addWidget(sidePanelContainerWidget);
    vboxLayout->addWidget(bodyWidget);

    retranslateUi(page);
}

void commonEditorPage::retranslateUi(QWidget* page) {
    page->setWindowTitle(QCoreApplication::translate("commonEditorPage", "Form"));
}

}  // namespace Ui

namespace brelka {
namespace {

// Rounds half away from zero.
int percentOf(float fraction) { return int(std::lround(double(fraction) * 100.0)); }

// A non-zero value marks a job without a meaningful percentage; the callers then pass -1 to the
// view instead of a number.
bool indeterminate(const ProgressUpdateT& update) { return update.value != 0; }

// The image tinted by the factors (truncating), alpha unchanged.
QPixmap tinted(const QPixmap& source, double red, double green, double blue) {
    // This format stores plain, not premultiplied, colour in 32 bits, so a row can be read as QRgb
    // and the colours scaled without touching alpha.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            // Fractions are cut off: 101 times 0.5 gives 50. The factors must lie between 0 and 1
            // to keep the channels within 0 to 255, which buildSideButtonPixmaps ensures by
            // dividing by the largest channel.
            row[x] = qRgba(int(qRed(p) * red), int(qGreen(p) * green), int(qBlue(p) * blue), qAlpha(p));
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    // Carries the ratio over so that the result has the same logical size as the source on a
    // high-density screen.
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

// Style 2 and codes above 4 go without the line. A missing stylist counts as style 0 in
// onStylistStyleChanged, so the line is then shown.
bool topLineShownFor(int style) { return style == 0 || style == 1 || style == 3 || style == 4; }

}  // namespace

CommonEditorPage::CommonEditorPage(QWidget* parent) : QWidget(parent), DPICapable(this), resizeTimer_(this) {
    setupUi(this);
    resizeTimer_.setInterval(kResizeSettleMs);
    // Each resize restarts this single-shot timer, so a drag with many resize events leads to one
    // timeout, after the size has been still for the interval.
    resizeTimer_.setSingleShot(true);
    // Qt calls slots in the order of connection: the columns are recalculated before
    // pageResizeFinished tells others that the size has settled.
    connect(&resizeTimer_, &QTimer::timeout, this, &CommonEditorPage::recalculateZoomViewsStretch);
    connect(&resizeTimer_, &QTimer::timeout, this, &CommonEditorPage::pageResizeFinished);
    connect(viewerFrame, &ViewerFrame::painted, this, &CommonEditorPage::drawSideButtons);
    connect(viewerFrame, &ViewerFrame::mousePressed, this, &CommonEditorPage::onSideButtonPressed);
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &CommonEditorPage::onStylistStyleChanged);
    }
    // Called by hand because styleApplied reports later changes only. Both this and the pixmap
    // building need the widgets that setupUi made.
    onStylistStyleChanged();
    buildSideButtonPixmaps();
}

CommonEditorPage::~CommonEditorPage() = default;

// The base makes no view, and attachToEditor fails without one, so a concrete page has to override
// this.
ZoomView* CommonEditorPage::createZoomView(bool, int) { return nullptr; }

void CommonEditorPage::updateDPI() {
    DPICapable::updateDPI();
    // The button's pixmaps are kept in members, so they are made again once the base class has
    // taken in the new DPI.
    buildSideButtonPixmaps();
}

void CommonEditorPage::onStylistStyleChanged() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    topLine->setVisible(topLineShownFor(stylist != nullptr ? stylist->themeCode() : 0));
}

const Image* CommonEditorPage::currentSourceImage() const {
    if (editorWindow_ == nullptr || editorWindow_->task() == nullptr) return nullptr;
    return editorWindow_->task()->workingImage();
}

bool CommonEditorPage::isCurrent() const { return editorWindow_ != nullptr && editorWindow_->isCurrentPage(this); }

// ---- attachment -----------------------------------------------------------------------------------

bool CommonEditorPage::attachToEditor(BaseFiltrationTaskEditorForm* editorWindow, int pageIndex) {
    // A page attaches to one window, once. A repeated call changes nothing and returns the earlier
    // result: true after success, and false after a failed attempt too, because editorWindow_ is
    // already set by then.
    if (editorWindow == nullptr || editorWindow_ != nullptr) return attached_;
    editorWindow_ = editorWindow;
    pageIndex_ = pageIndex;
    // These connections exist before the main view and the layouts do. The handlers therefore
    // check attached_, mainView_ or sidePanelBox_ for themselves, and those checks must stay.
    connect(editorWindow, &BaseFiltrationTaskEditorForm::controlsStateChanged, this,
            &CommonEditorPage::updateMenuItemsState);
    connect(editorWindow, &BaseFiltrationTaskEditorForm::currentViewIndexChanged, this,
            &CommonEditorPage::onCurrentViewIndexChanged);
    connect(editorWindow, &BaseFiltrationTaskEditorForm::beforeSrcImageChanged, this,
            &CommonEditorPage::onBeforeSrcImageChanged);
    connect(editorWindow, &BaseFiltrationTaskEditorForm::srcImageChanged, this, &CommonEditorPage::onSrcImageChanged);
    connect(editorWindow, &BaseFiltrationTaskEditorForm::editorModeChanged, this,
            &CommonEditorPage::onEditorModeChanged);
    // Connected after onEditorModeChanged, so on a mode change the viewer-mode items are refreshed
    // first and the side panel is swapped second.
    connect(editorWindow, &BaseFiltrationTaskEditorForm::editorModeChanged, this,
            &CommonEditorPage::embedSidePanelAccordingToEditorMode);
    connect(editorWindow, &BaseFiltrationTaskEditorForm::taskChanged, this, &CommonEditorPage::onTaskChanged);
    connect(editorWindow, &BaseFiltrationTaskEditorForm::afterTaskChanged, this, &CommonEditorPage::onAfterTaskChanged);
    connect(editorWindow, &BaseFiltrationTaskEditorForm::formClosed, this, &CommonEditorPage::onEditorFormClosed);

    mainView_ = createZoomView(true, viewerLayout_);
    if (mainView_ == nullptr) {
        // The page cannot work without its main view: report it and stay unattached, so that
        // the window does not run (the host's instance is left as it was).
        reportFatal(kTitleAssertion, "Failed to initialize GUI elements [1].", "CommonEditorPage::attachToEditor",
                    -1, 0, 0);
        return false;
    }
    connect(mainView_, &ZoomView::painted, this, &CommonEditorPage::drawSideButtons);
    connect(mainView_, &ZoomView::mousePressed, this, &CommonEditorPage::onSideButtonPressed);
    mainView_->setObjectName(QStringLiteral("0"));

    if (PreviewManager* manager = editorWindow->previewManager()) {
        connect(manager, &PreviewManager::freqImageChanged, this, &CommonEditorPage::onFreqImageChanged);
        connect(manager, &PreviewManager::freqImageBuildingStateChanged, this,
                [this](Int page, Bool building, Bool) { onFreqImageBuildingStateChanged(page, building); });
        connect(manager, &PreviewManager::progressUpdated, this, &CommonEditorPage::onProgressUpdated);
        // Blocking and unblocking come in pairs: a press or the start of panning holds the
        // animation, and the matching release or end lets it go. A new block needs its unblock as
        // well. rearrangeViews wires the component views the same way.
        connect(mainView_, &ZoomView::mousePressed, manager, qOverload<>(&PreviewManager::blockAnimation));
        connect(mainView_, &ZoomView::panningStarted, manager, qOverload<>(&PreviewManager::blockAnimation));
        connect(mainView_, &ZoomView::mouseReleased, manager, qOverload<>(&PreviewManager::unBlockAnimation));
        connect(mainView_, &ZoomView::panningFinished, manager, qOverload<>(&PreviewManager::unBlockAnimation));
        connect(this, &CommonEditorPage::pageResizeStarted, manager, &PreviewManager::onPageResizeStarted);
        connect(this, &CommonEditorPage::pageResizeFinished, manager, &PreviewManager::onPageResizeFinished);
    }

    viewerBox_ = new QVBoxLayout(viewerFrame);
    viewerBox_->setContentsMargins(1, 1, 1, 1);
    viewerBox_->setSpacing(0);
    viewerToolbar_ = new ViewerToolbar(viewerFrame);
    // The toolbar's zoom entries take their codes from ZoomView's own table, so the index sent
    // between toolbar and view means the same step on both sides.
    for (int code = 0; code < ZoomView::zoomStepCount(); ++code) {
        viewerToolbar_->addZoomLevel(code, ZoomView::zoomFactor(code));
    }
    viewerToolbar_->setZoomIndex(mainView_->currentZoomIndex());
    if (PreviewManager* manager = editorWindow->previewManager()) {
        for (QMenu* menu : {static_cast<QMenu*>(viewerToolbar_->zoomButton->menu()),
                            static_cast<QMenu*>(viewerToolbar_->viewerModeButton->menu())}) {
            if (menu == nullptr) continue;
            connect(menu, &QMenu::aboutToShow, manager, qOverload<>(&PreviewManager::blockAnimation));
            connect(menu, &QMenu::aboutToHide, manager, qOverload<>(&PreviewManager::unBlockAnimation));
        }
    }

    // Each setting travels in a circle: the toolbar reports a choice, the view or page applies it,
    // and the resulting signal sets the toolbar. setPanningMode and setAlphaMode emit even for an
    // unchanged value, so the toolbar setters they reach must not report that value back, or the
    // circle would never end.
    connect(viewerToolbar_, &ViewerToolbar::zoomIndexChanged, mainView_, &ZoomView::changeZoom);
    connect(mainView_, &ZoomView::zoomIndexChanged, viewerToolbar_, &ViewerToolbar::setZoomIndex);
    connect(viewerToolbar_, &ViewerToolbar::zoomToFitTriggered, mainView_, [this] { mainView_->zoomFit(); });
    connect(viewerToolbar_, &ViewerToolbar::viewerModeChanged, this,
            [this](int mode, int layout) { setViewerMode(mode, layout); });
    connect(this, &CommonEditorPage::viewerModeChanged, viewerToolbar_, &ViewerToolbar::setViewerMode);
    connect(viewerToolbar_, &ViewerToolbar::panningModeChanged, this, &CommonEditorPage::setPanningMode);
    connect(this, &CommonEditorPage::panningModeChanged, mainView_, &ZoomView::onPanningModeChanged);
    connect(this, &CommonEditorPage::panningModeChanged, viewerToolbar_, &ViewerToolbar::setPanningMode);
    connect(viewerToolbar_, &ViewerToolbar::alphaModeChanged, this, &CommonEditorPage::setAlphaMode);
    connect(this, &CommonEditorPage::alphaModeChanged, mainView_, &ZoomView::onAlphaModeChanged);
    connect(this, &CommonEditorPage::alphaModeChanged, viewerToolbar_, &ViewerToolbar::setAlphaMode);
    connect(viewerToolbar_, &ViewerToolbar::levelAdjustmentChanged, this, &CommonEditorPage::setLevelAdjustment);
    connect(this, &CommonEditorPage::levelAdjustmentChanged, viewerToolbar_, &ViewerToolbar::setLevelAdjustment);
    connect(viewerToolbar_, &ViewerToolbar::needToSetFocusOnViewerArea, viewerFrame,
            qOverload<>(&QWidget::setFocus));

    // The toolbar gets its window before attachToEditor is called on it.
    viewerToolbar_->editor = editorWindow;
    viewerToolbar_->attachToEditor();

    // The concrete page has to set its panels before this point; a null one is skipped. Both are
    // attached while hidden, and embedSidePanelAccordingToEditorMode shows the one that fits the
    // mode.
    for (CommonSidePanel* panel : {simpleSidePanel_, advancedSidePanel_}) {
        if (panel == nullptr) continue;
        panel->hide();
        panel->setPage(this);
        panel->attach();
        connect(panel, &CommonSidePanel::switchToAdvancedModeRequested, this,
                &CommonEditorPage::onSwitchToAdvancedModeRequested);
        if (PreviewManager* manager = editorWindow->previewManager()) {
            connect(panel, &CommonSidePanel::sliderAnimationRequested, manager, &PreviewManager::startSliderAnimation);
        }
    }
    // Until this box exists, embedSidePanelAccordingToEditorMode returns at once, so it has to be
    // created before the call below.
    sidePanelBox_ = new QVBoxLayout(sidePanelContainerWidget);
    sidePanelBox_->setContentsMargins(2, 0, 3, 0);
    sidePanelBox_->setSpacing(0);
    embedSidePanelAccordingToEditorMode();

    if (toolbar_ != nullptr) {
        auto* box = new QHBoxLayout(toolbarContainerWidget);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        box->addWidget(toolbar_);
        toolbar_->setPage(this);
        toolbar_->attach();
    }
    // Stays hidden until comparisonToggled reports true.
    variantToolbarContainer->hide();
    variantToolbar->attach(editorWindow, pageIndex);
    if (VariantGUIManager* manager = editorWindow->variantManager()) {
        connect(manager, &VariantGUIManager::comparisonToggled, this, &CommonEditorPage::onComparisonToggled);
    }

    // Reaches the check boxes that exist by now, those in attached panels and toolbars that are
    // children of the page included; boxes created later keep their own policy.
    for (QCheckBox* box : findChildren<QCheckBox*>()) box->setFocusPolicy(Qt::StrongFocus);
    // Must come before setViewerMode, which does nothing on an unattached page. The true argument
    // forces the first arrangement although mode and layout equal the stored ones.
    attached_ = true;
    setViewerMode(viewerMode_, viewerLayout_, true);
    return true;
}

// ---- viewer modes ------------------------------------------------------------------------------

void CommonEditorPage::setViewerMode(int mode, int layout, Bool skipCurrentModeCheck) {
    if (!attached_) return;
    // A layout of -1 keeps the present one, and a mode above the page's maximum falls back to the
    // present mode.
    if (layout == -1) layout = viewerLayout_;
    if (mode > maxViewerMode()) mode = viewerMode_;
    const Image* source = currentSourceImage();
    const bool mono = source != nullptr && source->mono();
    // The mode is checked again because the stored one may no longer fit: the maximum can differ
    // now, or the image may be mono, which leaves normal and two channel modes. ChannelRGB on a
    // mono image, for instance, becomes defaultViewerMode().
    if (mode != ModeNormal && (mode > maxViewerMode() || (mono && mode != ChannelYCrCbLowSum && mode != ChannelYFreq))) {
        mode = defaultViewerMode();
    }
    // Done before the early return, so toolbar and menu match the mode even when nothing else
    // changes. The main menu is touched by the current page only, as the pages share it.
    viewerToolbar_->setLayoutColumnEnabled(mode != ModeNormal);
    if (isCurrent() && editorWindow_->mainMenu() != nullptr) {
        ActionsMenu* menu = editorWindow_->mainMenu()->viewerModeMenu;
        menu->setGroupEnabled(MainMenu::kViewerLayoutGroup, mode != ModeNormal);
        menu->setGroupEnabled(MainMenu::kLayoutStepGroup, mode != ModeNormal);
    }
    if (mode == viewerMode_ && layout == viewerLayout_ && !skipCurrentModeCheck) return;

    // The old pair is saved because the test below compares it with the new one, while the methods
    // called further down read the members.
    const int oldMode = viewerMode_;
    const int oldLayout = viewerLayout_;
    viewerMode_ = mode;
    viewerLayout_ = layout;
    // Views are reused only when all three component views exist and just the mode differs.
    // Entering or leaving normal mode, a new layout or a forced call with the same mode goes to
    // rearrangeViews.
    if (oldMode != ModeNormal && oldMode != mode && mode != ModeNormal && layout == oldLayout &&
        zoomViews_.size() == 4) {
        // Between two multi-view modes of one layout the views stay; the channel modes take
        // their codes now, the band modes when their frequency image arrives.
        if (mode == ChannelRGB || mode == ChannelYCrCb) applyComponentCodes();
        emit viewerModeChanged(mode, layout);
        return;
    }
    rearrangeViews(mode, layout);
    emit viewerModeChanged(mode, layout);
}

void CommonEditorPage::applyComponentCodes() {
    // Starts at 1: index 0 is the main view, which shows the whole image and takes no component
    // code.
    for (int i = 1; i < zoomViews_.size(); ++i) {
        zoomViews_[i]->setViewerMode(componentCodeFor(viewerMode_, viewerLayout_, i), componentDrawFlag() ? 1 : 0);
    }
}

void CommonEditorPage::rearrangeViews(int mode, int layout) {
    // Painting is off until the new arrangement is complete, so half-built states do not flicker
    // on the screen.
    viewerFrame->setUpdatesEnabled(false);
    for (ZoomView* view : zoomViews_) {
        // Links between views are cut first, so that none still refers to a view on its way out.
        // Deletion is deferred with deleteLater, which lets a running event handler of such a view
        // finish, while its drawer is released at once.
        view->clearDependentViews();
        if (view == mainView_) continue;
        view->hide();
        if (viewGrid_ != nullptr) viewGrid_->removeWidget(view);
        view->releaseDrawer();
        view->deleteLater();
    }
    zoomViews_.clear();
    if (viewGrid_ != nullptr) {
        // The main view is taken out before the grid goes. removeItem hands the grid back to the
        // caller, hence the explicit delete; deleting a layout does not delete the widgets it
        // placed.
        viewGrid_->removeWidget(mainView_);
        viewerBox_->removeItem(viewGrid_);
        delete viewGrid_;
        viewGrid_ = nullptr;
    }
    // The main view lives on, so without this the loop further down would connect it a second time
    // and each event would arrive twice. The other views lose their connections when they are
    // deleted.
    disconnect(mainView_, &ZoomView::mouseCoordsChanged, viewerToolbar_, &ViewerToolbar::updateCoordsOrSize);
    disconnect(mainView_, &QWidget::customContextMenuRequested, this, &CommonEditorPage::onZoomViewContextMenuRequested);

    viewGrid_ = new QGridLayout();
    viewGrid_->setSpacing(3);
    // The toolbar is removed and added again so that the new grid ends up above it.
    viewerBox_->removeWidget(viewerToolbar_);
    viewerBox_->addLayout(viewGrid_, 0);
    viewerBox_->addWidget(viewerToolbar_);
    mainView_->raiseSyncDepth();

    if (mode == ModeNormal) {
        zoomViews_ = {mainView_};
        // The unfolded navigator covers the view's corner: the bars stay off meanwhile.
        const NavigatorSidePanel* navigator = editorWindow_->navigator();
        mainView_->setScrollBarsHidden(navigator != nullptr && navigator->isUnfolded());
        viewGrid_->setColumnStretch(0, 1);
        viewGrid_->setRowStretch(0, 1);
        viewGrid_->addWidget(mainView_, 0, 0);
    } else {
        zoomViews_ = {mainView_};
        PreviewManager* manager = editorWindow_->previewManager();
        for (int i = 1; i <= 3; ++i) {
            ZoomView* view = createZoomView(false, layout);
            if (view == nullptr) continue;
            view->raiseSyncDepth();
            view->setObjectName(QString::number(i));
            view->setViewerMode(componentCodeFor(mode, layout, i), componentDrawFlag() ? 1 : 0);
            if (manager != nullptr) {
                connect(view, &ZoomView::mousePressed, manager, qOverload<>(&PreviewManager::blockAnimation));
                connect(view, &ZoomView::panningStarted, manager, qOverload<>(&PreviewManager::blockAnimation));
                connect(view, &ZoomView::mouseReleased, manager, qOverload<>(&PreviewManager::unBlockAnimation));
                connect(view, &ZoomView::panningFinished, manager, qOverload<>(&PreviewManager::unBlockAnimation));
            }
            zoomViews_.append(view);
        }
        for (ZoomView* view : zoomViews_) view->setScrollBarsHidden(true);
        if (zoomViews_.size() == 4) {
            if (layout == Grid2x2) {
                // Four equal cells, with the main view at the top left.
                viewGrid_->setColumnStretch(0, 1);
                viewGrid_->setColumnStretch(1, 1);
                viewGrid_->setRowStretch(0, 1);
                viewGrid_->setRowStretch(1, 1);
                viewGrid_->addWidget(mainView_, 0, 0);
                viewGrid_->addWidget(zoomViews_[1], 0, 1);
                viewGrid_->addWidget(zoomViews_[2], 1, 0);
                viewGrid_->addWidget(zoomViews_[3], 1, 1);
            } else if (layout == OnePlusThreeBottom) {
                for (int c = 0; c < 3; ++c) viewGrid_->setColumnStretch(c, 1);
                // The main view spans all three columns and gets two thirds of the height; the
                // component views share the row below.
                viewGrid_->setRowStretch(0, 2);
                viewGrid_->setRowStretch(1, 1);
                viewGrid_->addWidget(mainView_, 0, 0, 1, 3);
                for (int i = 1; i <= 3; ++i) viewGrid_->addWidget(zoomViews_[i], 1, i - 1);
            } else {
                // Works from viewerMode_, viewerLayout_ and viewGrid_ rather than from the
                // arguments, so setViewerMode must have stored the new values and the new grid
                // must exist by now.
                recalculateZoomViewsStretch();
                for (int r = 0; r < 3; ++r) viewGrid_->setRowStretch(r, 1);
                viewGrid_->addWidget(mainView_, 0, 0, 3, 1);
                for (int i = 1; i <= 3; ++i) viewGrid_->addWidget(zoomViews_[i], i - 1, 1);
            }
            // The bottom-left view carries the side button where the main view is not left-most.
            ZoomView* sideButtonView = layout == Grid2x2 ? zoomViews_[2] : layout == OnePlusThreeBottom ? zoomViews_[1] : nullptr;
            if (sideButtonView != nullptr) {
                connect(sideButtonView, &ZoomView::painted, this, &CommonEditorPage::drawSideButtons);
                connect(sideButtonView, &ZoomView::mousePressed, this, &CommonEditorPage::onSideButtonPressed);
            }
        }
    }

    for (ZoomView* view : zoomViews_) {
        connect(view, &ZoomView::mouseCoordsChanged, viewerToolbar_, &ViewerToolbar::updateCoordsOrSize);
        connect(view, &QWidget::customContextMenuRequested, this, &CommonEditorPage::onZoomViewContextMenuRequested);
        QVector<ZoomView::DependentView> records;
        // Each view gets a record for every other view, so links are described per direction; in
        // normal mode the list is empty.
        for (ZoomView* other : zoomViews_) {
            if (other == view) continue;
            ZoomView::DependentView record;
            record.view = other;
            const bool fromMain = view == mainView_;
            const bool toMain = other == mainView_;
            // With one large and three small views, main to small has syncImages, alignScroll and
            // followMouse set. Small to small has sameScrollValues and alignScroll, and small to
            // main has none. In the 2x2 grid every direction has sameScrollValues and alignScroll,
            // and only the main view passes images on.
            record.syncImages = fromMain;
            record.sameScrollValues = layout == Grid2x2 || (!fromMain && !toMain);
            record.alignScroll = !toMain || layout == Grid2x2;
            record.followMouse = fromMain && layout != Grid2x2;
            records.append(record);
        }
        view->setDependentViews(records);
    }
    viewerFrame->setUpdatesEnabled(true);
    // Posted last, when the views are placed and linked and painting is on again.
    ZoomView::postSyncEvent(mainView_, 0, QVector<ZoomView*>(zoomViews_.begin(), zoomViews_.end()));
}

void CommonEditorPage::updateViewerModeActions() {
    if (viewerToolbar_ == nullptr) return;
    const int t = maxViewerMode();
    const Image* source = currentSourceImage();
    const bool mono = source != nullptr && source->mono();
    const bool adv = editorWindow_ != nullptr && editorWindow_->editorMode() != kBeginnerMode;
    // Indexed by mode. A colour image with a maximum of 3 shows modes 0 to 3 outside beginner mode
    // and 0 to 2 in it. A mono image keeps 0, 1 and, outside beginner mode with a maximum above 3,
    // mode 4.
    const bool shown[kPageViewerModeCount] = {true,
                                              t > 0,
                                              t > 1 && !mono,
                                              adv && !mono && t > 2,
                                              adv && t > 3,
                                              adv && !mono && t > 5,
                                              adv && !mono && t > 5};
    // A page that is not current leaves the shared menu alone. It catches up when its tab is
    // opened, because onCurrentViewIndexChanged calls this method again.
    ActionsMenu* menu =
        isCurrent() && editorWindow_->mainMenu() != nullptr ? editorWindow_->mainMenu()->viewerModeMenu : nullptr;
    for (int mode = 1; mode < kPageViewerModeCount; ++mode) {
        viewerToolbar_->setViewerModeItemsVisible({mode}, shown[mode]);
        if (menu != nullptr) menu->setActionsVisible({{mode, MainMenu::kViewerModeGroup}}, shown[mode]);
    }
    viewerToolbar_->setViewerModeButtonEnabled(t > 0);
}

void CommonEditorPage::recalculateZoomViewsStretch() {
    // Only the layout with three views at the right has column widths that depend on the frame's
    // size; the others keep the fixed stretches from rearrangeViews.
    if (viewerMode_ == ModeNormal || viewerLayout_ != OnePlusThreeRight || viewGrid_ == nullptr) return;
    const std::pair<int, int> stretch = layoutTwoStretches(viewerFrame->size());
    viewGrid_->setColumnStretch(0, stretch.first);
    viewGrid_->setColumnStretch(1, stretch.second);
}

std::pair<int, int> CommonEditorPage::layoutTwoStretches(QSize frameSize) {
    const double w = frameSize.width();
    const double h = frameSize.height();
    if (w <= 0) return {3000, 1000};
    // This is the width of a 4:3 view one third of the frame high. A 1200 by 600 frame gives about
    // 267, so the shares are 0.778 and 0.222 and the result is 777 and 222.
    const double c = h * (4.0 / 3.0) / 3.0;
    const double m = (w - c) / w;
    // The side column may take at most a third of the main one, a quarter of the frame. At 800 by
    // 600 it would take a third of the frame, half of the main column, so the fixed 3 to 1
    // applies. A frame too narrow for the column ends here too.
    if (m <= 0 || (c / w) / m > 1.0 / 3.0) return {3000, 1000};
    return {int(m * 1000), int((c / w) * 1000)};
}

std::pair<double, double> CommonEditorPage::viewAreaShares(QSize frameSize, bool multiView, int viewerLayout) {
    // The pair is component share first, main share second, the reverse of layoutTwoStretches. A
    // single view gives 0 and 1.
    if (!multiView) return {0, 1};
    switch (viewerLayout) {
    case Grid2x2: return {1, 1};
    case OnePlusThreeBottom: return {1, 2};
    case OnePlusThreeRight: {
        const double w = frameSize.width();
        const double c = frameSize.height() * (4.0 / 3.0) / 3.0;
        const double m = w > 0 ? (w - c) / w : 0;
        // The same limits as in layoutTwoStretches, so that the shares agree with the real
        // columns: 800 by 600 gives 1 and 3, and 1200 by 600 gives about 0.222 and 0.778. A change
        // to one method belongs in the other as well.
        if (w <= 0 || m <= 0 || (c / w) / m > 1.0 / 3.0) return {1, 3};
        return {c / w, (w - c) / w};
    }
    default: return {0, 0};
    }
}

// ---- images --------------------------------------------------------------------------------------

void CommonEditorPage::onBeforeSrcImageChanged() {
    if (mainView_ == nullptr) return;
    // Both images are dropped before the source changes, so the view does not go on showing a
    // frame that is being replaced.
    mainView_->setSrcImage(nullptr, nullptr, QRect(), false);
    mainView_->setSourceFreqImage(nullptr);
}

void CommonEditorPage::onSrcImageChanged(bool mainImageChanged) {
    if (!attached_) return;
    updateViewerModeActions();
    // Run again even for the same mode, because the new image may be mono and rule the mode out. A
    // changed main image also forces the views to be rebuilt, before the image is handed over
    // below.
    setViewerMode(viewerMode_, viewerLayout_, mainImageChanged);
    if (const Image* source = currentSourceImage()) {
        mainView_->setSrcImage(source, nullptr, QRect(), !mainImageChanged);
    } else {
        mainView_->setSrcImage(nullptr, nullptr, QRect(), false);
    }
}

void CommonEditorPage::onFreqImageChanged(Int pageIdx, const ImageWithLevels* freqImg) {
    // The manager's signal reaches each attached page, so a page takes only the image meant for
    // its own number.
    if (!attached_ || editorWindow_->page(pageIdx) != this) return;
    const Image* source = mainView_->sourceImage();
    // A frequency image is accepted only in the size of the current source. One of 1280 by 720
    // arriving for a source of 1920 by 1080 is treated as none, as is any that comes when there is
    // no source.
    if (freqImg != nullptr &&
        (source == nullptr || freqImg->width() != source->width() || freqImg->height() != source->height())) {
        freqImg = nullptr;
    }
    mainView_->setSourceFreqImage(freqImg);
    // The band modes get their codes here, since setViewerMode leaves them waiting for this image
    // when it reuses the views.
    if (viewerMode_ != ModeNormal) applyComponentCodes();
}

void CommonEditorPage::onFreqImageBuildingStateChanged(Int, Bool isBuilding) {
    if (attached_ && isCurrent()) mainView_->setUpdatingSrcFreqImage(isBuilding);
}

void CommonEditorPage::onCurrentViewIndexChanged() {
    recalculateZoomViewsStretch();
    updateViewerModeActions();
}

void CommonEditorPage::onEditorModeChanged() { updateViewerModeActions(); }

void CommonEditorPage::onComparisonToggled(bool isComparing) { variantToolbarContainer->setVisible(isComparing); }

void CommonEditorPage::onZoomViewContextMenuRequested(QPoint) {}

// ---- level, panning, alpha, preview mode ------------------------------------------------------------

void CommonEditorPage::setLevelAdjustment(int value) {
    // This check ends the circle with the toolbar, whose setter is connected to the signal below.
    if (value == levelAdjustment_) return;
    levelAdjustment_ = value;
    if (mainView_ != nullptr) mainView_->setLevelAdjustment(value);
    emit levelAdjustmentChanged(value);
}

void CommonEditorPage::setPanningMode(bool isPanning) {
    if (editorWindow_ != nullptr && editorWindow_->mainMenu() != nullptr) {
        ActionEx* action = editorWindow_->mainMenu()->panningAction;
        // The text names what the next click does, so it offers to disable panning while panning
        // is on.
        action->setText(isPanning ? QCoreApplication::translate("CommonEditorPage", "Disable &Panning Mode")
                                  : QCoreApplication::translate("CommonEditorPage", "Enable &Panning Mode"));
        action->setIcon(createIcon(isPanning ? QStringLiteral("PanDown.png") : QStringLiteral("Pan.png")));
        action->setChecked(isPanning);
    }
    emit panningModeChanged(isPanning);
}

void CommonEditorPage::setAlphaMode(bool useAlpha) {
    if (editorWindow_ != nullptr && editorWindow_->mainMenu() != nullptr) {
        ActionEx* action = editorWindow_->mainMenu()->alphaAction;
        action->setText(useAlpha ? QCoreApplication::translate("CommonEditorPage", "Ignore Alpha Channel")
                                 : QCoreApplication::translate("CommonEditorPage", "Use Alpha Channel"));
        action->setChecked(useAlpha);
    }
    emit alphaModeChanged(useAlpha);
}

void CommonEditorPage::setPreviewMode(PreviewMode mode) {
    if (mode == previewMode_) return;
    const PreviewMode previous = previewMode_;
    // Stored before the signal, so receivers can read the new mode from the page and get the old
    // one as an argument. The controls are refreshed after they have reacted.
    previewMode_ = mode;
    emit previewModeChanged(mode, previous);
    if (editorWindow_ != nullptr) editorWindow_->updateControlsState();
}

QList<CommonEditorPage::PreviewModeEntry> CommonEditorPage::previewModes() const {
    return {{kFinalResultPreview, {QCoreApplication::translate("CommonEditorPage", "Final Result")}}};
}

// ---- parts and side panels ---------------------------------------------------------------------------

void CommonEditorPage::setPartsEnabled(int parts, bool enabled) {
    // The parts are bits and can be combined in one call; a part the page does not have is
    // skipped.
    if ((parts & kToolbarPart) != 0 && toolbar_ != nullptr) toolbar_->setEnabled(enabled);
    if ((parts & kMainViewPart) != 0 && mainView_ != nullptr) mainView_->setEnabled(enabled);
    if ((parts & kViewerToolbarPart) != 0 && viewerToolbar_ != nullptr) viewerToolbar_->setEnabled(enabled);
    if ((parts & kSidePanelsPart) != 0) {
        for (CommonSidePanel* panel : {simpleSidePanel_, advancedSidePanel_}) {
            if (panel != nullptr) panel->setEnabled(enabled);
        }
    }
}

void CommonEditorPage::embedSidePanelAccordingToEditorMode() {
    if (sidePanelBox_ == nullptr) return;
    // Any mode but beginner asks for the advanced panel; a page without one falls back to the
    // simple panel, which may be null as well.
    QWidget* wanted = editorWindow_ != nullptr && editorWindow_->editorMode() != kBeginnerMode &&
                              advancedSidePanel_ != nullptr
                          ? advancedSidePanel_
                          : simpleSidePanel_;
    QWidget* present = sidePanelBox_->count() > 0 ? sidePanelBox_->itemAt(0)->widget() : nullptr;
    // Leaving the right panel in place avoids hiding and showing it again when the mode changes
    // between two that use the same one.
    if (present == wanted && present != nullptr) return;
    sidePanelContainerWidget->setUpdatesEnabled(false);
    // takeAt gives null for an empty box and otherwise hands the item to the caller. Deleting the
    // item does not delete the panel, which stays hidden and ready to be embedded again.
    if (QLayoutItem* item = sidePanelBox_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->hide();
        delete item;
    }
    if (wanted != nullptr) {
        sidePanelBox_->addWidget(wanted);
        wanted->show();
    }
    sidePanelContainerWidget->setUpdatesEnabled(true);
}

void CommonEditorPage::onSwitchToAdvancedModeRequested() {
    if (editorWindow_ != nullptr) editorWindow_->setEditorMode(kAdvancedMode);
}

// ---- task and progress -------------------------------------------------------------------------------

void CommonEditorPage::onTaskChanged(ZkTask* oldTask, ZkTask* newTask) {
    if (oldTask != nullptr) {
        disconnect(oldTask, &ZkTask::taskProgressUpdated, this, &CommonEditorPage::onTaskProgressUpdated);
    }
    // The stored updates belong to the old task's jobs. Left in place, they would go on counting
    // as the current progress of the new task.
    if (!progressUpdates_.isEmpty()) {
        progressUpdates_.clear();
        if (mainView_ != nullptr) {
            mainView_->setProgressVisible(false);
            mainView_->setProgress(0);
        }
    }
    if (newTask != nullptr) {
        connect(newTask, &ZkTask::taskProgressUpdated, this, &CommonEditorPage::onTaskProgressUpdated);
    }
}

void CommonEditorPage::onTaskProgressUpdated(ZkTask*, ProgressUpdateT) {}

void CommonEditorPage::showCurrentTaskProgress() {
    if (editorWindow_ == nullptr || editorWindow_->task() == nullptr) return;
    const ProgressUpdateT update = editorWindow_->task()->progress();
    if (update.state == ProgressUpdateT::NoJob) return;
    // Stored first because onProgressUpdated ignores a running update whose source it does not
    // know, as happens when the job began while another page was current.
    progressUpdates_.insert(update.source, update);
    onProgressUpdated(editorWindow_->task(), update);
}

QObject* CommonEditorPage::currentProgressSource() const {
    // Prefers the first source with a real percentage, in the map's key order and not by time of
    // arrival. If there is none, the first entry is used, and an empty map gives null.
    for (auto it = progressUpdates_.cbegin(); it != progressUpdates_.cend(); ++it) {
        if (!indeterminate(it.value())) return it.key();
    }
    return progressUpdates_.isEmpty() ? nullptr : progressUpdates_.firstKey();
}

void CommonEditorPage::showProgress(const ProgressUpdateT& update) {
    // A fraction of 0.456 is shown as 46. A job without a percentage is shown only while the
    // preview mode is not 0.
    mainView_->setProgress(indeterminate(update) ? -1 : percentOf(update.progress));
    mainView_->setProgressVisible(!indeterminate(update) || previewMode_ != 0);
}

void CommonEditorPage::onProgressUpdated(ZkTask*, ProgressUpdateT update) {
    if (mainView_ == nullptr) return;
    // Both values are taken before the switch changes the map: the cases need to know what was on
    // display when the update arrived.
    const bool hadCurrent = !progressUpdates_.isEmpty();
    QObject* current = currentProgressSource();
    switch (update.state) {
    case ProgressUpdateT::Started:
        // Only the current page takes on a new job. Later updates of a job that was not taken on
        // fail the contains() checks below and are dropped.
        if (!isCurrent()) return;
        progressUpdates_.insert(update.source, update);
        if (!hadCurrent) {
            mainView_->setProgress(indeterminate(update) ? -1 : 0);
            mainView_->setProgressVisible(!indeterminate(update) || previewMode_ != 0);
        }
        return;
    case ProgressUpdateT::Running:
        if (!progressUpdates_.contains(update.source)) return;
        progressUpdates_.insert(update.source, update);
        // Updates of the other sources are stored but not drawn, so the bar does not jump between
        // jobs.
        if (update.source == current) showProgress(update);
        return;
    case ProgressUpdateT::Finished:
    case ProgressUpdateT::Failed:
        if (!progressUpdates_.contains(update.source)) return;
        progressUpdates_.remove(update.source);
        // Success sets the bar to 100 before hiding it, while failure leaves the number as it was.
        // If the shown job ends and another is stored at 70 percent, the code below brings the bar
        // back at 70.
        if (update.source == current) {
            if (update.state == ProgressUpdateT::Finished) mainView_->setProgress(indeterminate(update) ? -1 : 100);
            mainView_->setProgressVisible(false);
        }
        if (!progressUpdates_.isEmpty()) {
            // The entry now in front is shown as its stored update says.
            const ProgressUpdateT next = progressUpdates_.value(currentProgressSource());
            if (next.state == ProgressUpdateT::Started) {
                mainView_->setProgress(indeterminate(next) ? -1 : 0);
                mainView_->setProgressVisible(!indeterminate(next) || previewMode_ != 0);
            } else {
                showProgress(next);
            }
        }
        return;
    default: return;
    }
}

// ---- closing ------------------------------------------------------------------------------------------

void CommonEditorPage::onEditorFormClosed() {
    // The pages all receive formClosed, but the task is shared, so only the current page stops it.
    if (isCurrent() && editorWindow_->task() != nullptr) {
        editorWindow_->task()->stopThread(false);
        editorWindow_->task()->stopThread(true);
    }
    // Every view, the main one included, lets go of its links and its drawer here, before the
    // window's loop ends.
    for (ZoomView* view : zoomViews_) {
        view->clearDependentViews();
        view->hide();
        view->releaseDrawer();
    }
}

void CommonEditorPage::resizeEvent(QResizeEvent* event) {
    // Emitted for each resize event, whereas pageResizeFinished follows once after the last of
    // them. Receivers cannot count on equal numbers of the two signals.
    emit pageResizeStarted();
    resizeTimer_.start();
    QWidget::resizeEvent(event);
    if (mainView_ != nullptr) mainView_->syncDependentViews();
}

// ---- side button ---------------------------------------------------------------------------------------

int CommonEditorPage::sideButtonLength(int navigatorHeight) {
    // The button is 50 shorter than the navigator but never below 53: a height of 200 gives 150,
    // and 102 or a missing navigator, passed as 0, gives 53.
    return navigatorHeight < 103 ? 53 : navigatorHeight - 50;
}

void CommonEditorPage::buildSideButtonPixmaps() {
    const QColor window = viewerFrame->palette().color(QPalette::Window);
    // Dividing by the brightest channel keeps the hue of the window colour without darkening more
    // than needed: 200, 180, 160 gives factors 1.0, 0.9 and 0.8. For pure black the factors are 1,
    // which avoids a division by zero.
    const int k = std::max({window.red(), window.green(), window.blue()});
    const double red = k == 0 ? 1.0 : double(window.red()) / k;
    const double green = k == 0 ? 1.0 : double(window.green()) / k;
    const double blue = k == 0 ? 1.0 : double(window.blue()) / k;
    sideButtonPixmap_ = tinted(createPixmap(QStringLiteral("ShowNavigatorL.png")), red, green, blue);
    QPixmap filler = tinted(createPixmap(QStringLiteral("ShowNavigatorFillerL.png")), red, green, blue);
    // One row is enough, because composeSideButton repeats it down the button. The ratio is set
    // again on the cropped copy.
    if (filler.height() > 1) {
        const qreal ratio = filler.devicePixelRatio();
        filler = filler.copy(0, 0, filler.width(), 1);
        filler.setDevicePixelRatio(ratio);
    }
    sideButtonFiller_ = filler;
    sideButtonTop_ = tinted(createPixmap(QStringLiteral("ShowNavigatorTopL.png")), red, green, blue);
    sideButtonBottom_ = tinted(createPixmap(QStringLiteral("ShowNavigatorBottomL.png")), red, green, blue);
}

QPixmap CommonEditorPage::composeSideButton() const {
    const NavigatorSidePanel* navigator = editorWindow_ != nullptr ? editorWindow_->navigator() : nullptr;
    const int length = sideButtonLength(navigator != nullptr ? navigator->height() : 0);
    const qreal ratio = sideButtonPixmap_.devicePixelRatio();
    const int width = sideButtonPixmap_.width();
    // The length is in logical pixels and the pixmap in device pixels: 150 at a ratio of 2 gives
    // 300 rows. The minimum of 1 below keeps the pixmap valid even when the button image is empty.
    const int height = int(std::lround(length * ratio));
    QPixmap composed(std::max(width, 1), std::max(height, 1));
    composed.fill(Qt::transparent);
    {
        // Drawn in device pixels: every source rectangle is the pixmap's own.
        QPainter painter(&composed);
        const int topHeight = sideButtonTop_.height();
        const int bottomHeight = sideButtonBottom_.height();
        const int mainHeight = sideButtonPixmap_.height();
        // Centres the main image: 60 rows in a height of 300 start at row 120.
        const int mainRow = int(std::lround(height / 2.0 - mainHeight / 2.0));
        if (!sideButtonFiller_.isNull()) {
            const QRect fillerSource(0, 0, sideButtonFiller_.width(), 1);
            for (int row = topHeight; row < height - bottomHeight; ++row) {
                // Rows under the main image stay free of filler, which would otherwise show
                // through its transparent parts.
                if (row >= mainRow && row < mainRow + mainHeight) continue;
                painter.drawPixmap(QRect(0, row, sideButtonFiller_.width(), 1), sideButtonFiller_, fillerSource);
            }
        }
        painter.drawPixmap(QRect(0, 0, sideButtonTop_.width(), topHeight), sideButtonTop_, sideButtonTop_.rect());
        painter.drawPixmap(QRect(0, height - bottomHeight, sideButtonBottom_.width(), bottomHeight), sideButtonBottom_,
                           sideButtonBottom_.rect());
        painter.drawPixmap(QRect(0, mainRow, width, mainHeight), sideButtonPixmap_, sideButtonPixmap_.rect());
    }
    // Set only after painting has ended; set earlier, it would make the painter scale the
    // coordinates above, which are device pixels.
    composed.setDevicePixelRatio(ratio);
    return composed;
}

QRect CommonEditorPage::sideButtonRect() const {
    const NavigatorSidePanel* navigator = editorWindow_ != nullptr ? editorWindow_->navigator() : nullptr;
    const int navigatorHeight = navigator != nullptr ? navigator->height() : 0;
    const int length = sideButtonLength(navigatorHeight);
    const qreal ratio = sideButtonPixmap_.devicePixelRatio() > 0 ? sideButtonPixmap_.devicePixelRatio() : 1.0;
    const int width = int(std::lround(sideButtonPixmap_.width() / ratio));
    // Rounded to device pixels and back, as the composed pixmap is, so that the clickable area
    // matches the drawing. A length of 53 at a ratio of 1.5 becomes 80 device pixels and then 53
    // again.
    const int height = int(std::lround(std::lround(length * ratio) / ratio));
    const BrelkaVideoOptions* options = applicationOptions();
    const int position = options != nullptr ? options->navigatorPosition : 1;
    int top = 0;
    // The button is centred on the navigator's height, measured from the frame's top unless the
    // position is 1. A navigator of 200 and a button of 150 give a top of 25.
    if (position != 1) {
        top = (navigatorHeight - length) / 2;
    } else {
        const int toolbarHeight = viewerToolbar_ != nullptr ? viewerToolbar_->height() : 0;
        // For position 1 the navigator's area ends at the viewer toolbar. With a frame of 700, a
        // toolbar of 30, a navigator of 200 and a button of 150, the top is 700 - 30 - 175 = 495,
        // which is 25 below the area's upper edge at 470.
        top = viewerFrame->height() - toolbarHeight - (length + navigatorHeight) / 2;
    }
    return QRect(1, top, width, height);
}

bool CommonEditorPage::sideButtonShown() const {
    // Without a source image there is nothing to navigate, so the button is neither drawn nor
    // clickable; drawing and pressing share this test.
    if (editorWindow_ == nullptr || mainView_ == nullptr || mainView_->sourceImage() == nullptr) return false;
    const NavigatorSidePanel* navigator = editorWindow_->navigator();
    // An unfolded panel lies over the button's place.
    return navigator != nullptr && navigator->isInitialised() && !navigator->isUnfolded();
}

void CommonEditorPage::drawSideButtons(QWidget* widget) {
    if (widget == nullptr || !sideButtonShown()) return;
    const QRect rect = sideButtonRect();
    QWidget* target = widget;
    QPoint at = rect.topLeft();
    // A view is painted on its viewport, so the position is converted from frame coordinates. The
    // frame has to be an ancestor of that viewport for mapFrom to work. Views that share the
    // button's area each paint the part that falls on them.
    if (auto* view = qobject_cast<ZoomView*>(widget)) {
        target = view->viewport();
        at = target->mapFrom(viewerFrame, at);
    }
    const ApplicationStylist* stylist = ApplicationStylist::current();
    QPainter painter(target);
    painter.setOpacity(stylist != nullptr && stylist->themeCode() == 2 ? 0.65 : 1.0);
    painter.drawPixmap(at, composeSideButton());
}

void CommonEditorPage::onSideButtonPressed(QWidget*, QMouseEvent* e, bool& handled) {
    // The press counts only where the button is drawn.
    if (e == nullptr || !sideButtonShown()) return;
    // A press can come from the frame or from one of several views, so its global position is
    // brought into the frame's coordinates, in which the rectangle is given.
    if (!sideButtonRect().contains(viewerFrame->mapFromGlobal(e->globalPos()))) return;
    editorWindow_->toggleNavigator();
    // Set only when the navigator was toggled; any other press leaves the sender's flag as it was.
    handled = true;
}

}  // namespace brelka
