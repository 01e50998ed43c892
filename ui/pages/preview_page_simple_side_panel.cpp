/*
 * Builds the three settings pages of the beginner side panel and moves values between their
 * controls and a UserFilterParameters. loadControls() and writeControls() are mirror images over
 * the same fields, so a control added to one belongs in the other. convertToBeginnerMode() covers
 * the remaining fields. It is run on a copy, either to test whether a preset fits this panel or to
 * produce the settings that are then committed. When the editor mode changes to beginner, the
 * preset is converted. When a preset that does not fit arrives in that mode, the window goes to
 * advanced mode and the preset stays as it is.
 */
#include "ui/pages/preview_page_simple_side_panel.h"

#include "app/application.h"
#include "app/zt_benchmark.h"
#include "host/tasks/preset_variant.h"
#include "host/tasks/zk_task.h"
#include "ui/common/editor_window_info.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/side_panel_helpers.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/pages/filter_settings_groups.h"
#include "ui/widgets/controls/mode_comment_label.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"

#include <QCheckBox>
#include <QToolButton>

namespace brelka {
namespace {

// Joins the parts with newlines and adds none at the end. A part may hold several lines itself: a
// heading plus the two-line amountLines gives a three-line tip.
QString lines(std::initializer_list<QString> parts) {
    QStringList list(parts);
    return list.join(QLatin1Char('\n'));
}

// For the luminance and sharpening sliders. The overall noise level slider passes PercentSuffix
// alone.
constexpr int kSliderFlags =
    SidePanelScrollArea::ResetButton | SidePanelScrollArea::PercentSuffix | SidePanelScrollArea::LiveUpdate;
// For groups whose header check box is the switch of a filter. These callers also pass a default
// state for that check box.
constexpr int kSwitchGroupFlags = SidePanelGroupBox::TitleBold | SidePanelGroupBox::HeaderCheckBox |
                                  SidePanelGroupBox::ResetButton | SidePanelGroupBox::NotCollapsible;
// The same look without the header check box, so the callers pass nullptr where a switch group
// passes its default state.
constexpr int kPlainGroupFlags =
    SidePanelGroupBox::TitleBold | SidePanelGroupBox::ResetButton | SidePanelGroupBox::NotCollapsible;

// One non-zero threshold is enough to count as on. A local threshold of 0 with a frame threshold
// of 8 therefore shows the switch as on.
bool flickerOn(const UserFilterParameters& s) { return s.localFlickerThreshold != 0.0f || s.frameFlickerThreshold != 0.0f; }

}  // namespace

// The function-local static is computed by the first call and keeps that value for the rest of the
// run, even if currentDefaults() gives something else later.
bool PreviewPageSimpleSidePanel::flickerDefault() {
    static const bool value = flickerOn(currentDefaults());
    return value;
}

PreviewPageSimpleSidePanel::PreviewPageSimpleSidePanel(QWidget* parent) : PreviewPageSidePanel(parent) {
    setObjectName(QStringLiteral("previewPageSimpleSidePanel"));
    (void)flickerDefault();
    // The pages have to be built before the load calls below, because those dereference the group
    // and slider pointers that the build methods fill in.
    buildTemporalPage();
    buildSpatialPage();
    buildGeneralPage();
    const BrelkaVideoOptions* options = applicationOptions();
    // Without application options the benchmark starts with settings index 1.
    setBenchmark(std::make_unique<ZtBenchmark>(options != nullptr ? options->builtinSettingsIndex : 1, true));
    // Until a task's settings arrive the controls show the defaults.
    loadControls(currentDefaults());
    loadGroupStates(currentDefaults());
}

PreviewPageSimpleSidePanel::~PreviewPageSimpleSidePanel() = default;

// The add... helpers create the controls and return them through the addresses passed in, which is
// how radiusSlider, flickerGroup and the others become valid. The adding happens between
// setupSettingsPage() and finishSettingsPage(), as on the other two pages.
void PreviewPageSimpleSidePanel::buildTemporalPage() {
    SidePanelScrollArea* area = temporalScrollPanel->scrollArea;
    QWidget* content = temporalScrollPanel->scrollAreaWidgetContents;
    setupSettingsPage(area, tr("Temporal settings"));
    const UserFilterParameters& d = currentDefaults();

    area->addFlatPanelGroupBox(content, &temporalFilterGroup, tr("Temporal Filter"), QString(),
                               tr("Enable Temporal Filter"), kSwitchGroupFlags, defaultFlag(d.temporalFilterOn), 0);
    // Both arrays have five entries to go with the slider range 1 to 5, so a change of the range
    // needs a change of both. The plain digits can be static, while the frame texts are made on
    // each call because tr() depends on the language in use.
    static const QString radiusTexts[] = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                          QStringLiteral("4"), QStringLiteral("5")};
    const QString frames[] = {tr("1 frame"), tr("2 frames"), tr("3 frames"), tr("4 frames"), tr("5 frames")};
    area->addLabeledSlider(temporalFilterGroup, tr("Radius"),
                           QStringLiteral("Radius determines the number of consecutive frames (before and after the "
                                          "current one) used for temporal filtration"),
                           &radiusSlider, radiusTexts, frames, frames, 1, 5, &d.temporalRadius, QString(), QString(),
                           tr("Radius"), 2, 0, false, false, false);
    area->addSeparator(content, 0);
    // The group box takes the address of its default. flickerDefault() returns by value, so the
    // value is kept in a static, whose address stays valid after this method has returned.
    static const bool flickerOnByDefault = flickerDefault();
    area->addCollapsibleGroupBox(content, &flickerGroup, tr("Flicker"),
                                 QStringLiteral("This filter reduces flickering (sudden changes of brightness)"),
                                 kSwitchGroupFlags, &flickerOnByDefault, 0);
    area->addSeparator(content, 0);
    // The helper writes to a CollapsibleGroupBox pointer. A local receives it and the member is
    // set right after, before writeControls() or loadControls() can use it.
    CollapsibleGroupBox* dust = nullptr;
    area->addCollapsibleGroupBox(content, &dust, tr("Dust and Scratches"),
                                 QStringLiteral("This filter removes dust, scratches, spots, etc."), kSwitchGroupFlags,
                                 defaultFlag(d.dustFilterOn), 0);
    dustAndScratchesGroup = dust;
    finishSettingsPage(area);
}

// Shows a part of the spatial settings: one of the three channel reductions, the overall noise
// level and the three sharpening bands. convertToBeginnerMode() puts the other spatial fields back
// to their defaults, so a control added here also means taking its field out of that method.
void PreviewPageSimpleSidePanel::buildSpatialPage() {
    SidePanelScrollArea* area = spatialScrollPanel->scrollArea;
    QWidget* content = spatialScrollPanel->scrollAreaWidgetContents;
    setupSettingsPage(area, tr("Spatial settings"));
    const UserFilterParameters& d = currentDefaults();

    area->addFlatPanelGroupBox(content, &spatialFilterGroup, tr("Spatial Filter"), QString(),
                               tr("Enable Spatial Filter"), kSwitchGroupFlags, defaultFlag(d.spatialFilterOn), 0);

    // Shared by the tips of the group and of its slider, so that the explanation of high and low
    // values reads the same in both.
    const QString amountLines = lines({QStringLiteral("- high values -> more reduction of detected noise"),
                                       QStringLiteral("- low values  -> less reduction of detected noise")});
    area->addCollapsibleGroupBox(
        content, &noiseReductionAmountGroup, tr("Noise Reduction Amount"),
        lines({QStringLiteral("Adjust amount of noise reduction applied to video"), amountLines}), kPlainGroupFlags,
        nullptr, 2);
    // The stored value runs from 0.0 to 1.0 while the slider shows 0 to 100 percent, so 60% stands
    // for 0.6. Index 0 is the luminance channel; indexes 1 and 2 have no control on this panel.
    area->addSlider(
        noiseReductionAmountGroup, nullptr, tr("Luminance"), nullptr, QStringLiteral("ChannelY.png"), 0.0f, 1.0f,
        QString(), &luminanceAmountSlider,
        lines({QStringLiteral("Adjust amount of noise reduction applied to Luminance channel component"), amountLines}),
        0, 100, 5, 10, &d.channelReduction[0], tr("Luminance Reduction Amount"), nullptr,
        lines({QStringLiteral("Amount of noise reduction applied to Luminance channel component"), amountLines}),
        kSliderFlags, 0, 0);
    area->addSeparator(content, 0);

    const QString levelLines =
        lines({QStringLiteral("- positive values  -> more image elements are considered noise"),
               QStringLiteral("- negative values -> fewer image elements are considered noise")});
    area->addCollapsibleGroupBox(
        content, &noiseLevelGroup, tr("Noise Level"),
        lines({QStringLiteral("Adjust estimation of noise level in video (relative to noise profile)"), levelLines}),
        kPlainGroupFlags, nullptr, 0);
    // The display is relative and the stored value is a factor: -100 to 150 percent corresponds to
    // 0.0 to 2.5. The middle mark of 0% is therefore the factor 1.0, and -50% is 0.5.
    area->addHeaderSlider(
        noiseLevelGroup, nullptr, QString(), QString(), &overallNoiseLevelSlider, 0.0f, 2.5f,
        lines({QStringLiteral("Adjust overall estimation of noise level (relative to noise profile)"), levelLines}),
        -100, 150, 5, 20, &d.overallNoiseLevel, tr("Overall Noise Level"), nullptr,
        lines({QStringLiteral("Estimation of overall noise level (relative to noise profile)"), levelLines}),
        SidePanelScrollArea::PercentSuffix);
    area->addSeparator(content, 0);

    // This group leaves out NotCollapsible, and its collapsed state is the one that
    // storeGroupStates() and loadGroupStates() keep in the settings.
    area->addCollapsibleGroupBox(
        content, &sharpeningGroup, tr("Sharpening"),
        QStringLiteral("Sharpen image after noise reduction. Expand to adjust sharpening parameters"),
        SidePanelGroupBox::TitleBold | SidePanelGroupBox::TitleCollapses | SidePanelGroupBox::HeaderIcon |
            SidePanelGroupBox::HeaderCheckBox | SidePanelGroupBox::ResetButton,
        defaultFlag(d.sharpeningOn), 0);
    // A collapsible group announces no switch of its own: its check box commits here.
    connect(sharpeningGroup, &SidePanelGroupBox::toggled, this, &PreviewPageSidePanel::updateFilterFromControls);
    const QString sharpenLines = lines(
        {QStringLiteral("- high values -> more sharpening"), QStringLiteral("- low values  -> less sharpening")});
    // One row for each sharpening slider, so that the three are built by the same call and differ
    // in their texts, icon, target member and default.
    struct Band {
        const char* caption;
        const char* icon;
        const char* iconTip;
        const char* name;
        const char* details;
        // Address of the panel's member pointer, which addSlider() fills in.
        PreciseSlider** slider;
        const float* defaultValue;
    };
    // Not static, because the rows hold addresses of members of this very panel. The captions and
    // names are marked with QT_TR_NOOP here and translated by tr() in the loop; the other texts
    // are used untranslated.
    const Band bands[] = {
        {QT_TR_NOOP("Fine"), "HFSSImage.png", "Example of sharpened fine details",
         QT_TR_NOOP("Fine details Sharpening Amount"), "fine details", &fineSharpeningSlider, &d.bandSharpening[0]},
        {QT_TR_NOOP("Medium"), "MFSSImage.png", "Example of sharpened medium-sized details",
         QT_TR_NOOP("Medium details Sharpening Amount"), "medium-sized details", &mediumSharpeningSlider,
         &d.bandSharpening[1]},
        {QT_TR_NOOP("Large"), "LFSSImage.png", "Example of sharpened large details",
         QT_TR_NOOP("Large details Sharpening Amount"), "large details", &largeSharpeningSlider, &d.bandSharpening[2]},
    };
    // Every band uses the same scale: 0 to 250 percent for 0.0 to 2.5, so 125% is stored as 1.25.
    for (const Band& band : bands) {
        const QString details = QLatin1String(band.details);
        area->addSlider(sharpeningGroup, nullptr, tr(band.caption), nullptr, QLatin1String(band.icon), 0.0f, 2.5f,
                        QLatin1String(band.iconTip), band.slider,
                        lines({QStringLiteral("Adjust amount of sharpening applied to ") + details, sharpenLines}), 0,
                        250, 5, 20, band.defaultValue, tr(band.name), nullptr,
                        lines({QStringLiteral("Amount of sharpening applied to ") + details, sharpenLines}),
                        kSliderFlags, 0, 0);
    }
    finishSettingsPage(area);
}

// This page holds no filter setting, so neither loadControls() nor writeControls() touches it. It
// offers the speed measurement and the way to the preferences.
void PreviewPageSimpleSidePanel::buildGeneralPage() {
    SidePanelScrollArea* area = performanceScrollPanel->scrollArea;
    QWidget* content = performanceScrollPanel->scrollAreaWidgetContents;
    setupSettingsPage(area, tr("General settings"));
    CollapsibleGroupBox* performance = nullptr;
    area->addCollapsibleGroupBox(content, &performance, tr("Performance"),
                                 QStringLiteral("Adjust performance settings of Brelka Video filters"),
                                 SidePanelGroupBox::TitleBold | SidePanelGroupBox::NotCollapsible, nullptr, 0);
    performanceGroup = performance;
    const QString settingsTip = QStringLiteral("Current filter settings that affect processing speed the most");
    area->addContainerGroupBox(performanceGroup, &performanceContainer, settingsTip, 0, true, false);
    area->addSpeedCheckBlock(performanceContainer, tr("Check Speed"),
                             QStringLiteral("Measure processing speed achieved with current filter settings"),
                             &measureButton, tr("Preferences..."),
                             QStringLiteral("Open Preferences to adjust and optimize CPU and GPU settings"),
                             &optimizeButton, &speedStatusLabel, &speedSettingsLabel, settingsTip, &speedResultLabel,
                             QStringLiteral("Processing speed achieved with current filter settings"), 0);
    // Both buttons go to slots of the base class; this panel adds no handling of its own.
    connect(measureButton, &QToolButton::clicked, this, &PreviewPageSidePanel::measureButtonClick);
    connect(optimizeButton, &QToolButton::clicked, this, &PreviewPageSidePanel::optimizeButtonClick);
    finishSettingsPage(area);
}

// ---- reading and writing -------------------------------------------------------------------------

bool PreviewPageSimpleSidePanel::writeControls(UserFilterParameters& s) const {
    // Collects whether any field really got a new value, so that a caller can tell a real edit
    // from controls that merely repeat the settings.
    bool changed = false;
    // Also normalises the byte: a field holding 2 with the box checked means "on" already, but
    // fails the "<= 1" test, so it is rewritten as 1 and counts as a change.
    const auto flag = [&changed](uint8_t& field, bool on) {
        if ((field != 0) == on && field <= 1) return;
        field = on ? 1 : 0;
        changed = true;
    };
    flag(s.spatialFilterOn, spatialFilterGroup->isChecked());
    setIfChanged(s.channelReduction[0], luminanceAmountSlider->floatValue(), changed);
    setIfChanged(s.overallNoiseLevel, overallNoiseLevelSlider->floatValue(), changed);
    flag(s.sharpeningOn, sharpeningGroup->isChecked());
    setIfChanged(s.bandSharpening[0], fineSharpeningSlider->floatValue(), changed);
    setIfChanged(s.bandSharpening[1], mediumSharpeningSlider->floatValue(), changed);
    setIfChanged(s.bandSharpening[2], largeSharpeningSlider->floatValue(), changed);
    flag(s.temporalFilterOn, temporalFilterGroup->isChecked());
    // The radius goes through an int, the type the slider returns, for the comparison. It is then
    // stored in any case, which does nothing when it was equal.
    int radius = s.temporalRadius;
    setIfChanged(radius, radiusSlider->value(), changed);
    s.temporalRadius = radius;
    // The switch knows just on and off, so both thresholds are written together: 15 and 25, or 0
    // and 0. Settings that came with 10 and 0 leave here with 15 and 25 and are reported as
    // changed.
    const bool flicker = flickerGroup->isChecked();
    setIfChanged(s.localFlickerThreshold, flicker ? kLocalFlickerOn : 0.0f, changed);
    setIfChanged(s.frameFlickerThreshold, flicker ? kFrameFlickerOn : 0.0f, changed);
    flag(s.dustFilterOn, dustAndScratchesGroup->isChecked());
    return changed;
}

// Stores 1 for collapsed and 0 for expanded. The other groups have no state to keep here.
void PreviewPageSimpleSidePanel::storeGroupStates(UserFilterParameters& settings) const {
    groupStateByte(settings, FilterGroup::Sharpening) = sharpeningGroup->isCollapsed() ? 1 : 0;
}

// The counterpart of storeGroupStates(); any non-zero byte means collapsed. The scope lasts until
// the method returns, so the setCollapsed() call falls inside it.
void PreviewPageSimpleSidePanel::loadGroupStates(const UserFilterParameters& settings) {
    SettingControlsScope scope(this);
    sharpeningGroup->setCollapsed(groupStateByte(settings, FilterGroup::Sharpening) != 0);
}

// The scope marks the setter calls below as made by the program, so that they are not taken for
// edits by the user. It has to be created before the first setter.
void PreviewPageSimpleSidePanel::loadControls(const UserFilterParameters& s) {
    SettingControlsScope scope(this);
    spatialFilterGroup->setChecked(s.spatialFilterOn != 0);
    luminanceAmountSlider->setFloatValue(s.channelReduction[0]);
    overallNoiseLevelSlider->setFloatValue(s.overallNoiseLevel);
    sharpeningGroup->setChecked(s.sharpeningOn != 0);
    fineSharpeningSlider->setFloatValue(s.bandSharpening[0]);
    mediumSharpeningSlider->setFloatValue(s.bandSharpening[1]);
    largeSharpeningSlider->setFloatValue(s.bandSharpening[2]);
    temporalFilterGroup->setChecked(s.temporalFilterOn != 0);
    radiusSlider->setValue(s.temporalRadius);
    // The exact thresholds are lost here: the box shows only whether one of them is non-zero, and
    // writeControls() later writes its fixed pair.
    flickerGroup->setChecked(flickerOn(s));
    dustAndScratchesGroup->setChecked(s.dustFilterOn != 0);
}

// Leaves alone the fields that have a control on this panel, apart from the flicker thresholds.
// The result tells whether the settings fit the beginner panel: false means that nothing had to be
// altered. A new setting without a control here needs a line in this method, or it would stay in
// effect unseen.
bool PreviewPageSimpleSidePanel::convertToBeginnerMode(UserFilterParameters& s) {
    const UserFilterParameters& d = currentDefaults();
    bool changed = false;
    // For flags, modes and integers, compared exactly. Floats go through setIfChanged() below, as
    // in writeControls(), so that both methods judge a change of a float alike.
    const auto same = [&changed](auto& field, const auto& value) {
        if (field == value) return;
        field = value;
        changed = true;
    };
    const auto sameFloat = [&changed](float& field, float value) { setIfChanged(field, value, changed); };
    // The count has to match the length of both arrays, since pointers carry no length.
    const auto sameFloats = [&sameFloat](float* fields, const float* values, int count) {
        for (int i = 0; i < count; ++i) sameFloat(fields[i], values[i]);
    };
    // Temporal filter.
    same(s.temporalQualityMode, d.temporalQualityMode);
    sameFloat(s.temporalNoiseLevel, d.temporalNoiseLevel);
    sameFloat(s.temporalAmount, d.temporalAmount);
    same(s.adaptToChangingNoise, d.adaptToChangingNoise);
    same(s.dustMode, d.dustMode);
    sameFloat(s.dustThreshold, d.dustThreshold);
    sameFloat(s.dustAmount, d.dustAmount);
    sameFloat(s.repeatRate, d.repeatRate);
    same(s.repeatRateMode, d.repeatRateMode);
    same(s.legacyRepeatedFrames, d.legacyRepeatedFrames);
    sameFloat(s.jitterThreshold, d.jitterThreshold);
    same(s.extendedJitter, d.extendedJitter);
    // Mix with original.
    same(s.mixWithOriginalOn, d.mixWithOriginalOn);
    sameFloat(s.mixAmount, d.mixAmount);
    sameFloats(s.channelMixAmount, d.channelMixAmount, 3);
    // Spatial filter, except what this panel shows.
    same(s.spatialQualityMode, d.spatialQualityMode);
    // Starts at index 1 because index 0 belongs to the luminance slider and must keep the user's
    // value.
    sameFloat(s.channelReduction[1], d.channelReduction[1]);
    sameFloat(s.channelReduction[2], d.channelReduction[2]);
    sameFloats(s.bandReduction, d.bandReduction, 5);
    sameFloats(s.channelNoiseLevel, d.channelNoiseLevel, 3);
    sameFloats(s.bandNoiseLevel, d.bandNoiseLevel, 5);
    same(s.artifactRemovalOn, d.artifactRemovalOn);
    sameFloat(s.dotThreshold, d.dotThreshold);
    sameFloat(s.lineThreshold, d.lineThreshold);
    sameFloats(s.artifactBandThreshold, d.artifactBandThreshold, 3);
    same(s.edgeSmoothingOn, d.edgeSmoothingOn);
    sameFloats(s.edgeSmoothing, d.edgeSmoothing, 3);
    same(s.preventOverSharpening, d.preventOverSharpening);
    sameFloats(s.channelSharpening, d.channelSharpening, 3);
    for (int i = 0; i < 3; ++i) same(s.sharpeningRange[i], d.sharpeningRange[i]);
    // The flicker thresholds take what the "Flicker" switch shows.
    const bool flicker = flickerOn(s);
    sameFloat(s.localFlickerThreshold, flicker ? kLocalFlickerOn : 0.0f);
    sameFloat(s.frameFlickerThreshold, flicker ? kFrameFlickerOn : 0.0f);
    return changed;
}

// ---- the window, the mode and the preset ----------------------------------------------------------

void PreviewPageSimpleSidePanel::attach() {
    // The base class is attached first, and the window is asked for afterwards.
    PreviewPageSidePanel::attach();
    if (BaseFiltrationTaskEditorForm* window = editorWindow()) {
        // The signal passes the mode by reference. The slot's answer reaches the sender because
        // the call is direct, so this must not become a queued connection.
        connect(window, &BaseFiltrationTaskEditorForm::beforeDefaultEditorModeSet, this,
                &PreviewPageSimpleSidePanel::onBeforeDefaultEditorModeSet);
    }
    // The comment labels of the three pages all lead to the same request of the panel.
    for (ModeCommentLabel* label : {temporalModeCommentLabel, spatialModeCommentLabel, performanceModeCommentLabel}) {
        connect(label, &ModeCommentLabel::switchToAdvancedModeRequested, this,
                &CommonSidePanel::switchToAdvancedModeRequested);
    }
}

void PreviewPageSimpleSidePanel::updateControlsState() { PreviewPageSidePanel::updateControlsState(); }

// May turn a proposed beginner mode into advanced mode before it is applied. The conversion runs
// on a copy and serves purely as a test, so the preset is not modified. Without a preset the
// proposed mode stands.
void PreviewPageSimpleSidePanel::onBeforeDefaultEditorModeSet(int& defaultEditorMode) {
    if (defaultEditorMode == kAdvancedMode) return;
    const PresetVariant* preset = currentPreset();
    if (preset == nullptr) return;
    UserFilterParameters copy = preset->current;
    if (convertToBeginnerMode(copy)) defaultEditorMode = kAdvancedMode;
}

void PreviewPageSimpleSidePanel::onEditorModeChanged() {
    BaseFiltrationTaskEditorForm* window = editorWindow();
    PresetVariant* preset = currentPreset();
    if (window == nullptr || preset == nullptr) return;
    if (window->editorMode() == kBeginnerMode) {
        // Converted in a copy, because the unconverted settings are still needed for the undo
        // entry.
        UserFilterParameters converted = preset->current;
        if (convertToBeginnerMode(converted)) {
            // The entry must be pushed before commitSettings(), while preset->current still holds
            // the settings to return to. When the conversion changes nothing, no entry is made.
            preset->pushHistory(preset->current, tr("Undo convert settings to Beginner Mode"),
                                tr("Redo convert settings to Beginner Mode"));
            commitSettings(converted);
        }
        // Leaves any check mode on entering beginner mode, where the toolbar hides the button that
        // shows and ends such a mode.
        if (CommonEditorPage* owner = page()) owner->setPreviewMode(kFinalResultPreview);
    }
    // Done for both modes. loadGroupStates() has a scope of its own that ends with it, so the tab
    // selection below needs another one.
    loadGroupStates(preset->current);
    SettingControlsScope scope(this);
    selectTab(preset->current);
}

void PreviewPageSimpleSidePanel::onPresetChanged(ZkTask* changedTask, Bool dataChanged, Bool nameChanged,
                                                 Bool loadedFromFile, Bool changedFlagChanged) {
    BaseFiltrationTaskEditorForm* window = editorWindow();
    const PresetVariant* preset = currentPreset();
    if (window == nullptr || preset == nullptr) return;
    // The reverse of onEditorModeChanged(): here the settings win and the mode gives way, so a
    // preset with advanced values is not altered just by being opened. The converted copy is
    // thrown away.
    if (window->editorMode() == kBeginnerMode) {
        UserFilterParameters copy = preset->current;
        if (convertToBeginnerMode(copy)) window->setEditorMode(kAdvancedMode);
    }
    // A change of the name or of the changed flag alone leaves the controls as they are.
    if (dataChanged) {
        loadControls(preset->current);
        loadGroupStates(preset->current);
        {
            // The inner block ends the scope before the benchmark gets its settings.
            SettingControlsScope scope(this);
            selectTab(preset->current);
        }
        if (ZtBenchmark* speed = benchmark()) speed->setFilterSettings(preset->current);
    }
    // Comes last, so that the base class finds the controls already showing the new settings.
    PreviewPageSidePanel::onPresetChanged(changedTask, dataChanged, nameChanged, loadedFromFile, changedFlagChanged);
}

}  // namespace brelka
