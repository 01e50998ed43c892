/*
 * Builds the advanced side panel's channel and frequency noise sliders, equalizer and statistics,
 * and keeps them in step with the current profile variant. Slider values travel to the profile
 * through readControls and back through onProfileChanged; equalizer edits go straight to the
 * variant, bracketed by a begin and an end call. The channel buttons, the signal mapper and the
 * equalizer share one numbering in which -1 means all channels and 0 to 2 a single series. Writes
 * the panel makes itself run inside an UpdatingScope. The constructor builds the widgets, while
 * attach makes the connections that need the page.
 */
#include "ui/pages/profile_page_advanced_side_panel.h"

#include "engine/core/device_noise_profile.h"
#include "engine/profile/building/sample_area.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/profile_variant.h"
#include "host/tasks/zk_task.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/side_panel_helpers.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/pages/equalizer_panel.h"
#include "ui/pages/profile_page.h"
#include "ui/pages/profile_stats_panel_advanced.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/equalizer_widget.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/themed_icons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/style/theme_colors.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QToolButton>

namespace brelka {

namespace {

// Translates at the time of the call, so the constexpr tables below can hold plain literals. The
// function itself is also passed to addTuningGroups as its text source.
QString panelText(const char* text) { return QCoreApplication::translate("ProfilePageAdvancedSidePanel", text); }

// Begins with a line break because it is appended directly to a finished sentence in the tooltips.
const QString kLevelLines = QStringLiteral(
    "\n- positive values  -> more image elements are considered noise\n"
    "- negative values -> fewer image elements are considered noise");

// Indexes of the factors in the profile's filter defaults (after the generic noise and the
// overall level, which the base's tuning groups set).
constexpr int kFirstFrequency = 2;  // high, mid, low, very low, ultra low
// Follows directly after the five frequency factors: 2 + 5 = 7. Ultra low is therefore at 6,
// luminance at 7, Cr at 8 and Cb at 9.
constexpr int kFirstChannel = 7;    // luminance, Cr, Cb

// Falls back to colours derived from a default palette when no stylist exists, so callers get
// usable colours in either case.
ThemeColors currentColors() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    return stylist != nullptr ? stylist->colors() : buildPaletteColors(QPalette());
}

// One slider row of the channel part. The strings are untranslated keys, except the icon, which is
// a file name.
struct ChannelRow {
    const char* caption;
    const char* icon;
    const char* component;
    const char* undoName;
};
// The order is binding: row i belongs to channelSliders_[i] and to factor kFirstChannel + i.
// Reordering the rows alone would put a caption on another channel's value.
constexpr ChannelRow kChannelRows[3] = {
    {"Luminance", "ChannelY.png", "Luminance channel component", "Luminance Noise Level"},
    {"Cr", "ChannelCr.png", "Cr channel component", "Cr Noise Level"},
    {"Cb", "ChannelCb.png", "Cb channel component", "Cb Noise Level"},
};

struct FrequencyRow {
    const char* caption;
    const char* icon;
    const char* example;
    const char* component;
    const char* undoName;
};
// Ordered like the factors that start at kFirstFrequency: row 2, "Low", edits factor 2 + 2 = 4.
// readControls and onProfileChanged rely on the same order.
constexpr FrequencyRow kFrequencyRows[5] = {
    {"High", "HFImage.png", "Example of high-frequency noise / fine grain", "high-frequency component",
     "High Freq Noise Level"},
    {"Mid", "MFImage.png", "Example of medium-frequency noise / medium-size grain", "medium-frequency component",
     "Mid Freq Noise Level"},
    {"Low", "LFImage.png", "Example of low-frequency noise / large-size grain", "low-frequency component",
     "Low Freq Noise Level"},
    {"Very Low", "VLFImage.png", "Example of very low-frequency noise / very large-size grain",
     "very low-frequency component", "Very Low Freq Noise Level"},
    {"Ultra Low", "ULFImage.png", "Example of ultra low-frequency noise / ultra large-size grain",
     "ultra low-frequency component", "Ultra Low Freq Noise Level"},
};

// The lead text must contain %1, which receives the component's name. Both parts are translated
// separately, so a translation of the lead has to keep the placeholder.
QString relativeText(const char* lead, const char* component) {
    return panelText(lead).arg(panelText(component)) + kLevelLines;
}

}  // namespace

// The order of the steps matters: the two sub-panels come first because later steps reach into
// them, and the popup menus come last because buildTuningGroup creates the icons they are set on.
// Nothing here uses the page; attach does that.
ProfilePageAdvancedSidePanel::ProfilePageAdvancedSidePanel(QWidget* parent) : ProfilePageSidePanel(parent) {
    equalizerPanel_ = new EqualizerPanel();
    statsPanel_ = new ProfileStatsPanelAdvanced();

    // The channel buttons act through one exclusive group of actions, mapped to the series.
    channelGroup_ = new QActionGroup(this);
    channelGroup_->setExclusive(true);
    const std::array<QToolButton*, 4> buttons = equalizerPanel_->channelButtons();
    for (int i = 0; i < 4; ++i) {
        // The action copies the button's icon and tooltip before it becomes the default action,
        // because setDefaultAction makes the button take both from the action. An empty action
        // would blank the button.
        auto* action = new QAction(buttons[size_t(i)]);
        action->setIcon(buttons[size_t(i)]->icon());
        action->setToolTip(buttons[size_t(i)]->toolTip());
        action->setCheckable(true);
        // The first button stands for all channels and starts out checked.
        action->setChecked(i == 0);
        buttons[size_t(i)]->setDefaultAction(action);
        channelGroup_->addAction(action);
        // Shifts the button index to the series number: button 0 gives -1 (all channels), buttons
        // 1 to 3 give series 0 to 2. setEqPrimarySeries adds the 1 again to find the action.
        mapper_.setMapping(action, i - 1);
        // Uses triggered, not toggled: triggered does not fire on setChecked, so
        // setEqPrimarySeries can check an action without calling itself again through the mapper.
        connect(action, &QAction::triggered, &mapper_, qOverload<>(&QSignalMapper::map));
        channelActions_[size_t(i)] = action;
    }
    connect(&mapper_, &QSignalMapper::mappedInt, this, &ProfilePageAdvancedSidePanel::setEqPrimarySeries);

    EqualizerWidget* equalizer = equalizerPanel_->equalizer;
    setUpEqualizer(*equalizer, currentColors());
    connect(equalizer, &EqualizerWidget::valueChangeBegin, this, &ProfilePageAdvancedSidePanel::onEqValueChangeBegin);
    connect(equalizer, &EqualizerWidget::valueChanged, this, &ProfilePageAdvancedSidePanel::onEqValueChanged);
    connect(equalizer, &EqualizerWidget::valueChangeEnd, this, &ProfilePageAdvancedSidePanel::onEqValueChangeEnd);
    // A click on a graph takes the same path as a channel button, and the slot then checks the
    // matching button.
    connect(equalizer, &EqualizerWidget::seriesGraphClicked, this, &ProfilePageAdvancedSidePanel::setEqPrimarySeries);

    applyPercentLabelColours();
    statsPanel_->advancedMatchCaptionLabel->setText(QStringLiteral(" "));
    statsPanel_->advancedMatchLabel->hide();
    setPercentLabels(statsPanel_->advancedMatchLabel, statsPanel_->advancedQualityLabel);
    statsPanel_->noiseLevelSelectionLabel->setText(QStringLiteral("-"));

    ::SidePanelScrollArea* area = scrollArea();
    area->setWindowTitle(panelText("Profile Tuning"));
    statsPanel_->setFixedSize(secondScrollGroup()->contentsRect().width(), kStatisticsHeight);
    area->addWidget(secondScrollGroup(), statsPanel_);
    QWidget* content = noiseLevelScrollPanel->scrollAreaWidgetContents;
    area->addContainerGroupBox(content, &equalizerGroup_, QString(), 0, false, false);
    // The width can be read only now, since the call above is what fills in equalizerGroup_.
    equalizerPanel_->setFixedSize(equalizerGroup_->contentsRect().width(), kEqualizerHeight);
    area->addWidget(equalizerGroup_, equalizerPanel_);
    buildTuningGroup();

    connect(area, &DraggableScrollArea::scrollAvailabilityMayBeChanged, this,
            &ProfilePageAdvancedSidePanel::onScrollAvailabilityMayBeChanged);
    area->collapseAll();
    area->installDragFilter({equalizer, deviceNameModePanel()});
    updateScrollButtons(area);

    // The icons open the viewer-mode menus of their component.
    for (int i = 0; i < 3; ++i) {
        ActionsMenu* menu = i == 0 ? yModesMenu() : i == 1 ? crModesMenu() : cbModesMenu();
        if (channelIcons_[size_t(i)] != nullptr) channelIcons_[size_t(i)]->setPopupMenu(menu);
    }
    const std::array<ZkIconWidget*, 5> statsIcons = statsPanel_->frequencyIcons();
    // Covers the first three frequencies only: high, mid and low get the menu, while the very low
    // and ultra low icons stay without one.
    for (int i = 0; i < 3; ++i) {
        if (frequencyIcons_[size_t(i)] != nullptr) frequencyIcons_[size_t(i)]->setPopupMenu(frequencyModesMenu());
        statsIcons[size_t(i)]->setPopupMenu(frequencyModesMenu());
    }
}

ProfilePageAdvancedSidePanel::~ProfilePageAdvancedSidePanel() = default;

// Extends the tuning groups of the base with the channel rows and a collapsible frequency group,
// both placed inside the noise level group that addTuningGroups returns.
void ProfilePageAdvancedSidePanel::buildTuningGroup() {
    ::SidePanelScrollArea* area = scrollArea();
    const int subgroupFlags =
        SidePanelGroupBox::TitleCollapses | SidePanelGroupBox::HeaderIcon | SidePanelGroupBox::ResetButton;
    const int sliderFlags = ::SidePanelScrollArea::ResetButton | ::SidePanelScrollArea::LiveUpdate;
    // Also fills in overallValueLabel_, which onProfileChanged hides together with the overall
    // slider for a generic profile.
    TuningWidgets w = addTuningGroups({panelText, panelText, kLevelLines}, &overallValueLabel_);

    for (int i = 0; i < 3; ++i) {
        const ChannelRow& row = kChannelRows[i];
        const QString valueTip =
            relativeText("Estimation of noise level in %1 (relative to noise profile)", row.component);
        QWidget* container = w.noiseLevelGroup;
        // The container is created once, on reaching Cr, and Cb then joins it. Luminance stays
        // directly in the group, so a mono source can lose the two chroma rows as one block.
        if (i == 1) {
            // Spacing -2 keeps the rows at the pitch they have directly in the group.
            area->addContainerGroupBox(w.noiseLevelGroup, &chromaRows_, QString(), -2, true, false);
        }
        if (i > 0) container = chromaRows_;
        // The default comes from slot 7 + i of the defaults table, the same slot that readControls
        // writes and onProfileChanged shows. The call also fills in the caption, icon, slider and
        // value pointers for the row.
        area->addSlider(container, &channelCaptions_[size_t(i)], panelText(row.caption),
                        &channelIcons_[size_t(i)], QString::fromLatin1(row.icon), 0.0f, 2.5f, valueTip,
                        &channelSliders_[size_t(i)],
                        relativeText("Adjust estimation of noise level in %1 (relative to noise profile)",
                                     row.component),
                        -100, 150, 5, 20, &kFilterDefaults[kFirstChannel + i], panelText(row.undoName),
                        &channelValues_[size_t(i)], valueTip, sliderFlags, 0, 0);
    }

    area->addCollapsibleGroupBox(
        w.noiseLevelGroup, &frequencyGroup_, panelText("Frequencies"),
        panelText("Adjust estimations of noise levels in frequency components (relative to noise profile)") +
            kLevelLines,
        subgroupFlags, nullptr, 0);
    for (int i = 0; i < 5; ++i) {
        const FrequencyRow& row = kFrequencyRows[i];
        // The two null arguments mean that no caption or value label is kept for these rows,
        // unlike the channel rows; only the icon and the slider are stored.
        area->addSlider(frequencyGroup_, nullptr, panelText(row.caption), &frequencyIcons_[size_t(i)],
                        QString::fromLatin1(row.icon), 0.0f, 2.5f, panelText(row.example),
                        &frequencySliders_[size_t(i)],
                        relativeText("Adjust estimation of noise level in %1 (relative to noise profile)",
                                     row.component),
                        -100, 150, 5, 20, &kFilterDefaults[kFirstFrequency + i], panelText(row.undoName), nullptr,
                        relativeText("Estimation of noise level in %1 (relative to noise profile)", row.component),
                        sliderFlags, 0, 0);
    }
    // Hands the widgets back to the base, from where tuningWidgets() returns them to
    // onProfileChanged.
    setTuningWidgets(w);
}

// Collects the Cr and Cb widgets for updateControlsState, starting at index 1 to leave luminance
// out. Pointers that are still null are skipped.
QList<QWidget*> ProfilePageAdvancedSidePanel::chromaRowWidgets() const {
    QList<QWidget*> widgets;
    for (int i = 1; i < 3; ++i) {
        for (QWidget* w : std::initializer_list<QWidget*>{channelCaptions_[size_t(i)], channelSliders_[size_t(i)],
                                                          channelIcons_[size_t(i)], channelValues_[size_t(i)]}) {
            if (w != nullptr) widgets.append(w);
        }
        if (channelSliders_[size_t(i)] != nullptr) {
            // The reset button is not among the stored pointers, so it is looked up through its
            // slider.
            if (QToolButton* reset = scrollArea()->resetButtonOf(channelSliders_[size_t(i)])) widgets.append(reset);
        }
    }
    return widgets;
}

// Null when there is no page or it is of another type, so callers test the result before using it.
ProfilePage* ProfilePageAdvancedSidePanel::profilePage() const { return qobject_cast<ProfilePage*>(page()); }

// With no task, no image or an image not yet allocated the answer is false, so the panel keeps its
// colour layout until a mono source is really there.
bool ProfilePageAdvancedSidePanel::sourceIsMono() const {
    const ZkTask* task = currentTask();
    const Image* source = task != nullptr ? task->workingImage() : nullptr;
    return source != nullptr && source->allocated() && source->mono();
}

// Gathers what the equalizer's styling depends on besides the profile. The primary series is the
// one the widget holds at this moment; without a page the marked bands keep their initial value.
EqualizerContext ProfilePageAdvancedSidePanel::equalizerContext() const {
    EqualizerContext context;
    context.primarySeries = equalizerPanel_->equalizer->primarySeries();
    if (const ProfilePage* owner = profilePage()) context.markedBands = owner->markedBands();
    context.mono = sourceIsMono();
    context.gridColor = currentColors().graphShadeColor;
    return context;
}

void ProfilePageAdvancedSidePanel::applyPercentLabelColours() {
    const ThemeColors colors = currentColors();
    // One of the three labels sits in the equalizer panel, so both sub-panels must exist before
    // this runs.
    for (PercentLabel* label :
         {statsPanel_->advancedQualityLabel, statsPanel_->advancedMatchLabel, equalizerPanel_->fineTuningLabel}) {
        label->setBarColor(colors.profileIndicatorColor);
        label->setSecondColor(colors.profileIndicatorHighlightColor);
    }
}

// The tuning buttons call the page's slots directly, and the panel sees the outcome as a profile
// change. These are plain connections that add up: a second call for the same page would make one
// click run its operation twice.
void ProfilePageAdvancedSidePanel::attach() {
    ProfilePageSidePanel::attach();
    if (ProfilePage* owner = profilePage()) {
        connect(owner, &ProfilePage::eqMeasurementsChanged, this,
                &ProfilePageAdvancedSidePanel::onEqMeasurementsChanged);
        connect(equalizerPanel_->autoFineTuneButton, &QToolButton::clicked, owner, &ProfilePage::autoFineTune);
        connect(equalizerPanel_->manualFineTuneButton, &QToolButton::clicked, owner, &ProfilePage::fineTune);
        connect(equalizerPanel_->autoCompleteButton, &QToolButton::clicked, owner, &ProfilePage::autoComplete);
        connect(equalizerPanel_->resetButton, &QToolButton::clicked, owner, &ProfilePage::resetEqualizer);
    }
}

void ProfilePageAdvancedSidePanel::updateDPI() {
    ProfilePageSidePanel::updateDPI();
    const std::array<QToolButton*, 4> buttons = equalizerPanel_->channelButtons();
    // A tool button takes its icon from its default action again whenever that action changes. An
    // action left with the old icon would put it back at the next change of its checked state.
    for (int i = 0; i < 4; ++i) channelActions_[size_t(i)]->setIcon(buttons[size_t(i)]->icon());
}

// ---- profile and controls -------------------------------------------------------------------------

bool ProfilePageAdvancedSidePanel::readControls(DeviceNoiseProfile& profile) {
    // Starts from the base's answer and passes it on by reference, so the result covers both the
    // base's controls and the ones here. A slider that does not exist leaves its factor untouched.
    bool changed = ProfilePageSidePanel::readControls(profile);
    for (int i = 0; i < 3; ++i) {
        if (channelSliders_[size_t(i)] != nullptr)
            setIfChanged(profile.filterDefaults[kFirstChannel + i], channelSliders_[size_t(i)]->floatValue(), changed);
    }
    for (int i = 0; i < 5; ++i) {
        if (frequencySliders_[size_t(i)] != nullptr)
            setIfChanged(profile.filterDefaults[kFirstFrequency + i], frequencySliders_[size_t(i)]->floatValue(),
                         changed);
    }
    return changed;
}

void ProfilePageAdvancedSidePanel::onProfileChanged(ZkTask* task, Bool dataChanged, Bool nameChanged,
                                                    Bool changedFlagChanged, Bool deviceNameModeChanged) {
    ProfilePageSidePanel::onProfileChanged(task, dataChanged, nameChanged, changedFlagChanged, deviceNameModeChanged);
    // Changes of another task, or of the name, flag or naming mode alone, do not concern the
    // values shown below.
    if (task == nullptr || task != currentTask() || !dataChanged) return;
    const DeviceNoiseProfile& profile = task->currentProfile().profile;
    // Skipped while an UpdatingScope is already open, as in onEqValueChanged. A change reported
    // during that edit would otherwise reload the equalizer under the user's drag.
    if (updatingCount() == 0 && profileReady(profile)) {
        UpdatingScope scope(this);
        const bool generic = isGenericProfile(profile);
        // A generic profile hides the overall noise level slider and its value label; a measured
        // one brings them back.
        if (tuningWidgets().noiseLevelSlider != nullptr) tuningWidgets().noiseLevelSlider->setVisible(!generic);
        if (overallValueLabel_ != nullptr) overallValueLabel_->setVisible(!generic);
        loadEqualizer(*equalizerPanel_->equalizer, profile, equalizerContext());
        refreshStatistics();
    }
    {
        // Unlike the equalizer, the sliders are set even when the profile is not ready or an
        // update is under way. The scope marks these writes as the panel's own, not as edits by
        // the user.
        UpdatingScope scope(this);
        for (int i = 0; i < 3; ++i) {
            if (channelSliders_[size_t(i)] != nullptr)
                channelSliders_[size_t(i)]->setFloatValue(profile.filterDefaults[kFirstChannel + i]);
        }
        for (int i = 0; i < 5; ++i) {
            if (frequencySliders_[size_t(i)] != nullptr)
                frequencySliders_[size_t(i)]->setFloatValue(profile.filterDefaults[kFirstFrequency + i]);
        }
        scrollArea()->expandChangedGroups();
    }
}

void ProfilePageAdvancedSidePanel::refreshStatistics() {
    const ProfileVariant* variant = currentVariant();
    // Without a variant the labels keep the text they had.
    if (variant == nullptr) return;
    refreshProfileStatistics(*statsPanel_, *equalizerPanel_->fineTuningLabel, variant->profile);
}

void ProfilePageAdvancedSidePanel::updateControlsState() {
    ProfilePageSidePanel::updateControlsState();
    const ProfileVariant* variant = currentVariant();
    // The equalizer and the statistics are shown only for a ready profile that was measured; a
    // generic one hides them just like a missing one.
    const bool measured =
        variant != nullptr && profileReady(variant->profile) && !isGenericProfile(variant->profile);
    equalizerGroup_->setContentVisible(measured);
    secondScrollGroup()->setContentVisible(measured);
    const bool mono = sourceIsMono();
    equalizerPanel_->channelButtonsWidget->setVisible(!mono);
    equalizerPanel_->line1Widget->setVisible(!mono);
    if (const ProfilePage* owner = profilePage()) {
        // Uses the same table as the Profile menu, so a button and its menu item cannot disagree
        // about being enabled.
        const ProfileMenuState s = owner->menuState();
        equalizerPanel_->autoFineTuneButton->setEnabled(s.autoFineTune);
        equalizerPanel_->manualFineTuneButton->setEnabled(s.fineTune);
        for (QToolButton* button : {equalizerPanel_->autoFineTuneButton, equalizerPanel_->manualFineTuneButton,
                                    equalizerPanel_->autoCompleteButton, equalizerPanel_->resetButton}) {
            // The four buttons appear and disappear together, although only the first two have
            // their enabled state set here.
            button->setVisible(s.fineTuningShown);
        }
    }
    for (QWidget* widget : chromaRowWidgets()) widget->setVisible(!mono);
    if (chromaRows_ != nullptr) chromaRows_->setContentVisible(!mono);
}

void ProfilePageAdvancedSidePanel::onSrcImageChanged(bool mainImageChanged) {
    ProfilePageSidePanel::onSrcImageChanged(mainImageChanged);
    EqualizerWidget* equalizer = equalizerPanel_->equalizer;
    const bool mono = sourceIsMono();
    // Restyled once per change of the source's colour kind.
    if (equalizer->series(0).visible == !mono) return;
    ++sourceKindRestyles_;
    equalizer->beginUpdate();
    // Mono selects series 1, because setEqPrimarySeries refuses -1 for a mono source. The call
    // comes before the source kind is applied, since it copies the visibility flags as they stand.
    // Its own begin and end of update nest inside the pair here.
    setEqPrimarySeries(mono ? 1 : -1);
    applyEqualizerSourceKind(*equalizer, mono);
    if (const ProfileVariant* variant = currentVariant()) {
        restyleEqualizer(*equalizer, variant->profile, equalizerContext());
    }
    equalizer->endUpdate();
}

void ProfilePageAdvancedSidePanel::onStylistStyleChanged() {
    ProfilePageSidePanel::onStylistStyleChanged();
    // The constructor of the base calls this before this panel's parts exist.
    if (equalizerPanel_ == nullptr || statsPanel_ == nullptr) return;
    applyPercentLabelColours();
    DPICapable::setButtonIcon(equalizerPanel_->resetButton, themedIconName(QStringLiteral("Trash%1.png")));
    equalizerPanel_->equalizer->setAppearance(equalizerAppearance(currentColors()));
    // Fills the statistics again after the labels have received their new colours.
    refreshStatistics();
}

// ---- the equalizer ----------------------------------------------------------------------------------

void ProfilePageAdvancedSidePanel::setEqPrimarySeries(int series) {
    // Selects the series to edit, -1 for all of them. Calls come from the channel buttons, from a
    // click on a graph and from onSrcImageChanged.
    EqualizerWidget* equalizer = equalizerPanel_->equalizer;
    if (series == -1 && sourceIsMono()) {
        // Refused: the exclusive group has already checked the all-channels action.
        const int current = equalizer->primarySeries();
        // Puts the check mark back on the series still in force; with series 1 current, action 2
        // is checked again. The range test keeps the index within the four actions.
        if (current >= -1 && current <= 2) channelActions_[size_t(current + 1)]->setChecked(true);
        return;
    }
    equalizer->beginUpdate();
    equalizer->setPrimarySeries(series);
    for (int i = 0; i < kEqualizerSeries; ++i) {
        const EqualizerSeries& current = equalizer->series(i);
        // setSeriesStyle takes a complete style, so colours and visibility are copied over and
        // only the editable flag is new. With series 1 selected just that one can be edited; with
        // -1 each of them can.
        EqualizerSeriesStyle style;
        style.activeColor = current.activeColor;
        style.inactiveColor = current.inactiveColor;
        style.stripStartColor = current.stripStartColor;
        style.stripEndColor = current.stripEndColor;
        style.editable = i == series || series == -1;
        style.visible = current.visible;
        equalizer->setSeriesStyle(i, style);
    }
    if (const ProfileVariant* variant = currentVariant()) {
        EqualizerContext context = equalizerContext();
        // Names the requested series explicitly, so the restyling does not depend on what the
        // widget reports in the middle of an update.
        context.primarySeries = series;
        restyleEqualizer(*equalizer, variant->profile, context);
    }
    equalizer->endUpdate();
    // Needed for calls that did not start at a button, such as a click on a graph, so that the
    // checked button matches the series.
    if (series >= -1 && series <= 2) channelActions_[size_t(series + 1)]->setChecked(true);
}

void ProfilePageAdvancedSidePanel::onEqValueChangeBegin() {
    // Opens the bracket on the variant that onEqValueChangeEnd closes; the point edits of one drag
    // fall between the two.
    if (ProfileVariant* variant = currentVariant()) variant->beginEqualizerChange();
}

void ProfilePageAdvancedSidePanel::onEqValueChanged(int series, int band, double, double newValue) {
    ProfileVariant* variant = currentVariant();
    if (variant == nullptr) return;
    // Keeps the update count above zero during the edit, which stops onProfileChanged from
    // reloading the equalizer.
    UpdatingScope scope(this);
    editEqualizerPoint(*variant, *equalizerPanel_->equalizer, series, band, newValue, equalizerContext());
    // Only the fine-tuning percentage is refreshed while a point moves, not the whole statistics
    // panel.
    equalizerPanel_->fineTuningLabel->setPercent(fineTuningPercent(variant->profile));
}

void ProfilePageAdvancedSidePanel::onEqValueChangeEnd() {
    if (ProfileVariant* variant = currentVariant()) variant->endEqualizerChange();
}

void ProfilePageAdvancedSidePanel::onEqMeasurementsChanged() {
    const ProfilePage* owner = profilePage();
    QString text = QStringLiteral("-");
    if (owner != nullptr) {
        const ProfileAreaCheck& measurement = owner->selectionMeasurement();
        const ProfileArea& a = measurement.area;
        // A number appears only for a finished measurement whose area reaches size class 1;
        // otherwise the dash stays. It has one decimal, so a score of 12.34 reads 12.3.
        if (measurement.done && sizeClassPosition(a.width(), a.height()) >= 1.0f)
            text = QString::number(double(measurement.score), 'f', 1);
    }
    statsPanel_->noiseLevelSelectionLabel->setText(text);
    if (const ProfileVariant* variant = currentVariant()) {
        // Runs even when the label shows a dash: the context carries the page's marked bands, so
        // marks of an earlier selection are replaced too.
        restyleEqualizer(*equalizerPanel_->equalizer, variant->profile, equalizerContext());
    }
}

}  // namespace brelka
