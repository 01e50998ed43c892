/*
 * Builds a fixed-width side panel with a preset row and three tabs of filter settings, and wires
 * it to the current task, the preview manager and a speed benchmark. The constructor creates the
 * widgets and the shared menu actions; attach() then connects them to the editor window. A control
 * change goes through updateFilterFromControls(), which copies the preset's settings, records
 * history and hands the copy to commitSettings(); the task's signals lead back to
 * onPresetChanged() and onPresetHistoryChanged(), which refresh the preset row. While
 * settingControls_ is non-zero, control, group and tab changes are not written to the preset. Drag
 * state kept between calls turns a whole slider movement into one history entry, and
 * resetBenchmark() reloads the benchmark whenever the settings, options or source image change.
 */
#include "ui/pages/preview_page_side_panel.h"

#include "app/application.h"
#include "app/benchmark_runner.h"
#include "app/processing_params.h"
#include "app/zt_benchmark.h"
#include "engine/profile/files/default_filter_settings.h"
#include "host/tasks/preset_variant.h"
#include "host/tasks/preview_manager.h"
#include "host/tasks/zk_task.h"
#include "ui/common/utilities.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/side_panel_helpers.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/file_name_edit_with_popup.h"
#include "ui/widgets/controls/folder_menu.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/mode_comment_label.h"
#include "ui/widgets/controls/themed_icons.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/style/application_stylist.h"

#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace Ui {

namespace {

// A free function has no tr() of its own, so the translation context is given by name. The strings
// of setupUi() and retranslateUi() are looked up under this context, and changing it would lose
// their translations.
QString text(const char* source) { return QCoreApplication::translate("previewPageSidePanel", source); }

// The button is created by the caller, so a MenuButton can pass through the same code as a plain
// QToolButton. The same pointer comes back, which lets a call both create and assign a member. The
// bare file name is also passed to setIconFileName(), apart from the resource path used for the
// icon itself.
QToolButton* makeToolButton(QWidget* parent, QToolButton* button, const char* name, const char* icon, int width) {
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(width, 23);
    const QString file = QStringLiteral(":/icons/small/") + QLatin1String(icon);
    button->setIcon(QIcon(file));
    brelka::setIconFileName(button, QLatin1String(icon));
    (void)parent;
    return button;
}

brelka::VerticalScrollPanel* makeScrollPanel(QWidget* tab, const char* name) {
    auto* panel = new brelka::VerticalScrollPanel(tab);
    panel->setObjectName(QLatin1String(name));
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return panel;
}

}  // namespace

// Stacks the preset row above the tab widget inside one group box. It has to run before any other
// method touches the widget members, since these get their values here.
void previewPageSidePanel::setupUi(QWidget* panel) {
    // A name given to the panel beforehand is kept.
    if (panel->objectName().isEmpty()) panel->setObjectName(QStringLiteral("previewPageSidePanel"));
    panel->resize(290, 294);
    // Equal minimum and maximum widths pin the panel to 290 pixels. The height of 294 in resize()
    // is only a starting value.
    panel->setMinimumWidth(290);
    panel->setMaximumWidth(290);
    vboxLayout = new QVBoxLayout(panel);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(0);
    vboxLayout->setContentsMargins(0, 0, 0, 0);

    filterSettingsGroupBox = new QGroupBox(panel);
    filterSettingsGroupBox->setObjectName(QStringLiteral("filterSettingsGroupBox"));
    // Qt passes a parent's font on to its children, so the bold weight meant for the title also
    // reaches the widgets inside. The settings widget below switches it off again for the tabs.
    QFont bold = filterSettingsGroupBox->font();
    bold.setBold(true);
    filterSettingsGroupBox->setFont(bold);
    vboxLayout1 = new QVBoxLayout(filterSettingsGroupBox);
    vboxLayout1->setObjectName(QStringLiteral("vboxLayout1"));
    vboxLayout1->setSpacing(4);
    // The tab pages need the panel's full width for their 280-pixel rows.
    vboxLayout1->setContentsMargins(0, vboxLayout1->contentsMargins().top(), 0, 0);

    presetNameWidget = new QWidget(filterSettingsGroupBox);
    presetNameWidget->setObjectName(QStringLiteral("presetNameWidget"));
    presetNameWidget->setFixedHeight(48);
    vboxLayout2 = new QVBoxLayout(presetNameWidget);
    vboxLayout2->setObjectName(QStringLiteral("vboxLayout2"));
    vboxLayout2->setSpacing(2);
    vboxLayout2->setContentsMargins(4, 0, 4, 0);
    hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(2);
    presetOpenButton = makeToolButton(presetNameWidget, new QToolButton(presetNameWidget), "presetOpenButton",
                                      "PresetOpen.png", 23);
    hboxLayout->addWidget(presetOpenButton);
    presetSaveButton = makeToolButton(presetNameWidget, new QToolButton(presetNameWidget), "presetSaveButton",
                                      "PresetSave.png", 23);
    hboxLayout->addWidget(presetSaveButton);
    // This spacer and the one after the reset button share the spare width equally, which keeps
    // undo, redo and reset in the middle, between the preset file buttons and the info button.
    hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The undo and redo buttons are wider than the others at 33 pixels, and the constructor later
    // raises their minimum width to 37.
    undoButton = new ::MenuButton(presetNameWidget);
    makeToolButton(presetNameWidget, undoButton, "undoButton", "UndoNFS.png", 33);
    hboxLayout->addWidget(undoButton);
    redoButton = new ::MenuButton(presetNameWidget);
    makeToolButton(presetNameWidget, redoButton, "redoButton", "RedoNFS.png", 33);
    hboxLayout->addWidget(redoButton);
    resetButton =
        makeToolButton(presetNameWidget, new QToolButton(presetNameWidget), "resetButton", "Trash.png", 23);
    hboxLayout->addWidget(resetButton);
    hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    presetInfoButton = makeToolButton(presetNameWidget, new QToolButton(presetNameWidget), "presetInfoButton",
                                      "InfoPreset.png", 23);
    hboxLayout->addWidget(presetInfoButton);
    vboxLayout2->addLayout(hboxLayout);
    presetNameEdit = new brelka::FileNameEditWithPopup(presetNameWidget);
    presetNameEdit->setObjectName(QStringLiteral("presetNameEdit"));
    presetNameEdit->setMinimumSize(16, 22);
    presetNameEdit->setMaximumHeight(22);
    vboxLayout2->addWidget(presetNameEdit);
    vboxLayout1->addWidget(presetNameWidget);

    filterSettingsWidget = new QWidget(filterSettingsGroupBox);
    filterSettingsWidget->setObjectName(QStringLiteral("filterSettingsWidget"));
    // The font read here already carries the inherited bold weight, so it is cleared explicitly
    // and the other attributes stay as they were.
    QFont normal = filterSettingsWidget->font();
    normal.setBold(false);
    filterSettingsWidget->setFont(normal);
    filterSettingsWidgetLayout = new QVBoxLayout(filterSettingsWidget);
    filterSettingsWidgetLayout->setObjectName(QStringLiteral("filterSettingsWidgetLayout"));
    filterSettingsWidgetLayout->setSpacing(0);
    filterSettingsWidgetLayout->setContentsMargins(0, 0, 0, 0);
    filterSettingsTabs = new ZkTabWidget(filterSettingsWidget);
    filterSettingsTabs->setObjectName(QStringLiteral("filterSettingsTabs"));

    // The pointers are taken by reference because the lambda fills the panel's members with the
    // widgets it creates. Each page holds a scroll panel with a comment label beneath it.
    const auto makeTab = [this](QWidget*& tab, QVBoxLayout*& layout, brelka::VerticalScrollPanel*& scrollPanel,
                                brelka::ModeCommentLabel*& comment, const char* tabName, const char* layoutName,
                                const char* panelName, const char* commentName) {
        // Created without a parent: addTab() below puts the page into the tab widget, which then
        // owns it.
        tab = new QWidget();
        tab->setObjectName(QLatin1String(tabName));
        layout = new QVBoxLayout(tab);
        layout->setObjectName(QLatin1String(layoutName));
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        scrollPanel = makeScrollPanel(tab, panelName);
        layout->addWidget(scrollPanel);
        comment = new brelka::ModeCommentLabel(tab);
        comment->setObjectName(QLatin1String(commentName));
        layout->addWidget(comment);
        // The title stays blank until retranslateUi() sets it at the end of setupUi().
        filterSettingsTabs->addTab(tab, QString());
    };
    // The order of these three calls fixes the tab indexes 0, 1 and 2. settingsPages() and
    // setTabsEnabled() rely on the same order, so a reordered or inserted tab means changing them
    // too.
    makeTab(temporalTab, verticalLayout_2, temporalScrollPanel, temporalModeCommentLabel, "temporalTab",
            "verticalLayout_2", "temporalScrollPanel", "temporalModeCommentLabel");
    makeTab(spatialTab, spatialTabVerticalLayout, spatialScrollPanel, spatialModeCommentLabel, "spatialTab",
            "spatialTabVerticalLayout", "spatialScrollPanel", "spatialModeCommentLabel");
    makeTab(performanceTab, performanceTabVerticalLayout, performanceScrollPanel, performanceModeCommentLabel,
            "performanceTab", "performanceTabVerticalLayout", "performanceScrollPanel",
            "performanceModeCommentLabel");
    filterSettingsWidgetLayout->addWidget(filterSettingsTabs);
    vboxLayout1->addWidget(filterSettingsWidget);
    vboxLayout->addWidget(filterSettingsGroupBox);

    // Keyboard focus goes from open to save and then straight to reset, passing over the undo and
    // redo buttons that lie between them on screen.
    QWidget::setTabOrder(presetOpenButton, presetSaveButton);
    QWidget::setTabOrder(presetSaveButton, resetButton);
    // Comes last because it writes to every labelled widget and looks up the tabs by page, so all
    // of them must exist.
    retranslateUi(panel);
}

// Keeps the visible texts apart from the construction, so they can be set again without rebuilding
// any widget. Tab titles are found through indexOf() on the page and not by a fixed number. The
// page held in performanceTab is shown to the user as "General".
void previewPageSidePanel::retranslateUi(QWidget* panel) {
    panel->setWindowTitle(text("Form"));
    filterSettingsGroupBox->setTitle(text("Filter Settings"));
    presetOpenButton->setText(QStringLiteral("..."));
    presetOpenButton->setToolTip(text("Load filter settings from a preset..."));
    presetSaveButton->setText(QStringLiteral("..."));
    presetSaveButton->setToolTip(text("Save current filter settings as a preset..."));
    undoButton->setToolTip(text("Undo last change to filter settings"));
    redoButton->setToolTip(text("Redo last change to filter settings"));
    resetButton->setText(QStringLiteral("..."));
    resetButton->setToolTip(text("Reset all filter settings"));
    presetInfoButton->setText(QStringLiteral("..."));
    presetInfoButton->setToolTip(text("Description of current filter preset"));
    filterSettingsTabs->setTabText(filterSettingsTabs->indexOf(temporalTab), text("Temporal"));
    filterSettingsTabs->setTabText(filterSettingsTabs->indexOf(spatialTab), text("Spatial"));
    filterSettingsTabs->setTabText(filterSettingsTabs->indexOf(performanceTab), text("General"));
}

}  // namespace Ui

namespace brelka {

// ---- speed results ------------------------------------------------------------------------------

void SpeedResultRing::store(uint64_t key, const QString& text) {
    // Writes to the slot at next_, which holds the oldest entry once the ring is full. With a
    // capacity of 4, the fifth store() overwrites slot 0 and filled_ stays at 4. A key that is
    // already present is not replaced but gets a second entry; find() sees the newer one first.
    entries_[static_cast<size_t>(next_)] = {key, text};
    next_ = (next_ + 1) % kCapacity;
    if (filled_ < kCapacity) ++filled_;
}

// Searches from the newest entry to the oldest, so the latest text wins for a repeated key. On a
// miss it returns false and leaves *text untouched; a null text just asks whether the key is
// there.
bool SpeedResultRing::find(uint64_t key, QString* text) const {
    for (int step = 1; step <= filled_; ++step) {
        // Adding kCapacity keeps the left side of the remainder from going negative. With a
        // capacity of 4, next_ at 1 and a full ring, the steps visit slots 0, 3, 2 and 1.
        const Entry& entry = entries_[static_cast<size_t>((next_ - step + kCapacity) % kCapacity)];
        if (entry.key != key) continue;
        if (text != nullptr) *text = entry.text;
        return true;
    }
    return false;
}

// ---- the panel ----------------------------------------------------------------------------------

namespace {

// One record for the whole process, filled on first use. Its address stays the same for the life
// of the program, so pointers into it, such as those from defaultFlag(), remain valid when the
// contents are refreshed.
UserFilterParameters& defaultsRecord() {
    static UserFilterParameters record = defaultFilterSettings().settings;
    return record;
}

}  // namespace

const UserFilterParameters& PreviewPageSidePanel::currentDefaults() { return defaultsRecord(); }

// Assigns into the existing record instead of replacing it, so holders of references see the new
// defaults. The constructor calls it before building controls, and attach() ties it to the
// window's optionsChanged signal.
void PreviewPageSidePanel::refreshCurrentDefaults() {
    UserFilterParameters& record = defaultsRecord();
    record = defaultFilterSettings().settings;
    // The check boxes read their defaults as bools: the flags of this copy hold 0 or 1 only.
    for (uint8_t* flag : {&record.spatialFilterOn, &record.artifactRemovalOn, &record.edgeSmoothingOn,
                          &record.sharpeningOn, &record.preventOverSharpening, &record.temporalFilterOn,
                          &record.adaptToChangingNoise, &record.dustFilterOn, &record.mixWithOriginalOn,
                          &record.extendedJitter}) {
        *flag = *flag != 0 ? 1 : 0;
    }
}

// Views the byte itself as a bool instead of converting it, so the field must hold 0 or 1. Pass
// fields of currentDefaults(), where refreshCurrentDefaults() has turned a value such as 2 into 1.
// The result points into that record and follows later refreshes.
const bool* PreviewPageSidePanel::defaultFlag(const uint8_t& field) {
    static_assert(sizeof(bool) == sizeof(uint8_t));
    return reinterpret_cast<const bool*>(&field);
}

// Prepares everything that does not need the editor window or a task; connections to those are
// made in attach(). Defaults are read first so that they are in place before any control can ask
// for them.
PreviewPageSidePanel::PreviewPageSidePanel(QWidget* parent) : CommonSidePanel(parent) {
    refreshCurrentDefaults();
    setupUi(this);

    resetAllAction_ = new QAction(QIcon(), tr("Reset All Filter Settings"), this);
    // The name with its %1 placeholder is recorded on the action, while themedIconName() supplies
    // the actual file for the icon.
    setIconFileName(resetAllAction_, QStringLiteral("Trash%1.png"));
    resetAllAction_->setIcon(DPICapable::createIcon(themedIconName(QStringLiteral("Trash%1.png"))));
    saveAsDefaultAction_ = new QAction(tr("Save Current Settings as Default Preset..."), this);
    resetDefaultAction_ = new QAction(tr("Reset Default Preset to Program's Default"), this);
    presetOptionsAction_ = new QAction(tr("Change Default Preset Options..."), this);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    // All three pages get the same action objects, so enabling or disabling one of them takes
    // effect in each page's menu.
    const QList<QAction*> extraItems{resetAllAction_, separator, saveAsDefaultAction_, resetDefaultAction_,
                                     presetOptionsAction_};
    for (SidePanelScrollArea* page : settingsPages()) {
        page->setExtraMenuActions(extraItems);
        connect(page, &DraggableScrollArea::scrollAvailabilityMayBeChanged, this,
                &PreviewPageSidePanel::onScrollAvailabilityMayBeChanged);
    }

    filterSettingsTabs->createTopRightButton();
    connect(filterSettingsTabs, &ZkTabWidget::topRightButtonClicked, this, &PreviewPageSidePanel::onTabsMenuRequested);
    // Sets the interval only; the timer is started by measureButtonClick() and stopped when the
    // benchmark stops or is reset.
    measureTimer_.setInterval(kMeasureIntervalMs);
    connect(&measureTimer_, &QTimer::timeout, this, &PreviewPageSidePanel::onMeasureTimerTimeout);

    undoButton->setActionsMenu(undoMenu());
    redoButton->setActionsMenu(redoMenu());
    DPICapable::setButtonIcon(undoButton, QStringLiteral("UndoNFS.png"));
    DPICapable::setButtonIcon(redoButton, QStringLiteral("RedoNFS.png"));
    setIconFileName(undoButton, QStringLiteral("UndoNFS.png"));
    setIconFileName(redoButton, QStringLiteral("RedoNFS.png"));
    undoButton->setMinimumWidth(37);
    redoButton->setMinimumWidth(37);
}

// Left to the automatic order, benchmark_ would be destroyed along with the other members while
// the runner still pointed at it, hence the explicit deletion here.
PreviewPageSidePanel::~PreviewPageSidePanel() {
    // The runner's thread works on the benchmark: it goes first.
    delete benchmarkRunner_;
    // Other methods test this pointer before using the runner, so it must not keep the address of
    // a deleted object.
    benchmarkRunner_ = nullptr;
    benchmark_.reset();
}

// Takes ownership of the benchmark and lends the runner a plain pointer to it. The old runner is
// deleted before the assignment because that assignment destroys the benchmark it was working on.
void PreviewPageSidePanel::setBenchmark(std::unique_ptr<ZtBenchmark> benchmark) {
    delete benchmarkRunner_;
    benchmark_ = std::move(benchmark);
    benchmarkRunner_ = new BenchmarkRunner(this, benchmark_.get());
    connect(benchmarkRunner_, &BenchmarkRunner::measured, this, &PreviewPageSidePanel::onBenchmarkMeasured);
    connect(benchmarkRunner_, &BenchmarkRunner::stopped, this, &PreviewPageSidePanel::onBenchmarkStopped);
}

// Listed in tab order, so that a tab index can be used directly as an index into this list.
QList<SidePanelScrollArea*> PreviewPageSidePanel::settingsPages() const {
    return {temporalScrollPanel->scrollArea, spatialScrollPanel->scrollArea, performanceScrollPanel->scrollArea};
}

// QTabWidget reports -1 when there is no current tab; the first page then stands in, so callers
// get a page without having to test for null.
SidePanelScrollArea* PreviewPageSidePanel::currentSettingsPage() const {
    const int index = filterSettingsTabs->currentIndex();
    const QList<SidePanelScrollArea*> pages = settingsPages();
    return index >= 0 && index < pages.size() ? pages[index] : pages.first();
}

// Returns null when no task is set, which is why the callers check it. The preset belongs to the
// task, so fetch it anew in each handler instead of keeping the pointer across a task change.
PresetVariant* PreviewPageSidePanel::currentPreset() const {
    ZkTask* current = task();
    return current != nullptr ? &current->currentPreset() : nullptr;
}

// Climbs the parent chain, starting with the object itself, until it meets one of the three
// settings pages. A null object, or one outside these pages, gives the page of the current tab.
SidePanelScrollArea* PreviewPageSidePanel::settingsPageOf(QObject* object) const {
    const QList<SidePanelScrollArea*> pages = settingsPages();
    for (QObject* o = object; o != nullptr; o = o->parent()) {
        if (auto* area = qobject_cast<SidePanelScrollArea*>(o); area != nullptr && pages.contains(area)) return area;
    }
    return currentSettingsPage();
}

// The window title doubles as the page's name in history texts: groupPath() returns it when no
// group is given.
void PreviewPageSidePanel::setupSettingsPage(SidePanelScrollArea* page, const QString& title) {
    page->setWindowTitle(title);
}

// The content's height is copied from its layout record once, at the time of the call, so the
// page's controls should be in place by then.
void PreviewPageSidePanel::finishSettingsPage(SidePanelScrollArea* page) {
    if (QWidget* content = page->widget()) {
        const ContainerLayout* record = page->layoutOf(content);
        if (record != nullptr) content->setMinimumHeight(record->height);
    }
    updateScrollButtons(page);
}

// Calls a page method by its signature through the meta-object, so the panel does not depend on
// the page's class. The method has to be a slot or Q_INVOKABLE and take no arguments. If there is
// no page or no such method, nothing happens. The call is direct, so it has finished when this
// returns.
void PreviewPageSidePanel::invokePage(const char* slot) const {
    QObject* owner = page();
    if (owner == nullptr) return;
    const int index = owner->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(slot).constData());
    if (index < 0) return;
    owner->metaObject()->method(index).invoke(owner, Qt::DirectConnection);
}

// Should run once per panel: these connections are not marked unique, so a second call would make
// each handler run twice per signal. Parts that need the editor window are skipped when there is
// none.
void PreviewPageSidePanel::attach() {
    CommonSidePanel::attach();

    // 1. The preset name edit.
    FileNameEditWithPopup* edit = presetEdit();
    edit->setExtension(QStringLiteral("kfp"));
    edit->setButtonIconName(QStringLiteral("PresetPopupButton%1.png"));
    edit->setEmptyFolderMessage(QStringLiteral(
        "Brelka Video could not find any presets in the assigned Preset folder:\n %1\n\nPlease either put some "
        "presets to that folder or adjust its location using the Preferences dialog:\n  menu Tools > Preferences > "
        "Folders > Preset folder"));
    edit->setNavigateToolTip(tr("Click to see filter presets list"));
    edit->setFolderTitle(tr("Preset Folder"));
    edit->setFolderOrder(&presetFolderOrder);
    connect(edit, &FileNameEditWithPopup::beforeShowMenu, this, &PreviewPageSidePanel::onPresetEditBeforeShowMenu);

    // 2. The preview manager.
    BaseFiltrationTaskEditorForm* window = editorWindow();
    if (PreviewManager* manager = window != nullptr ? window->previewManager() : nullptr) {
        connect(manager, &PreviewManager::newPreviewImageRequestedWhileBusy, this,
                &PreviewPageSidePanel::onNewPreviewImageRequestedWhileBusy);
        connect(manager, &PreviewManager::newPreviewImageCalculationRequested, this,
                &PreviewPageSidePanel::onNewPreviewImageCalculationRequested);
    }

    // 3. The settings pages. New defaults are read before the pages compare with them.
    if (window != nullptr) {
        // Qt runs slots in the order they were connected. Moving this below the loop would let the
        // pages' onDefaultsChanged() compare their controls with the old defaults.
        connect(window, &BaseFiltrationTaskEditorForm::optionsChanged, this, &refreshCurrentDefaults);
    }
    for (SidePanelScrollArea* area : settingsPages()) {
        connect(area, &SidePanelScrollArea::controlValueChanged, this, &PreviewPageSidePanel::updateFilterFromControls);
        connect(area, &SidePanelScrollArea::sliderReleased, this, &PreviewPageSidePanel::onSliderReleased);
        connect(area, &SidePanelScrollArea::groupBoxCollapsedStateChanged, this,
                &PreviewPageSidePanel::onGroupBoxCollapsedStateChanged);
        connect(area, &SidePanelScrollArea::groupResetStarted, this, &PreviewPageSidePanel::onGroupResetStarted);
        connect(area, &SidePanelScrollArea::beforeShowingContextMenu, this,
                &PreviewPageSidePanel::onScrollAreaBeforeShowingContextMenu);
        if (window != nullptr) {
            connect(window, &BaseFiltrationTaskEditorForm::optionsChanged, area, &SidePanelScrollArea::onDefaultsChanged);
        }
    }

    // 4. The context items go to the page.
    connect(resetAllAction_, &QAction::triggered, this, [this] { invokePage("resetFilter()"); });
    connect(saveAsDefaultAction_, &QAction::triggered, this, [this] { invokePage("saveAsDefaultPreset()"); });
    connect(resetDefaultAction_, &QAction::triggered, this, [this] { invokePage("resetToProgramDefaultPreset()"); });
    connect(presetOptionsAction_, &QAction::triggered, this, [this] { invokePage("changePresetOptions()"); });

    // 5. Tabs, the name edit and the preset row.
    connect(filterSettingsTabs, &QTabWidget::currentChanged, this, &PreviewPageSidePanel::onTabIndexChanged);
    // The chosen file name has to be passed along, which invokePage() cannot do, so the overload
    // taking a QString is looked up here. The open button uses the version without arguments.
    connect(edit, &FileNameEditWithPopup::fileSelected, this, [this](const QString& fileName) {
        QObject* owner = page();
        if (owner == nullptr) return;
        const int index = owner->metaObject()->indexOfMethod("loadPreset(QString)");
        if (index >= 0) owner->metaObject()->method(index).invoke(owner, Qt::DirectConnection, Q_ARG(QString, fileName));
    });
    connect(presetOpenButton, &QToolButton::clicked, this, [this] { invokePage("loadPreset()"); });
    connect(presetSaveButton, &QToolButton::clicked, this, [this] { invokePage("savePreset()"); });
    connect(undoButton, &QToolButton::clicked, this, [this] { invokePage("undo()"); });
    connect(redoButton, &QToolButton::clicked, this, [this] { invokePage("redo()"); });
    connect(resetButton, &QToolButton::clicked, this, [this] { invokePage("resetFilter()"); });
    connect(presetInfoButton, &QToolButton::clicked, this, [this] { invokePage("showPresetInfoEditDialog()"); });

    // 6. Style, editor mode, preferences and source changes.
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &PreviewPageSidePanel::onStylistStyleChanged);
    }
    // The signal reports only later style changes, so the present style is applied once by hand.
    onStylistStyleChanged();
    if (window != nullptr) {
        connect(window, &BaseFiltrationTaskEditorForm::editorModeChanged, this,
                &PreviewPageSidePanel::onEditorModeChanged);
        connect(window, &BaseFiltrationTaskEditorForm::optionsChanged, this, &PreviewPageSidePanel::onOptionsChanged);
        // The benchmark takes its clip format from the task's working image, so a new source makes
        // its setup stale.
        connect(window, &BaseFiltrationTaskEditorForm::srcImageChanged, this, &PreviewPageSidePanel::resetBenchmark);
    }
}

// ---- committing control changes -------------------------------------------------------------------

void PreviewPageSidePanel::commitSettings(const UserFilterParameters& settings) {
    PresetVariant* preset = currentPreset();
    if (preset == nullptr) return;
    // Marks the time during which setCurrent() runs, so that
    // onNewPreviewImageCalculationRequested() can tell a request caused by this commit from
    // others. A counter, unlike a flag, stays correct if commits nest.
    ++commitDepth_;
    preset->setCurrent(settings, false);
    --commitDepth_;
}

// Turns the state of the controls into new preset settings. The controls are written into a copy,
// because preset->current must still hold the previous values when they are pushed to the history;
// the copy is committed last. Nothing is recorded or committed if writeControls() returns false.
void PreviewPageSidePanel::updateFilterFromControls() {
    if (settingControls_ != 0) return;
    PresetVariant* preset = currentPreset();
    if (preset == nullptr) return;
    UserFilterParameters settings = preset->current;
    if (!writeControls(settings)) return;

    // The page that announced the change (the current tab's page for the user's edits).
    SidePanelScrollArea* area = settingsPageOf(sender());
    QString undoText;
    QString redoText;
    area->undoRedoTexts(&undoText, &redoText);
    // During a drag the preset follows each step, but history waits. For a slider pulled from 10
    // through 12 to 15, the first step saves the settings with 10, the steps commit 12 and 15, and
    // onSliderReleased() pushes a single entry that leads back to 10.
    if (area->isAnySliderDown()) {
        pendingUndoText_ = undoText;
        pendingRedoText_ = redoText;
        // Only the first step of a drag may save the start; later steps would overwrite it with a
        // value from the middle of the movement.
        if (!dragPending_) {
            dragPending_ = true;
            dragStartSettings_ = preset->current;
        }
    } else {
        // A drag is still open although no slider is held any more. Its starting point is pushed
        // before the present change is handled, which keeps the history in order.
        if (dragPending_) {
            pendingUndoText_ = undoText;
            pendingRedoText_ = redoText;
            // The whole record is compared, so a drag that ends where it began adds no entry.
            if (std::memcmp(&preset->current, &dragStartSettings_, sizeof dragStartSettings_) != 0) {
                preset->pushHistory(dragStartSettings_, pendingUndoText_, pendingRedoText_);
            }
            dragPending_ = false;
        }
        BaseFiltrationTaskEditorForm* window = editorWindow();
        PreviewManager* manager = window != nullptr ? window->previewManager() : nullptr;
        const bool animating = manager != nullptr && !manager->sliderAnimator().isStopped();
        // A group reset changes many controls, but onGroupResetStarted() has already pushed one
        // entry for all of them. Steps made while the slider animator is running are likewise
        // committed without entries of their own.
        if (!area->isGroupResetInProgress() && !animating) preset->pushHistory(preset->current, undoText, redoText);
    }
    commitSettings(settings);
}

// Closes the drag opened in updateFilterFromControls() with one history entry, if the settings
// really differ from the start. The postponed preview request is replayed even when no drag was
// pending.
void PreviewPageSidePanel::onSliderReleased(QAbstractSlider*) {
    PresetVariant* preset = currentPreset();
    if (dragPending_ && preset != nullptr &&
        std::memcmp(&preset->current, &dragStartSettings_, sizeof dragStartSettings_) != 0) {
        preset->pushHistory(dragStartSettings_, pendingUndoText_, pendingRedoText_);
    }
    dragPending_ = false;
    BaseFiltrationTaskEditorForm* window = editorWindow();
    if (PreviewManager* manager = window != nullptr ? window->previewManager() : nullptr) {
        manager->replayPostponedPreviewImageRequest();
    }
}

// Changes the flag only while a slider on the current page is held; otherwise the value supplied
// by the sender stands.
void PreviewPageSidePanel::onNewPreviewImageRequestedWhileBusy(Bool* stop) {
    if (stop != nullptr && currentSettingsPage()->isAnySliderDown()) *stop = false;
}

// Both conditions are needed: a slider is held and the request arises inside commitSettings().
// Other requests made during a drag are left as they are. onSliderReleased() later asks the
// manager to replay what was postponed.
void PreviewPageSidePanel::onNewPreviewImageCalculationRequested(Bool* delayCalculation) {
    if (delayCalculation != nullptr && currentSettingsPage()->isAnySliderDown() && commitDepth_ > 0) {
        *delayCalculation = true;
    }
}

// ---- groups and tabs ----------------------------------------------------------------------------

QString PreviewPageSidePanel::groupPath(SidePanelGroupBox* group) const {
    // No group means the whole page, so the page title is used.
    if (group == nullptr) return currentSettingsPage()->windowTitle();
    QString path = group->title();
    // Outer titles are put in front while climbing, and the walk ends at the scroll area. A box
    // "Details" inside a box "Noise" gives "Noise > Details".
    for (QWidget* parent = group->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (qobject_cast<SidePanelScrollArea*>(parent) != nullptr) break;
        if (auto* outer = qobject_cast<SidePanelGroupBox*>(parent)) path = outer->title() + QStringLiteral(" > ") + path;
    }
    return path;
}

void PreviewPageSidePanel::onGroupResetStarted(SidePanelGroupBox* groupBox) {
    // Pushes the settings as they are before the reset touches any control, so one undo brings
    // back the whole group. updateFilterFromControls() adds no entries while the reset is in
    // progress.
    PresetVariant* preset = currentPreset();
    if (preset == nullptr) return;
    QString undoText;
    QString redoText;
    SidePanelScrollArea::makeUndoRedoTexts(SidePanelScrollArea::tr("Reset ") + groupPath(groupBox), &undoText,
                                           &redoText);
    preset->pushHistory(preset->current, undoText, redoText);
}

void PreviewPageSidePanel::onGroupBoxCollapsedStateChanged() {
    // Boxes folded or unfolded while the controls are being set by the program must not be written
    // back to the preset.
    if (settingControls_ != 0) return;
    storeGroupStatesToPreset();
}

// Collapsed states are stored along with the filter settings, but no history entry is pushed here,
// so folding a box does not become an undo step of its own.
void PreviewPageSidePanel::storeGroupStatesToPreset() {
    PresetVariant* preset = currentPreset();
    if (preset == nullptr) return;
    UserFilterParameters settings = preset->current;
    storeGroupStates(settings);
    preset->setCurrent(settings, true);
}

void PreviewPageSidePanel::onTabIndexChanged() {
    if (settingControls_ != 0) return;
    if (PresetVariant* preset = currentPreset()) {
        UserFilterParameters settings = preset->current;
        const int index = filterSettingsTabs->currentIndex();
        // An index outside the known tabs, such as -1 for no tab, is stored as the temporal tab,
        // so the preset keeps a valid value.
        settings.currentPanelTab = index >= kTemporalTab && index <= kGeneralTab ? index : kTemporalTab;
        preset->setCurrent(settings, true);
    }
    // Runs even without a preset, because the corner button depends on which page is now in front.
    updateControlsState();
}

// The reverse of onTabIndexChanged(), with the same range check, since the number comes from
// preset data. If the tab really changes, currentChanged leads back to onTabIndexChanged(), which
// writes to the preset unless settingControls_ is raised.
void PreviewPageSidePanel::selectTab(const UserFilterParameters& settings) {
    const int tab = settings.currentPanelTab;
    filterSettingsTabs->setCurrentIndex(tab >= kTemporalTab && tab <= kGeneralTab ? tab : kTemporalTab);
}

void PreviewPageSidePanel::setTabsEnabled(bool temporal, bool spatial, bool general) {
    // All tabs are enabled before some are disabled, because Qt moves away from a current tab that
    // gets disabled and needs an enabled one to go to. Going from only spatial to only temporal,
    // disabling spatial first would leave no tab to select.
    for (int i = 0; i < filterSettingsTabs->count(); ++i) filterSettingsTabs->setTabEnabled(i, true);
    const bool flags[] = {temporal, spatial, general};
    // The flags are matched to the tabs by position, in the order in which setupUi() adds them.
    for (int i = 0; i < 3; ++i) {
        if (!flags[i]) filterSettingsTabs->setTabEnabled(i, false);
    }
}

// Opens the current page's own context menu below the corner button by handing it a made-up mouse
// event. The event carries the same point twice, in the page's coordinates and in screen
// coordinates.
void PreviewPageSidePanel::onTabsMenuRequested() {
    QPushButton* corner = filterSettingsTabs->topRightButton();
    if (corner == nullptr) return;
    SidePanelScrollArea* area = currentSettingsPage();
    const QPoint at = corner->mapToGlobal(corner->rect().bottomLeft());
    QContextMenuEvent event(QContextMenuEvent::Mouse, area->mapFromGlobal(at), at);
    area->showContextMenu(nullptr, &event);
}

// The actions are shared by the pages and their state depends on the preset and the options, so it
// is worked out just before a menu appears. Saving as default is disabled when the default preset
// is loaded and unchanged, as there would be nothing new to save.
void PreviewPageSidePanel::onScrollAreaBeforeShowingContextMenu() {
    const PresetVariant* preset = currentPreset();
    const bool unchangedDefault = preset != nullptr && PresetVariant::isDefaultName(preset->name) && !preset->isChanged();
    saveAsDefaultAction_->setEnabled(!unchangedDefault);
    const BrelkaVideoOptions* options = applicationOptions();
    resetDefaultAction_->setEnabled(options != nullptr && options->defPresetMethod != 0);
}

// The folder is read from the options each time the menu is about to open, so a changed preference
// takes effect without reconnecting anything.
void PreviewPageSidePanel::onPresetEditBeforeShowMenu(QString& rootFolder) {
    const BrelkaVideoOptions* options = applicationOptions();
    rootFolder = options != nullptr ? options->presetDir : QString();
}

// ---- presets and history --------------------------------------------------------------------------

void PreviewPageSidePanel::onPresetChanged(ZkTask*, Bool dataChanged, Bool nameChanged, Bool,
                                           Bool changedFlagChanged) {
    const PresetVariant* preset = currentPreset();
    if (preset == nullptr) return;
    // The edit shows the name together with the changed state, so a change to either one refreshes
    // it.
    if (nameChanged || changedFlagChanged) presetEdit()->setFile(preset->displayName(), false, preset->isChanged());
    // A measured speed belongs to particular settings, so new data means a new benchmark setup.
    if (dataChanged) resetBenchmark();
    // The description is a character array, and a zero first character means it is blank. The icon
    // is updated on every call, whichever flags are set.
    const bool described = preset->current.description[0] != '\0';
    DPICapable::setButtonIcon(presetInfoButton,
                              described ? QStringLiteral("InfoPreset.png") : QStringLiteral("InfoPresetEmpty.png"));
    setIconFileName(presetInfoButton,
                    described ? QStringLiteral("InfoPreset.png") : QStringLiteral("InfoPresetEmpty.png"));
}

void PreviewPageSidePanel::onPresetHistoryChanged(ZkTask*) {
    const PresetVariant* preset = currentPreset();
    if (preset == nullptr) return;
    undoButton->setEnabled(!preset->history.undoStack().empty());
    redoButton->setEnabled(!preset->history.redoStack().empty());
    // The menus are filled first, because connectHistoryEntries() needs the entries that belong to
    // the present history.
    preset->fillHistoryMenus(undoMenu(), redoMenu());
    connectHistoryEntries();
}

// Handles the entries of both menus: the id of the history state travels in the action's data, and
// sender() tells which entry was chosen. Entries without data are ignored.
void PreviewPageSidePanel::onUndoRedoActionTriggered() {
    auto* action = qobject_cast<QAction*>(sender());
    QObject* owner = page();
    if (action == nullptr || owner == nullptr || !action->data().isValid()) return;
    const int id = static_cast<int>(action->data().toLongLong());
    const QMetaObject* meta = owner->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // The method is searched by name and parameter count, so the exact type of its parameter
        // need not be known here.
        if (method.name() != "historySwitchTo" || method.parameterCount() != 1) continue;
        // The argument is labelled with the method's own parameter type but points to an int, so
        // that parameter must be an int or a type of the same representation.
        method.invoke(owner, Qt::DirectConnection, QGenericArgument(method.parameterTypes().first().constData(), &id));
        return;
    }
}

// Both branches must list the same signals; one that is connected but not disconnected would let a
// former task go on updating the panel.
void PreviewPageSidePanel::connectTask(ZkTask* target, bool connectIt) {
    if (target == nullptr) return;
    if (connectIt) {
        connect(target, &ZkTask::presetChanged, this, &PreviewPageSidePanel::onPresetChanged);
        connect(target, &ZkTask::presetHistoryChanged, this, &PreviewPageSidePanel::onPresetHistoryChanged);
    } else {
        disconnect(target, &ZkTask::presetChanged, this, &PreviewPageSidePanel::onPresetChanged);
        disconnect(target, &ZkTask::presetHistoryChanged, this, &PreviewPageSidePanel::onPresetHistoryChanged);
    }
}

// Either task may be null, for example when the first one is set or the last one is removed;
// connectTask() skips it.
void PreviewPageSidePanel::onTaskChanged(ZkTask* oldTask, ZkTask* newTask) {
    CommonSidePanel::onTaskChanged(oldTask, newTask);
    connectTask(oldTask, false);
    connectTask(newTask, true);
}

// The new task need not have emitted anything yet, so the handlers are called directly, with every
// flag set to force a full refresh.
void PreviewPageSidePanel::onAfterTaskChanged() {
    ZkTask* current = task();
    if (current == nullptr) return;
    onPresetChanged(current, true, true, true, true);
    onPresetHistoryChanged(current);
}

void PreviewPageSidePanel::onOptionsChanged() {
    // The direct call covers the case without a task, where onPresetChanged() is not reached.
    resetBenchmark();
    if (ZkTask* current = task()) onPresetChanged(current, true, true, false, true);
}

// ---- controls state and style ---------------------------------------------------------------------

void PreviewPageSidePanel::updateControlsState() {
    // The corner button opens the page's context menu, so it is enabled only when that page has
    // one to show. This comes before the early return because it does not depend on the
    // performance controls.
    filterSettingsTabs->setTopRightButtonEnabled(currentSettingsPage()->canShowContextMenu());
    if (performanceContainer == nullptr) return;
    const bool running = benchmarkRunner_ != nullptr && benchmarkRunner_->isRunning();
    BaseFiltrationTaskEditorForm* window = editorWindow();
    PreviewManager* manager = window != nullptr ? window->previewManager() : nullptr;
    // Playback and measuring are kept apart: the measure button is available only when neither is
    // running. Without a preview manager, playback counts as stopped.
    const bool playbackStopped = manager == nullptr || manager->playbackAnimator().isStopped();
    if (measureButton != nullptr) performanceContainer->setControlEnabled(measureButton, this, !running && playbackStopped);
    if (speedStatusLabel != nullptr) performanceContainer->setControlEnabled(speedStatusLabel, this, running);
}

void PreviewPageSidePanel::onStylistStyleChanged() {
    QMargins margins = contentsMargins();
    margins.setBottom(4);
    setContentsMargins(margins);
    // Unpolishing and polishing again makes Qt work out the tab widget's appearance afresh under
    // the new style.
    filterSettingsTabs->style()->unpolish(filterSettingsTabs);
    filterSettingsTabs->style()->polish(filterSettingsTabs);
    const QString trash = themedIconName(QStringLiteral("Trash%1.png"));
    DPICapable::setButtonIcon(resetButton, trash);
    setIconFileName(resetButton, QStringLiteral("Trash%1.png"));
}

// ---- speed measurement ----------------------------------------------------------------------------

void PreviewPageSidePanel::measureButtonClick() {
    if (benchmarkRunner_ == nullptr) return;
    // Has to come before the timer is started, since it stops that timer. It also ends a running
    // measurement and loads the current settings, so the speed is measured for what the panel
    // shows.
    resetBenchmark();
    measureTimer_.start();
    benchmarkRunner_->measure();
    updateControlsState();
}

void PreviewPageSidePanel::optimizeButtonClick() {
    BaseFiltrationTaskEditorForm* window = editorWindow();
    if (window != nullptr && window->mainMenu() != nullptr) window->mainMenu()->openPreferences(kPerformancePreferences);
}

// Progress is polled: each tick asks the benchmark for its value and picks the matching level
// icon. An empty name clears the picture.
void PreviewPageSidePanel::onMeasureTimerTimeout() {
    if (benchmark_ == nullptr || speedStatusLabel == nullptr) return;
    const QString name = levelIconName(QStringLiteral("y"), benchmark_->progress());
    speedStatusLabel->setPixmap(name.isEmpty() ? QPixmap() : createPixmap(name));
}

void PreviewPageSidePanel::onBenchmarkMeasured(bool gpuErrorOccurred) {
    if (benchmark_ == nullptr) return;
    QString result;
    if (gpuErrorOccurred) {
        result = tr("GPU error occurred");
    } else {
        result = QString::fromStdString(benchmark_->resultText(benchmark_->speedText(benchmark_->bestSpeed())));
        // Only successful results are remembered. After a GPU error, the next reset does not bring
        // the error text back, and an earlier good result for the same configuration can still be
        // found.
        speedResults_.store(benchmark_->configurationKey(), result);
    }
    if (speedResultLabel != nullptr) speedResultLabel->setText(result);
    if (speedStatusLabel != nullptr) speedStatusLabel->setPixmap(QPixmap());
}

// Ends the polling and updates the controls, so the measure button becomes available again if
// playback is stopped too.
void PreviewPageSidePanel::onBenchmarkStopped() {
    measureTimer_.stop();
    updateControlsState();
}

// Brings the benchmark in line with the preset, the frame and the options, then shows a remembered
// speed if this configuration was measured before. The runner is stopped first because its thread
// uses the benchmark that is changed below.
void PreviewPageSidePanel::resetBenchmark() {
    measureTimer_.stop();
    if (benchmarkRunner_ != nullptr) benchmarkRunner_->stop(true);
    if (speedStatusLabel != nullptr) speedStatusLabel->setPixmap(QPixmap());
    if (benchmark_ == nullptr) return;
    if (const PresetVariant* preset = currentPreset()) benchmark_->setFilterSettings(preset->current);
    if (ZkTask* current = task()) {
        // Without a usable frame the benchmark keeps the clip format it had.
        if (const Image* frame = current->workingImage(); frame != nullptr && ZkTask::usableFrame(frame)) {
            benchmark_->setClipFormat(*frame);
        }
    }
    BrelkaVideoOptions* options = applicationOptions();
    ProcessingParams params;
    if (options != nullptr) options->defaultProcessingParams(params);
    benchmark_->setParams(params);
    if (speedSettingsLabel != nullptr) {
        const ApplicationStylist* stylist = ApplicationStylist::current();
        // The text is two units smaller than the base font; without a stylist that is 13 - 2 = 11.
        const double fontSize = (stylist != nullptr ? stylist->baseFontSize() : 13.0) - 2.0;
        const QString description =
            QString::fromStdString(benchmark_->settingsDescription(false, isBeginnerPanel())) + QStringLiteral("<br>") +
            (options != nullptr ? options->usageSummaryHtml() : QString());
        // Both values go into one arg() call, so a percent sign followed by a digit in the
        // description is not taken for another placeholder.
        speedSettingsLabel->setHtml(QStringLiteral("<div style=\"font-size: %1\">%2</div>")
                                        .arg(QString::number(fontSize), description));
    }
    if (speedResultLabel != nullptr) {
        QString text;
        // The key must be read after the settings, format and parameters are set, or it would
        // describe the previous configuration. On a miss, text stays blank and the label is
        // cleared; going back to a measured setup shows its speed at once.
        speedResults_.find(benchmark_->configurationKey(), &text);
        speedResultLabel->setText(text);
    }
    updateControlsState();
}

}  // namespace brelka
