/*
 * Builds the quality row and tuning groups of the beginner panel and keeps them in step with the
 * current profile and editor mode. The constructor creates the panel's own widgets and hands them
 * to the base class; attach() later connects the editor window. From then on two slots work in
 * opposite directions: onEditorModeChanged changes the profile to suit the mode, while
 * onProfileChanged changes the mode to suit the profile. Both rest on the same eight multipliers
 * being exactly 1.0, so a profile normalised by the first does not make the second switch the
 * mode.
 */
#include "ui/pages/profile_page_simple_side_panel.h"

#include "engine/core/device_noise_profile.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/profile_variant.h"
#include "host/tasks/zk_task.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/side_panel_helpers.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/widgets/controls/flat_group_box.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"
#include "ui/widgets/style/application_stylist.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QString statsText(const char* text) { return QCoreApplication::translate("profileStatsPanelSimple", text); }
// The context is the bare class name, whereas the inherited tr() would look in
// "brelka::ProfilePageSimpleSidePanel". A text moved from one function to the other needs its
// translation in the other context.
QString panelText(const char* text) { return QCoreApplication::translate("ProfilePageSimpleSidePanel", text); }

QLabel* captionLabel(QWidget* parent, const char* name, int height) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedHeight(height);
    // A label takes its font from its parent. Setting the weight explicitly keeps the caption
    // regular even inside a bold group box.
    QFont font = label->font();
    font.setBold(false);
    label->setFont(font);
    label->setIndent(1);
    return label;
}

PercentLabel* percentLabel(QWidget* parent, const char* name) {
    auto* label = new PercentLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(60, 17);
    QFont font = label->font();
    font.setBold(false);
    label->setFont(font);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Has the same signature as panelText, so either one can be handed to addTuningGroups as the
// function that turns a literal into shown text.
QString untranslated(const char* text) { return QString::fromUtf8(text); }

const QString kLevelDirectionLines = QStringLiteral(
    "\n- positive values  -> more image elements are considered noise\n"
    "- negative values -> fewer image elements are considered noise");

// The indexes of the eight multipliers in the profile's filter defaults: five frequency
// bands (high to ultra low), then the Y, Cr and Cb channels.
constexpr int kFirstMultiplier = 2;
// Inclusive, so the loops below run with <=. Indexes 2 to 6 are the five bands and 7 to 9 the
// three channels, 5 + 3 = 8 values; 0 and 1 are not touched by the beginner-mode functions.
constexpr int kLastMultiplier = 9;

}  // namespace

// Lays out one row: quality caption and percentage, an elastic spacer, then match caption and
// percentage at the right edge. The labels get the group box as parent when created, so Qt deletes
// them with the form. retranslateUi comes last because it dereferences the labels made here.
void Ui_profileStatsPanelSimple::setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("profileStatsPanelSimple"));
    form->resize(250, 21);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    simpleQualityMatchGroupBox = new FlatGroupBox(form);
    simpleQualityMatchGroupBox->setObjectName(QStringLiteral("simpleQualityMatchGroupBox"));
    horizontalLayout = new QHBoxLayout(simpleQualityMatchGroupBox);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(0, 2, 0, 0);
    simpleQualityCaptionLabel = captionLabel(simpleQualityMatchGroupBox, "simpleQualityCaptionLabel", 17);
    horizontalLayout->addWidget(simpleQualityCaptionLabel);
    simpleQualityLabel = percentLabel(simpleQualityMatchGroupBox, "simpleQualityLabel");
    horizontalLayout->addWidget(simpleQualityLabel);
    horizontalLayout->addItem(new QSpacerItem(18, 13, QSizePolicy::Expanding, QSizePolicy::Minimum));
    simpleMatchCaptionLabel = captionLabel(simpleQualityMatchGroupBox, "simpleMatchCaptionLabel", 16);
    horizontalLayout->addWidget(simpleMatchCaptionLabel);
    simpleMatchLabel = percentLabel(simpleQualityMatchGroupBox, "simpleMatchLabel");
    simpleMatchLabel->setAutoFillBackground(true);
    horizontalLayout->addWidget(simpleMatchLabel);
    verticalLayout->addWidget(simpleQualityMatchGroupBox);
    retranslateUi(form);
}

// Also sets both percentages to "100%", so after a later call the real values have to be written
// again.
void Ui_profileStatsPanelSimple::retranslateUi(QWidget* form) {
    form->setWindowTitle(statsText("Form"));
    simpleQualityCaptionLabel->setText(statsText("Quality"));
    simpleQualityLabel->setText(statsText("100%"));
    simpleQualityLabel->setToolTip(statsText("Profile quality estimates accuracy of noise analysis"));
    simpleMatchCaptionLabel->setText(statsText("Match"));
    simpleMatchLabel->setText(statsText("100%"));
    simpleMatchLabel->setToolTip(statsText(
        "Profile-image match shows how close are device modes of current noise profile and input image"));
}

namespace brelka {

// The panel is both the form widget and the holder of the form's pointers, so setupUi(this) fills
// its own members.
ProfileStatsPanelSimple::ProfileStatsPanelSimple(QWidget* parent) : ProfileControlsPanel(parent) { setupUi(this); }

ProfilePageSimpleSidePanel::ProfilePageSimpleSidePanel(QWidget* parent) : ProfilePageSidePanel(parent) {
    statsPanel_ = new ProfileStatsPanelSimple();
    ::SidePanelScrollArea* area = scrollArea();
    area->setWindowTitle(panelText("Profile Tuning"));
    // The size is fixed here: the width comes from the inside of the second scroll group, the
    // height from the layout's hint, which is available because the panel's constructor has
    // already run setupUi.
    statsPanel_->setFixedSize(secondScrollGroup()->contentsRect().width(), statsPanel_->sizeHint().height());
    area->addWidget(secondScrollGroup(), statsPanel_);

    // The beginner panel's tips stay untranslated.
    const TuningWidgets w = addTuningGroups({panelText, untranslated, kLevelDirectionLines}, nullptr);
    // onProfileChanged reads the noise-level group back through tuningWidgets(), so the widgets
    // have to be stored before a profile arrives.
    setTuningWidgets(w);

    connect(area, &DraggableScrollArea::scrollAvailabilityMayBeChanged, this,
            &ProfilePageSimpleSidePanel::onScrollAvailabilityMayBeChanged);
    area->collapseAll();
    area->installDragFilter({});
    // The connection above serves later changes; this call sets the buttons for the collapsed
    // state the panel starts in.
    updateScrollButtons(area);

    if (const ApplicationStylist* stylist = ApplicationStylist::current()) {
        for (PercentLabel* label : {statsPanel_->simpleQualityLabel, statsPanel_->simpleMatchLabel}) {
            label->setBarColor(stylist->colors().profileIndicatorColor);
            label->setSecondColor(stylist->colors().profileIndicatorHighlightColor);
        }
    }
    statsPanel_->simpleMatchCaptionLabel->hide();
    statsPanel_->simpleMatchLabel->hide();
    // The match label is hidden but still passed, so the base receives two valid pointers. Both
    // arguments have the same type and the match label comes first, an order that is easy to swap
    // unnoticed.
    setPercentLabels(statsPanel_->simpleMatchLabel, statsPanel_->simpleQualityLabel);
}

ProfilePageSimpleSidePanel::~ProfilePageSimpleSidePanel() = default;

void ProfilePageSimpleSidePanel::attach() {
    ProfilePageSidePanel::attach();
    // Without an editor window nothing is connected, and entering beginner mode would then leave
    // the profile as it is.
    if (BaseFiltrationTaskEditorForm* window = editorWindow()) {
        connect(window, &BaseFiltrationTaskEditorForm::editorModeChanged, this,
                &ProfilePageSimpleSidePanel::onEditorModeChanged);
    }
}

bool ProfilePageSimpleSidePanel::usesAdvancedMultipliers(const DeviceNoiseProfile& profile) {
    for (int i = kFirstMultiplier; i <= kLastMultiplier; ++i) {
        // The comparison is exact: 1.0 passes, while 0.999 or a NaN counts as in use. No tolerance
        // is needed, since normaliseForBeginnerMode writes the same literal.
        if (!(profile.filterDefaults[i] == 1.0f)) return true;
    }
    return false;
}

bool ProfilePageSimpleSidePanel::normaliseForBeginnerMode(DeviceNoiseProfile& profile) {
    bool changed = false;
    for (int i = kFirstMultiplier; i <= kLastMultiplier; ++i) setIfChanged(profile.filterDefaults[i], 1.0f, changed);
    // Runs even when no multiplier was changed, so a caller that must not disturb an unchanged
    // profile has to pass a copy, as onEditorModeChanged does.
    profile.invalidateHash();
    return changed;
}

void ProfilePageSimpleSidePanel::onEditorModeChanged() {
    if (currentEditorMode() != kBeginnerMode) return;
    ProfileVariant* variant = currentVariant();
    if (variant == nullptr) return;
    DeviceNoiseProfile copy = variant->profile;
    // An unchanged copy is dropped here, so switching modes back and forth adds no empty undo
    // entries.
    if (!normaliseForBeginnerMode(copy)) return;
    // The history entry has to be taken before the replacement; afterwards it would record the
    // converted settings and undo would restore nothing.
    variant->pushCurrentToHistory(panelText("Undo convert settings to beginner mode"),
                                  panelText("Redo convert settings to beginner mode"));
    variant->replaceProfile(copy, false);
}

void ProfilePageSimpleSidePanel::onProfileChanged(ZkTask* task, Bool dataChanged, Bool nameChanged,
                                                  Bool changedFlagChanged, Bool deviceNameModeChanged) {
    if (task == nullptr || task != currentTask()) return;
    const DeviceNoiseProfile& profile = task->currentProfile().profile;
    // Keeps the multipliers and gives up the mode instead: a profile with 0.8 at index 4 moves the
    // editor to advanced mode. The reverse does not happen here, as a profile with all eight at
    // 1.0 leaves the mode alone.
    if (currentEditorMode() == kBeginnerMode && usesAdvancedMultipliers(profile)) {
        if (BaseFiltrationTaskEditorForm* window = editorWindow()) window->setEditorMode(kAdvancedMode);
    }
    // A profile that is not ready, or is generic, hides the contents of both the quality group and
    // the noise-level group.
    const bool measured = profileReady(profile) && !isGenericProfile(profile);
    secondScrollGroup()->setContentVisible(measured);
    if (tuningWidgets().noiseLevelGroup != nullptr) tuningWidgets().noiseLevelGroup->setContentVisible(measured);
    ProfilePageSidePanel::onProfileChanged(task, dataChanged, nameChanged, changedFlagChanged, deviceNameModeChanged);
    // Only new data opens groups; a change of name alone leaves them as the user arranged them.
    // The scope object lives until the end of the block and so spans the expansion.
    if (dataChanged) {
        UpdatingScope scope(this);
        scrollArea()->expandChangedGroups();
    }
}

}  // namespace brelka
