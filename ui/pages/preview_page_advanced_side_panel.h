// PreviewPageAdvancedSidePanel: the filter-settings side panel of Advanced Mode. It shows
// every filter setting on three pages ("Temporal settings", "Spatial settings", "General
// settings") and offers the four tuning checks ("Noise Level Check", "Local Flicker Check",
// "Repeated Frames Check", "Filter Tuning Assist"), each of which switches the page into its
// preview mode while the user adjusts the settings the check is about.
//
// The panel shows the settings as the page's current preview mode adjusts them, and writes
// back only the fields that mode does not force, so the forced values never reach the
// settings. Enabling, locking and highlighting follow the running check and the source's
// colour; every rule disables for a reason of its own.
#pragma once

#include "ui/editor/viewer_modes.h"
#include "ui/pages/filter_settings_groups.h"
#include "ui/pages/preview_page_side_panel.h"
#include "ui/widgets/sidepanel/param_translators.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class ZkComboBox;

namespace brelka {

class EditableLabel;
class LabeledCheckBox;
class ZkIconWidget;

// The dust-and-scratches modes as the settings record stores them.
enum class ImpulseFilterType : int32_t { Normal = 0, Aggressive = 1 };

class PreviewPageAdvancedSidePanel : public PreviewPageSidePanel {
    Q_OBJECT

public:
    // Which preview modes keep a field out of the settings when the controls are written.
    enum WriteRule : int {
        kAlways = 0,
        // Not in modes 5 and 6 (the dust-and-scratches settings).
        kUnlessMaskModes,
        // Not in modes 3, 5 and 6.
        kUnlessTemporalChecks,
        // Not in modes 2, 3, 5 and 6 (the spatial amounts).
        kUnlessSpatialAmounts,
    };
    // The "Repeat Rate" slider's fixed positions.
    static const QList<int>& repeatRatePositions();

    explicit PreviewPageAdvancedSidePanel(QWidget* parent);
    ~PreviewPageAdvancedSidePanel() override;

    void attach() override;
    FileNameEditWithPopup* presetEdit() const override { return presetNameEdit; }
    void storeGroupStates(UserFilterParameters& settings) const override;
    bool writeControls(UserFilterParameters& settings) const override;
    bool isBeginnerPanel() const override { return false; }

    // The controls from the current settings as the preview mode adjusts them; `full` also
    // sets every value, the warnings, the group states, the tab and the benchmark's copy.
    void loadControls(bool full);
    // Asks every listed group to take its byte's state; false when "Temporal Noise" or
    // "Repeated Frames" refused.
    bool restoreGroupStates(const UserFilterParameters& settings);
    // The page's preview mode (1 without a page).
    PreviewMode previewMode() const;
    // The repeat-rate description for the field value (1 = every frame is new).
    static QString repeatRateText(float repeatRate);
    // The 21 groups in the order of their bytes (null for a group not built).
    const std::array<CollapsibleGroupBox*, kFilterGroupCount>& stateGroups() const { return stateGroups_; }

    // ---- the temporal page ----------------------------------------------------------------------
    ContainerGroupBox* temporalQualityRow = nullptr;
    ZkComboBox* temporalQualityCombo = nullptr;
    ContainerGroupBox* radiusRow = nullptr;
    CollapsibleGroupBox* temporalNoiseGroup = nullptr;
    ContainerGroupBox* noiseLevelCheckRow = nullptr;
    CollapsibleGroupBox* noiseLevelCheckGroup = nullptr;
    PreciseSlider* temporalNoiseLevelSlider = nullptr;
    EditableLabel* temporalNoiseLevelLabel = nullptr;
    ContainerGroupBox* localFlickerCheckRow = nullptr;
    CollapsibleGroupBox* localFlickerCheckGroup = nullptr;
    PreciseSlider* localFlickerSlider = nullptr;
    ContainerGroupBox* frameFlickerRow = nullptr;
    PreciseSlider* frameFlickerSlider = nullptr;
    CollapsibleGroupBox* temporalAmountGroup = nullptr;
    PreciseSlider* temporalAmountSlider = nullptr;
    EditableLabel* temporalAmountLabel = nullptr;
    CollapsibleGroupBox* repeatedFramesGroup = nullptr;
    CollapsibleGroupBox* repeatedFramesCheckGroup = nullptr;
    PreciseSlider* repeatRateSlider = nullptr;
    EditableLabel* repeatRateLabel = nullptr;
    QLabel* repeatRateDescription = nullptr;
    ContainerGroupBox* repeatedFramesWarning = nullptr;
    CollapsibleGroupBox* jitterGroup = nullptr;
    PreciseSlider* jitterThresholdSlider = nullptr;
    ZkIconWidget* jitterHelpIcon = nullptr;
    LabeledCheckBox* extendedFiltrationCheck = nullptr;
    CollapsibleGroupBox* dustGroup = nullptr;
    ZkComboBox* dustModeCombo = nullptr;
    ContainerGroupBox* dustWarning = nullptr;
    PreciseSlider* dustThresholdSlider = nullptr;
    PreciseSlider* dustAmountSlider = nullptr;
    EditableLabel* dustAmountLabel = nullptr;
    ContainerGroupBox* adaptRow = nullptr;
    LabeledCheckBox* adaptCheck = nullptr;

    // ---- the spatial and general pages (filled by their builders) ------------------------------
    ContainerGroupBox* spatialQualityRow = nullptr;
    ZkComboBox* spatialQualityCombo = nullptr;
    CollapsibleGroupBox* filterTuningAssistGroup = nullptr;
    CollapsibleGroupBox* chrominanceGroup = nullptr;
    CollapsibleGroupBox* artifactRemovalGroup = nullptr;
    CollapsibleGroupBox* edgeSmoothingGroup = nullptr;
    // Sliders of the "Range" rows under the high, mid and low sharpening bands.
    std::array<PreciseSlider*, 3> rangeSliders{};
    LabeledCheckBox* preventOverSharpeningCheck = nullptr;
    FlatPanelGroupBox* mixWithOriginalGroup = nullptr;
    CollapsibleGroupBox* mixGroup = nullptr;
    PreciseSlider* mixAmountSlider = nullptr;
    EditableLabel* mixAmountLabel = nullptr;
    std::array<PreciseSlider*, 3> mixChannelSliders{};
    // The Cr and Cb rows that a monochrome source disables.
    QList<QWidget*> chromaRows;
    // The "Range" rows of the high, mid and low sharpening bands.
    std::array<QWidget*, 3> rangeRows{};

private slots:
    void onQualityLinkActivated();
    void onSlowShutterCheckGBoxToggled();
    void onTimeThresholdCheckGBoxToggled();
    void onLocalFlickerCheckGBoxToggled();
    void onTuneModeSpatialGBoxToggled();
    void onPreviewModeChanged();
    void onTuningHelpRequested();

public slots:
    void updateControlsState() override;
    void onEditorModeChanged() override;
    void onPresetChanged(brelka::ZkTask* task, brelka::Bool dataChanged, brelka::Bool nameChanged,
                         brelka::Bool loadedFromFile, brelka::Bool changedFlagChanged) override;

private:
    using FloatField = std::function<float&(UserFilterParameters&)>;
    using IntField = std::function<int32_t&(UserFilterParameters&)>;
    using FlagField = std::function<uint8_t&(UserFilterParameters&)>;

    // One control and its field: how it shows the field and how it writes it back.
    struct Binding {
        int rule = kAlways;
        std::function<void(UserFilterParameters&)> load;
        std::function<void(UserFilterParameters&, bool&)> write;
    };

    void buildTemporalPage();
    void buildSpatialPage();
    void buildGeneralPage();
    // A tuning group: not collapsible, gear icon, "Begin"/"Finish" button, help icon.
    CollapsibleGroupBox* addTuningGroup(SidePanelScrollArea* area, QWidget* container, const QString& title,
                                        const QString& startText, const QString& finishText);
    // A combo box row whose buttons show the short texts and whose menu the long ones.
    ZkComboBox* addCombo(SidePanelScrollArea* area, QWidget* container, const QString& caption,
                         const QString& toolTip, const QStringList& shortTexts, const QStringList& menuTexts,
                         BaseParamTranslator<int>* translator, const QString& name);

    void bindSlider(PreciseSlider* slider, FloatField field, int rule);
    void bindRange(PreciseSlider* slider, IntField field, int rule);
    void bindFlag(QCheckBox* box, FlagField field, int rule);
    void bindGroup(SidePanelGroupBox* group, FlagField field, int rule);
    void bindCombo(ZkComboBox* combo, IntField field, int rule);
    void bindRadius(LabeledSlider* slider);
    bool ruleWrites(int rule, PreviewMode mode) const;

    // Sets the tuning buttons from the preview mode, without their toggled slots acting.
    void setTuningButtons(PreviewMode mode);
    // Disables `widget` for `reason` while `disabled` holds, through its enclosing group.
    static void disableFor(QWidget* widget, const void* reason, bool disabled);
    static bool tuningOn(const SidePanelGroupBox* group);
    void switchPreviewMode(PreviewMode mode);

    std::vector<Binding> bindings_;
    std::array<CollapsibleGroupBox*, kFilterGroupCount> stateGroups_{};
    // Start and finish tips of the four tuning groups.
    struct TuningTips {
        CollapsibleGroupBox* group = nullptr;
        QString start;
        QString finish;
    };
    std::vector<TuningTips> tuningTips_;
    std::unique_ptr<ParamTranslator<unsigned int, int>> temporalQualityTranslator_;
    std::unique_ptr<ParamTranslator<ImpulseFilterType, int>> dustModeTranslator_;
    std::unique_ptr<ParamTranslator<int, int>> spatialQualityTranslator_;
    std::array<std::unique_ptr<ParamTranslator<int, float>>, 3> rangeTranslators_;
};

}  // namespace brelka
