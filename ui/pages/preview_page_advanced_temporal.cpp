// The "Temporal settings" page of the advanced filter-settings panel: quality mode and
// radius, the temporal noise level with the two mask checks, flicker, the temporal amount,
// repeated frames with their check, jitter of details, dust and scratches and the adaptation
// to changing noise.
#include "ui/pages/preview_page_advanced_side_panel.h"

#include "ui/editor/variant_toolbar.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"

#include <QFont>
#include <QLabel>

namespace brelka {
namespace {

// Joins the parts with newlines into one text. An empty QString() between two parts leaves a blank
// line: {"a", QString(), "b"} becomes "a\n\nb". A part may itself hold several lines, which lets a
// shared block be nested in a larger text.
QString lines(std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('\n')); }

}  // namespace

// Percent stops for the Repeat Rate slider, ascending and unevenly spaced. Besides the tens they
// hold 25 and 75 for quarters and 33 and 67 for thirds. The list is built on the first call and
// lives until the program ends, so the returned reference can be kept. Values have to stay within
// the slider's 0 to 100 range.
const QList<int>& PreviewPageAdvancedSidePanel::repeatRatePositions() {
    static const QList<int> positions{0, 10, 20, 25, 30, 33, 40, 50, 60, 67, 70, 75, 80, 90, 100};
    return positions;
}

// Builds the page from top to bottom. Most add calls receive the address of a member pointer, and
// later lines use that member as the parent of further controls or hand it to a bind call.
// Creation therefore has to precede binding, and a group has to precede its contents.
// temporalScrollPanel is dereferenced at once, so it must exist before this runs.
void PreviewPageAdvancedSidePanel::buildTemporalPage() {
    SidePanelScrollArea* area = temporalScrollPanel->scrollArea;
    QWidget* content = temporalScrollPanel->scrollAreaWidgetContents;
    setupSettingsPage(area, tr("Temporal settings"));
    // Bound by reference on purpose: the sliders below receive addresses of its fields, such as
    // &d.temporalRadius. With a local copy those addresses would point into an object that is gone
    // once this method returns.
    const UserFilterParameters& d = currentDefaults();
    // Shared look of the collapsible groups on this page. Dust and Scratches adds HeaderCheckBox
    // to it because that group can be switched on and off as a whole.
    constexpr int kGroup = SidePanelGroupBox::TitleBold | SidePanelGroupBox::TitleCollapses |
                           SidePanelGroupBox::HeaderIcon | SidePanelGroupBox::ResetButton;
    // The slider flags build on each other. The two flicker sliders use kSlider alone because
    // their 0 to 50 scale is a plain number, while the others show a percentage.
    constexpr int kSlider = SidePanelScrollArea::ResetButton | SidePanelScrollArea::LiveUpdate;
    constexpr int kPercent = kSlider | SidePanelScrollArea::PercentSuffix;
    // Used for the two Amount sliders, where 0% means that nothing is reduced. Repeat Rate stays
    // with kPercent, since 0% there is a real setting: no repeated frames.
    constexpr int kPercentOff = kPercent | SidePanelScrollArea::ZeroIsOff;

    // Outermost group of the page; the sections below hang from it directly or through nested
    // groups. It cannot be collapsed, and its header check box is the switch for the temporal
    // filter.
    area->addFlatPanelGroupBox(content, &temporalFilterGroup, tr("Temporal Filter"), QString(),
                               QStringLiteral("Enable Temporal Filter"),
                               SidePanelGroupBox::TitleBold | SidePanelGroupBox::HeaderCheckBox |
                                   SidePanelGroupBox::ResetButton | SidePanelGroupBox::NotCollapsible,
                               defaultFlag(d.temporalFilterOn), 0);
    // The accessor takes a settings object and returns a reference to the field, so one small
    // function serves both reading and writing, on whichever settings object it is given. The
    // other bindings that take a lambda follow the same pattern.
    bindGroup(temporalFilterGroup, [](UserFilterParameters& s) -> uint8_t& { return s.temporalFilterOn; }, kAlways);

    // Quality mode and radius.
    const QString qualityTip = lines({QStringLiteral("Select Quality Mode of Temporal Filter"),
                                      QStringLiteral("Higher quality mode delivers better filtration results but "
                                                     "reduces processing speed")});
    area->addContainerGroupBox(temporalFilterGroup, &temporalQualityRow, QString(), 2, false, false);
    // The translator is lent as a raw pointer and stays owned by the panel. It has to be created
    // before this page is built, or get() would pass null.
    temporalQualityCombo = addCombo(area, temporalQualityRow, tr("Quality Mode"), qualityTip,
                                    {QStringLiteral("Normal"), QStringLiteral("High")},
                                    {QStringLiteral("Normal (Faster)"), QStringLiteral("High (Slower)")},
                                    temporalQualityTranslator_.get(), tr("Temporal Quality Mode"));
    // bindCombo works on an int32_t reference, hence the cast; dustMode further down binds without
    // one. The cast relies on temporalQualityMode being exactly 32 bits wide: with another size,
    // access through the reference would touch the wrong bytes.
    bindCombo(temporalQualityCombo,
              [](UserFilterParameters& s) -> int32_t& { return reinterpret_cast<int32_t&>(s.temporalQualityMode); },
              kAlways);
    area->addContainerGroupBox(temporalFilterGroup, &radiusRow, QString(), 2, false, false);
    // Plain digits need no translation, so one static array is enough. It needs five entries, one
    // for each radius from 1 to 5, and so does the array after it.
    static const QString radiusLabels[] = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                           QStringLiteral("4"), QStringLiteral("5")};
    // Not static, unlike the digits: tr() gives the text for the language in use at the time of
    // the call, and a static array would keep the language of the first build.
    const QString frames[] = {tr("1 frame"), tr("2 frames"), tr("3 frames"), tr("4 frames"), tr("5 frames")};
    area->addLabeledSlider(radiusRow, tr("Radius"),
                           QStringLiteral("Radius determines the number of consecutive frames (before and after the "
                                          "current one) used for temporal filtration"),
                           &radiusSlider, radiusLabels, frames, frames, 1, 5, &d.temporalRadius, QString(), QString(),
                           tr("Radius"), 0, 0, false, true, false);
    // Radius has a binder of its own that takes neither a field accessor nor an availability
    // constant. It is also the setting that the two warnings further down ask the user to
    // increase.
    bindRadius(radiusSlider);
    area->addSeparator(temporalFilterGroup, 0);

    // Temporal noise: the noise level with its check, flicker with its check, the amount.
    area->addCollapsibleGroupBox(temporalFilterGroup, &temporalNoiseGroup, tr("Temporal Noise"),
                                 QStringLiteral("Temporal Noise filter reduces the noise present in video using data "
                                                "from several consecutive frames"),
                                 kGroup, nullptr, 2);
    // Registers the group under its FilterGroup value. The slot stores a copy of the pointer, so
    // this line must follow the call that creates the group. Six groups of this page are
    // registered this way; the noise level and local flicker checks are not among them.
    stateGroups_[size_t(FilterGroup::TemporalNoise)] = temporalNoiseGroup;

    // One container holds both the check and its slider, which keeps Noise Level beside the Begin
    // and Finish steps that ask the user to adjust it.
    area->addContainerGroupBox(temporalNoiseGroup, &noiseLevelCheckRow, QString(), 2, true, false);
    // Unlike the add calls on the area, this helper returns the new group. It takes two texts, one
    // for the state before Begin and one for the state in which Finish is offered.
    noiseLevelCheckGroup = addTuningGroup(
        area, noiseLevelCheckRow, tr("Noise Level Check"),
        lines({QStringLiteral("Check the Temporal Filter mask to find the optimal value of Noise Level."), QString(),
               QStringLiteral("Click Begin to show the Temporal Filter mask."),
               QStringLiteral("Adjust Noise Level while watching the mask to make it sufficiently cover the noisy "
                              "areas of the frame.")}),
        lines({QStringLiteral("Check the Temporal Filter mask to find the optimal value of Noise Level."), QString(),
               QStringLiteral("Click Finish to finalize the tuning process.")}));
    const QString levelTip =
        lines({QStringLiteral("Noise Level determines the balance between sufficient reduction of all noise elements "
                              "and preservation of moving details by temporal filter"),
               QStringLiteral("- higher values -> more temporal noise reduction, less attention to moving details"),
               QStringLiteral("- lower values  -> less temporal noise reduction, more attention to moving details")});
    // The shown scale is shifted against the stored one: 250 percent steps cover 0.0 to 2.5, or
    // 0.01 each. So -100% stores 0.0, 0% stores 1.0 and 150% stores 2.5. Changing one pair of
    // limits without the other would change what saved values mean.
    area->addSlider(noiseLevelCheckRow, nullptr, tr("Noise Level"), nullptr, QString(), 0.0f, 2.5f, QString(),
                    &temporalNoiseLevelSlider, levelTip, -100, 150, 5, 20, &d.temporalNoiseLevel,
                    tr("Temporal Noise Level"), &temporalNoiseLevelLabel, levelTip, kPercent, 0, 0);
    bindSlider(temporalNoiseLevelSlider, [](UserFilterParameters& s) -> float& { return s.temporalNoiseLevel; },
               kAlways);

    area->addContainerGroupBox(temporalNoiseGroup, &localFlickerCheckRow, QString(), 2, true, false);
    localFlickerCheckGroup = addTuningGroup(
        area, localFlickerCheckRow, tr("Local Flicker Check"),
        lines({QStringLiteral("Check the Local Flicker mask to find the optimal value of Local Flicker setting."),
               QString(), QStringLiteral("Click Begin to show the Local Flicker mask."),
               QStringLiteral("Adjust Local Flicker setting while watching the mask to make it sufficiently cover the "
                              "areas where local flicker is present.")}),
        lines({QStringLiteral("Check the Local Flicker mask to find the optimal value of Local Flicker setting."),
               QString(), QStringLiteral("Click Finish to finalize the tuning process.")}));
    const QString localTip = lines(
        {QStringLiteral("The strength of local (part of frame) flicker to be reduced"),
         QStringLiteral("- higher values -> stronger brightness variations are considered flicker, stronger "
                        "reduction of local flicker"),
         QStringLiteral("- lower values  -> weaker brightness variations are considered flicker, less reduction of "
                        "local flicker")});
    // Shown and stored limits are both 0 to 50, so the number on the slider is the threshold
    // itself, with no percent conversion.
    area->addSlider(localFlickerCheckRow, nullptr, tr("Local Flicker"), nullptr, QString(), 0.0f, 50.0f, QString(),
                    &localFlickerSlider, localTip, 0, 50, 1, 5, &d.localFlickerThreshold,
                    tr("Local Flicker Threshold"), nullptr, localTip, kSlider, 0, 0);
    bindSlider(localFlickerSlider, [](UserFilterParameters& s) -> float& { return s.localFlickerThreshold; },
               kAlways);

    area->addContainerGroupBox(temporalNoiseGroup, &frameFlickerRow, QString(), 2, true, false);
    const QString frameTip = lines(
        {QStringLiteral("The strength of whole-frame flicker to be reduced"),
         QStringLiteral("- higher values -> stronger brightness variations are considered flicker, stronger "
                        "reduction of whole-frame flicker"),
         QStringLiteral("- lower values  -> weaker brightness variations are considered flicker, less reduction of "
                        "whole-frame flicker")});
    // Same one-to-one scale as Local Flicker, but this row has no check group, so the slider
    // stands alone in its container.
    area->addSlider(frameFlickerRow, nullptr, tr("Frame Flicker"), nullptr, QString(), 0.0f, 50.0f, QString(),
                    &frameFlickerSlider, frameTip, 0, 50, 1, 5, &d.frameFlickerThreshold,
                    tr("Full Frame Flicker Threshold"), nullptr, frameTip, kSlider, 0, 0);
    bindSlider(frameFlickerSlider, [](UserFilterParameters& s) -> float& { return s.frameFlickerThreshold; },
               kAlways);

    const QString amountTip = lines({QStringLiteral("Amount of temporal noise reduction"),
                                     QStringLiteral("- high values -> more reduction of detected noise"),
                                     QStringLiteral("- low values  -> less reduction of detected noise")});
    // Nested in the Temporal Noise group, not in the outer filter group, so collapsing Temporal
    // Noise hides the amount as well.
    area->addCollapsibleGroupBox(temporalNoiseGroup, &temporalAmountGroup, tr("Noise Reduction Amount"), amountTip,
                                 kGroup, nullptr, 2);
    stateGroups_[size_t(FilterGroup::TemporalAmount)] = temporalAmountGroup;
    // Shown 0 to 100 and stored 0.0 to 1.0, so 60% is kept as 0.6.
    area->addSlider(temporalAmountGroup, nullptr, tr("Amount"), nullptr, QString(), 0.0f, 1.0f, QString(),
                    &temporalAmountSlider, amountTip, 0, 100, 5, 20, &d.temporalAmount,
                    tr("Temporal Noise Reduction Amount"), &temporalAmountLabel, amountTip, kPercentOff, 0, 0);
    // The only binding here with kUnlessTemporalChecks. The noise level and flicker sliders, two
    // of which are adjusted during a check, are bound with kAlways instead.
    bindSlider(temporalAmountSlider, [](UserFilterParameters& s) -> float& { return s.temporalAmount; },
               kUnlessTemporalChecks);
    // The parent is the outer group again, although the last controls went two levels deeper. With
    // the inner group as parent the line would belong to a collapsible section instead of dividing
    // two sections.
    area->addSeparator(temporalFilterGroup, 0);

    // Repeated frames.
    area->addCollapsibleGroupBox(
        temporalFilterGroup, &repeatedFramesGroup, tr("Repeated Frames"),
        lines({QStringLiteral("Special treatment for clips with repeated frames:"),
               QStringLiteral("- clips shot in \"slow shutter\" or \"night\" mode"),
               QStringLiteral("- clips where frame rate has been artificially increased by duplication of some frames"),
               QStringLiteral("- clips where in-camera noise reduction created frames with repeated noise")}),
        kGroup, nullptr, 2);
    stateGroups_[size_t(FilterGroup::RepeatedFrames)] = repeatedFramesGroup;
    // Opening block shared by the Begin and Finish texts. It already holds a line break, and
    // lines() keeps it, so the Begin text comes out as five lines including the blank one.
    const QString checkIntro = lines(
        {QStringLiteral("Repeated Frames Check helps to find the optimal Repeat Rate using a visually enhanced preview "
                        "(Assist Image)."),
         QStringLiteral("The preview emphasizes the areas of the frame where noise reduction is insufficient.")});
    repeatedFramesCheckGroup = addTuningGroup(
        area, repeatedFramesGroup, tr("Repeated Frames Check"),
        lines({checkIntro, QString(),
               QStringLiteral("Click Begin to start the tuning process and then adjust Repeat Rate while watching the "
                              "image in preview "),
               QStringLiteral("to find the Repeat Rate value that completely removes noise yet preserves details.")}),
        lines({checkIntro, QString(), QStringLiteral("Click Finish to finalize the tuning process.")}));
    // This check is registered in addition to the group around it, so its state can be handled
    // apart from the Repeat Rate slider in the same group.
    stateGroups_[size_t(FilterGroup::RepeatedFramesCheck)] = repeatedFramesCheckGroup;
    const QString rateTip =
        lines({QStringLiteral("Amount of repeated frames (or frames with repeated noise) in the current clip"),
               QString(), QStringLiteral("For example: "),
               QStringLiteral("0% -> all frames are unique, no repeated frames "),
               QStringLiteral("20% -> each 5th frame repeats the preceding 4th frame "),
               QStringLiteral("50% -> every second frame repeats the preceding frame "),
               QStringLiteral("66% -> every second and third frames repeat the preceding frame "),
               QStringLiteral("etc.")});
    // The float limits are reversed on purpose: 0% stores 1.0, 20% stores 0.8 and 100% stores 0.0.
    // The field thus holds the share of unique frames although its name and the slider speak of
    // repeats. Code that reads repeatRate directly has to allow for this.
    area->addSlider(repeatedFramesGroup, nullptr, tr("Repeat Rate"), nullptr, QString(), 1.0f, 0.0f, QString(),
                    &repeatRateSlider, rateTip, 0, 100, 1, 20, &d.repeatRate, tr("Repeat Rate"), &repeatRateLabel,
                    rateTip, kPercent, 0, 0);
    // The stops are in slider percent, not in the reversed stored value. If the slider is of
    // another class, the cast gives null and it simply keeps its ordinary 0 to 100 range.
    if (auto* fixed = qobject_cast<FixedPosSlider*>(repeatRateSlider)) fixed->setPositions(repeatRatePositions());
    bindSlider(repeatRateSlider, [](UserFilterParameters& s) -> float& { return s.repeatRate; }, kAlways);
    // Created with empty text and kept in a member so that a description can be filled in later.
    // The warning notes pass nullptr instead, because their text is fixed and only their container
    // is shown or hidden.
    area->addNote(repeatedFramesGroup, &repeatRateDescription, QString(), QString(), 2, 0);
    // The container carries the long explanation, while the note inside shows the short message
    // and icon. Keeping the container in a member lets both appear and disappear together.
    area->addContainerGroupBox(
        repeatedFramesGroup, &repeatedFramesWarning,
        lines({QStringLiteral("Slow Shutter mode requires more input frames to work correctly."),
               QStringLiteral("Please increase Radius in Temporal Filter section.")}),
        2, true, false);
    area->addNote(repeatedFramesWarning, nullptr, QStringLiteral("Radius is too small for current settings"),
                  QStringLiteral("Warning.png"), 0, 0);
    area->addSeparator(temporalFilterGroup, 0);

    // Jitter of details.
    area->addCollapsibleGroupBox(temporalFilterGroup, &jitterGroup, tr("Jitter of Details"),
                                 QStringLiteral("This filter reduces jitter of fine details (\"heat haze\" effect) "
                                                "caused by video compression or inaccurate profiling"),
                                 kGroup, nullptr, 2);
    stateGroups_[size_t(FilterGroup::JitterOfDetails)] = jitterGroup;
    const QString jitterTip =
        lines({QStringLiteral("Jitter filter's threshold determines where this filter is applied"),
               QStringLiteral("- too low values  -> jitter of fine details not sufficiently reduced, lower sharpness"),
               QStringLiteral("- too high values -> loss of fine details or unnatural residual noise")});
    // Shifted like Noise Level, with a longer range: -100% stores 0.0, 0% stores 1.0 and 300%
    // stores 4.0. This is the one slider here with a help icon, which takes the HelpIcon flag, a
    // pointer to receive the icon and the text for it.
    area->addSlider(jitterGroup, nullptr, tr("Threshold"), &jitterHelpIcon, QString(), 0.0f, 4.0f, jitterTip,
                    &jitterThresholdSlider, jitterTip, -100, 300, 5, 20, &d.jitterThreshold, tr("Filter Threshold"),
                    nullptr, jitterTip, kPercent | SidePanelScrollArea::HelpIcon, 0, 0);
    bindSlider(jitterThresholdSlider, [](UserFilterParameters& s) -> float& { return s.jitterThreshold; }, kAlways);
    area->addCheckBox(jitterGroup, &extendedFiltrationCheck, nullptr, nullptr, defaultFlag(d.extendedJitter),
                      tr("Extended Filtration"), QStringLiteral("More aggressive reduction of jitter of fine details"),
                      2, 0);
    bindFlag(extendedFiltrationCheck, [](UserFilterParameters& s) -> uint8_t& { return s.extendedJitter; }, kAlways);
    area->addSeparator(temporalFilterGroup, 0);

    // Dust and scratches.
    area->addCollapsibleGroupBox(temporalFilterGroup, &dustGroup, tr("Dust and Scratches"),
                                 QStringLiteral("This filter removes dust, scratches, spots, etc."),
                                 kGroup | SidePanelGroupBox::HeaderCheckBox, defaultFlag(d.dustFilterOn), 2);
    // Two members name the same widget, and the state table holds it a third time. Code that
    // replaces the group has to update them together.
    dustAndScratchesGroup = dustGroup;
    stateGroups_[size_t(FilterGroup::DustAndScratches)] = dustGroup;
    // A collapsible group announces no switch of its own: its check box commits here.
    connect(dustGroup, &SidePanelGroupBox::toggled, this, &PreviewPageSidePanel::updateFilterFromControls);
    // The switch, mode, threshold and amount of this filter share kUnlessMaskModes, so the whole
    // section becomes available or unavailable together. A control added to this group should
    // normally use the same constant.
    bindGroup(dustGroup, [](UserFilterParameters& s) -> uint8_t& { return s.dustFilterOn; }, kUnlessMaskModes);
    // Only one list of labels is given here; the second, which Quality Mode fills with longer
    // wording, stays empty.
    dustModeCombo = addCombo(
        area, dustGroup, tr("Mode"),
        lines({QStringLiteral("Mode determines general thoroughness of Dust and Scratches filter"),
               QStringLiteral("(in Aggressive mode, more image elements are considered dust and scratches)")}),
        {tr("Normal"), tr("Aggressive")}, {}, dustModeTranslator_.get(), tr("Dust and Scratches Mode"));
    bindCombo(dustModeCombo, [](UserFilterParameters& s) -> int32_t& { return s.dustMode; }, kUnlessMaskModes);
    area->addContainerGroupBox(
        dustGroup, &dustWarning,
        lines({QStringLiteral("Dust and Scratches filter requires more input frames to work correctly."),
               QStringLiteral("Please increase Radius in Temporal Filter section.")}),
        2, true, false);
    area->addNote(dustWarning, nullptr, QStringLiteral("Radius is too small for current settings"),
                  QStringLiteral("Warning.png"), 0, 0);
    const QString thresholdTip =
        lines({QStringLiteral("Threshold controls the aggressiveness of Dust and Scratches filter"),
               QStringLiteral("- higher values  -> more aggressive filtration, less attention to details"),
               QStringLiteral("- lower values  -> less aggressive filtration, better preserving details")});
    // No shift on this scale, unlike the Jitter threshold: 0% stores 0.0, 250% stores 2.5 and 500%
    // stores 5.0.
    area->addSlider(dustGroup, nullptr, tr("Threshold"), nullptr, QString(), 0.0f, 5.0f, QString(),
                    &dustThresholdSlider, thresholdTip, 0, 500, 5, 20, &d.dustThreshold,
                    tr("Dust and Scratches Threshold"), nullptr, thresholdTip, kPercent, 0, 0);
    bindSlider(dustThresholdSlider, [](UserFilterParameters& s) -> float& { return s.dustThreshold; },
               kUnlessMaskModes);
    // Shared by the two tips of the Amount slider, which differ only in their first line.
    const QString dustAmountLines =
        lines({QStringLiteral("- high values -> more reduction of detected dust and scratches"),
               QStringLiteral("- low values  -> less reduction of detected dust and scratches")});
    area->addSlider(dustGroup, nullptr, tr("Amount"), nullptr, QString(), 0.0f, 1.0f, QString(), &dustAmountSlider,
                    lines({QStringLiteral("Adjust amount of reduction applied by this filter"), dustAmountLines}), 0,
                    100, 5, 20, &d.dustAmount, tr("Dust and Scratches Amount"), &dustAmountLabel,
                    lines({QStringLiteral("Amount of reduction applied by this filter"), dustAmountLines}), kPercentOff,
                    0, 0);
    bindSlider(dustAmountSlider, [](UserFilterParameters& s) -> float& { return s.dustAmount; }, kUnlessMaskModes);
    area->addSeparator(temporalFilterGroup, 0);

    // Adapt to changing noise.
    area->addContainerGroupBox(temporalFilterGroup, &adaptRow, QString(), 2, false, false);
    // Starts as null and is filled by addCheckBox, so the check below skips the styling when no
    // caption was handed back.
    LinkLabel* adaptCaption = nullptr;
    area->addCheckBox(adaptRow, &adaptCheck, &adaptCaption, nullptr, defaultFlag(d.adaptToChangingNoise),
                      tr("Adapt to Changing Noise"),
                      QStringLiteral("Automatically adjust processing when clip's noise changes over time"), 0, 0);
    if (adaptCaption != nullptr) {
        // The current font is copied, changed and set again, which keeps the caption's family and
        // size and alters only its weight.
        QFont bold = adaptCaption->font();
        bold.setBold(true);
        adaptCaption->setFont(bold);
    }
    bindFlag(adaptCheck, [](UserFilterParameters& s) -> uint8_t& { return s.adaptToChangingNoise; }, kAlways);

    // Hidden until the controls are loaded.
    repeatedFramesWarning->setContentVisible(false);
    // Both hiding calls dereference the containers made above, so they have to stay after the two
    // sections that create them.
    dustWarning->setContentVisible(false);
}

}  // namespace brelka
