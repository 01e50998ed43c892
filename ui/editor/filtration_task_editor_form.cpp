/*
 * Builds the editor's main window, switches between its pages and turns the user's choices into
 * calls on the task and the preview manager. setupUi creates the widgets; the constructor then
 * cuts the form down to two pages, wires everything and sets the task after that. Menu, page and
 * task signals meet in a few central methods: applyViewerMode for the viewer, updateControlsState
 * for what is enabled, emitSrcImageChanged for a new source. Work that has to wait for the event
 * loop is posted as a private event type and done in event(). openFiltrationTaskEditor checks the
 * frames, runs the window and destroys it.
 */
#include "ui/editor/filtration_task_editor_form.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "app/settings/settings_values.h"
#include "app/settings/window_geometry.h"
#include "app/plugin_disabled_dialog.h"
#include "app/settings/screens.h"
#include "app/update_checker.h"
#include "app/update_versions.h"
#include "engine/profile/files/kfp_file.h"
#include "engine/profile/files/profile_texts.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/profile/render/frame_set.h"
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/thread_counts.h"
#include "host/tasks/editor_runner.h"
#include "host/tasks/preview_manager.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/zk_task.h"
#include "ui/common/button_row.h"
#include "ui/common/hooks.h"
#include "ui/common/frame_thumb_roles.h"
#include "ui/common/keyboard.h"
#include "ui/common/message_boxes.h"
#include "ui/common/utilities.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/common_toolbar.h"
#include "ui/editor/editor_page_factory.h"
#include "ui/editor/frame_thumbs_model.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/navigator_side_panel.h"
#include "ui/editor/variant_gui_manager.h"
#include "ui/editor/viewer_modes.h"
#include "ui/editor/viewer_frame.h"
#include "ui/editor/viewer_toolbar.h"
#include "ui/widgets/controls/frame_thumbs_list_view.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/separator_lines.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/views/zoom_view.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QShowEvent>
#include <QSizeGrip>
#include <QSpacerItem>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <memory>

namespace Ui {

namespace {

// Uses the form's own translation context, which is a different one from that of windowText
// further down.
QString formText(const char* text) { return QCoreApplication::translate("filtrationTaskEditorForm", text); }

QHBoxLayout* tightHBox(QWidget* parent, const char* name) {
    auto* box = new QHBoxLayout(parent);
    box->setObjectName(QLatin1String(name));
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    return box;
}

}  // namespace

// Creates the full form with four tabs, including the input and output tabs that buildPageTable
// takes out again. Widgets get no visible texts here; retranslateUi sets them at the end, when the
// tabs and buttons it names exist.
void filtrationTaskEditorForm::setupUi(QMainWindow* window) {
    using namespace brelka;
    window->setObjectName(QStringLiteral("filtrationTaskEditorForm"));
    window->resize(1225, 736);

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    centralHorizontalLayout = tightHBox(centralwidget, "centralHorizontalLayout");

    editorWidget = new QWidget(centralwidget);
    editorWidget->setObjectName(QStringLiteral("editorWidget"));
    editorWidget->setMinimumSize(1020, 710);
    editorWidgetLayout = new QVBoxLayout(editorWidget);
    editorWidgetLayout->setObjectName(QStringLiteral("editorWidgetLayout"));
    editorWidgetLayout->setSpacing(0);
    editorWidgetLayout->setContentsMargins(0, 0, 0, 0);

    tabsWidget = new QWidget(editorWidget);
    tabsWidget->setObjectName(QStringLiteral("tabsWidget"));
    tabsWidgetLayout = tightHBox(tabsWidget, "tabsWidgetLayout");
    tabsWidgetLayout->setContentsMargins(4, 4, 3, 0);
    modeTabs = new ZkTabWidget(tabsWidget);
    modeTabs->setObjectName(QStringLiteral("modeTabs"));
    modeTabs->setIconSize(QSize(27, 17));

    inputTab = new QWidget();
    inputTab->setObjectName(QStringLiteral("inputTab"));
    hboxLayout = tightHBox(inputTab, "hboxLayout");
    inputPage = new InputPage(inputTab);
    inputPage->setObjectName(QStringLiteral("inputPage"));
    hboxLayout->addWidget(inputPage);
    modeTabs->addTab(inputTab, QIcon(QStringLiteral(":/icons/small/InputPage.png")), QString());

    profileTab = new QWidget();
    profileTab->setObjectName(QStringLiteral("profileTab"));
    vboxLayout = new QVBoxLayout(profileTab);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(0);
    vboxLayout->setContentsMargins(0, 0, 0, 0);
    // The tab is added below even when no creator gives a page, so the tab order does not depend
    // on which pages are registered. profilePage and previewPage can therefore be null for the
    // window's whole life, and code that walks the pages has to check for it.
    profilePage = createEditorPage(kProfilePage, profileTab);
    if (profilePage != nullptr) {
        profilePage->setObjectName(QStringLiteral("profilePage"));
        vboxLayout->addWidget(profilePage);
    }
    modeTabs->addTab(profileTab, QIcon(QStringLiteral(":/icons/small/ProfilePage.png")), QString());

    previewTab = new QWidget();
    previewTab->setObjectName(QStringLiteral("previewTab"));
    hboxLayout1 = tightHBox(previewTab, "hboxLayout1");
    previewPage = createEditorPage(kPreviewPage, previewTab);
    if (previewPage != nullptr) {
        previewPage->setObjectName(QStringLiteral("previewPage"));
        hboxLayout1->addWidget(previewPage);
    }
    modeTabs->addTab(previewTab, QIcon(QStringLiteral(":/icons/small/PreviewPage.png")), QString());

    outputTab = new QWidget();
    outputTab->setObjectName(QStringLiteral("outputTab"));
    hboxLayout2 = tightHBox(outputTab, "hboxLayout2");
    outputPage = new OutputPage(outputTab);
    outputPage->setObjectName(QStringLiteral("outputPage"));
    hboxLayout2->addWidget(outputPage);
    modeTabs->addTab(outputTab, QIcon(QStringLiteral(":/icons/small/OutputPage.png")), QString());
    modeTabs->setCurrentIndex(0);
    tabsWidgetLayout->addWidget(modeTabs);
    editorWidgetLayout->addWidget(tabsWidget);

    bottomWidget = new QWidget(editorWidget);
    bottomWidget->setObjectName(QStringLiteral("bottomWidget"));
    bottomWidget->setMinimumHeight(40);
    horizontalLayout = tightHBox(bottomWidget, "horizontalLayout");
    horizontalLayout->setContentsMargins(4, 0, 0, 0);

    inputDataFormatWidget = new QWidget(bottomWidget);
    inputDataFormatWidget->setObjectName(QStringLiteral("inputDataFormatWidget"));
    inputDataFormatWidget->setMinimumHeight(40);
    buttonsWidgetLayout_2 = tightHBox(inputDataFormatWidget, "buttonsWidgetLayout_2");
    buttonsWidgetLayout_2->setSpacing(5);
    buttonsWidgetLayout_2->setContentsMargins(1, 0, 4, 0);
    scanTypeButton = new MenuButton(inputDataFormatWidget);
    scanTypeButton->setObjectName(QStringLiteral("scanTypeButton"));
    scanTypeButton->setFixedSize(90, 22);
    buttonsWidgetLayout_2->addWidget(scanTypeButton);
    gammaButton = new MenuButton(inputDataFormatWidget);
    gammaButton->setObjectName(QStringLiteral("gammaButton"));
    gammaButton->setFixedSize(22, 22);
    gammaButton->setIcon(QIcon(QStringLiteral(":/icons/small/Gamma.png")));
    buttonsWidgetLayout_2->addWidget(gammaButton);
    gammaWarningIconLabel = new QLabel(inputDataFormatWidget);
    gammaWarningIconLabel->setObjectName(QStringLiteral("gammaWarningIconLabel"));
    gammaWarningIconLabel->setFixedSize(16, 22);
    gammaWarningIconLabel->setPixmap(QPixmap(QStringLiteral(":/icons/small/Warning.png")));
    gammaWarningIconLabel->setAlignment(Qt::AlignCenter);
    buttonsWidgetLayout_2->addWidget(gammaWarningIconLabel);
    horizontalLayout->addWidget(inputDataFormatWidget);

    lineMiddle = new VerticalLine(bottomWidget);
    lineMiddle->setObjectName(QStringLiteral("lineMiddle"));
    lineMiddle->setFixedSize(2, 34);
    horizontalLayout->addWidget(lineMiddle);

    thumbsWidget = new QWidget(bottomWidget);
    thumbsWidget->setObjectName(QStringLiteral("thumbsWidget"));
    thumbsWidget->setMinimumHeight(40);
    buttonsWidgetLayout_4 = tightHBox(thumbsWidget, "buttonsWidgetLayout_4");
    buttonsWidgetLayout_4->setSpacing(5);
    thumbsListView = new FrameThumbsListView(thumbsWidget);
    thumbsListView->setObjectName(QStringLiteral("thumbsListView"));
    thumbsListView->setFixedSize(662, 40);
    thumbsListView->setFrameShape(QFrame::NoFrame);
    thumbsListView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thumbsListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thumbsListView->setDropIndicatorShown(false);
    thumbsListView->setWrapping(false);
    thumbsListView->setViewMode(QListView::IconMode);
    buttonsWidgetLayout_4->addWidget(thumbsListView);
    horizontalLayout->addWidget(thumbsWidget);

    horizontalLayout->addItem(new QSpacerItem(4, 40, QSizePolicy::Expanding, QSizePolicy::Minimum));

    buttonsWidget = new QWidget(bottomWidget);
    buttonsWidget->setObjectName(QStringLiteral("buttonsWidget"));
    buttonsWidget->setMinimumHeight(40);
    buttonsWidgetLayout = tightHBox(buttonsWidget, "buttonsWidgetLayout");
    buttonsWidgetLayout->setSpacing(7);
    actionSetupButton = new QPushButton(buttonsWidget);
    actionSetupButton->setObjectName(QStringLiteral("actionSetupButton"));
    buttonsWidgetLayout->addWidget(actionSetupButton);
    cancelButton = new QPushButton(buttonsWidget);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttonsWidgetLayout->addWidget(cancelButton);
    applyButton = new QPushButton(buttonsWidget);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setDefault(true);
    buttonsWidgetLayout->addWidget(applyButton);
    horizontalLayout->addWidget(buttonsWidget);

    gripWidget = new QWidget(bottomWidget);
    gripWidget->setObjectName(QStringLiteral("gripWidget"));
    gripWidget->setFixedSize(40, 40);
    horizontalLayout->addWidget(gripWidget);
    editorWidgetLayout->addWidget(bottomWidget);

    centralHorizontalLayout->addWidget(editorWidget);
    window->setCentralWidget(centralwidget);

    mainMenu = new MainMenu(window);
    mainMenu->setObjectName(QStringLiteral("mainMenu"));
    mainMenu->setGeometry(QRect(0, 0, 1225, 18));
    window->setMenuBar(mainMenu);

    // Each call places its second widget right after its first, so the calls must run in this
    // order to make one chain from the tabs to the Apply button.
    QWidget::setTabOrder(modeTabs, actionSetupButton);
    QWidget::setTabOrder(actionSetupButton, cancelButton);
    QWidget::setTabOrder(cancelButton, applyButton);

    retranslateUi(window);
}

// Finds each tab by its widget instead of a fixed number, so the texts do not depend on the order
// in which the tabs were added.
void filtrationTaskEditorForm::retranslateUi(QMainWindow* window) {
    window->setWindowTitle(formText("MainWindow"));
    modeTabs->setTabText(modeTabs->indexOf(inputTab), formText("Open Input Image"));
    modeTabs->setTabText(modeTabs->indexOf(profileTab), formText("Prepare Noise Profile"));
    modeTabs->setTabText(modeTabs->indexOf(previewTab), formText("Adjust and Preview"));
    modeTabs->setTabText(modeTabs->indexOf(outputTab), formText("Save Output Image"));
    scanTypeButton->setToolTip(formText("Video Scan Type"));
    scanTypeButton->setText(formText("Progressive"));
    gammaButton->setToolTip(formText("Input Data Type"));
    actionSetupButton->setText(formText("Action Setup"));
    actionSetupButton->setToolTip(
        formText("Set Brelka Image plug-in's startup parameters\nor adjust settings of the Photoshop action / smart "
                 "filter that you are recording / configuring now"));
    cancelButton->setText(formText("Cancel"));
    cancelButton->setToolTip(formText("Do not apply any changes and return"));
    applyButton->setText(formText("Apply"));
    applyButton->setToolTip(formText("Apply filtration and return"));
}

}  // namespace Ui

namespace brelka {

namespace {

// Number of frames on each side of the central one that are checked on opening: 2 * 7 + 1 = 15
// frames in all, with the central one at index 7.
constexpr int kOpenRadius = 7;
constexpr int kGammaSelectorBit = FiltrationTaskEditorForm::kShowGammaSelector;
constexpr int kScanTypeSelectorBit = FiltrationTaskEditorForm::kShowScanTypeSelector;
// Row of the thumbnail strip that is current until the task reports another working image.
constexpr int kFirstThumbRow = 5;
// What the navigator shows at most: the rough previews are made for it.
constexpr QSize kRoughPreviewSize(640, 480);
constexpr int kMinimumButtonWidth = 90;

const char kGeometryKey[] = "JobWin";
// The version of this build, which an update must be newer than.
const char kInstalledVersionText[] = "5.6.1";
constexpr int64_t kAnnouncementIntervalMs = 172800000;  // 48 hours
constexpr int64_t kUpdateCheckIntervalMs = 604800000;   // 7 days

// The scheme has to stand at the very start and in lower case. A file path, or an address with
// another scheme, is refused and so is not offered in the menu.
bool isWebPageAddress(const QString& address) {
    return address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"));
}
const char kEditorModeKey[] = "AdvancedControlsMode";

QString windowText(const char* text) { return FiltrationTaskEditorForm::tr(text); }

// Eight slots, one for each accessor below, shared by all windows of the process; index has to
// stay within 0 to 7. The numbers are registered at run time, which is why event() compares them
// in an if chain and not in a switch.
int& eventType(int index) {
    static int types[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    registerEventTypeOnce(types[index]);
    return types[index];
}

// The queue takes ownership of the event. Events still waiting when the target is destroyed are
// removed by Qt, so a posted step cannot reach a window that is gone.
void postToSelf(QObject* target, int type) { QCoreApplication::postEvent(target, new QEvent(QEvent::Type(type))); }

// The interfaces of the GPUs that the processing uses, in device order, and their count.
QStringList gpuInterfacesInUse(int& count) {
    count = 0;
    QStringList names;
    GPUManager* manager = gpuLayerManager();
    if (manager == nullptr) return names;
    const GPUDeviceSettings settings = manager->settings();
    // Both limits are needed, because the list of settings may be shorter than the number of
    // devices.
    for (int device = 0; device < manager->deviceCount() && device < int(settings.use.size()); ++device) {
        if (settings.use[size_t(device)] == 0) continue;
        const GPUApi* api = manager->deviceApi(uint8_t(device));
        if (api == nullptr) continue;
        // Devices are counted one by one, but an interface is named once: three devices on two
        // interfaces give a count of 3 and two names.
        ++count;
        const QString name = QString::fromUtf8(api->getName());
        if (!names.contains(name)) names.append(name);
    }
    return names;
}

}  // namespace

int FiltrationTaskEditorForm::menusReadyEventType() { return eventType(0); }
int FiltrationTaskEditorForm::pageShownEventType() { return eventType(1); }
int FiltrationTaskEditorForm::zoomFitEventType() { return eventType(2); }
int FiltrationTaskEditorForm::zoomFitScaledEventType() { return eventType(3); }
int FiltrationTaskEditorForm::firstUseEventType() { return eventType(4); }
int FiltrationTaskEditorForm::scanTypeApplyEventType() { return eventType(5); }
int FiltrationTaskEditorForm::gammaApplyEventType() { return eventType(6); }
int FiltrationTaskEditorForm::afterShowEventType() { return eventType(7); }

// ---- construction ------------------------------------------------------------------------------

FiltrationTaskEditorForm::FiltrationTaskEditorForm(QWidget* parent, ZkTask* task, int openFlags)
    : BaseFiltrationTaskEditorForm(parent, openFlags) {
    setupUi(this);
    // Removes the minimise and full-screen buttons and keeps the other window flags.
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint & ~Qt::WindowFullscreenButtonHint);
    for (int i = 0; i < 8; ++i) eventType(i);
    CurrentEditorFormScope currentScope(this);

    auto* gripLayout = new QGridLayout(gripWidget);
    gripLayout->setContentsMargins(0, 0, 0, 0);
    sizeGrip_ = new QSizeGrip(gripWidget);
    gripLayout->addWidget(sizeGrip_, 0, 0, Qt::AlignBottom | Qt::AlignRight);
    sizeGrip_->show();

    // The form's widget member and the accessor mainMenu() share a name, so the member is written
    // with its class. The accessor is used from the next line on and needs this call first.
    setMainMenu(Ui::filtrationTaskEditorForm::mainMenu);
    mainMenu()->createMenusAndActions();
    mainMenu()->assembleMenuBar();

    // Created ahead of the connections below, which take its raw pointer.
    previewManager_ = std::make_unique<PreviewManager>();
    previewManager_->setRoughPreviewSize(kRoughPreviewSize);

    // Lifts the minimum width of 1020 given in setupUi; the minimum height of 710 is lowered to
    // 630 further down.
    editorWidget->setMinimumWidth(0);
    // The strip is 40 high, so the bottom row becomes 42 high.
    bottomWidget->setFixedHeight(thumbsListView->height() + 2);
    thumbsModel_ = new FrameThumbsModel(task, this);
    thumbsListView->setModel(thumbsModel_);
    // Done before currentChanged is connected, so the model's slot does not run for this first
    // selection.
    thumbsListView->selectionModel()->setCurrentIndex(thumbsModel_->index(kFirstThumbRow, 0),
                                                      QItemSelectionModel::ClearAndSelect);
    connect(thumbsListView->selectionModel(), &QItemSelectionModel::currentChanged, thumbsModel_,
            &FrameThumbsModel::onCurrentSelectionChanged);
    // Blocking and unblocking come in pairs: the press in the strip blocks the preview animation
    // and the release frees it. The menu bar is wired the same way further down, with its opening
    // and closing.
    connect(thumbsListView, &FrameThumbsListView::mousePressed, previewManager_.get(),
            qOverload<>(&PreviewManager::blockAnimation));
    connect(thumbsListView, &FrameThumbsListView::mouseReleased, previewManager_.get(),
            qOverload<>(&PreviewManager::unBlockAnimation));

    setupInputDataFormat();

    setVariantManager(new VariantGUIManager(this));
    modeTabs->setElideMode(Qt::ElideNone);
    // Taking out the first tab changes the current tab. This therefore runs before currentChanged
    // is connected and before the two tab indices below are read; otherwise
    // onModeTabsCurrentChanged would run for a half-built window.
    buildPageTable();
    previousTabIndex_ = modeTabs->currentIndex();
    currentTabIndex_ = modeTabs->currentIndex();

    MainMenu* menu = mainMenu();
    connect(menu, &MainMenu::aboutToShow, previewManager_.get(), qOverload<>(&PreviewManager::blockAnimation));
    connect(menu, &MainMenu::aboutToHide, previewManager_.get(), qOverload<>(&PreviewManager::unBlockAnimation));
    connect(menu->navigatorTopLeftAction, &QAction::triggered, this,
            &FiltrationTaskEditorForm::onNavigatorPositionChangedFromMenu);
    connect(menu->navigatorBottomLeftAction, &QAction::triggered, this,
            &FiltrationTaskEditorForm::onNavigatorPositionChangedFromMenu);
    connect(menu->showNavigatorAction, &QAction::triggered, this, &FiltrationTaskEditorForm::toggleNavigator);
    // The menu entry takes the delayed way and the button the direct one; both end in applyPlugin.
    connect(menu->applyAction, &QAction::triggered, this, &FiltrationTaskEditorForm::applyPluginDelayed);
    connect(menu, &MainMenu::zoomIndexChanged, this, &FiltrationTaskEditorForm::onZoomIndexChangedInMainMenu);
    connect(menu, &MainMenu::viewerModeChanged, this, &FiltrationTaskEditorForm::onViewerModeChangedInMainMenu);
    connect(menu->nextLayoutAction, &QAction::triggered, this, &FiltrationTaskEditorForm::onNextLayout);
    connect(menu->previousLayoutAction, &QAction::triggered, this, &FiltrationTaskEditorForm::onPrevLayout);
    connect(applyButton, &QPushButton::clicked, this, &FiltrationTaskEditorForm::applyPlugin);
    connect(cancelButton, &QPushButton::clicked, this, &FiltrationTaskEditorForm::cancelPlugin);
    actionSetupButton->hide();
    connect(modeTabs, &QTabWidget::currentChanged, this, &FiltrationTaskEditorForm::onModeTabsCurrentChanged);
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &FiltrationTaskEditorForm::onStylistStyleChanged);
    }
    connect(this, &BaseFiltrationTaskEditorForm::beforeSrcImageChanged, previewManager_.get(),
            &PreviewManager::onBeforeSrcImageChanged);
    connect(this, &BaseFiltrationTaskEditorForm::optionsChanged, previewManager_.get(),
            &PreviewManager::onOptionsChanged);
    connect(previewManager_.get(), &PreviewManager::freqImageAllocateFailed, this,
            &FiltrationTaskEditorForm::onFreqImageAllocateFailed);

    editorWidget->setMinimumHeight(630);

    auto* navigatorPanel = new NavigatorSidePanel(this);
    setNavigator(navigatorPanel);
    variantManager()->attachToEditor(this);
    connect(variantManager(), &VariantGUIManager::comparisonToggled, this,
            &FiltrationTaskEditorForm::onComparisonToggled);

    // The keyboard focus and the navigator go to the first page that attaches, if it has a main
    // view. A page that fails to attach does not stop the loop, but it clears pagesAttached_, and
    // openFiltrationTaskEditor then closes the window without running it.
    bool first = true;
    for (int number = 0; number < kEditorPageCount; ++number) {
        CommonEditorPage* p = pages_[size_t(number)];
        if (p == nullptr) continue;
        if (!p->attachToEditor(this, number)) {
            pagesAttached_ = false;
            continue;
        }
        if (first && p->mainView() != nullptr) {
            p->mainView()->setFocus();
            navigatorPanel->setZoomView(p->mainView());
        }
        first = false;
    }
    emit currentViewIndexChanged();
    connect(navigatorPanel, &NavigatorSidePanel::unfoldStateChanged, this,
            &FiltrationTaskEditorForm::onNavigatorUnfoldStateChanged);
    connect(navigatorPanel, &NavigatorSidePanel::positionChanged, this,
            &FiltrationTaskEditorForm::onNavigatorPositionChangedFromNavigator);
    menu->showNavigatorAction->setChecked(navigatorPanel->isUnfolded());
    onNavigatorPositionChangedFromNavigator();

    // Just the current page is wired to the menu and the window; onModeTabsCurrentChanged moves
    // these connections when the tab changes.
    connectPage(currentPage(), true);
    // Posted instead of called, so the unconnected menu items are looked for after the rest of
    // this constructor has made its connections.
    postToSelf(this, menusReadyEventType());

    // Comes after the pages are attached and the signals are wired, so the pages and the preview
    // manager hear of the task. The pages read their viewer settings after that.
    setTask(task);
    for (CommonEditorPage* p : pages_) {
        if (p != nullptr) p->loadViewerSettings();
    }

    // Beginner mode is the fallback when no mode has been stored. The signal goes out before
    // setEditorMode, so a listener hears of the mode before it takes effect.
    int mode = readIntFromStores(readStores(), QLatin1String(kEditorModeKey), kBeginnerMode);
    emit beforeDefaultEditorModeSet(mode);
    setEditorMode(mode);

    connect(modeTabs, &ZkTabWidget::currentChanging, this, &BaseFiltrationTaskEditorForm::currentViewIndexChanging);

    // An existing checker is reused, and without application options none is made. The destructor
    // destroys the checker, so the next window comes through here and creates a new one.
    if (updateChecker() == nullptr) {
        if (BrelkaVideoOptions* options = applicationOptions()) createUpdateChecker(*options);
    }
    if (UpdateChecker* checker = updateChecker()) {
        connect(checker, &UpdateChecker::userMessageReceived, this,
                &FiltrationTaskEditorForm::onUpdateUserMessageReceived);
    }
    setAcceptDrops(true);
    // Runs the style step once by hand, because styleApplied reports later changes and the button
    // widths are needed now.
    onStylistStyleChanged();
}

// Takes the input and output tabs out for good. removeTab does not delete the tab's widget, so
// page and tab are deleted here, the page before the tab that is its parent. The pointers are
// cleared because the form's members outlive the widgets.
void FiltrationTaskEditorForm::buildPageTable() {
    modeTabs->removeTab(modeTabs->indexOf(inputTab));
    delete inputPage;
    inputPage = nullptr;
    delete inputTab;
    inputTab = nullptr;
    modeTabs->removeTab(modeTabs->indexOf(outputTab));
    delete outputPage;
    outputPage = nullptr;
    delete outputTab;
    outputTab = nullptr;
    // Page numbers run from 0 to 3, tab indices from 0 to 1. tabModes_ leads from tab to page and
    // modeTabIndex_ back, with -1 for a page without a tab; the two must stay each other's
    // inverse. The preview page, number 2, sits on tab 1, and tab 1 leads back to page 2.
    tabModes_ = {{kProfilePage, kPreviewPage}};
    modeTabIndex_ = {{-1, 0, 1, -1}};
    pages_ = {{nullptr, profilePage, previewPage, nullptr}};
}

void FiltrationTaskEditorForm::setupInputDataFormat() {
    ActionsMenu* scanMenu = scanTypeButton->actionsMenu();
    if (scanMenu == nullptr) {
        scanTypeButton->setActionsMenu(new ActionsMenu(scanTypeButton));
        scanMenu = scanTypeButton->actionsMenu();
    }
    scanMenu->addGroup(0, true);
    scanMenu->setSectionTitle(0, 0, windowText("Video Scan Type"));
    scanTypeButton->addCodedAction(nullptr, kProgressive, windowText("Progressive"), QString(), false, false,
                                   QString(), 0, 0);
    scanTypeButton->addCodedAction(nullptr, kInterlaced, windowText("Interlaced"), QString(), false, false,
                                   QString(), 0, 0);
    // The starting choice is set with signalLock raised and before currentChanged is connected, so
    // onScanTypeSelected does not run for it. The gamma button below is handled the same way.
    ++scanTypeButton->signalLock;
    scanTypeButton->setCurrentActionCode(kProgressive, 0);
    --scanTypeButton->signalLock;
    connect(scanTypeButton, &MenuButton::currentChanged, this, &FiltrationTaskEditorForm::onScanTypeSelected);

    ActionsMenu* gammaMenu = gammaButton->actionsMenu();
    if (gammaMenu == nullptr) {
        gammaButton->setActionsMenu(new ActionsMenu(gammaButton));
        gammaMenu = gammaButton->actionsMenu();
    }
    gammaButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    gammaButton->updateFromCurrent = false;
    gammaMenu->addGroup(0, true);
    gammaMenu->setSectionTitle(0, 0, windowText("Input Data Type"));
    gammaButton->addCodedAction(nullptr, kGammaCorrected, windowText("Gamma corrected"), QString(), false, false,
                                QString(), 0, 0);
    gammaButton->addCodedAction(nullptr, kLinear, windowText("Linear"), QString(), false, false, QString(), 0, 0);
    ++gammaButton->signalLock;
    gammaButton->setCurrentActionCode(kGammaCorrected, 0);
    --gammaButton->signalLock;
    connect(gammaButton, &MenuButton::currentChanged, this, &FiltrationTaskEditorForm::onGammaSelected);

    // The open flags decide which selectors are visible. A hidden button is still filled and has a
    // current code, because handleScanTypeApply and onProfileChanged read it either way. With both
    // hidden, the dividing line and the left margin go as well, so the thumbnail strip starts at
    // the window's edge.
    const bool scanShown = (openFlags() & kScanTypeSelectorBit) != 0;
    const bool gammaShown = (openFlags() & kGammaSelectorBit) != 0;
    scanTypeButton->setVisible(scanShown);
    gammaButton->setVisible(gammaShown);
    lineMiddle->setVisible(scanShown || gammaShown);
    inputDataFormatWidget->setVisible(scanShown || gammaShown);
    QMargins margins = horizontalLayout->contentsMargins();
    margins.setLeft(scanShown || gammaShown ? 4 : 0);
    horizontalLayout->setContentsMargins(margins);
    if (gammaShown) {
        gammaButton->setIcon(QIcon(createPixmap(QStringLiteral("Gamma%1.png"))));
    }
    gammaWarningIconLabel->setToolTip(
        windowText("The project gamma is different than the gamma setting used in\nthe noise profile. It is "
                   "recommended to adjust the gamma selector\n(the Input Data Type dropdown to the left of this sign) "
                   "and\nre-build the noise profile."));
    connect(gammaWarningIconLabel, &QLabel::linkActivated, this,
            &FiltrationTaskEditorForm::onGammaWarningIconLabelLinkActivated);
    // Label and flag start out equal, because updateGammaWarning touches the label just when the
    // flag has to change.
    gammaWarningIconLabel->setVisible(false);
    gammaWarningShown_ = false;
}

FiltrationTaskEditorForm::~FiltrationTaskEditorForm() {
    // A window that was never shown saves nothing. One whose pages failed to attach thus leaves
    // the stored geometry, editor mode and viewer settings as they were.
    if (shown_) {
        if (QSettings* store = mainStore()) {
            saveWindowGeometry(*store, QLatin1String(kGeometryKey), *this);
            writeInt(*store, QLatin1String(kEditorModeKey), editorMode());
        }
        for (CommonEditorPage* p : pages_) {
            if (p != nullptr) p->saveViewerSettings();
        }
    }
    NavigatorSidePanel* navigatorPanel = navigator();
    // The accessor is cleared before the panel is deleted, so a slot running during the deletion
    // finds null, which the navigator slots check for, and not a dying panel.
    setNavigator(nullptr);
    delete navigatorPanel;
    // The view lets go of the model before the model is deleted.
    thumbsListView->setModel(nullptr);
    delete thumbsModel_;
    thumbsModel_ = nullptr;
    scanTypeBuffer_.reset();
    if (UpdateChecker* checker = updateChecker()) {
        // The checker is cut off from this window first, so destroying it cannot bring a late
        // message into a window being torn down.
        disconnect(checker, nullptr, this, nullptr);
        destroyUpdateChecker();
    }
    // The pages are child widgets, and Qt would delete them after this class's members are gone.
    // Deleting them here lets their destructors run while the preview manager still exists; it is
    // released last, after giving up the task.
    for (CommonEditorPage*& p : pages_) {
        delete p;
        p = nullptr;
    }
    // These are second pointers to pages deleted in the loop above.
    profilePage = nullptr;
    previewPage = nullptr;
    if (previewManager_ != nullptr) previewManager_->setTask(nullptr);
    previewManager_.reset();
}

// ---- pages ---------------------------------------------------------------------------------------------

int FiltrationTaskEditorForm::pageNumberOfTab(int tabIndex) const {
    if (tabIndex < 0 || tabIndex >= int(tabModes_.size())) return -1;
    return tabModes_[size_t(tabIndex)];
}

int FiltrationTaskEditorForm::tabIndexOfPage(int pageNumber) const {
    if (pageNumber < 0 || pageNumber >= kEditorPageCount) return -1;
    return modeTabIndex_[size_t(pageNumber)];
}

int FiltrationTaskEditorForm::currentViewIndex() const { return pageNumberOfTab(modeTabs->currentIndex()); }

void FiltrationTaskEditorForm::showPage(int pageNumber) {
    const int tab = tabIndexOfPage(pageNumber);
    // A request for a page without a tab, such as the input page, is ignored.
    if (tab >= 0) modeTabs->setCurrentIndex(tab);
}

bool FiltrationTaskEditorForm::isCurrentPage(const CommonEditorPage* p) const {
    return p != nullptr && p == currentPage();
}

CommonEditorPage* FiltrationTaskEditorForm::page(int pageNumber) const {
    if (pageNumber < 0 || pageNumber >= kEditorPageCount) return nullptr;
    return pages_[size_t(pageNumber)];
}

CommonEditorPage* FiltrationTaskEditorForm::currentPage() const { return page(currentViewIndex()); }

ZoomView* FiltrationTaskEditorForm::currentMainView() const {
    const CommonEditorPage* p = currentPage();
    return p != nullptr ? p->mainView() : nullptr;
}

int FiltrationTaskEditorForm::thumbsModelValue() const {
    return thumbsModel_ != nullptr ? thumbsModel_->data(thumbsModel_->index(0, 0), kAnalysisValueRole).toInt() : 0;
}

int FiltrationTaskEditorForm::pageWidgetValue() const { return currentViewIndex(); }

// Ties a page to the zoom, viewer-mode, panning and alpha items of the menu, or cuts it loose
// again. Calls have to alternate for a page: connecting twice would run each menu action twice. A
// page that is not attached is passed over in both directions.
void FiltrationTaskEditorForm::connectPage(CommonEditorPage* p, bool doConnect) {
    if (p == nullptr || !p->isAttached()) return;
    MainMenu* menu = mainMenu();
    ZoomView* view = p->mainView();
    if (!doConnect) {
        disconnect(view, &ZoomView::zoomIndexChanged, this, &FiltrationTaskEditorForm::onZoomIndexChangedOnPage);
        // Removed by sender and receiver alone, because the lambda connected to zoomFitAction has
        // no name that could be given here. Any other connection from these actions to the view or
        // the page goes with it.
        disconnect(menu->zoomFitAction, nullptr, view, nullptr);
        disconnect(menu->zoomInAction, nullptr, view, nullptr);
        disconnect(menu->zoomOutAction, nullptr, view, nullptr);
        disconnect(p, &CommonEditorPage::viewerModeChanged, this, &FiltrationTaskEditorForm::onViewerModeChangedOnPage);
        disconnect(p, &CommonEditorPage::previewModeChanged, this, &FiltrationTaskEditorForm::onPreviewModeChanged);
        disconnect(menu->panningAction, nullptr, p, nullptr);
        disconnect(menu->alphaAction, nullptr, p, nullptr);
        return;
    }
    connect(view, &ZoomView::zoomIndexChanged, this, &FiltrationTaskEditorForm::onZoomIndexChangedOnPage);
    // triggered carries a checked flag. The lambda drops it; connected directly, the flag would
    // arrive as the zoom argument of zoomFit.
    connect(menu->zoomFitAction, &QAction::triggered, view, [view] { view->zoomFit(); });
    connect(menu->zoomInAction, &QAction::triggered, view, &ZoomView::zoomIn);
    connect(menu->zoomOutAction, &QAction::triggered, view, &ZoomView::zoomOut);
    connect(p, &CommonEditorPage::viewerModeChanged, this, &FiltrationTaskEditorForm::onViewerModeChangedOnPage);
    connect(p, &CommonEditorPage::previewModeChanged, this, &FiltrationTaskEditorForm::onPreviewModeChanged);
    connect(menu->panningAction, &QAction::triggered, p, &CommonEditorPage::setPanningMode);
    connect(menu->alphaAction, &QAction::triggered, p, &CommonEditorPage::setAlphaMode);
    // Sets the menu's zoom mark and the zoom-in and zoom-out items for this page, as no signal
    // reports a zoom that was already there.
    onZoomIndexChangedOnPage(view->currentZoomIndex());
}

// Moves the window from one page to the other: connections, level adjustment, panning, alpha, zoom
// and navigator go across in turn, then the menu and the controls are brought up to date. The tab
// widget already reports the new tab here, so the page being left is found through
// previousTabIndex_, which is renewed after that.
void FiltrationTaskEditorForm::onModeTabsCurrentChanged(int newIndex) {
    CommonEditorPage* oldPage = page(pageNumberOfTab(previousTabIndex_));
    CommonEditorPage* newPage = page(pageNumberOfTab(modeTabs->currentIndex()));
    ZoomView* oldView = oldPage != nullptr ? oldPage->mainView() : nullptr;
    ZoomView* newView = newPage != nullptr ? newPage->mainView() : nullptr;
    setPreviousMainView(oldView);
    // Painting stays off during the switch. The event posted below turns it on again in event(),
    // so the page is drawn once, in its final state.
    if (newPage != nullptr) newPage->setUpdatesEnabled(false);

    if (oldPage != newPage) {
        connectPage(oldPage, false);
        connectPage(newPage, true);
    }
    // The settings are carried over just between two different pages that are both attached, since
    // the toolbars read here belong to attached pages. Zoom goes across only with a valid frame.
    if (newPage != nullptr && newPage->isAttached() && oldPage != nullptr && oldPage->isAttached() &&
        oldPage != newPage) {
        newPage->setLevelAdjustment(oldPage->levelAdjustment());
        newPage->setPanningMode(oldPage->viewerToolbar()->dragButton->isChecked());
        newPage->setAlphaMode(oldPage->viewerToolbar()->alphaButton->isChecked());
        if (frameValid() && oldView != nullptr && newView != nullptr) {
            newView->copyZoomFrom(oldView);
            ZoomView::postSyncEvent(newView, 0, {});
        }
    }
    if (newView != nullptr && navigator() != nullptr) {
        navigator()->setZoomView(newView);
        // The scroll bars give way to an unfolded navigator in normal mode; in the other viewer
        // modes they are left as they are here. onNavigatorUnfoldStateChanged applies the matching
        // rule when the navigator folds or unfolds.
        if (newPage->viewerMode() == ModeNormal) newView->setScrollBarsHidden(navigator()->isUnfolded());
    }

    postToSelf(this, pageShownEventType());
    previousTabIndex_ = newIndex;
    if (newView != nullptr) newView->setFocus();
    currentTabIndex_ = modeTabs->currentIndex();

    updateInputSelectorsState();
    thumbsListView->viewport()->update();
    const CommonEditorPage* current = currentPage();
    // The viewer-mode menu needs a frame to show and a page that offers more than mode 0.
    mainMenu()->setMenuAvailable(mainMenu()->viewerModeMenu,
                                 frameValid() && current != nullptr && current->maxViewerMode() > 0);

    emit currentViewIndexChanged();
    // The pages keep separate viewer modes, so the menu still shows the mode of the page just left
    // until this call.
    if (current != nullptr) onViewerModeChangedOnPage(current->viewerMode(), current->viewerLayout());
    updateControlsState();
}

// Both selectors work on the noise-profile page alone, because a changed choice can discard the
// profile. The scan type is also locked for a frame that is itself an upper or lower field, and
// gamma for a frame that is not floating point. The tool tip gives the reason: the wrong page for
// a float frame, the wrong bit depth for any other, and no addition when the selector can be used.
void FiltrationTaskEditorForm::updateInputSelectorsState() {
    const Image* frame = currentFrame();
    const bool onProfilePage = currentViewIndex() == kProfilePage;
    const bool singleField =
        frame != nullptr && (frame->field() == ImageField::Upper || frame->field() == ImageField::Lower);
    const bool floatFrame = frame != nullptr && frame->bitDepth() == ImageBitDepth::Float;
    scanTypeButton->setEnabled(onProfilePage && !singleField);
    gammaButton->setEnabled(onProfilePage && floatFrame);
    QString tip = windowText("Input Data Type");
    if (floatFrame && !onProfilePage)
        tip += windowText(" (switch to Prepare Noise Profile tab to change)");
    else if (!floatFrame)
        tip += windowText(" (available for 32-bit color only)");
    gammaButton->setToolTip(tip);
}

// ---- viewer ---------------------------------------------------------------------------------------------

void FiltrationTaskEditorForm::onZoomIndexChangedOnPage(int zoomIndex) {
    MainMenu* menu = mainMenu();
    ++menu->zoomMenu->signalLock;
    menu->zoomMenu->setCurrentActionCode(zoomIndex, MainMenu::kZoomLevelGroup);
    --menu->zoomMenu->signalLock;
    // Zoom steps run from 0 to the count less one. With 10 steps, index 9 turns zooming in off and
    // index 0 turns zooming out off.
    menu->zoomInAction->setEnabled(zoomIndex < ZoomView::zoomStepCount() - 1);
    menu->zoomOutAction->setEnabled(zoomIndex > 0);
}

void FiltrationTaskEditorForm::onZoomIndexChangedInMainMenu(int zoomIndex) {
    ZoomView* view = currentMainView();
    if (view == nullptr) return;
    view->changeZoom(zoomIndex);
    // The other pages copy the zoom, so it stays the same after a tab change. They are not
    // connected to the window at that time, so their changes do not come back into the menu.
    for (CommonEditorPage* p : pages_) {
        if (p == nullptr || p == currentPage() || p->mainView() == nullptr) continue;
        p->mainView()->copyZoomFrom(view);
    }
}

void FiltrationTaskEditorForm::onViewerModeChangedOnPage(int viewerMode, int viewerLayout) {
    ActionsMenu* menu = mainMenu()->viewerModeMenu;
    // Mode and layout are set one after the other. The raised lock keeps the menu from reporting
    // the state in between, where the new mode would be paired with the old layout.
    ++menu->signalLock;
    menu->setCurrentActionCode(viewerMode, MainMenu::kViewerModeGroup);
    menu->setCurrentActionCode(viewerLayout, MainMenu::kViewerLayoutGroup);
    --menu->signalLock;
    const CommonEditorPage* current = currentPage();
    applyViewerMode(viewerMode, viewerLayout, current != nullptr ? current->previewMode() : kFinalResultPreview);
}

void FiltrationTaskEditorForm::onViewerModeChangedInMainMenu(int viewerMode, int viewerLayout) {
    const CommonEditorPage* current = currentPage();
    applyViewerMode(viewerMode, viewerLayout, current != nullptr ? current->previewMode() : kFinalResultPreview);
}

void FiltrationTaskEditorForm::onPreviewModeChanged() {
    const CommonEditorPage* current = currentPage();
    if (current == nullptr) return;
    applyViewerMode(current->viewerMode(), current->viewerLayout(), current->previewMode());
}

// Every route to a viewer change ends here, from the menu, the page, a tab change or a failed
// allocation. The current page is still connected, so its viewerModeChanged can lead back here
// with the same values; setViewerMode has to stay quiet when nothing changes.
void FiltrationTaskEditorForm::applyViewerMode(int viewerMode, int viewerLayout, PreviewMode previewMode) {
    CommonEditorPage* current = currentPage();
    if (current == nullptr) return;
    current->setViewerMode(viewerMode, viewerLayout);
    for (CommonEditorPage* p : pages_) {
        if (p == nullptr || p == current) continue;
        // The layout is common to all pages, while each keeps its own viewer mode.
        p->setViewerMode(p->viewerMode(), viewerLayout);
    }
    // The mode is read back from the page and not taken from the argument, so the preview manager
    // prepares the frequency image for the mode the page really has.
    previewManager_->setPageSetup(currentViewIndex(), freqImageKindForViewerMode(current->viewerMode()),
                                  current->componentDrawFlag() ? 1 : 0, int32_t(previewMode));
    if (navigator() != nullptr && current->mainView() != nullptr) navigator()->setZoomView(current->mainView());
}

void FiltrationTaskEditorForm::onNextLayout() {
    const CommonEditorPage* current = currentPage();
    if (current == nullptr) return;
    // Choosing the entry in the menu is enough: its change signal reaches
    // onViewerModeChangedInMainMenu, which applies the layout. The remainder leads from the last
    // layout back to the first.
    mainMenu()->viewerModeMenu->setCurrentActionCode((current->viewerLayout() + 1) % kViewerLayoutCount,
                                                     MainMenu::kViewerLayoutGroup);
}

void FiltrationTaskEditorForm::onPrevLayout() {
    const CommonEditorPage* current = currentPage();
    if (current == nullptr) return;
    // With three layouts, adding 2 is one step back: 0 goes to 2 and 2 goes to 1. Subtracting 1
    // would give -1 for layout 0, because the remainder of a negative number is negative in C++.
    mainMenu()->viewerModeMenu->setCurrentActionCode((current->viewerLayout() + 2) % kViewerLayoutCount,
                                                     MainMenu::kViewerLayoutGroup);
}

void FiltrationTaskEditorForm::onFreqImageAllocateFailed() {
    // The viewer goes back to normal mode, keeping its layout, before the message opens, so the
    // page behind the message no longer waits for an image that could not be made.
    if (const CommonEditorPage* current = currentPage()) onViewerModeChangedOnPage(ModeNormal, current->viewerLayout());
    showError(windowText("Brelka Video failed to allocate memory required to switch\nto a frequency viewer mode.\n\n"));
}

// ---- task --------------------------------------------------------------------------------------------

void FiltrationTaskEditorForm::setTask(ZkTask* newTask) {
    ZkTask* oldTask = task();
    if (oldTask != newTask) {
        connectTask(oldTask, false);
        connectTask(newTask, true);
    }
    previewManager_->setTask(newTask);
    BaseFiltrationTaskEditorForm::setTask(newTask);
}

void FiltrationTaskEditorForm::connectTask(ZkTask* t, bool doConnect) {
    if (t == nullptr) return;
    if (!doConnect) {
        // One call cuts every connection from the task to this window, so a signal added below
        // needs no matching line here.
        disconnect(t, nullptr, this, nullptr);
        return;
    }
    connect(t, &ZkTask::threadCreated, this, &FiltrationTaskEditorForm::updateControlsState);
    connect(t, &ZkTask::threadDestroyed, this, &FiltrationTaskEditorForm::updateControlsState);
    connect(t, &ZkTask::workingImageChanged, this, &FiltrationTaskEditorForm::onTaskWorkingImageChanged);
    connect(t, &ZkTask::scanTypeChanged, this, &FiltrationTaskEditorForm::onTaskScanTypeChanged);
    connect(t, &ZkTask::gammaChanged, this, &FiltrationTaskEditorForm::onTaskGammaChanged);
    connect(t, &ZkTask::profileChanged, this, &FiltrationTaskEditorForm::onProfileChanged);
    connect(t, &ZkTask::variantActivated, this, &FiltrationTaskEditorForm::onVariantIndexChanged);
    connect(t, &ZkTask::variantRemoved, this, &FiltrationTaskEditorForm::onVariantIndexChanged);
}

void FiltrationTaskEditorForm::onTaskWorkingImageChanged() {
    emitSrcImageChanged(false);
    if (task() == nullptr) return;
    // Converts the task's image index to a row of the strip: kFirstSlot is row 0, and kFirstSlot +
    // 5 is row 5. If the change began with a click in the strip, that row is already current and
    // no second currentChanged follows.
    const int row = int(task()->workingImageIndex()) - FrameThumbsModel::kFirstSlot;
    thumbsListView->selectionModel()->setCurrentIndex(thumbsModel_->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

// A new scan type or gamma counts as a new main image, unlike a move to another working image.
// That brings the zoom fit, the alpha item and the input selectors up to date as well.
void FiltrationTaskEditorForm::onTaskScanTypeChanged() { emitSrcImageChanged(true); }

void FiltrationTaskEditorForm::onTaskGammaChanged() { emitSrcImageChanged(true); }

const Image* FiltrationTaskEditorForm::currentFrame() const {
    return task() != nullptr ? task()->workingImage() : nullptr;
}

bool FiltrationTaskEditorForm::frameValid() const { return task() != nullptr && ZkTask::usableFrame(currentFrame()); }

bool FiltrationTaskEditorForm::profileValid() const {
    return task() != nullptr && profileReady(task()->currentProfile().profile);
}

bool FiltrationTaskEditorForm::busy() const {
    if (task() == nullptr || task()->thread() == nullptr) return false;
    const int state = task()->currentJobKind();
    // Jobs of kind 1 and 2 leave the window usable; any other job with a running thread locks the
    // controls.
    return state != 1 && state != 2;
}

// ---- controls state ---------------------------------------------------------------------------------

void FiltrationTaskEditorForm::updateControlsState() {
    const bool isBusy = busy();
    const bool fv = frameValid();
    const bool pv = profileValid();
    for (CommonEditorPage* p : pages_) {
        if (p != nullptr && p->isAttached()) p->setPartsEnabled(CommonEditorPage::kViewerToolbarPart, fv);
    }
    if (!isBusy) {
        // Disabling the tabs during a job takes the keyboard focus away from the view, so it is
        // given back when they are enabled again.
        if (!modeTabs->isEnabled()) {
            modeTabs->setEnabled(true);
            modeTabs->tabBar()->update();
            if (ZoomView* view = currentMainView()) view->setFocus();
        }
        for (int number = 0; number < kEditorPageCount; ++number) {
            const int tab = tabIndexOfPage(number);
            if (tab < 0) continue;
            // The profile page needs a usable frame, the preview page a ready profile as well.
            // Pages without a tab were skipped above.
            const bool enabled = number == kInputPage || (number == kProfilePage ? fv : fv && pv);
            // The window leaves a tab before disabling it and goes to the nearest enabled tab on
            // its left. If the profile is lost on the preview tab, tab 0 has already been handled
            // in this loop, and with a valid frame it is enabled and becomes current. The leftmost
            // tab has nowhere to go and stays current while disabled.
            if (!enabled && modeTabs->currentIndex() == tab) {
                for (int left = tab - 1; left >= 0; --left) {
                    if (modeTabs->isTabEnabled(left)) {
                        modeTabs->setCurrentIndex(left);
                        break;
                    }
                }
            }
            modeTabs->setTabEnabled(tab, enabled);
        }
    } else {
        modeTabs->setEnabled(false);
    }
    mainMenu()->setEnabled(!isBusy);
    bottomWidget->setEnabled(!isBusy);
    const bool applyEnabled = !isBusy && pv && fv;
    applyButton->setEnabled(applyEnabled);
    mainMenu()->applyAction->setEnabled(applyEnabled);
    cancelButton->setEnabled(!isBusy);
    BaseFiltrationTaskEditorForm::updateControlsState();
}

// ---- source image ----------------------------------------------------------------------------------

void FiltrationTaskEditorForm::emitBeforeSrcImageChanged() {
    const Image* frame = currentFrame();
    // Remembers the alpha choice before the frame is replaced, and only from a frame with a fourth
    // plane. Without one, updateAlphaItem has switched the item off, and saving that would lose
    // the user's choice for the next frame that has alpha.
    if (frame != nullptr && frame->hasFourthPlane()) alphaDefault_ = mainMenu()->alphaAction->isChecked();
    BaseFiltrationTaskEditorForm::emitBeforeSrcImageChanged();
}

void FiltrationTaskEditorForm::emitSrcImageChanged(bool mainImageChanged) {
    BaseFiltrationTaskEditorForm::emitSrcImageChanged(mainImageChanged);
    // An empty text clears the last operation and also rebuilds the title, which contains the name
    // of the source.
    setLastOperation(QString(), -1);
    const BrelkaVideoOptions* options = applicationOptions();
    const bool fitWindow = options != nullptr && options->fitWindowToFrame;
    const bool autoZoom = options != nullptr && options->autoZoomToFit;
    if (mainImageChanged && frameValid() && (fitWindow || autoZoom)) {
        // While a mode request is pending the fit goes through the event queue, so it runs after
        // the current call has finished. fitWindow wins when both options are set. The arguments
        // here must match those used in event() for the two event types.
        if (modeRequestPending()) {
            postToSelf(this, fitWindow ? zoomFitScaledEventType() : zoomFitEventType());
        } else if (ZoomView* view = currentMainView()) {
            view->zoomFit(fitWindow ? (devicePixelRatioF() > 1.0 ? 2.0 : 1.0) : -1.0);
        }
    }
    if (mainImageChanged) {
        updateAlphaItem();
        updateInputSelectorsState();
    }
}

void FiltrationTaskEditorForm::updateAlphaItem() {
    MainMenu* menu = mainMenu();
    ActionEx* item = menu->alphaAction;
    const Image* frame = currentFrame();
    if (task() == nullptr || frame == nullptr || !frame->hasFourthPlane()) {
        menu->setActionAvailable(item, false);
        // trigger() is used because it emits triggered, which connectPage has linked to the page's
        // setAlphaMode. setChecked would change the mark in the menu and leave the page as it was.
        if (item->isChecked()) item->trigger();
        return;
    }
    menu->setActionAvailable(item, true);
    // trigger() flips the state, so it may run only when the item differs from the remembered
    // choice.
    if (item->isChecked() != alphaDefault_) item->trigger();
}

// ---- title -----------------------------------------------------------------------------------------------

QString FiltrationTaskEditorForm::windowTitleText() const {
    QString title;
    if (task() != nullptr && frameValid()) {
        const QString name = task()->sourceName(false);
        if (!name.isEmpty()) title += name + QStringLiteral(" - ");
    }
    title += QLatin1String(kProductTitle);
    title += QStringLiteral(" (") + windowText("using ") + tr("%n CPU core(s)", nullptr, int(filterThreads()));
    int gpuCount = 0;
    const QStringList interfaces = gpuInterfacesInUse(gpuCount);
    if (gpuCount > 0) {
        title += windowText(" and ") + tr("%n GPU(s)", nullptr, gpuCount) + windowText(" via ") +
                 interfaces.join(windowText(" and "));
    }
    title += QStringLiteral(")");
    // The operation is shown just for a negative value; with zero or more its text is stored but
    // left out of the title.
    if (!lastOperation_.isEmpty() && lastOperationValue_ < 0) title += QStringLiteral(" - ") + lastOperation_;
    const BrelkaVideoOptions* options = applicationOptions();
    if (options != nullptr && options->processingSkipped()) title += windowText(" (processing skipped)");
    return title;
}

void FiltrationTaskEditorForm::setLastOperation(const QString& text, int64_t value) {
    lastOperation_ = text;
    lastOperationValue_ = value;
    const QString title = windowTitleText();
    // The title is compared first, so frequent calls with an unchanged result do not touch the
    // window.
    if (title != windowTitle()) setWindowTitle(title);
}

// ---- apply and cancel ------------------------------------------------------------------------------

void FiltrationTaskEditorForm::applyPlugin() {
    // Recording the values in the task is what sets this apart from cancelPlugin, which just
    // closes. It has to come before close(), which ends the window's run.
    if (task() != nullptr) task()->setEditorValues(1, task()->startPage());
    close();
}

void FiltrationTaskEditorForm::applyPluginDelayed() {
    // The timer lets the menu action finish before the window closes. The window is the timer's
    // context, so nothing happens if it is destroyed before the time is up.
    QTimer::singleShot(kApplyDelayMs, this, &FiltrationTaskEditorForm::applyPlugin);
}

void FiltrationTaskEditorForm::cancelPlugin() { close(); }

void FiltrationTaskEditorForm::onVariantIndexChanged() { updateApplyButtonTexts(); }

void FiltrationTaskEditorForm::onComparisonToggled() { updateApplyButtonTexts(); }

void FiltrationTaskEditorForm::updateApplyButtonTexts() {
    QString text;
    QString tip;
    ZkTask* t = task();
    // The variant is named only while at least two exist and are being compared. For number 2 the
    // button reads "Apply (#2)" and the tip "Apply changed filter settings (variant 2) and
    // return".
    if (t != nullptr && t->variantCount() >= 2 && variantManager()->isComparing()) {
        const QString number = QString::number(t->currentPreset().number);
        text = QStringLiteral(" (") + QStringLiteral("#") + number + QStringLiteral(")");
        tip = QStringLiteral(" (") + windowText("variant ") + number + QStringLiteral(") ");
    } else {
        // A single space, because the tip has no space of its own on either side of the inserted
        // part.
        tip = QStringLiteral(" ");
    }
    applyButton->setText(windowText("Apply%1").arg(text));
    applyButton->setToolTip(windowText("Apply changed filter settings%1and return").arg(tip));
}

// ---- editor mode, radii, style -------------------------------------------------------------------

void FiltrationTaskEditorForm::setEditorMode(int mode) {
    BaseFiltrationTaskEditorForm::setEditorMode(mode);
    // The mode is read back from the base class, so the menu shows what was really set.
    mainMenu()->showEditorMode(editorMode());
    mainMenu()->update();
    if (task() != nullptr) updateControlsState();
}

// The engine has no radius rule of its own for these two filters: one neighbour on each side
// is what both need.
int FiltrationTaskEditorForm::minDustAndScratchesRadius(const UserFilterParameters&) const { return 1; }

int FiltrationTaskEditorForm::minRepeatedFramesRadius(const UserFilterParameters&) const { return 1; }

void FiltrationTaskEditorForm::onStylistStyleChanged() {
    equaliseButtonWidths();
    if ((openFlags() & kGammaSelectorBit) != 0) {
        gammaButton->setIcon(QIcon(createPixmap(QStringLiteral("Gamma%1.png"))));
    }
}

void FiltrationTaskEditorForm::equaliseButtonWidths() {
    int width = kMinimumButtonWidth;
    // Starts from 90, so short labels such as "Apply" do not give a narrow button. The three
    // bottom buttons then share the widest result.
    maxButtonWidth(buttonsWidget, width);
    for (QPushButton* button : {cancelButton, applyButton, actionSetupButton}) button->setMinimumWidth(width);
    // The page toolbars' button rows share one width across all pages.
    int rowWidth = 0;
    for (CommonEditorPage* p : pages_) {
        if (p != nullptr && p->toolbar() != nullptr && p->toolbar()->buttonRow() != nullptr)
            maxButtonWidth(p->toolbar()->buttonRow(), rowWidth);
    }
    // Two passes are needed, since the common width is known only after every page has been
    // measured. Zero means that no page has a button row with a width, and nothing is laid out.
    if (rowWidth <= 0) return;
    for (CommonEditorPage* p : pages_) {
        if (p != nullptr && p->toolbar() != nullptr && p->toolbar()->buttonRow() != nullptr)
            layoutButtonRow(p->toolbar()->buttonRow(), rowWidth);
    }
}

void FiltrationTaskEditorForm::updateDPI() {
    BaseFiltrationTaskEditorForm::updateDPI();
    for (CommonEditorPage* p : pages_) {
        if (p != nullptr) p->updateDPI();
    }
    // Follows the pages' own update, because the widths are measured from their refreshed buttons.
    equaliseButtonWidths();
    gripWidget->setFixedSize(30, 40);
    sizeGrip_->setFixedSize(16, 16);
    gammaWarningIconLabel->setPixmap(createPixmap(QStringLiteral("Warning.png")));
}

// ---- input data format ------------------------------------------------------------------------------

void FiltrationTaskEditorForm::onScanTypeSelected() {
    const bool interlaced = scanTypeButton->currentActionCode(0) == kInterlaced;
    if (ZkTask* t = task()) {
        const DeviceNoiseProfile& profile = t->currentProfile().profile;
        // A ready profile belongs to one scan type, with a frameFieldMode other than 0 meaning
        // interlaced. Choosing Interlaced for a profile with mode 0 compares false with true, so
        // the profile is replaced by a new one; choosing the type it was built for keeps it.
        if (profileReady(profile) && (profile.frameFieldMode != 0) != interlaced) t->currentProfile().newProfile();
    }
    if (BrelkaVideoOptions* options = applicationOptions()) options->setDefInterlaced(interlaced);
    // Replacing the profile may have taken away the ready state, so the preview tab and Apply are
    // looked at again right away, before the posted event changes the task.
    updateControlsState();
    postToSelf(this, scanTypeApplyEventType());
}

void FiltrationTaskEditorForm::onGammaSelected() {
    ZkTask* t = task();
    const Image* frame = currentFrame();
    // Gamma concerns floating-point frames alone, and without the selector the user has made no
    // choice, so nothing is stored or reset.
    if (t == nullptr || frame == nullptr || frame->bitDepth() != ImageBitDepth::Float ||
        (openFlags() & kGammaSelectorBit) == 0)
        return;
    const int code = gammaButton->currentActionCode(0);
    const DeviceNoiseProfile& profile = t->currentProfile().profile;
    // The profile stores 2 for linear data and 0 for the other choice. A ready profile whose value
    // differs from the one for the new choice is replaced.
    const int32_t matchingGamma = code == kLinear ? 2 : 0;
    if (profileReady(profile) && profile.frameLinearGamma != matchingGamma) t->currentProfile().newProfile();
    if (BrelkaVideoOptions* options = applicationOptions()) options->defGamma = code;
    updateGammaWarning();
    updateControlsState();
    postToSelf(this, gammaApplyEventType());
}

void FiltrationTaskEditorForm::onProfileChanged() {
    if (ZkTask* t = task()) {
        const DeviceNoiseProfile& profile = t->currentProfile().profile;
        const Image* frame = currentFrame();
        const bool singleField =
            frame != nullptr && (frame->field() == ImageField::Upper || frame->field() == ImageField::Lower);
        // Fills in a choice from the profile just when the button has none, so a choice already
        // made is kept. A frame that is a single field counts as interlaced whatever the profile
        // says.
        if (scanTypeButton->currentActionCode(0) == ActionsMenu::kNoCode) {
            // The lock marks this as a setting by the program. Taken for a user's choice, it would
            // run onScanTypeSelected, which stores a new default and posts a change of the task.
            ++scanTypeButton->signalLock;
            scanTypeButton->setCurrentActionCode(singleField || profile.frameFieldMode != 0 ? kInterlaced : kProgressive,
                                                 0);
            --scanTypeButton->signalLock;
        }
        if (gammaButton->currentActionCode(0) == ActionsMenu::kNoCode) {
            ++gammaButton->signalLock;
            gammaButton->setCurrentActionCode(profile.frameLinearGamma == 2 ? kLinear : kGammaCorrected, 0);
            --gammaButton->signalLock;
        }
    }
    updateGammaWarning();
}

void FiltrationTaskEditorForm::updateGammaWarning() {
    // The project's gamma is not known to this system's tasks, so the rule's last part never
    // holds and the warning stays hidden.
    const bool shown = false;
    if (shown == gammaWarningShown_) return;
    gammaWarningShown_ = shown;
    gammaWarningIconLabel->setVisible(shown);
    inputDataFormatWidget->resize(inputDataFormatWidget->sizeHint());
}

void FiltrationTaskEditorForm::onGammaWarningIconLabelLinkActivated() {
    const QPoint global = QCursor::pos();
    // The event lives on the stack, so it has to go through sendEvent, which returns after
    // delivery; postEvent would take ownership of it.
    ZkForceToolTipEvent tip(gammaWarningIconLabel->mapFromGlobal(global), global);
    QCoreApplication::sendEvent(gammaWarningIconLabel, &tip);
}

void FiltrationTaskEditorForm::handleScanTypeApply() {
    // From the BuildingFreqImage state on, the preview manager is still at work, so the change
    // waits. The event is posted again on each round until the manager is done, which leaves the
    // event loop free in between.
    if (previewManager_->state() >= PreviewManager::BuildingFreqImage) {
        postToSelf(this, scanTypeApplyEventType());
        return;
    }
    ZkTask* t = task();
    if (t == nullptr) return;
    // Made on first use and kept for the next change, so further scan type changes can use the
    // same memory again.
    if (scanTypeBuffer_ == nullptr) scanTypeBuffer_ = std::make_unique<GrowingMemoryStack>();
    t->setScanType(scanTypeButton->currentActionCode(0) == kInterlaced ? 1 : 0, *scanTypeBuffer_);
}

void FiltrationTaskEditorForm::handleGammaApply() {
    // Waits in the same way as the scan type does, then passes the code chosen at this moment, so
    // several quick choices end with the last one.
    if (previewManager_->state() >= PreviewManager::BuildingFreqImage) {
        postToSelf(this, gammaApplyEventType());
        return;
    }
    if (ZkTask* t = task()) t->setGammaMode(gammaButton->currentActionCode(0));
}

// ---- navigator ------------------------------------------------------------------------------------------

void FiltrationTaskEditorForm::toggleNavigator() {
    if (navigator() != nullptr) navigator()->toggleUnfolded();
}

void FiltrationTaskEditorForm::onNavigatorUnfoldStateChanged() {
    NavigatorSidePanel* panel = navigator();
    if (panel == nullptr) return;
    mainMenu()->showNavigatorAction->setChecked(panel->isUnfolded());
    if (ZoomView* view = currentMainView()) {
        const CommonEditorPage* current = currentPage();
        // Worked out again in both directions: folding the navigator brings the scroll bars back,
        // and a mode other than normal keeps them visible even beside an unfolded one.
        view->setScrollBarsHidden(panel->isUnfolded() && current != nullptr && current->viewerMode() == ModeNormal);
    }
}

void FiltrationTaskEditorForm::onNavigatorPositionChangedFromMenu() {
    BrelkaVideoOptions* options = applicationOptions();
    // Stores 0 for top left and 1 for bottom left, the values that
    // onNavigatorPositionChangedFromNavigator reads.
    if (options != nullptr) options->navigatorPosition = mainMenu()->navigatorTopLeftAction->isChecked() ? 0 : 1;
    NavigatorSidePanel* panel = navigator();
    if (panel == nullptr) return;
    // The panel places itself again for its parent's size.
    QResizeEvent resize(panel->parentWidget() != nullptr ? panel->parentWidget()->size() : QSize(),
                        panel->parentWidget() != nullptr ? panel->parentWidget()->size() : QSize());
    // sendEvent delivers at once, so the stack event is still alive and the panel has moved when
    // the lines below run.
    if (panel->parentWidget() != nullptr) QCoreApplication::sendEvent(panel->parentWidget(), &resize);
    if (!panel->isUnfolded()) {
        if (CommonEditorPage* current = currentPage()) current->update();
    }
}

// Without options, or with any value but 1, the top-left item is checked. setChecked does not emit
// triggered, so the menu's own slot does not run in return.
void FiltrationTaskEditorForm::onNavigatorPositionChangedFromNavigator() {
    const BrelkaVideoOptions* options = applicationOptions();
    const bool bottom = options != nullptr && options->navigatorPosition == 1;
    (bottom ? mainMenu()->navigatorBottomLeftAction : mainMenu()->navigatorTopLeftAction)->setChecked(true);
}

// ---- update messages -------------------------------------------------------------------------------

void FiltrationTaskEditorForm::onUpdateUserMessageReceived(QString message, QString title, int icon) {
    // The texts come from the update server: shown as plain text, never as rich text.
    QMessageBox box(QMessageBox::Icon(icon), title, message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// ---- events -------------------------------------------------------------------------------------------------

bool FiltrationTaskEditorForm::event(QEvent* e) {
    const int type = int(e->type());
    if (type == menusReadyEventType()) {
        mainMenu()->hideUnconnectedItems();
    } else if (type == pageShownEventType()) {
        // Ends the painting stop that onModeTabsCurrentChanged put on the new page.
        if (CommonEditorPage* current = currentPage()) current->setUpdatesEnabled(true);
    } else if (type == afterShowEventType()) {
        afterShow();
    } else if (type == zoomFitEventType()) {
        if (ZoomView* view = currentMainView()) view->zoomFit(-1.0);
    } else if (type == zoomFitScaledEventType()) {
        if (ZoomView* view = currentMainView()) view->zoomFit(devicePixelRatioF() > 1.0 ? 2.0 : 1.0);
    } else if (type == scanTypeApplyEventType()) {
        handleScanTypeApply();
    } else if (type == gammaApplyEventType()) {
        handleGammaApply();
    } else if (type == firstUseEventType()) {
        askFirstUseQuestions();
    } else {
        return BaseFiltrationTaskEditorForm::event(e);
    }
    return true;
}

void FiltrationTaskEditorForm::showEvent(QShowEvent* e) {
    if (!shown_) {
        setUpdatesEnabled(false);
        if (const QSettings* store = mainStore()) {
            // Holding the command key while the window opens leaves the stored geometry unused.
            if (!isCommandKeyDown()) restoreWindowGeometry(*store, QLatin1String(kGeometryKey), *this);
        }
        // Posted events with equal priority arrive in the order they were posted, so the window is
        // fitted before the first-use questions appear over it.
        postToSelf(this, afterShowEventType());
        if (navigator() != nullptr) NavigatorSidePanel::postRestoreRequest(navigator());
        setUpdatesEnabled(true);
        postToSelf(this, firstUseEventType());
        // Keeps these steps to the first showing and also allows the destructor to save the
        // window's settings.
        shown_ = true;
    }
    BaseFiltrationTaskEditorForm::showEvent(e);
}

// ---- first use --------------------------------------------------------------------------------------

void FiltrationTaskEditorForm::askFirstUseQuestions() {
    BrelkaVideoOptions* options = applicationOptions();
    const Image* frame = currentFrame();
    const bool singleField =
        frame != nullptr && (frame->field() == ImageField::Upper || frame->field() == ImageField::Lower);
    // The question needs a visible selector, a setting that still allows it and a frame that is
    // not a single field. A ready profile makes it unnecessary, unless kAskScanTypeAlways is set.
    if (options != nullptr && (openFlags() & kScanTypeSelectorBit) != 0 && options->showScanTypeDialog &&
        !singleField && ((openFlags() & kAskScanTypeAlways) != 0 || !profileValid())) {
        askScanType(*options);
    } else if (options != nullptr && (openFlags() & kShowNotificationOnce) != 0 && options->showCustomNotification) {
        QMessageBox box(QMessageBox::Information, QLatin1String(kProductTitle),
                        task() != nullptr ? task()->notificationText() : QString(), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        auto* check = new QCheckBox(windowText("Do not show again"), &box);
        box.setCheckBox(check);
        box.exec();
        options->showCustomNotification = !check->isChecked();
        options->saveToStore(true, false);
    }
    // Without the selector the user could not have changed the scan type here, so the loss of the
    // profile has to be explained.
    if ((openFlags() & kScanTypeSelectorBit) == 0 && profileResetByScanType_) {
        showInformation(windowText("The noise profile has been reset because the scan type of the clip has "
                                   "changed.\nPlease build a new noise profile for the changed clip.\n(If you want to "
                                   "keep the old profile, then click Cancel.)"));
    }
    if (options != nullptr && options->defPresetMethod == 1) checkDefaultPreset(*options);
    if (options != nullptr) showUpdateNotices(*options);
    if (options != nullptr && options->processingSkipped()) {
        PluginDisabledDialog dialog(this, PluginDisabledDialog::AskReEnable);
        if (dialog.exec() == QDialog::Accepted) {
            mainMenu()->skipProcessingAction->trigger();
            // Sets the same operation again just to rebuild the title, which still carries the
            // note about skipped processing.
            setLastOperation(lastOperation_, lastOperationValue_);
        }
    }
    updateAlphaItem();
    // The window was fitted once by its own event. This second run reads the options again, so a
    // change made through the dialogs above counts.
    afterShow();
}

// The returned pointer owns the box even when a parent is given: deleting a child widget takes it
// off its parent's list, so it is not deleted twice. The Progressive button must stay the default,
// because askScanType recognises it by that.
std::unique_ptr<QMessageBox> FiltrationTaskEditorForm::createScanTypeQuestion(QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QLatin1String(kProductTitle));
    box->setText(windowText("Please specify the scan type of the current video clip."));
    box->setInformativeText(
        windowText("Before building a noise profile please always check the scan type of the current clip. Make sure "
                   "the scan type selected in the left bottom corner of Brelka Video window correctly reflects the "
                   "scan type of the clip."));
    QPushButton* progressive = box->addButton(windowText("Progressive"), QMessageBox::AcceptRole);
    box->addButton(windowText("Interlaced"), QMessageBox::AcceptRole);
    box->setDefaultButton(progressive);
    box->setCheckBox(new QCheckBox(windowText("Do not ask again"), box.get()));
    return box;
}

QString FiltrationTaskEditorForm::defaultPresetQuestion(const QString& reason) {
    return windowText("Selected default preset cannot be loaded.\n\n") + reason +
           windowText("\n\nWould you like to open Preferences window and select a different preset?");
}

void FiltrationTaskEditorForm::askScanType(BrelkaVideoOptions& options) {
    std::unique_ptr<QMessageBox> question = createScanTypeQuestion(this);
    QMessageBox& box = *question;
    QCheckBox* check = box.checkBox();
    const QAbstractButton* progressive = box.defaultButton();
    box.exec();
    // The lock is not raised here, so the answer goes through onScanTypeSelected like a choice
    // made on the button, with the profile check and the posted change.
    scanTypeButton->setCurrentActionCode(box.clickedButton() == progressive ? kProgressive : kInterlaced, 0);
    options.showScanTypeDialog = !check->isChecked();
    options.saveToStore(true, false);
}

void FiltrationTaskEditorForm::checkDefaultPreset(BrelkaVideoOptions& options) {
    // The preset is loaded into a throwaway set of parameters to find out whether the file can be
    // read; the task's own settings are not touched.
    UserFilterParameters probe;
    const PresetReadResult result = loadFilterPresetFile(probe, QFile::encodeName(options.defaultPreset).constData());
    if (result == PresetReadResult::Loaded) return;
    // The fallback is in place before the question is asked, so answering No still leaves the
    // window without the unreadable preset.
    options.defaultPreset.clear();
    options.defPresetMethod = 0;
    options.applyDefaultPreset();
    const QString reason = QString::fromStdString(presetLoadErrorText(std::string_view(), result));
    if (askConfirmation(defaultPresetQuestion(reason)) == QMessageBox::Yes) mainMenu()->preferencesAction->trigger();
}

// Hides the update items first and shows them again as far as the stored answers of the last check
// allow. After that it either announces the update or, when enough time has passed, asks for a new
// check.
void FiltrationTaskEditorForm::showUpdateNotices(BrelkaVideoOptions& options) {
    MainMenu* menu = mainMenu();
    menu->updateToAction->setVisible(false);
    menu->releaseNotesAction->setVisible(false);
    menu->updatesMenu->menuAction()->setVisible(false);
    const QString installed = QLatin1String(kInstalledVersionText);
    const QString version = options.availableUpdateVer;
    const QString address = options.availableUpdateAcquireUrl.isEmpty() ? options.availableUpdateDownloadUrl
                                                                         : options.availableUpdateAcquireUrl;
    bool error = false;
    // A version counts as newer just when both texts could be compared and the result is at least
    // 1: "5.7.0" passes against "5.6.1", an equal version or a failed comparison does not.
    const bool newer = !version.isEmpty() && compareVersions(version, installed, error) >= 1 && !error;
    // An address that is not a web page is not offered.
    const bool offered = newer && isWebPageAddress(address);
    if (offered) {
        menu->updateToAction->setText(windowText("&Update to ") + version);
        menu->updateToAction->setData(address);
        menu->updateToAction->setVisible(true);
        bool notesError = false;
        // The release notes sit inside the offer, so they appear only next to an update entry, and
        // they need a newer version and a web address of their own.
        if (!options.releaseNotesVer.isEmpty() && compareVersions(options.releaseNotesVer, installed, notesError) >= 1 &&
            !notesError && isWebPageAddress(options.releaseNotesUrl)) {
            menu->releaseNotesAction->setText(windowText("What's New in This Version"));
            menu->releaseNotesAction->setData(options.releaseNotesUrl);
            menu->releaseNotesAction->setVisible(true);
        }
        menu->updatesMenu->menuAction()->setVisible(true);
    }
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // A version the user has declined is not announced again, but its menu entry stays. Any other
    // is announced once the interval has passed, and the time is stored whatever the answer.
    if (offered && version != options.lastSkippedAnnouncementVer &&
        now - options.lastAnnouncementShownTime > kAnnouncementIntervalMs) {
        bool differs = false;
        const bool upgrade = majorVersionDiffers(version, installed, differs);
        const bool declined = uiHooks().runUpdateAvailableDialog(this, version, options.announcement, address, upgrade);
        options.lastAnnouncementShownTime = now;
        if (declined) options.lastSkippedAnnouncementVer = version;
        options.saveToStore(true, false);
    } else if (now - options.lastUpdateCheckTime > kUpdateCheckIntervalMs) {
        if (UpdateChecker* checker = updateChecker()) checker->checkForUpdates(false);
    }
}

// ---- fitting the window to the frame ---------------------------------------------------------------

QSize FiltrationTaskEditorForm::windowSizeForZoom(double zoom) const {
    const CommonEditorPage* current = currentPage();
    const Image* frame = currentFrame();
    if (current == nullptr || frame == nullptr) return size();
    // The parts around the views: everything of the window but its viewer frame, and the
    // viewer toolbar inside the frame.
    const QSize around = size() - current->viewerFrame->size() +
                         QSize(0, current->viewerToolbar() != nullptr ? current->viewerToolbar()->height() : 0);
    double width = double(frame->width()) * zoom;
    double height = double(frame->height()) * zoom;
    const bool multiView = current->viewerMode() != ModeNormal;
    const auto [component, main] = CommonEditorPage::viewAreaShares(
        QSize(int(std::lround(width)), int(std::lround(height))), multiView, current->viewerLayout());
    if (multiView && main > 0) {
        // Scales from the main view to the full view area. With equal shares the factor is 2: a
        // 400 by 300 view needs 800 by 600 in the Grid2x2 layout, 400 by 600 in OnePlusThreeBottom
        // and 800 by 300 in any other. The test for main above keeps the division from having a
        // zero divisor.
        const double whole = (component + main) / main;
        if (current->viewerLayout() == Grid2x2) {
            width *= whole;
            height *= whole;
        } else if (current->viewerLayout() == OnePlusThreeBottom) {
            height *= whole;
        } else {
            width *= whole;
        }
    }
    // Rounded up, so a fraction of a pixel does not cut off the frame's edge.
    return QSize(int(std::ceil(width)), int(std::ceil(height))) + around;
}

// Sizes the window to the frame when that option is on. It leaves a maximised window alone and can
// run more than once, since it works from the present sizes each time.
void FiltrationTaskEditorForm::afterShow() {
    const BrelkaVideoOptions* options = applicationOptions();
    if (options == nullptr || !options->fitWindowToFrame || isMaximized() || !frameValid() || currentPage() == nullptr)
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int index = screenIndexOfWidget(this);
    // Falls back to the primary screen when the window's own screen is not found.
    QScreen* screen = index >= 0 && index < screens.size() ? screens[index] : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    // Title bar and borders lie outside size(), so they are added when the result is compared with
    // the screen.
    const QSize decoration = frameGeometry().size() - size();
    const double highest = devicePixelRatioF() > 1.0 ? 2.0 : 1.0;
    QSize chosen;
    // Tries the zoom steps from the largest down and stops at the first whose window fits the
    // screen. Steps above 1, or above 2 on a high-density screen, are passed over. If none fits,
    // chosen keeps the size of the smallest step and the placing below deals with it.
    for (int level = ZoomView::zoomStepCount() - 1; level >= 0; --level) {
        const double zoom = ZoomView::zoomFactor(level);
        if (zoom > highest) continue;
        chosen = windowSizeForZoom(zoom).expandedTo(minimumSizeHint()).expandedTo(minimumSize());
        if (chosen.width() + decoration.width() <= area.width() && chosen.height() + decoration.height() <= area.height())
            break;
    }
    // Still invalid when every step was passed over; the window then keeps its size.
    if (!chosen.isValid()) return;
    resize(chosen);
    // Kept on the screen: moved in from the right and bottom edges first, then the left and top.
    QRect placed = frameGeometry();
    if (placed.right() > area.right()) placed.moveRight(area.right());
    if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
    // Coming last, the left and top edges win for a window larger than the screen. On an area from
    // 0 to 1919, a window 2000 wide at x = 100 first moves to -80 and then to 0, so its title bar
    // starts on the screen.
    if (placed.left() < area.left()) placed.moveLeft(area.left());
    if (placed.top() < area.top()) placed.moveTop(area.top());
    move(placed.topLeft());
}

void FiltrationTaskEditorForm::keyPressEvent(QKeyEvent* e) {
    // The keypad modifier is left out of the mask, so Enter on the keypad, which carries it, still
    // counts as pressed without modifiers.
    const Qt::KeyboardModifiers held =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::NoModifier) {
        // With the button disabled, as during a job, the key is not taken as Apply and goes on to
        // the view.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && applyButton->isEnabled()) {
            applyPlugin();
            return;
        }
        if (e->key() == Qt::Key_Escape && cancelButton->isEnabled()) {
            cancelPlugin();
            return;
        }
    }
    forwardKeyEvent(e);
}

void FiltrationTaskEditorForm::keyReleaseEvent(QKeyEvent* e) { forwardKeyEvent(e); }

void FiltrationTaskEditorForm::forwardKeyEvent(QKeyEvent* e) {
    ZoomView* view = currentMainView();
    // A key the view does not take comes back up to the window: it ends here then.
    if (view == nullptr || forwardingKey_) {
        e->ignore();
        return;
    }
    // Marks the time in which the view has the event. sendEvent returns after delivery, so the
    // flag is down again for the next key.
    forwardingKey_ = true;
    QCoreApplication::sendEvent(view, e);
    forwardingKey_ = false;
}

void FiltrationTaskEditorForm::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData() != nullptr && e->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) e->acceptProposedAction();
}

void FiltrationTaskEditorForm::changeEvent(QEvent* e) {
    BaseFiltrationTaskEditorForm::changeEvent(e);
    // When activation goes to another program there is no active window here, and the animation
    // goes on; it stops when a window of this application is active.
    if (e->type() == QEvent::ActivationChange && QApplication::activeWindow() != nullptr) {
        previewManager_->stopAnimation();
    }
}

// ---- the open routine -------------------------------------------------------------------------------

void openFiltrationTaskEditor(QWidget* parent, ZkTask* task, int openFlags) {
    if (task == nullptr) return;
    // The array starts out as nulls, so a place that framesAround leaves unfilled is seen as
    // missing by the check below. The frame set has to pass that check before the central frame is
    // read.
    Image* frames[2 * kOpenRadius + 1] = {};
    task->framesAround(frames, nullptr, kOpenRadius);
    if (!validateFrameSet(std::span<Image* const>(frames), kOpenRadius, "Setup Open")) return;
    const Image* central = frames[kOpenRadius];
    // Both sides must reach the minimum: a frame that is wide enough but too low is refused as
    // well.
    if (central->width() < FiltrationTaskEditorForm::kMinimumFrameSide ||
        central->height() < FiltrationTaskEditorForm::kMinimumFrameSide) {
        showFrameTooSmall(FiltrationTaskEditorForm::kMinimumFrameSide, FiltrationTaskEditorForm::kMinimumFrameSide);
        return;
    }
    auto window = std::make_unique<FiltrationTaskEditorForm>(parent, task, openFlags);
    setCurrentEditorForm(window.get());
    // A page that could not attach has reported it: the window does not run and the task
    // stays as it was.
    if (window->pagesAttached()) window->run();
    // The window is destroyed while it is still the current form, so code run by its destructor
    // can find it; the pointer is cleared right after, before anyone could use it.
    window.reset();
    setCurrentEditorForm(nullptr);
}

// No flags are set, so the window opens without the scan type and gamma selectors and without the
// questions and the notification that depend on flags.
void runFiltrationTaskEditor(ZkTask& task) { openFiltrationTaskEditor(nullptr, &task, 0); }

}  // namespace brelka
