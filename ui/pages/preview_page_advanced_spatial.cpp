// The "Spatial settings" and "General settings" pages of the advanced filter-settings panel:
// the tuning assist, the quality mode, the channel and band amounts and noise levels,
// artifact removal, edge smoothing and sharpening; mixing with the original and the
// performance block.
#include "ui/pages/preview_page_advanced_side_panel.h"

#include "ui/editor/variant_toolbar.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"

#include <QLabel>
#include <QToolButton>

namespace brelka {
namespace {

// Puts a line break between the parts and none at the end. An empty QString() among them yields a
// blank line, as in the tuning-assist tips, where it separates the introduction from the
// instructions.
QString lines(std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('\n')); }

// The flags of a plain collapsible group on these pages. Groups with a switch of their own, such
// as Artifact Removal, add HeaderCheckBox at the call.
constexpr int kGroup = SidePanelGroupBox::TitleBold | SidePanelGroupBox::TitleCollapses |
                       SidePanelGroupBox::HeaderIcon | SidePanelGroupBox::ResetButton;
// Used as it stands for levels and thresholds, where 0 on the scale is a neutral middle position.
// kPercentOff adds ZeroIsOff for amounts, where 0 means that the effect is not applied.
constexpr int kPercent =
    SidePanelScrollArea::ResetButton | SidePanelScrollArea::LiveUpdate | SidePanelScrollArea::PercentSuffix;
constexpr int kPercentOff = kPercent | SidePanelScrollArea::ZeroIsOff;

// The text is built on the first call and shared afterwards. Returning a reference works because
// the static object lives until the program ends; the other tip functions without a parameter do
// the same.
const QString& amountLines() {
    static const QString text = lines({QStringLiteral("- high values -> more reduction of detected noise"),
                                       QStringLiteral("- low values  -> less reduction of detected noise")});
    return text;
}
// Goes with the sliders whose scale runs from -100 to 150, hence the talk of positive and negative
// values. Scales that start at 0 use the families with high and low values.
const QString& levelLines() {
    static const QString text = lines({QStringLiteral("- positive values  -> more image elements are considered noise"),
                                       QStringLiteral("- negative values -> fewer image elements are considered noise")});
    return text;
}
// Returns by value because the text depends on the argument: "dots" gives a line ending in "more
// dots are considered noise" and its counterpart with "fewer dots".
QString artifactLines(const QString& what) {
    return lines({QStringLiteral("- positive values  -> more ") + what + QStringLiteral(" are considered noise"),
                  QStringLiteral("- negative values -> fewer ") + what + QStringLiteral(" are considered noise")});
}
const QString& smoothingLines() {
    static const QString text = lines({QStringLiteral("- high values -> more smoothing of edges"),
                                       QStringLiteral("- low values  -> less smoothing, keep edges rough")});
    return text;
}
const QString& sharpeningLines() {
    static const QString text = lines(
        {QStringLiteral("- high values -> more sharpening"), QStringLiteral("- low values  -> less sharpening")});
    return text;
}
const QString& mixLines() {
    static const QString text =
        lines({QStringLiteral("- high values -> more of filter effect, less of original frame"),
               QStringLiteral("- low values  -> less of filter effect, more of original frame")});
    return text;
}

// A chain of pieces and, after a line break, the family's lines.
QString chain(const QString& before, const QString& x, const QString& after, const QString& tail) {
    // `x` is the varying word inside the sentence. With "Amount of noise reduction applied to ",
    // "Cr channel" and " component" the first line reads as one sentence and the family's two
    // lines follow below. The spaces around the word belong to `before` and `after`, so leaving
    // them out would run the words together.
    return before + x + after + QLatin1Char('\n') + tail;
}

// One row for each colour channel. The loops use one index both for this table and for the channel
// arrays of the settings, so the order 0 luminance, 1 Cr, 2 Cb must not change on one side alone.
struct ChannelRow {
    // The table holds plain literals marked for translation, and tr is applied at the point of
    // use, when the page is built. The context named in the macro has to be the panel's class, or
    // tr would not find the text.
    const char* caption;
    const char* icon;
    // Placed in the middle of the tips' sentences without translation, so it brings the word
    // "channel" along.
    const char* word;
};
const ChannelRow kChannels[] = {
    {QT_TRANSLATE_NOOP("brelka::PreviewPageAdvancedSidePanel", "Luminance"), "ChannelY.png", "Luminance channel"},
    {QT_TRANSLATE_NOOP("brelka::PreviewPageAdvancedSidePanel", "Cr"), "ChannelCr.png", "Cr channel"},
    {QT_TRANSLATE_NOOP("brelka::PreviewPageAdvancedSidePanel", "Cb"), "ChannelCb.png", "Cb channel"},
};

// One row for each frequency band, from fine to coarse, with the index of the settings' band
// arrays. Reduction amounts and noise levels use all five rows; artifact removal, edge smoothing
// and sharpening use the first three. Inserting a row before the end would shift every later row
// to another field.
struct BandRow {
    const char* caption;
    const char* icon;
    const char* word;
    // Serves as the icon's tip on the reduction and noise level sliders. The other sections
    // compose their own example text from `word` or a list of their own.
    const char* example;
    // The front part of a control's name: "High Freq" and " Noise Level" make "High Freq Noise
    // Level". The joined string goes through tr as a whole, so a translation is looked up for the
    // full name and not for its parts.
    const char* name;
};
const BandRow kBands[] = {
    {QT_TRANSLATE_NOOP("brelka::PreviewPageAdvancedSidePanel", "High"), "HFImage.png", "high-frequency",
     "Example of high-frequency noise / fine grain", "High Freq"},
    {QT_TRANSLATE_NOOP("brelka::PreviewPageAdvancedSidePanel", "Mid"), "MFImage.png", "medium-frequency",
     "Example of medium-frequency noise / medium-size grain", "Mid Freq"},
    {QT_TRANSLATE_NOOP("brelka::PreviewPageAdvancedSidePanel", "Low"), "LFImage.png", "low-frequency",
     "Example of low-frequency noise / large-size grain", "Low Freq"},
    {QT_TRANSLATE_NOOP("brelka::PreviewPageAdvancedSidePanel", "Very Low"), "VLFImage.png", "very low-frequency",
     "Example of very low-frequency noise / very large-size grain", "Very Low Freq"},
    {QT_TRANSLATE_NOOP("brelka::PreviewPageAdvancedSidePanel", "Ultra Low"), "ULFImage.png", "ultra low-frequency",
     "Example of ultra low-frequency noise / ultra large-size grain", "Ultra Low Freq"},
};

}  // namespace

// Works through the page section by section. The steps repeat: an add call fills a widget pointer,
// the widget is bound to its field, and a collapsible group is also entered in stateGroups_. A
// control without a binding would be neither loaded nor written, and a group without an entry
// would lose its collapsed state. The translators must exist before this runs, because the quality
// combo box and the range sliders receive them here.
void PreviewPageAdvancedSidePanel::buildSpatialPage() {
    SidePanelScrollArea* area = spatialScrollPanel->scrollArea;
    QWidget* content = spatialScrollPanel->scrollAreaWidgetContents;
    setupSettingsPage(area, tr("Spatial settings"));
    // Has to stay a reference. The addresses of its fields are passed to the sliders as defaults,
    // and with a local copy they would point to a record that ends with this function.
    const UserFilterParameters& d = currentDefaults();
    // The words are string literals, so the returned views stay valid and become a QString where
    // one is needed.
    const auto channel = [](const ChannelRow& row) { return QLatin1String(row.word); };
    const auto band = [](const BandRow& row) { return QLatin1String(row.word); };
    // A slider row of its own container, so that the whole row can be disabled.
    const auto rowFor = [area](QWidget* group, const QString& toolTip) {
        // Callers keep the returned row in chromaRows or rangeRows, and updateControlsState passes
        // it to disableFor, which locks it through its parent group. Icon, caption and slider are
        // then locked as one.
        ContainerGroupBox* row = nullptr;
        area->addContainerGroupBox(group, &row, toolTip, 2, true, false);
        return row;
    };

    area->addFlatPanelGroupBox(content, &spatialFilterGroup, tr("Spatial Filter"), QString(),
                               QStringLiteral("Enable Spatial Filter"),
                               SidePanelGroupBox::TitleBold | SidePanelGroupBox::HeaderCheckBox |
                                   SidePanelGroupBox::ResetButton | SidePanelGroupBox::NotCollapsible,
                               defaultFlag(d.spatialFilterOn), 0);
    bindGroup(spatialFilterGroup, [](UserFilterParameters& s) -> uint8_t& { return s.spatialFilterOn; },
              kUnlessTemporalChecks);

    // Tuning assist and quality mode.
    const QString assistIntro =
        lines({QStringLiteral("Tuning Assist helps to find the optimal values of filter settings using a visually "
                              "enhanced preview (Assist Image)."),
               QStringLiteral("The preview emphasizes the unfiltered parts of the frame to make them easier to see.")});
    // The first text is the tip until the check starts, the second while it runs. Both open with
    // the same introduction and a blank line, so a change to the introduction reaches both.
    filterTuningAssistGroup = addTuningGroup(
        area, spatialFilterGroup, tr("Filter Tuning Assist"),
        lines({assistIntro, QString(),
               QStringLiteral("Click Begin to start the tuning process and then adjust the noise levels and other "
                              "filter settings while watching "),
               QStringLiteral("the image in preview to find the settings that sufficiently remove noise yet preserve "
                              "details.")}),
        lines({assistIntro, QString(), QStringLiteral("Click Finish to finalize the tuning process.")}));
    // A tuning group does not collapse by its title, yet it has a byte of its own and is entered
    // like the rest. storeGroupStates and restoreGroupStates find the groups through this index.
    stateGroups_[size_t(FilterGroup::FilterTuningAssist)] = filterTuningAssistGroup;
    area->addSeparator(spatialFilterGroup, 0);
    area->addContainerGroupBox(spatialFilterGroup, &spatialQualityRow, QString(), 2, false, false);
    // The two lists run in parallel: entry 0 is Normal and entry 1 is High, for the button and for
    // the menu. These positions are the codes that bindCombo stores in spatialQualityMode, so a
    // new mode belongs at the end of both lists.
    spatialQualityCombo = addCombo(
        area, spatialQualityRow, tr("Quality Mode"),
        lines({QStringLiteral("Select Quality Mode of Spatial Filter"),
               QStringLiteral("High quality mode can deliver better visual results at the expense of lower processing "
                              "speed")}),
        {QStringLiteral("Normal"), QStringLiteral("High")},
        {QStringLiteral("Normal (Faster)"), QStringLiteral("High (Slower)")}, spatialQualityTranslator_.get(),
        tr("Spatial Quality Mode"));
    bindCombo(spatialQualityCombo, [](UserFilterParameters& s) -> int32_t& { return s.spatialQualityMode; },
              kUnlessTemporalChecks);
    area->addSeparator(spatialFilterGroup, 0);

    // Noise-reduction amounts: luminance, the chrominance group, the frequencies group.
    const auto amountSlider = [&](QWidget* container, const QString& caption, const QString& icon,
                                  const QString& iconTip, const QString& x, const float* defaultValue,
                                  const QString& name, FloatField field) {
        // The scale from 0 to 100 stands for field values from 0.0 to 1.0, so 35 on the slider is
        // 0.35 in the settings. The pointer can be local because the binding keeps its own copy.
        PreciseSlider* slider = nullptr;
        area->addSlider(container, nullptr, caption, nullptr, icon, 0.0f, 1.0f, iconTip, &slider,
                        chain(QStringLiteral("Adjust amount of noise reduction applied to "), x,
                              QStringLiteral(" component"), amountLines()),
                        0, 100, 5, 10, defaultValue, name, nullptr,
                        chain(QStringLiteral("Amount of noise reduction applied to "), x, QStringLiteral(" component"),
                              amountLines()),
                        kPercentOff, 0, 0);
        // Stricter than the rule of the levels below: mode 2 holds the amounts back as well. The
        // assist preview shows its own values for them, and those must not replace the user's.
        bindSlider(slider, std::move(field), kUnlessSpatialAmounts);
    };
    // Builds the same sentence that amountSlider uses for the value. The channel sliders show it
    // on their icon too, while the bands put an example text there.
    const auto amountValueTip = [&](const QString& x) {
        return chain(QStringLiteral("Amount of noise reduction applied to "), x, QStringLiteral(" component"),
                     amountLines());
    };
    area->addCollapsibleGroupBox(
        spatialFilterGroup, &noiseReductionAmountGroup, tr("Noise Reduction Amount"),
        lines({QStringLiteral("Adjust amount of noise reduction applied to frequency and channel components"),
               amountLines()}),
        kGroup, nullptr, 2);
    stateGroups_[size_t(FilterGroup::SpatialAmount)] = noiseReductionAmountGroup;
    // Luminance sits directly in the amount group, while Cr and Cb go into a group of their own. A
    // monochrome source can therefore lock the Chrominance group as a whole, and its two sliders
    // need no entries in chromaRows.
    amountSlider(noiseReductionAmountGroup, tr(kChannels[0].caption), QLatin1String(kChannels[0].icon),
                 amountValueTip(channel(kChannels[0])), channel(kChannels[0]), &d.channelReduction[0],
                 tr("Luminance Reduction Amount"),
                 [](UserFilterParameters& s) -> float& { return s.channelReduction[0]; });
    area->addCollapsibleGroupBox(
        noiseReductionAmountGroup, &chrominanceGroup, tr("Chrominance"),
        lines({QStringLiteral("Adjust amount of noise reduction applied to chrominance channel components"),
               amountLines()}),
        kGroup, nullptr, 2);
    stateGroups_[size_t(FilterGroup::Chrominance)] = chrominanceGroup;
    for (int c = 1; c < 3; ++c) {
        // The accessor captures `c` by value because it runs long after the loop has ended; a
        // captured reference would then point to a dead variable. The other loops on these pages
        // depend on the same thing.
        amountSlider(chrominanceGroup, tr(kChannels[c].caption), QLatin1String(kChannels[c].icon),
                     amountValueTip(channel(kChannels[c])), channel(kChannels[c]), &d.channelReduction[c],
                     c == 1 ? tr("Cr Reduction Amount") : tr("Cb Reduction Amount"),
                     [c](UserFilterParameters& s) -> float& { return s.channelReduction[c]; });
    }
    // The group has no member of its own. Its entry in stateGroups_ is what lets its collapsed
    // state be saved and restored.
    CollapsibleGroupBox* amountBands = nullptr;
    area->addCollapsibleGroupBox(
        noiseReductionAmountGroup, &amountBands, tr("Frequencies"),
        lines({QStringLiteral("Adjust amount of noise reduction applied to frequency components"), amountLines()}),
        kGroup, nullptr, 2);
    stateGroups_[size_t(FilterGroup::SpatialAmountFrequencies)] = amountBands;
    for (int b = 0; b < 5; ++b) {
        // For b = 0 the name becomes "High Freq Reduction Amount". The temporary QByteArray lasts
        // until the whole call has ended, so the pointer from constData() is still valid when tr
        // reads it.
        amountSlider(amountBands, tr(kBands[b].caption), QLatin1String(kBands[b].icon),
                     QLatin1String(kBands[b].example), band(kBands[b]), &d.bandReduction[b],
                     tr((QByteArray(kBands[b].name) + " Reduction Amount").constData()),
                     [b](UserFilterParameters& s) -> float& { return s.bandReduction[b]; });
    }
    area->addSeparator(spatialFilterGroup, 0);

    // Noise levels: the header slider, the three channels, the frequencies group.
    const auto levelSlider = [&](QWidget* container, const QString& caption, const QString& icon,
                                 const QString& iconTip, const QString& x, const float* defaultValue,
                                 const QString& name, FloatField field) {
        // Field values from 0.0 to 2.5 are shown as -100 to 150, which makes 250 steps of 0.01
        // each. Position 0 stands for 1.0, the level of the noise profile itself; -100 is 0.0 and
        // 20 is 1.2. Changing one of the two spans without the other would move that neutral
        // point.
        PreciseSlider* slider = nullptr;
        area->addSlider(container, nullptr, caption, nullptr, icon, 0.0f, 2.5f, iconTip, &slider,
                        chain(QStringLiteral("Adjust estimation of noise level in "), x,
                              QStringLiteral(" component (relative to noise profile)"), levelLines()),
                        -100, 150, 5, 20, defaultValue, name, nullptr,
                        chain(QStringLiteral("Estimation of noise level in "), x,
                              QStringLiteral(" component (relative to noise profile)"), levelLines()),
                        kPercent, 0, 0);
        // The levels remain writable in mode 2. They are what the user adjusts while the assist
        // runs, so holding them back would lose the result of the tuning.
        bindSlider(slider, std::move(field), kUnlessTemporalChecks);
        return slider;
    };
    const auto levelValueTip = [&](const QString& x) {
        return chain(QStringLiteral("Estimation of noise level in "), x,
                     QStringLiteral(" component (relative to noise profile)"), levelLines());
    };
    area->addCollapsibleGroupBox(
        spatialFilterGroup, &noiseLevelGroup, tr("Noise Level"),
        lines({QStringLiteral("Adjust estimations of noise levels in frequency and channel components (relative to "
                              "noise profile)"),
               levelLines()}),
        kGroup, nullptr, 2);
    stateGroups_[size_t(FilterGroup::SpatialNoiseLevel)] = noiseLevelGroup;
    // A header slider is made by another call than levelSlider, so the span and the scale are
    // repeated here. They have to stay equal to those of the single levels, or the same percentage
    // would mean different things in one group.
    area->addHeaderSlider(
        noiseLevelGroup, nullptr, QString(), QString(), &overallNoiseLevelSlider, 0.0f, 2.5f,
        lines({QStringLiteral("Adjust overall estimation of noise level (relative to noise profile)"), levelLines()}),
        -100, 150, 5, 20, &d.overallNoiseLevel, tr("Overall Noise Level"), nullptr,
        lines({QStringLiteral("Estimation of overall noise level (relative to noise profile)"), levelLines()}),
        SidePanelScrollArea::PercentSuffix);
    bindSlider(overallNoiseLevelSlider, [](UserFilterParameters& s) -> float& { return s.overallNoiseLevel; },
               kUnlessTemporalChecks);
    for (int c = 0; c < 3; ++c) {
        const QString x = channel(kChannels[c]);
        QWidget* container = noiseLevelGroup;
        // Luminance goes straight into the group. Cr and Cb get a row each, so that a monochrome
        // source can lock these two and leave luminance and the overall level usable.
        if (c > 0) {
            container = rowFor(noiseLevelGroup, QString());
            // updateControlsState walks through this list, and a chroma slider missing from it
            // would stay usable with a monochrome source. The noise levels, the sharpening
            // channels and the mixing channels each add two rows.
            chromaRows.append(container);
        }
        levelSlider(container, tr(kChannels[c].caption), QLatin1String(kChannels[c].icon), levelValueTip(x), x,
                    &d.channelNoiseLevel[c],
                    tr((QByteArray(c == 0 ? "Luminance" : c == 1 ? "Cr" : "Cb") + " Noise Level").constData()),
                    [c](UserFilterParameters& s) -> float& { return s.channelNoiseLevel[c]; });
    }
    CollapsibleGroupBox* levelBands = nullptr;
    area->addCollapsibleGroupBox(
        noiseLevelGroup, &levelBands, tr("Frequencies"),
        lines({QStringLiteral("Adjust estimations of noise levels in frequency components (relative to noise "
                              "profile)"),
               levelLines()}),
        kGroup, nullptr, 2);
    stateGroups_[size_t(FilterGroup::NoiseLevelFrequencies)] = levelBands;
    // The row of kBands, the default and the field share the index b, so a slider cannot show one
    // band and edit another as long as the table keeps the order of the settings.
    for (int b = 0; b < 5; ++b) {
        levelSlider(levelBands, tr(kBands[b].caption), QLatin1String(kBands[b].icon),
                    QLatin1String(kBands[b].example), band(kBands[b]), &d.bandNoiseLevel[b],
                    tr((QByteArray(kBands[b].name) + " Noise Level").constData()),
                    [b](UserFilterParameters& s) -> float& { return s.bandNoiseLevel[b]; });
    }
    area->addSeparator(spatialFilterGroup, 0);

    // Artifact removal.
    area->addCollapsibleGroupBox(spatialFilterGroup, &artifactRemovalGroup, tr("Artifact Removal"),
                                 QStringLiteral("Remove unwanted digital artifacts (dots and lines) introduced by "
                                                "compression and similar post-processing"),
                                 kGroup | SidePanelGroupBox::HeaderCheckBox, defaultFlag(d.artifactRemovalOn), 2);
    stateGroups_[size_t(FilterGroup::ArtifactRemoval)] = artifactRemovalGroup;
    // Passes a change of the header check box on to the base class, in addition to the binding,
    // which acts only when a load or a write runs. Edge smoothing and sharpening, which also have
    // their own switch, are connected the same way.
    connect(artifactRemovalGroup, &SidePanelGroupBox::toggled, this, &PreviewPageSidePanel::updateFilterFromControls);
    bindGroup(artifactRemovalGroup, [](UserFilterParameters& s) -> uint8_t& { return s.artifactRemovalOn; },
              kUnlessTemporalChecks);
    const auto artifactSlider = [&](QWidget* container, const QString& caption, const QString& icon,
                                    const QString& iconTip, const QString& sliderTip, const QString& valueTip,
                                    const float* defaultValue, const QString& name, FloatField field) {
        // Uses the scale of levelSlider, with position 0 for a threshold of 1.0. The tips arrive
        // ready-made, because dots, lines and bands need differently built sentences that a single
        // inserted word could not cover.
        PreciseSlider* slider = nullptr;
        area->addSlider(container, nullptr, caption, nullptr, icon, 0.0f, 2.5f, iconTip, &slider, sliderTip, -100,
                        150, 5, 20, defaultValue, name, nullptr, valueTip, kPercent, 0, 0);
        bindSlider(slider, std::move(field), kUnlessTemporalChecks);
    };
    // Dots and lines have a threshold each, so each passes its own word to artifactLines. A band
    // threshold further down covers both kinds and passes "dots and lines".
    artifactSlider(artifactRemovalGroup, tr("Dots"), QStringLiteral("SpeckDot.png"),
                   QStringLiteral("Example of dots removed by artifact filter"),
                   lines({QStringLiteral("Adjust dot removal threshold (relative to noise profile)"),
                          artifactLines(QStringLiteral("dots"))}),
                   lines({QStringLiteral("Dot removal threshold (relative to noise profile)"),
                          artifactLines(QStringLiteral("dots"))}),
                   &d.dotThreshold, tr("Dots Removal Threshold"),
                   [](UserFilterParameters& s) -> float& { return s.dotThreshold; });
    artifactSlider(artifactRemovalGroup, tr("Lines"), QStringLiteral("SpeckLine.png"),
                   QStringLiteral("Example of lines removed by artifact filter"),
                   lines({QStringLiteral("Adjust line removal threshold (relative to noise profile)"),
                          artifactLines(QStringLiteral("lines"))}),
                   lines({QStringLiteral("Line removal threshold (relative to noise profile)"),
                          artifactLines(QStringLiteral("lines"))}),
                   &d.lineThreshold, tr("Lines Removal Threshold"),
                   [](UserFilterParameters& s) -> float& { return s.lineThreshold; });
    CollapsibleGroupBox* artifactBands = nullptr;
    area->addCollapsibleGroupBox(artifactRemovalGroup, &artifactBands, tr("Frequencies"),
                                 QStringLiteral("Adjust settings for individual frequency components"), kGroup, nullptr,
                                 2);
    stateGroups_[size_t(FilterGroup::ArtifactRemovalFrequencies)] = artifactBands;
    // Runs in parallel with the first three rows of kBands, so b picks the icon, the caption and
    // the field together. The loop bound must not go beyond the length of this array.
    const char* speckIcons[] = {"SpeckHF.png", "SpeckMF.png", "SpeckLF.png"};
    for (int b = 0; b < 3; ++b) {
        const QString x = band(kBands[b]);
        const QString tail = artifactLines(QStringLiteral("dots and lines"));
        artifactSlider(artifactBands, tr(kBands[b].caption), QLatin1String(speckIcons[b]),
                       QStringLiteral("Example of ") + x + QStringLiteral(" lines and dots removed by artifact filter"),
                       chain(QStringLiteral("Adjust artifact removal threshold in "), x,
                             QStringLiteral(" component (relative to noise profile)"), tail),
                       chain(QStringLiteral("Artifact removal threshold in "), x,
                             QStringLiteral(" component (relative to noise profile)"), tail),
                       &d.artifactBandThreshold[b],
                       tr((QByteArray(kBands[b].name) + " Artifact Removal Threshold").constData()),
                       [b](UserFilterParameters& s) -> float& { return s.artifactBandThreshold[b]; });
    }
    area->addSeparator(spatialFilterGroup, 0);

    // Edge smoothing.
    area->addCollapsibleGroupBox(
        spatialFilterGroup, &edgeSmoothingGroup, tr("Edge Smoothing"),
        lines({QStringLiteral("Make edges look smoother (may also smooth some fine details)."),
               QStringLiteral("Expand to adjust strength of edge smoothing applied to individual frequency "
                              "components")}),
        kGroup | SidePanelGroupBox::HeaderCheckBox, defaultFlag(d.edgeSmoothingOn), 2);
    stateGroups_[size_t(FilterGroup::EdgeSmoothing)] = edgeSmoothingGroup;
    connect(edgeSmoothingGroup, &SidePanelGroupBox::toggled, this, &PreviewPageSidePanel::updateFilterFromControls);
    bindGroup(edgeSmoothingGroup, [](UserFilterParameters& s) -> uint8_t& { return s.edgeSmoothingOn; },
              kUnlessTemporalChecks);
    const char* edgeIcons[] = {"SmEdgesHF.png", "SmEdgesMF.png", "SmEdgesLF.png"};
    // The bare adjective, since the tip adds "-frequency edges" itself: b = 1 gives "Example of
    // smoothed medium-frequency edges". kBands[b].word already contains "-frequency" and would
    // double it.
    const char* edgeWords[] = {"high", "medium", "low"};
    for (int b = 0; b < 3; ++b) {
        const QString x = band(kBands[b]);
        PreciseSlider* slider = nullptr;
        // The strength runs from 0 to 100 for 0.0 to 1.0, as for the reduction amounts. It is not
        // built with amountSlider, because that lambda has a fixed text and binds with the
        // stricter rule.
        area->addSlider(edgeSmoothingGroup, nullptr, tr(kBands[b].caption), nullptr, QLatin1String(edgeIcons[b]),
                        0.0f, 1.0f,
                        QStringLiteral("Example of smoothed ") + QLatin1String(edgeWords[b]) +
                            QStringLiteral("-frequency edges"),
                        &slider,
                        chain(QStringLiteral("Adjust strength of edge smoothing in "), x, QStringLiteral(" component"),
                              smoothingLines()),
                        0, 100, 5, 10, &d.edgeSmoothing[b],
                        tr((QByteArray(kBands[b].name) + " Edge Smoothing Threshold").constData()), nullptr,
                        chain(QStringLiteral("Strength of edge smoothing in "), x, QStringLiteral(" component"),
                              smoothingLines()),
                        kPercentOff, 0, 0);
        // Written in mode 2 as well: during the assist updateControlsState highlights the edge
        // smoothing group and leaves it unlocked, so changes made there have to reach the
        // settings.
        bindSlider(slider, [b](UserFilterParameters& s) -> float& { return s.edgeSmoothing[b]; },
                   kUnlessTemporalChecks);
    }
    area->addSeparator(spatialFilterGroup, 0);

    // Sharpening: three band groups with their ranges, the channels, over-sharpening.
    area->addCollapsibleGroupBox(
        spatialFilterGroup, &sharpeningGroup, tr("Sharpening"),
        QStringLiteral("Sharpen image after noise reduction. Expand to adjust sharpening parameters"),
        kGroup | SidePanelGroupBox::HeaderCheckBox, defaultFlag(d.sharpeningOn), 2);
    stateGroups_[size_t(FilterGroup::Sharpening)] = sharpeningGroup;
    connect(sharpeningGroup, &SidePanelGroupBox::toggled, this, &PreviewPageSidePanel::updateFilterFromControls);
    bindGroup(sharpeningGroup, [](UserFilterParameters& s) -> uint8_t& { return s.sharpeningOn; },
              kUnlessTemporalChecks);
    const char* sharpenIcons[] = {"HFSSImage.png", "MFSSImage.png", "LFSSImage.png"};
    // Leads from the band index to the group's byte. The enumerators are listed one by one, so the
    // loop does not depend on their being consecutive.
    const FilterGroup bandGroups[] = {FilterGroup::SharpeningHigh, FilterGroup::SharpeningMid,
                                      FilterGroup::SharpeningLow};
    // Holds the addresses of three panel members, so the loop can fill them by index. The members
    // get their sliders when addHeaderSlider runs, and the binding may dereference them only after
    // that call.
    PreciseSlider** headerSliders[] = {&fineSharpeningSlider, &mediumSharpeningSlider, &largeSharpeningSlider};
    for (int b = 0; b < 3; ++b) {
        const QString x = band(kBands[b]);
        const QString example = QStringLiteral("Example of sharpened ") + x + QStringLiteral(" details");
        CollapsibleGroupBox* bandGroup = nullptr;
        area->addCollapsibleGroupBox(
            sharpeningGroup, &bandGroup, tr(kBands[b].caption),
            chain(QStringLiteral("Amount of sharpening applied to "), x, QStringLiteral(" component"), sharpeningLines()),
            kGroup, nullptr, 2);
        stateGroups_[size_t(bandGroups[b])] = bandGroup;
        // The scale from 0 to 250 stands for 0.0 to 2.5 without a shift, so 100 is 1.0, unlike the
        // noise levels, where 0 is 1.0. At 0 the band is off, and updateControlsState then locks
        // its range row.
        area->addHeaderSlider(bandGroup, nullptr, QLatin1String(sharpenIcons[b]), example, headerSliders[b], 0.0f,
                              2.5f,
                              chain(QStringLiteral("Adjust amount of sharpening applied to "), x,
                                    QStringLiteral(" component"), sharpeningLines()),
                              0, 250, 5, 20, &d.bandSharpening[b],
                              tr((QByteArray(kBands[b].name) + " Sharpening Amount").constData()), nullptr,
                              chain(QStringLiteral("Amount of sharpening applied to "), x,
                                    QStringLiteral(" component"), sharpeningLines()),
                              SidePanelScrollArea::PercentSuffix | SidePanelScrollArea::ZeroIsOff);
        bindSlider(*headerSliders[b], [b](UserFilterParameters& s) -> float& { return s.bandSharpening[b]; },
                   kUnlessTemporalChecks);
        // The range slider gets a row of its own so that it can be locked alone. The amount in the
        // group's header stays usable, and raising it above 0 is what frees the row again.
        ContainerGroupBox* rangeRow = rowFor(bandGroup, example);
        // The index has to be that of bandSharpening, because updateControlsState decides about
        // rangeRows[i] by looking at bandSharpening[i].
        rangeRows[size_t(b)] = rangeRow;
        const QString rangeTip =
            lines({QStringLiteral("Adjustment of the frequency range to be sharpened:"),
                   QStringLiteral("-1 - sharpening is applied to narrower frequency range"),
                   QStringLiteral(" 0 - sharpening is applied to normal frequency range of ") + x +
                       QStringLiteral(" component (default)"),
                   QStringLiteral("+1 - sharpening is applied to wider frequency range")});
        PreciseSlider* range = nullptr;
        // The field runs from 0 to 2 and the scale from -1 to 1, so a stored 1 is the normal
        // range, 0 the narrower and 2 the wider one. No default is passed here: the translator was
        // created in the constructor with the address of this band's default.
        area->addSliderWithTranslator(
            rangeRow, nullptr, tr("Range"), nullptr, QString(), 0.0f, 2.0f, QString(), &range, rangeTip, -1, 1, 1, 1,
            rangeTranslators_[size_t(b)].get(),
            tr((QByteArray("Sharpening ") + kBands[b].name + " Radius").constData()), nullptr, rangeTip,
            SidePanelScrollArea::ResetButton | SidePanelScrollArea::LiveUpdate, 0, 0);
        rangeSliders[size_t(b)] = range;
        // The field is an integer, hence bindRange, which rounds: a slider value of 1.4 is stored
        // as 1.
        bindRange(range, [b](UserFilterParameters& s) -> int32_t& { return s.sharpeningRange[b]; },
                  kUnlessTemporalChecks);
    }
    CollapsibleGroupBox* channels = nullptr;
    area->addCollapsibleGroupBox(sharpeningGroup, &channels, tr("Channels"),
                                 QStringLiteral("Adjust amount of sharpening applied to individual channel components"),
                                 kGroup, nullptr, 2);
    stateGroups_[size_t(FilterGroup::SharpeningChannels)] = channels;
    for (int c = 0; c < 3; ++c) {
        const QString x = channel(kChannels[c]);
        QWidget* container = channels;
        // The same split as for the noise levels. Both rows lie in the Channels group, through
        // which disableFor locks them, and luminance sharpening stays usable for a monochrome
        // source.
        if (c > 0) {
            container = rowFor(channels, QString());
            chromaRows.append(container);
        }
        const QString valueTip =
            chain(QStringLiteral("Amount of sharpening applied to "), x, QStringLiteral(" component"), sharpeningLines());
        PreciseSlider* slider = nullptr;
        // The text in valueTip is used twice, for the icon and for the value, while the slider's
        // own tip begins with "Adjust". At 0 a channel is left unsharpened, hence kPercentOff
        // instead of kPercent.
        area->addSlider(container, nullptr, tr(kChannels[c].caption), nullptr, QLatin1String(kChannels[c].icon), 0.0f,
                        2.5f, valueTip, &slider,
                        chain(QStringLiteral("Adjust amount of sharpening applied to "), x,
                              QStringLiteral(" component"), sharpeningLines()),
                        0, 250, 5, 20, &d.channelSharpening[c],
                        tr((QByteArray(c == 0 ? "Luminance" : c == 1 ? "Cr" : "Cb") + " Sharpening Amount").constData()),
                        nullptr, valueTip, kPercentOff, 0, 0);
        bindSlider(slider, [c](UserFilterParameters& s) -> float& { return s.channelSharpening[c]; },
                   kUnlessTemporalChecks);
    }
    area->addCheckBox(sharpeningGroup, &preventOverSharpeningCheck, nullptr, nullptr,
                      defaultFlag(d.preventOverSharpening), tr("Prevent Over-Sharpening"),
                      QStringLiteral("Use higher-quality halo-free sharpening method"), 2, 0);
    // Has no group and no slider, just a byte, so it goes through bindFlag. It is held back in
    // modes 3, 5 and 6 with the rest of the sharpening settings.
    bindFlag(preventOverSharpeningCheck, [](UserFilterParameters& s) -> uint8_t& { return s.preventOverSharpening; },
             kUnlessTemporalChecks);
}

// The bindings on this page use kAlways, so the mixing settings are written in every preview mode,
// unlike the spatial ones. The second half fills widgets that belong to the base class, and the
// constructor connects their buttons after this function has returned.
void PreviewPageAdvancedSidePanel::buildGeneralPage() {
    SidePanelScrollArea* area = performanceScrollPanel->scrollArea;
    QWidget* content = performanceScrollPanel->scrollAreaWidgetContents;
    setupSettingsPage(area, tr("General settings"));
    const UserFilterParameters& d = currentDefaults();

    const QString mixTip = lines({QStringLiteral("Adjust mixing of filter effect and original frame"), mixLines()});
    area->addFlatPanelGroupBox(content, &mixWithOriginalGroup, tr("Mix with Original"), mixTip,
                               QStringLiteral("Enable mixing of filtered and original frame"),
                               SidePanelGroupBox::TitleBold | SidePanelGroupBox::HeaderCheckBox |
                                   SidePanelGroupBox::ResetButton | SidePanelGroupBox::NotCollapsible,
                               defaultFlag(d.mixWithOriginalOn), 0);
    bindGroup(mixWithOriginalGroup, [](UserFilterParameters& s) -> uint8_t& { return s.mixWithOriginalOn; }, kAlways);
    area->addCollapsibleGroupBox(mixWithOriginalGroup, &mixGroup, tr("Mix"), mixTip, kGroup, nullptr, 2);
    stateGroups_[size_t(FilterGroup::Mix)] = mixGroup;
    // The amount counts the filter effect and not the share of the original: 80 on the scale is
    // 0.8 in mixAmount and leaves the smaller part to the original frame. At 0 the slider reads as
    // off.
    area->addHeaderSlider(mixGroup, nullptr, QString(), QString(), &mixAmountSlider, 0.0f, 1.0f, mixTip, 0, 100, 5,
                          10, &d.mixAmount, tr("Mix with original amount"), &mixAmountLabel,
                          lines({QStringLiteral("Mixing with original frame"), mixLines()}),
                          SidePanelScrollArea::PercentSuffix | SidePanelScrollArea::ZeroIsOff);
    bindSlider(mixAmountSlider, [](UserFilterParameters& s) -> float& { return s.mixAmount; }, kAlways);
    for (int c = 0; c < 3; ++c) {
        const QString word = QLatin1String(kChannels[c].word);
        QWidget* container = mixGroup;
        if (c > 0) {
            // Made with the same arguments as rowFor, which is a local lambda of buildSpatialPage
            // and cannot be used here. The two should stay alike, so that chroma rows look and
            // lock the same on both pages.
            ContainerGroupBox* row = nullptr;
            area->addContainerGroupBox(mixGroup, &row, QString(), 2, true, false);
            // Joins the rows of the spatial page in one list, so the loop in updateControlsState
            // locks the chroma rows of both pages for a monochrome source.
            chromaRows.append(row);
            container = row;
        }
        const QString valueTip =
            lines({QStringLiteral("Mixing with original applied to ") + word + QStringLiteral(" component"), mixLines()});
        PreciseSlider* slider = nullptr;
        area->addSlider(container, nullptr, tr(kChannels[c].caption), nullptr, QLatin1String(kChannels[c].icon), 0.0f,
                        1.0f, valueTip, &slider,
                        lines({QStringLiteral("Adjust mixing of filter effect and original frame in ") + word +
                                   QStringLiteral(" component"),
                               mixLines()}),
                        0, 100, 5, 10, &d.channelMixAmount[c],
                        tr((QByteArray(c == 0 ? "Luminance" : c == 1 ? "Cr" : "Cb") + " mix with original amount")
                               .constData()),
                        nullptr, valueTip, kPercentOff, 0, 0);
        // Kept by channel index, with luminance at 0, so a mixing slider can be reached directly
        // as well as through its binding.
        mixChannelSliders[size_t(c)] = slider;
        bindSlider(slider, [c](UserFilterParameters& s) -> float& { return s.channelMixAmount[c]; }, kAlways);
    }
    area->addSpacer(content, 0);

    // Performance: the speed measurement that the base runs.
    const QString performanceTip = QStringLiteral("Adjust performance settings of Brelka Video filters");
    FlatPanelGroupBox* performance = nullptr;
    area->addFlatPanelGroupBox(content, &performance, tr("Performance"), performanceTip, QString(),
                               SidePanelGroupBox::TitleBold | SidePanelGroupBox::NotCollapsible, nullptr, 0);
    // The add call fills a FlatPanelGroupBox pointer, so a local variable takes the new group
    // first and the base class's member is set from it. The member has to be assigned here, or the
    // base would not know the group.
    performanceGroup = performance;
    area->addContainerGroupBox(performance, &performanceContainer, performanceTip, 0, false, false);
    // Fills two buttons and three labels through their addresses. The constructor connects
    // measureButton and optimizeButton only if they are set by then, so building this block later
    // would leave both without an action.
    area->addSpeedCheckBlock(performanceContainer, tr("Check Speed"),
                             QStringLiteral("Measure processing speed achieved with current filter settings"),
                             &measureButton, tr("Preferences..."),
                             QStringLiteral("Open Preferences to adjust and optimize CPU and GPU settings"),
                             &optimizeButton, &speedStatusLabel, &speedSettingsLabel,
                             QStringLiteral("Current filter settings that affect processing speed the most"),
                             &speedResultLabel,
                             QStringLiteral("Processing speed achieved with current filter settings"), 0);
}

}  // namespace brelka
