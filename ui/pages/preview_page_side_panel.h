// PreviewPageSidePanel: the abstract base of the two side panels of the filter-settings page
// (beginner and advanced). It owns what both share: the "Filter Settings" frame with the
// preset row (open, save, undo and redo with their history menus, reset, description, the
// preset name with its folder menu), the tab widget with the "Temporal", "Spatial" and
// "General" pages, the commit of control changes into the task's current preset (one undo
// entry per change, one per slider drag), the group-reset, collapsed-state and tab
// bookkeeping, and the processing-speed measurement of the "Performance" group. The
// subclasses build the controls and say how they are read and written.
//
// The page's slots are reached by name (the page sits above this class's base), so a page
// that offers them gets the wiring; see attach().
#pragma once

#include "engine/core/user_filter_parameters.h"
#include "ui/common/meta_types.h"
#include "ui/editor/common_side_panel.h"

#include <QList>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>

class QAbstractSlider;
class QAction;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
class CollapsibleGroupBox;
class ContainerGroupBox;
class FlatPanelGroupBox;
class LabeledSlider;
class MenuButton;
class SidePanelGroupBox;
class SidePanelScrollArea;
class ZkTabWidget;

namespace brelka {

class BenchmarkRunner;
class FileNameEditWithPopup;
class ModeCommentLabel;
class PreciseSlider;
class PresetVariant;
class VerticalScrollPanel;
class ZtBenchmark;

// The newest speed results by benchmark configuration: a ring of 64 entries; the 65th result
// overwrites the oldest. The count of filled entries (not only the write position) decides
// whether there is anything to search, so that the results stay findable after exactly 64,
// 128, ... stores.
class SpeedResultRing {
public:
    static constexpr int kCapacity = 64;

    void store(uint64_t key, const QString& text);
    // The text of the newest entry stored under `key`; false when there is none.
    bool find(uint64_t key, QString* text) const;
    int nextPosition() const { return next_; }
    int filled() const { return filled_; }

private:
    struct Entry {
        uint64_t key = 0;
        QString text;
    };
    std::array<Entry, kCapacity> entries_;
    int next_ = 0;
    int filled_ = 0;
};

}  // namespace brelka

namespace Ui {

// The panel's outline ("previewPageSidePanel"), built in code.
class previewPageSidePanel {
public:
    QVBoxLayout* vboxLayout = nullptr;
    QGroupBox* filterSettingsGroupBox = nullptr;
    QVBoxLayout* vboxLayout1 = nullptr;
    QWidget* presetNameWidget = nullptr;
    QVBoxLayout* vboxLayout2 = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QToolButton* presetOpenButton = nullptr;
    QToolButton* presetSaveButton = nullptr;
    ::MenuButton* undoButton = nullptr;
    ::MenuButton* redoButton = nullptr;
    QToolButton* resetButton = nullptr;
    QToolButton* presetInfoButton = nullptr;
    brelka::FileNameEditWithPopup* presetNameEdit = nullptr;
    QWidget* filterSettingsWidget = nullptr;
    QVBoxLayout* filterSettingsWidgetLayout = nullptr;
    ::ZkTabWidget* filterSettingsTabs = nullptr;
    QWidget* temporalTab = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    brelka::VerticalScrollPanel* temporalScrollPanel = nullptr;
    brelka::ModeCommentLabel* temporalModeCommentLabel = nullptr;
    QWidget* spatialTab = nullptr;
    QVBoxLayout* spatialTabVerticalLayout = nullptr;
    brelka::VerticalScrollPanel* spatialScrollPanel = nullptr;
    brelka::ModeCommentLabel* spatialModeCommentLabel = nullptr;
    QWidget* performanceTab = nullptr;
    QVBoxLayout* performanceTabVerticalLayout = nullptr;
    brelka::VerticalScrollPanel* performanceScrollPanel = nullptr;
    brelka::ModeCommentLabel* performanceModeCommentLabel = nullptr;

    void setupUi(QWidget* panel);
    void retranslateUi(QWidget* panel);
};

}  // namespace Ui

namespace brelka {

class PreviewPageSidePanel : public CommonSidePanel, public Ui::previewPageSidePanel {
    Q_OBJECT

public:
    // Tab indexes, as the settings record keeps them.
    enum Tab : int { kTemporalTab = 0, kSpatialTab = 1, kGeneralTab = 2 };
    // The start mode of the preferences that opens them on the performance page.
    static constexpr int kPerformancePreferences = 4;
    static constexpr int kMeasureIntervalMs = 100;

    explicit PreviewPageSidePanel(QWidget* parent);
    ~PreviewPageSidePanel() override;

    // ---- the panels' virtual operations -------------------------------------------------------
    void attach() override;
    virtual FileNameEditWithPopup* presetEdit() const = 0;
    // Writes the collapsed state of the subclass's groups into `settings`.
    virtual void storeGroupStates(UserFilterParameters& settings) const = 0;
    // Writes every control's value into `settings`; true when any field changed.
    virtual bool writeControls(UserFilterParameters& settings) const = 0;
    virtual bool isBeginnerPanel() const = 0;

    // ---- the current default filter settings ---------------------------------------------------
    // One record for all panels, so that the controls' translators can point into it; it is
    // read again from the engine's defaults by refreshCurrentDefaults (at the first panel and
    // whenever the preferences change).
    static const UserFilterParameters& currentDefaults();
    static void refreshCurrentDefaults();
    // A flag of currentDefaults() as the check boxes' default pointer.
    static const bool* defaultFlag(const uint8_t& field);

    // ---- state, for the page and the tests ------------------------------------------------------
    QList<SidePanelScrollArea*> settingsPages() const;
    SidePanelScrollArea* currentSettingsPage() const;
    // The settings page that holds `object` (a page itself, or a control on it); the current
    // tab's page for anything else.
    SidePanelScrollArea* settingsPageOf(QObject* object) const;
    PresetVariant* currentPreset() const;
    int commitDepth() const { return commitDepth_; }
    int settingControlsDepth() const { return settingControls_; }
    bool dragPending() const { return dragPending_; }
    const SpeedResultRing& speedResults() const { return speedResults_; }
    ZtBenchmark* benchmark() const { return benchmark_.get(); }
    BenchmarkRunner* benchmarkRunner() const { return benchmarkRunner_; }
    QTimer& measureTimer() { return measureTimer_; }
    QAction* resetAllAction() const { return resetAllAction_; }
    QAction* saveAsDefaultAction() const { return saveAsDefaultAction_; }
    QAction* resetDefaultAction() const { return resetDefaultAction_; }
    QAction* presetOptionsAction() const { return presetOptionsAction_; }
    // The path of a group for the reset texts: the titles of its enclosing groups, each
    // followed by " > ", then its own; without a group the title of the current tab's page.
    QString groupPath(SidePanelGroupBox* group) const;

    // ---- controls the subclasses fill and the base uses (the performance ones) -------------------
    FlatPanelGroupBox* temporalFilterGroup = nullptr;
    LabeledSlider* radiusSlider = nullptr;
    SidePanelGroupBox* dustAndScratchesGroup = nullptr;
    FlatPanelGroupBox* spatialFilterGroup = nullptr;
    CollapsibleGroupBox* noiseReductionAmountGroup = nullptr;
    CollapsibleGroupBox* noiseLevelGroup = nullptr;
    CollapsibleGroupBox* sharpeningGroup = nullptr;
    PreciseSlider* luminanceAmountSlider = nullptr;
    PreciseSlider* overallNoiseLevelSlider = nullptr;
    PreciseSlider* fineSharpeningSlider = nullptr;
    PreciseSlider* mediumSharpeningSlider = nullptr;
    PreciseSlider* largeSharpeningSlider = nullptr;
    SidePanelGroupBox* performanceGroup = nullptr;
    ContainerGroupBox* performanceContainer = nullptr;
    QToolButton* measureButton = nullptr;
    QToolButton* optimizeButton = nullptr;
    QLabel* speedStatusLabel = nullptr;
    QTextEdit* speedSettingsLabel = nullptr;
    QLabel* speedResultLabel = nullptr;

public slots:
    void onPresetEditBeforeShowMenu(QString& rootFolder);
    void onTabsMenuRequested();
    void onTabIndexChanged();
    void onNewPreviewImageRequestedWhileBusy(brelka::Bool* stop);
    void onNewPreviewImageCalculationRequested(brelka::Bool* delayCalculation);
    void onTaskChanged(brelka::ZkTask* oldTask, brelka::ZkTask* newTask) override;
    void onAfterTaskChanged() override;
    virtual void onEditorModeChanged() = 0;
    virtual void onPresetChanged(brelka::ZkTask* task, brelka::Bool dataChanged, brelka::Bool nameChanged,
                                 brelka::Bool loadedFromFile, brelka::Bool changedFlagChanged);
    void onPresetHistoryChanged(brelka::ZkTask* task);
    void onUndoRedoActionTriggered() override;
    void updateFilterFromControls();
    void onSliderReleased(QAbstractSlider* slider);
    void onGroupBoxCollapsedStateChanged();
    void onGroupResetStarted(SidePanelGroupBox* groupBox);
    void onScrollAreaBeforeShowingContextMenu();
    virtual void onStylistStyleChanged();
    void measureButtonClick();
    void optimizeButtonClick();
    void onMeasureTimerTimeout();
    void onBenchmarkMeasured(bool gpuErrorOccurred);
    void onBenchmarkStopped();
    void resetBenchmark();
    void updateControlsState() override;
    virtual void onOptionsChanged();

protected:
    // Selects the tab the settings name (anything but 0, 1, 2 selects 0).
    void selectTab(const UserFilterParameters& settings);
    // Enables the three tab entries, then disables those whose flag is false.
    void setTabsEnabled(bool temporal, bool spatial, bool general);
    // Stores the group states into the current preset without announcing a change.
    void storeGroupStatesToPreset();
    // Takes the subclass's benchmark and makes the runner that serves it.
    void setBenchmark(std::unique_ptr<ZtBenchmark> benchmark);
    // Titles a settings page (used in reset texts) and hands it its extra menu items.
    void setupSettingsPage(SidePanelScrollArea* page, const QString& title);
    // After a page is filled: its size, then the scroll buttons of its panel.
    void finishSettingsPage(SidePanelScrollArea* page);
    // Gives `settings` to the current preset as a commit of the panel (announcing it).
    void commitSettings(const UserFilterParameters& settings);

    // Raised while the program sets control values: control signals are then no user edits.
    struct SettingControlsScope {
        explicit SettingControlsScope(PreviewPageSidePanel* panel) : panel_(panel) { ++panel_->settingControls_; }
        ~SettingControlsScope() { --panel_->settingControls_; }
        SettingControlsScope(const SettingControlsScope&) = delete;
        SettingControlsScope& operator=(const SettingControlsScope&) = delete;

    private:
        PreviewPageSidePanel* panel_;
    };

private:
    void connectTask(ZkTask* task, bool connectIt);
    // Calls a slot of the owner page by name (nothing when the page has none).
    void invokePage(const char* slot) const;

    QString pendingUndoText_;
    QString pendingRedoText_;
    QAction* resetAllAction_ = nullptr;
    QAction* saveAsDefaultAction_ = nullptr;
    QAction* resetDefaultAction_ = nullptr;
    QAction* presetOptionsAction_ = nullptr;
    int commitDepth_ = 0;
    int settingControls_ = 0;
    bool dragPending_ = false;
    UserFilterParameters dragStartSettings_;
    QTimer measureTimer_;
    std::unique_ptr<ZtBenchmark> benchmark_;
    BenchmarkRunner* benchmarkRunner_ = nullptr;
    SpeedResultRing speedResults_;
};

}  // namespace brelka
