/*
 * Ties the advanced filter controls to a settings record through a list of bindings, each with a
 * load function, a write function and a rule. Loading runs them over a copy of the settings
 * adjusted for the page's preview mode; writing skips those whose rule excludes that mode, so
 * forced values show on screen but stay out of the settings. A tuning button asks the page for a
 * mode, the page's signal brings a full reload, and updateControlsState then locks and highlights
 * groups from the button states. Code that moves the controls holds a SettingControlsScope, so the
 * mode-switching slots can tell it from the user.
 */
#include "ui/pages/preview_page_advanced_side_panel.h"

#include "app/application.h"
#include "app/zt_benchmark.h"
#include "engine/profile/files/kfp_file.h"
#include "host/tasks/preset_variant.h"
#include "host/tasks/zk_task.h"
#include "ui/common/hooks.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/side_panel_helpers.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/pages/preview_page.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/mode_comment_label.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"

#include <QCheckBox>
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>

#include <cmath>

namespace brelka {
namespace {

// Reasons of the rules that are no tuning check.
const char kMonoReason = 0;
// Both constants serve by address: updateControlsState hands &kMonoReason or &kRangeReason to
// disableFor as a key, and the value is not read. They have to remain two separate objects,
// because with one shared key the monochrome rule and the range rule could lift each other's lock.
const char kRangeReason = 0;

// These numbers are compared with the page's preview mode and passed on to presetModeSwitch, so
// they must agree with the modes the page uses. ruleWrites sorts them into the spatial check, 2,
// and the temporal checks, 3, 5 and 6.
constexpr PreviewMode kSpatialTuningMode = 2;
constexpr PreviewMode kRepeatedFramesMode = 3;
constexpr PreviewMode kNoiseLevelMode = 5;
constexpr PreviewMode kLocalFlickerMode = 6;

// Whether the preview mode still works with these settings: the spatial checks need the
// spatial filter, the temporal checks the temporal filter.
bool modeApplies(const UserFilterParameters& settings, PreviewMode mode) {
    // Modes outside 2 to 6 depend on no filter switch and apply to any settings. For the others
    // presetModeSwitch decides, and a zero result makes onPresetChanged leave the check.
    if (mode < 2 || mode > 6) return true;
    return presetModeSwitch(settings, mode) != 0;
}

}  // namespace

// The order of the steps matters. The builders pass the translators on to combo boxes and sliders,
// so the translators come first; the two performance buttons and the entries of bindings_ come
// from the builders, so connecting and loading the defaults come after them.
PreviewPageAdvancedSidePanel::PreviewPageAdvancedSidePanel(QWidget* parent) : PreviewPageSidePanel(parent) {
    setObjectName(QStringLiteral("previewPageAdvancedSidePanel"));
    const UserFilterParameters& d = currentDefaults();
    temporalQualityTranslator_ = std::make_unique<ParamTranslator<unsigned int, int>>(&d.temporalQualityMode);
    // The cast below reads the stored dust mode as an ImpulseFilterType, which needs both to have
    // the same size. This stops the build if either one changes its width.
    static_assert(sizeof(ImpulseFilterType) == sizeof(d.dustMode));
    dustModeTranslator_ =
        std::make_unique<ParamTranslator<ImpulseFilterType, int>>(reinterpret_cast<const ImpulseFilterType*>(&d.dustMode));
    spatialQualityTranslator_ = std::make_unique<ParamTranslator<int, int>>(&d.spatialQualityMode);
    for (size_t i = 0; i < rangeTranslators_.size(); ++i) {
        // One translator for each sharpening range, created with the address of that range's
        // default. buildSpatialPage passes them on as raw pointers, so the panel has to go on
        // owning them while the sliders exist.
        rangeTranslators_[i] = std::make_unique<ParamTranslator<int, float>>(&d.sharpeningRange[i]);
    }

    const BrelkaVideoOptions* options = applicationOptions();
    // Without application options the benchmark starts with built-in settings index 1.
    // loadControls gives it the real filter settings later.
    setBenchmark(std::make_unique<ZtBenchmark>(options != nullptr ? options->builtinSettingsIndex : 1, true));
    buildTemporalPage();
    buildSpatialPage();
    buildGeneralPage();
    if (measureButton != nullptr) {
        connect(measureButton, &QToolButton::clicked, this, &PreviewPageSidePanel::measureButtonClick);
    }
    if (optimizeButton != nullptr) {
        connect(optimizeButton, &QToolButton::clicked, this, &PreviewPageSidePanel::optimizeButtonClick);
    }
    for (ModeCommentLabel* label : {temporalModeCommentLabel, spatialModeCommentLabel, performanceModeCommentLabel}) {
        label->hide();
    }
    for (SidePanelScrollArea* page : settingsPages()) finishSettingsPage(page);

    // Until a task's settings arrive the controls show the defaults.
    SettingControlsScope scope(this);
    for (const Binding& binding : bindings_) {
        // The load functions take a changeable record because the field accessors return non-const
        // references. Each one gets a copy, so the shared defaults cannot be altered through it.
        UserFilterParameters copy = d;
        binding.load(copy);
    }
    if (repeatRateDescription != nullptr) repeatRateDescription->setText(repeatRateText(d.repeatRate));
    restoreGroupStates(d);
}

PreviewPageAdvancedSidePanel::~PreviewPageAdvancedSidePanel() = default;

// ---- bindings ---------------------------------------------------------------------------------------

void PreviewPageAdvancedSidePanel::bindSlider(PreciseSlider* slider, FloatField field, int rule) {
    // Both lambdas keep the raw slider pointer and their own copy of the accessor, so the widget
    // must live as long as bindings_. One accessor serves both directions, which keeps loading and
    // writing on the same field.
    bindings_.push_back({rule, [slider, field](UserFilterParameters& s) { slider->setFloatValue(field(s)); },
                         [slider, field](UserFilterParameters& s, bool& changed) {
                             setIfChanged(field(s), slider->floatValue(), changed);
                         }});
}

void PreviewPageAdvancedSidePanel::bindRange(PreciseSlider* slider, IntField field, int rule) {
    bindings_.push_back(
        {rule, [slider, field](UserFilterParameters& s) { slider->setFloatValue(float(field(s))); },
         [slider, field](UserFilterParameters& s, bool& changed) {
             // The slider works in floats and the field is an integer. Rounding goes to the
             // nearest whole number where a plain cast would cut off: a slider resting at 1.9999
             // gives 2, not 1. lround takes halves away from zero, so 0.5 becomes 1.
             setIfChanged(field(s), static_cast<int>(std::lround(slider->floatValue())), changed);
         }});
}

void PreviewPageAdvancedSidePanel::bindFlag(QCheckBox* box, FlagField field, int rule) {
    // Any nonzero byte shows as checked, while the write side stores exactly 0 or 1.
    bindings_.push_back({rule, [box, field](UserFilterParameters& s) { box->setChecked(field(s) != 0); },
                         [box, field](UserFilterParameters& s, bool& changed) {
                             uint8_t& value = field(s);
                             const uint8_t wanted = box->isChecked() ? 1 : 0;
                             // An equal byte leaves `changed` untouched. The flag is shared by the
                             // whole writeControls pass, so a binding may raise it but must not
                             // reset it to false, or an earlier binding's change would go
                             // unnoticed.
                             if (value == wanted) return;
                             value = wanted;
                             changed = true;
                         }});
}

void PreviewPageAdvancedSidePanel::bindGroup(SidePanelGroupBox* group, FlagField field, int rule) {
    // The field is the check box in the group's header. Whether the group is collapsed is a
    // separate state, kept in the group bytes by storeGroupStates and restoreGroupStates.
    bindings_.push_back({rule, [group, field](UserFilterParameters& s) { group->setChecked(field(s) != 0); },
                         [group, field](UserFilterParameters& s, bool& changed) {
                             uint8_t& value = field(s);
                             const uint8_t wanted = group->isChecked() ? 1 : 0;
                             if (value == wanted) return;
                             value = wanted;
                             changed = true;
                         }});
}

void PreviewPageAdvancedSidePanel::bindCombo(ZkComboBox* combo, IntField field, int rule) {
    bindings_.push_back({rule, [combo, field](UserFilterParameters& s) { combo->setCurrentActionCode(field(s), -1); },
                         [combo, field](UserFilterParameters& s, bool& changed) {
                             const int code = combo->currentActionCode(-1);
                             // With no coded entry selected the field keeps its old value;
                             // otherwise the kNoCode marker itself would end up in the settings.
                             if (code == ActionsMenu::kNoCode) return;
                             setIfChanged(field(s), code, changed);
                         }});
}

void PreviewPageAdvancedSidePanel::bindRadius(LabeledSlider* slider) {
    // The radius uses kAlways because its row stays usable, and highlighted, during the temporal
    // checks, so a change made there has to reach the settings.
    bindings_.push_back({kAlways, [slider](UserFilterParameters& s) { slider->setValue(s.temporalRadius); },
                         [slider](UserFilterParameters& s, bool& changed) {
                             setIfChanged(s.temporalRadius, slider->value(), changed);
                         }});
}

// Tells whether a binding may write in the given mode. The rules build on one another: modes 5 and
// 6 block all three restricted rules, mode 3 blocks the last two, and mode 2 blocks just
// kUnlessSpatialAmounts.
bool PreviewPageAdvancedSidePanel::ruleWrites(int rule, PreviewMode mode) const {
    const bool maskMode = mode == kNoiseLevelMode || mode == kLocalFlickerMode;
    const bool temporalCheck = maskMode || mode == kRepeatedFramesMode;
    switch (rule) {
        case kUnlessMaskModes: return !maskMode;
        case kUnlessTemporalChecks: return !temporalCheck;
        case kUnlessSpatialAmounts: return !temporalCheck && mode != kSpatialTuningMode;
        // Covers kAlways, and also any rule number without a case, so a new WriteRule would write
        // in every mode until it gets a case here.
        default: return true;
    }
}

// ---- builders ---------------------------------------------------------------------------------------

CollapsibleGroupBox* PreviewPageAdvancedSidePanel::addTuningGroup(SidePanelScrollArea* area, QWidget* container,
                                                                  const QString& title, const QString& startText,
                                                                  const QString& finishText) {
    CollapsibleGroupBox* group = nullptr;
    // The flags leave out TitleCollapses and ResetButton. HeaderToggle adds the Begin/Finish
    // button, whose state 1 means that the check is running.
    area->addCollapsibleGroupBox(container, &group, title, startText,
                                 SidePanelGroupBox::TitleBold | SidePanelGroupBox::HeaderIcon |
                                     SidePanelGroupBox::HeaderToggle,
                                 nullptr, 2);
    // Both texts are kept because the header tip changes with the button; updateControlsState goes
    // through this list and picks one of them.
    tuningTips_.push_back({group, startText, finishText});
    return group;
}

ZkComboBox* PreviewPageAdvancedSidePanel::addCombo(SidePanelScrollArea* area, QWidget* container,
                                                   const QString& caption, const QString& toolTip,
                                                   const QStringList& shortTexts, const QStringList& menuTexts,
                                                   BaseParamTranslator<int>* translator, const QString& name) {
    ZkComboBox* combo = nullptr;
    area->addComboBox(container, caption, toolTip, &combo, nullptr, nullptr, nullptr, 0, translator, name, 2, 0);
    // The entries: codes 0, 1, ...; the button shows the short text, the menu the long one.
    for (int code = 0; code < shortTexts.size(); ++code) {
        const QString menuText = code < menuTexts.size() ? menuTexts[code] : QString();
        combo->addCodedAction(nullptr, code, shortTexts[code], menuText, false, false, QString(), -1, -1,
                              shortTexts[code]);
    }
    // Comes after the loop, since the code to select has to belong to an entry that already
    // exists.
    if (translator != nullptr) combo->setCurrentActionCode(translator->controlValue(), -1);
    return combo;
}

// ---- loading and writing ----------------------------------------------------------------------------

PreviewMode PreviewPageAdvancedSidePanel::previewMode() const {
    const CommonEditorPage* owner = page();
    // Without a page the panel acts as in the final-result preview, a mode in which ruleWrites
    // lets every binding write.
    return owner != nullptr ? owner->previewMode() : kFinalResultPreview;
}

QString PreviewPageAdvancedSidePanel::repeatRateText(float x) {
    if (x == 0.0f) return tr("Zero speed, all frames are the same");
    if (x == 1.0f) return tr("Full speed, no repeated frames");
    // The share of repeated frames is the complement of the rate, rounded by adding 0.5 before
    // cutting off: 0.75 gives 25.5 and so 25, and 0.4 gives about 60.5 and so 60. This expects
    // rates between 0 and 1; the exact ends have been handled above.
    const int percent = static_cast<int>(std::trunc((1.0 - double(x)) * 100.0 + 0.5));
    return tr("Reduced speed, ") + QString::number(percent) + tr("% of repeated frames");
}

void PreviewPageAdvancedSidePanel::loadControls(bool full) {
    // Moving a control can send signals that lead back here. A nonzero depth means that the
    // controls are already being set, so the nested call leaves at once.
    if (settingControlsDepth() != 0) return;
    SettingControlsScope scope(this);
    const PresetVariant* preset = currentPreset();
    const UserFilterParameters& source = preset != nullptr ? preset->current : currentDefaults();
    const PreviewMode mode = previewMode();
    if (full) {
        // The values forced by the mode go into this copy. The controls, the warnings and the tab
        // are set from it, while the preset keeps what the user chose.
        UserFilterParameters shown;
        copyWithPresetMode(shown, source, mode);
        for (const Binding& binding : bindings_) binding.load(shown);
        const BaseFiltrationTaskEditorForm* window = editorWindow();
        // The minimum radius depends on the adjusted settings and comes from the editor window.
        // Without a window it is 1, so a warning then needs a radius below 1.
        const int dustMinimum = window != nullptr ? window->minDustAndScratchesRadius(shown) : 1;
        const int repeatedMinimum = window != nullptr ? window->minRepeatedFramesRadius(shown) : 1;
        // This warning also needs the dust filter to be on, unlike the one for repeated frames.
        // With a minimum of 2, a radius of 1 shows it and a radius of 2 hides it.
        dustWarning->setContentVisible(shown.dustFilterOn != 0 && shown.temporalRadius < dustMinimum);
        repeatedFramesWarning->setContentVisible(shown.temporalRadius < repeatedMinimum);
        repeatRateDescription->setText(repeatRateText(shown.repeatRate));
        // After a refusal a group on screen differs from its byte, so the real states are stored
        // back to the preset.
        if (!restoreGroupStates(shown)) storeGroupStatesToPreset();
        selectTab(shown);
        // The benchmark gets `source`, not `shown`, so it works with the settings as they are
        // without the values forced for the preview.
        if (ZtBenchmark* speed = benchmark()) speed->setFilterSettings(source);
    }
    // Runs for a partial load too, so that the buttons follow the mode even when no value was
    // reloaded.
    setTuningButtons(mode);
}

bool PreviewPageAdvancedSidePanel::writeControls(UserFilterParameters& settings) const {
    const PreviewMode mode = previewMode();
    bool changed = false;
    for (const Binding& binding : bindings_) {
        // A skipped binding leaves its field as the caller passed it in, so `settings` has to hold
        // the current values on entry and not a blank record.
        if (ruleWrites(binding.rule, mode)) binding.write(settings, changed);
    }
    return changed;
}

void PreviewPageAdvancedSidePanel::storeGroupStates(UserFilterParameters& settings) const {
    for (size_t i = 0; i < stateGroups_.size(); ++i) {
        if (const CollapsibleGroupBox* group = stateGroups_[i]) {
            // The array index doubles as the FilterGroup value, which is why the builders store
            // each group at its enumerator. A group that was not built leaves its byte alone; 1
            // stands for collapsed.
            groupStateByte(settings, static_cast<FilterGroup>(i)) = group->isCollapsed() ? 1 : 0;
        }
    }
}

bool PreviewPageAdvancedSidePanel::restoreGroupStates(const UserFilterParameters& settings) {
    SettingControlsScope scope(this);
    bool refused = false;
    for (size_t i = 0; i < stateGroups_.size(); ++i) {
        CollapsibleGroupBox* group = stateGroups_[i];
        if (group == nullptr) continue;
        const bool accepted = group->setCollapsed(groupStateByte(settings, static_cast<FilterGroup>(i)) != 0);
        // Refusals count for two groups, the ones that updateControlsState makes non-collapsible
        // while a check runs. The loop goes on after a refusal, so the remaining groups still get
        // their states.
        if (!accepted && (group == temporalNoiseGroup || group == repeatedFramesGroup)) refused = true;
    }
    return !refused;
}

void PreviewPageAdvancedSidePanel::setTuningButtons(PreviewMode mode) {
    // Setting a button may make its group report a toggle. The scope keeps the slots from
    // answering with another mode switch, which could undo the one just made.
    SettingControlsScope scope(this);
    const std::pair<CollapsibleGroupBox*, PreviewMode> buttons[] = {
        {repeatedFramesCheckGroup, kRepeatedFramesMode},
        {noiseLevelCheckGroup, kNoiseLevelMode},
        {localFlickerCheckGroup, kLocalFlickerMode},
        {filterTuningAssistGroup, kSpatialTuningMode},
    };
    for (const auto& [group, groupMode] : buttons) {
        if (group == nullptr || group->toggleButton() == nullptr) continue;
        // A mode matches at most one group: mode 5 presses the noise level button and releases the
        // other three, and the final-result preview releases all four.
        const int state = mode == groupMode ? 1 : 0;
        if (group->toggleButton()->state() != state) group->toggleButton()->setState(state);
    }
}

// ---- the window, the page and the preset ------------------------------------------------------------

void PreviewPageAdvancedSidePanel::attach() {
    PreviewPageSidePanel::attach();
    setTuningButtons(previewMode());
    const std::pair<CollapsibleGroupBox*, void (PreviewPageAdvancedSidePanel::*)()> checks[] = {
        {noiseLevelCheckGroup, &PreviewPageAdvancedSidePanel::onTimeThresholdCheckGBoxToggled},
        {localFlickerCheckGroup, &PreviewPageAdvancedSidePanel::onLocalFlickerCheckGBoxToggled},
        {repeatedFramesCheckGroup, &PreviewPageAdvancedSidePanel::onSlowShutterCheckGBoxToggled},
        {filterTuningAssistGroup, &PreviewPageAdvancedSidePanel::onTuneModeSpatialGBoxToggled},
    };
    for (const auto& [group, slot] : checks) {
        if (group == nullptr) continue;
        group->setHelpVisible(true);
        // Starting and finishing a check arrive at the same slot and ask for the same mode, so the
        // switch behind it has to work as a toggle, as the last line of switchPreviewMode does.
        connect(group, &SidePanelGroupBox::toggled, this, slot);
        // The slot picks the help page by comparing sender() with the groups, so the group itself
        // must be the object that sends the signal.
        connect(group, &SidePanelGroupBox::helpRequested, this, &PreviewPageAdvancedSidePanel::onTuningHelpRequested);
    }
    if (jitterHelpIcon != nullptr) {
        connect(jitterHelpIcon, &ZkIconWidget::pressed, this, &PreviewPageAdvancedSidePanel::onTuningHelpRequested);
    }
    if (CommonEditorPage* owner = page()) {
        connect(owner, &CommonEditorPage::previewModeChanged, this, &PreviewPageAdvancedSidePanel::onPreviewModeChanged);
    }
}

void PreviewPageAdvancedSidePanel::switchPreviewMode(PreviewMode mode) {
    CommonEditorPage* owner = page();
    if (owner == nullptr) return;
    if (auto* previewPage = qobject_cast<PreviewPage*>(owner)) {
        previewPage->switchPreviewMode(mode);
        return;
    }
    // The filter-settings page's own switch (it also brings the page to the front and starts
    // the automatic preview); a page without one toggles the mode itself.
    const QMetaObject* meta = owner->metaObject();
    // The page's type is not known here, so its switch is looked up by name. The method must be a
    // slot, a signal or Q_INVOKABLE to appear in the meta-object, and must take one parameter.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != "switchPreviewMode" || method.parameterCount() != 1) continue;
        // The argument's type name is taken from the method itself, so it matches however the page
        // spells the type. The value is passed by address, and the direct call ends before `mode`
        // goes out of scope.
        method.invoke(owner, Qt::DirectConnection, QGenericArgument(method.parameterTypes().first().constData(), &mode));
        return;
    }
    // Asking for mode 5 while in mode 5 returns to the final result; from another mode it goes to
    // 5.
    owner->setPreviewMode(owner->previewMode() == mode ? kFinalResultPreview : mode);
}

void PreviewPageAdvancedSidePanel::onSlowShutterCheckGBoxToggled() {
    // The depth is nonzero while a load or setTuningButtons moves the button, and then the mode
    // must not change. The next three slots rely on the same test.
    if (settingControlsDepth() == 0) switchPreviewMode(kRepeatedFramesMode);
}

void PreviewPageAdvancedSidePanel::onTimeThresholdCheckGBoxToggled() {
    if (settingControlsDepth() == 0) switchPreviewMode(kNoiseLevelMode);
}

void PreviewPageAdvancedSidePanel::onLocalFlickerCheckGBoxToggled() {
    if (settingControlsDepth() == 0) switchPreviewMode(kLocalFlickerMode);
}

void PreviewPageAdvancedSidePanel::onTuneModeSpatialGBoxToggled() {
    if (settingControlsDepth() == 0) switchPreviewMode(kSpatialTuningMode);
}

void PreviewPageAdvancedSidePanel::onQualityLinkActivated() { filterSettingsTabs->setCurrentIndex(kGeneralTab); }

void PreviewPageAdvancedSidePanel::onPreviewModeChanged() {
    // The new mode may force other fields, so all values are reloaded first. The window's update
    // follows, because the locks are worked out from the button states that the load has set.
    loadControls(true);
    if (BaseFiltrationTaskEditorForm* window = editorWindow()) window->updateControlsState();
}

void PreviewPageAdvancedSidePanel::onTuningHelpRequested() {
    const QObject* from = sender();
    // A sender that matches none of the tests below keeps this page, which is how the Filter
    // Tuning Assist group gets its help.
    int examplePage = 3;
    if (from == noiseLevelCheckGroup) {
        examplePage = 4;
    } else if (from == localFlickerCheckGroup) {
        examplePage = 5;
    } else if (from == repeatedFramesCheckGroup) {
        examplePage = 2;
    } else if (from == jitterHelpIcon) {
        examplePage = 8;
    }
    if (uiHooks().openExampleDialog) uiHooks().openExampleDialog(this, examplePage);
}

void PreviewPageAdvancedSidePanel::onEditorModeChanged() {
    const PresetVariant* preset = currentPreset();
    if (preset == nullptr) return;
    // Takes just the group states and the tab from the preset; the control values stay as they
    // are.
    if (!restoreGroupStates(preset->current)) storeGroupStatesToPreset();
    SettingControlsScope scope(this);
    selectTab(preset->current);
}

void PreviewPageAdvancedSidePanel::onPresetChanged(ZkTask* changedTask, Bool dataChanged, Bool nameChanged,
                                                   Bool loadedFromFile, Bool changedFlagChanged) {
    const PresetVariant* preset = currentPreset();
    if (preset == nullptr) return;
    const PreviewMode mode = previewMode();
    // Tested before loading, since a preset can arrive with the filter of the running check
    // switched off. The page is then sent back to the final result, and the full reload comes
    // through previewModeChanged, so loadControls is not called on that path.
    if (modeApplies(preset->current, mode)) {
        loadControls(dataChanged);
    } else if (CommonEditorPage* owner = page()) {
        owner->setPreviewMode(kFinalResultPreview);
    }
    PreviewPageSidePanel::onPresetChanged(changedTask, dataChanged, nameChanged, loadedFromFile, changedFlagChanged);
}

// ---- enabling, locking and highlighting -------------------------------------------------------------

bool PreviewPageAdvancedSidePanel::tuningOn(const SidePanelGroupBox* group) {
    // State 1 is what setTuningButtons gives the button of the current mode, so the locks follow
    // the buttons and do not ask the page. A missing group or button counts as off.
    return group != nullptr && group->toggleButton() != nullptr && group->toggleButton()->state() == 1;
}

void PreviewPageAdvancedSidePanel::disableFor(QWidget* widget, const void* reason, bool disabled) {
    if (widget == nullptr) return;
    // The parent is tried first: a group nested in another group is locked by that parent as one
    // control. Its own contents are locked instead when the parent is no group, and a widget that
    // fits neither case is left alone.
    if (auto* parentGroup = qobject_cast<SidePanelGroupBox*>(widget->parentWidget())) {
        parentGroup->setControlEnabled(widget, reason, !disabled);
    } else if (auto* group = qobject_cast<SidePanelGroupBox*>(widget)) {
        group->setContentsEnabled(reason, !disabled, true);
    }
}

void PreviewPageAdvancedSidePanel::updateControlsState() {
    PreviewPageSidePanel::updateControlsState();
    const bool temporalOn = temporalFilterGroup != nullptr && temporalFilterGroup->isChecked();
    const bool spatialOn = spatialFilterGroup != nullptr && spatialFilterGroup->isChecked();
    // A check counts only while its filter is on. A pressed button under an unchecked Temporal
    // Filter gives false and locks nothing.
    const bool n = temporalOn && tuningOn(noiseLevelCheckGroup);
    const bool f = temporalOn && tuningOn(localFlickerCheckGroup);
    const bool r = temporalOn && tuningOn(repeatedFramesCheckGroup);
    const bool a = spatialOn && tuningOn(filterTuningAssistGroup);
    const ZkTask* current = task();
    const Image* source = current != nullptr ? current->workingImage() : nullptr;
    // With no task or no image the source counts as colour, so the chroma rows stay usable.
    const bool mono = source != nullptr && source->mono();
    // The address of a check's group is the key of its locks. Every pass sets or lifts each key
    // separately, so ending one rule does not speak for another that still holds the same widget.
    const void* nReason = noiseLevelCheckGroup;
    const void* fReason = localFlickerCheckGroup;
    const void* rReason = repeatedFramesCheckGroup;
    const void* aReason = filterTuningAssistGroup;

    for (QWidget* row : chromaRows) disableFor(row, &kMonoReason, mono);
    disableFor(chrominanceGroup, &kMonoReason, mono);
    if (const PresetVariant* preset = currentPreset()) {
        for (size_t i = 0; i < rangeRows.size(); ++i) {
            // A range can be edited only while its band has an amount above zero: 0.0 locks the
            // row and 0.5 frees it. The amount is read from the preset, not from the slider, so a
            // moved slider counts here once its value has been written.
            disableFor(rangeRows[i], &kRangeReason, !(preset->current.bandSharpening[i] > 0.0f));
        }
    }
    for (QWidget* widget : {static_cast<QWidget*>(temporalQualityRow), static_cast<QWidget*>(temporalAmountGroup),
                            static_cast<QWidget*>(jitterGroup), static_cast<QWidget*>(dustGroup)}) {
        disableFor(widget, nReason, n);
        disableFor(widget, fReason, f);
        disableFor(widget, rReason, r);
    }
    // The noise and local flicker checks work inside the Temporal Noise group, so just the
    // repeated-frames check locks it as a whole. Each of the other two locks its counterpart's row
    // instead.
    disableFor(temporalNoiseGroup, rReason, r);
    disableFor(noiseLevelCheckRow, fReason, f);
    disableFor(localFlickerCheckRow, nReason, n);
    disableFor(frameFlickerRow, nReason, n);
    disableFor(frameFlickerRow, fReason, f);
    disableFor(repeatedFramesGroup, nReason, n);
    disableFor(repeatedFramesGroup, fReason, f);
    if (temporalFilterGroup != nullptr) {
        temporalFilterGroup->setHeaderControlsEnabled(nReason, !n);
        temporalFilterGroup->setHeaderControlsEnabled(rReason, !r);
        temporalFilterGroup->setHeaderControlsEnabled(fReason, !f);
    }
    if (spatialFilterGroup != nullptr) spatialFilterGroup->setHeaderControlsEnabled(aReason, !a);
    disableFor(noiseReductionAmountGroup, aReason, a);
    disableFor(sharpeningGroup, aReason, a);

    // 1. The groups a running check works in stay open.
    if (temporalNoiseGroup != nullptr) temporalNoiseGroup->setCollapsible(!(n || f));
    if (repeatedFramesGroup != nullptr) repeatedFramesGroup->setCollapsible(!r);
    // 2. The temporal amount is forced during the temporal checks: no reset meanwhile.
    temporalScrollPanel->scrollArea->setControlIgnored(temporalAmountSlider, n || f || r);
    // 3. Tabs.
    setTabsEnabled(!a, !(n || f || r), !(n || f || r || a));
    // 4. The tips of the tuning groups follow their buttons.
    for (const TuningTips& tips : tuningTips_) {
        // The tip tells what the next click does: the start text while the check is idle, the
        // finish text while it runs.
        if (tips.group != nullptr) tips.group->setHeaderToolTip(tuningOn(tips.group) ? tips.finish : tips.start);
    }
    // 5. Highlighting.
    const bool temporalCheck = n || f || r;
    for (SidePanelGroupBox* group : {static_cast<SidePanelGroupBox*>(temporalFilterGroup),
                                     static_cast<SidePanelGroupBox*>(radiusRow), static_cast<SidePanelGroupBox*>(adaptRow)}) {
        if (group != nullptr) group->setHighlighted(temporalCheck);
    }
    if (noiseLevelCheckRow != nullptr) noiseLevelCheckRow->setHighlighted(n);
    if (localFlickerCheckRow != nullptr) localFlickerCheckRow->setHighlighted(f);
    if (repeatedFramesGroup != nullptr) repeatedFramesGroup->setHighlighted(r);
    for (SidePanelGroupBox* group :
         {static_cast<SidePanelGroupBox*>(spatialFilterGroup), static_cast<SidePanelGroupBox*>(spatialQualityRow),
          static_cast<SidePanelGroupBox*>(filterTuningAssistGroup), static_cast<SidePanelGroupBox*>(noiseLevelGroup),
          static_cast<SidePanelGroupBox*>(artifactRemovalGroup), static_cast<SidePanelGroupBox*>(edgeSmoothingGroup)}) {
        if (group != nullptr) group->setHighlighted(a);
    }
    if (ZkTabWidgetTabBar* bar = filterSettingsTabs->zkTabBar()) {
        bar->setTabHighlighted(0, r);
        bar->setTabHighlighted(1, a);
    }
}

}  // namespace brelka
