// Sample set-ups of interface pieces that both the gallery's scenes and the widget tests'
// reviewed pictures show, so that the two draw the same widgets the same way.
#pragma once

#include "ui/widgets/controls/dir_edit.h"
#include "ui/widgets/controls/equalizer_widget.h"
#include "ui/widgets/controls/file_name_edit_with_popup.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/sliders.h"
#include "ui/widgets/style/theme_colors.h"

#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>

namespace brelka::samples {

// Both folder fields, empty (with the prompt, not ready) and filled, as the preferences show
// them: two folder fields, then two profile-name fields.
inline void addFolderFields(QVBoxLayout* layout) {
    layout->addWidget(new DirEdit);
    auto* filled = new DirEdit;
    filled->setDir(QStringLiteral("/data/Profiles"));
    layout->addWidget(filled);
    auto* notReady = new FileNameEditWithPopup;
    notReady->setExtension(QStringLiteral("dnp"));
    notReady->setNotReadyText(QStringLiteral("profile not ready"));
    layout->addWidget(notReady);
    auto* file = new FileNameEditWithPopup;
    file->setExtension(QStringLiteral("dnp"));
    file->setFile(QStringLiteral("/data/Profiles/Camera.dnp"), false, true);
    layout->addWidget(file);
}

// The settings sliders: a precise slider with its mark and band (solid, then fading), a
// fixed-position slider and a labelled slider with its label; `withTips` names the first
// slider's mark and band.
inline void addSettingsSliders(QVBoxLayout* layout, bool withTips) {
    auto* marked = new PreciseSlider;
    marked->setOrientation(Qt::Horizontal);
    marked->setPreciseMaximum(100);
    marked->setPreciseStep(5);
    marked->setPreciseValue(30);
    marked->setMark(true, 70, PreciseSlider::GreenMark, withTips ? QStringLiteral("Recommended") : QString());
    marked->setBand(true, 50, false, withTips ? QStringLiteral("Occupied") : QString());
    auto* faded = new PreciseSlider;
    faded->setOrientation(Qt::Horizontal);
    faded->setPreciseValue(20);
    faded->setMark(true, 40, PreciseSlider::YellowMark, QString());
    faded->setBand(true, 0, true, QString());
    auto* fixed = new FixedPosSlider;
    fixed->setOrientation(Qt::Horizontal);
    fixed->setPreciseMaximum(20);
    fixed->setPositions({0, 5, 10, 20});
    fixed->setPreciseValue(10);
    auto* label = new QLabel;
    const QString texts[] = {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")};
    auto* labelled = new LabeledSlider(nullptr, 0, 2, 1, texts, nullptr, nullptr, label, true);
    labelled->setOrientation(Qt::Horizontal);
    for (QWidget* w : std::initializer_list<QWidget*>{marked, faded, fixed, labelled, label}) layout->addWidget(w);
}

// One side-panel group box of each kind (collapsible with a check box, with a toggle button,
// flat, container) with a few controls, in a column that fills `holder` (280 pixels wide),
// collapsed or expanded, enabled or not; `withHelp` shows the collapsible group's help
// button. Answers the column's layout.
inline QVBoxLayout* addGroupKinds(QWidget* holder, bool collapsed, bool enabled, bool withHelp) {
    holder->setFixedWidth(280);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const auto addControls = [](SidePanelGroupBox* box, int top) {
        auto* label = new QLabel(QStringLiteral("Strength"), box);
        label->setGeometry(8, top, 80, 18);
        auto* slider = new QSlider(Qt::Horizontal, box);
        slider->setGeometry(90, top, 150, 18);
    };
    auto* collapsible = new CollapsibleGroupBox(
        nullptr, SidePanelGroupBox::TitleCollapses | SidePanelGroupBox::TitleBold | SidePanelGroupBox::HeaderCheckBox |
                     SidePanelGroupBox::HeaderIcon);
    collapsible->setTitle(QStringLiteral("Noise"));
    collapsible->setHeaderRightMargin(21);
    if (withHelp) collapsible->setHelpVisible(true);
    addControls(collapsible, 28);
    collapsible->setFixedHeight(52);
    auto* toggle = new SidePanelGroupBox(nullptr, SidePanelGroupBox::HeaderToggle);
    addControls(toggle, 24);
    toggle->setFixedHeight(46);
    auto* flat = new FlatPanelGroupBox(nullptr, SidePanelGroupBox::HeaderCheckBox);
    flat->setTitle(QStringLiteral("Sharpen"));
    auto* container = new ContainerGroupBox(nullptr);
    addControls(container, 4);
    container->setFixedHeight(26);
    for (SidePanelGroupBox* box : std::initializer_list<SidePanelGroupBox*>{collapsible, toggle, flat, container}) {
        box->setFixedWidth(280);
        layout->addWidget(box);
        if (!enabled) box->disableContents(holder, true);
    }
    if (collapsed) collapsible->setCollapsed(true);
    return layout;
}

// The values of the sample equalizer: point i of series s stands at
// amplitude * sin(0.7 i + s) + amplitude / 2 * s; with `lastSeriesLocked` the third series
// cannot be edited; a `primarySeries` of 0 or more is made the primary one.
struct EqualizerSample {
    int amplitude = 20;
    bool lastSeriesLocked = false;
    int primarySeries = -1;
};

// The equalizer as the noise-profile page sets it up: three series in red, green and blue,
// nine points, -100..200 step 5, labels "%1%".
inline void setUpEqualizer(EqualizerWidget& eq, const ThemeColors& colors, const EqualizerSample& sample = {}) {
    eq.beginUpdate();
    eq.setMinimum(-100);
    eq.setMaximum(200);
    eq.setStep(5);
    EqualizerAppearance a;
    a.gridStep = 50;
    a.referenceValue = 0;
    a.labelStep = 100;
    a.labelFormat = QStringLiteral("%1%");
    a.marginLeft = 2;
    a.marginTop = 4;
    a.marginRight = 2;
    a.marginBottom = 4;
    a.stripStartColor = Qt::black;
    a.stripEndColor = Qt::white;
    a.gridColor = colors.lineLightColor;
    a.referenceLineColor = colors.textQColor;
    a.labelColor = colors.textQColor;
    a.valueTextColor = colors.textQColor;
    a.valueTextOutlineColor = colors.viewBackgroundColor;
    eq.setAppearance(a);
    eq.setPointCount(9);
    eq.setSeriesCount(3);
    const QColor rgb[] = {QColor(230, 60, 60), QColor(60, 200, 60), QColor(70, 110, 240)};
    for (int s = 0; s < 3; ++s) {
        EqualizerSeriesStyle style;
        style.activeColor = rgb[s];
        style.inactiveColor = rgb[s].darker(150);
        style.stripStartColor = Qt::black;
        style.stripEndColor = rgb[s];
        if (sample.lastSeriesLocked) style.editable = s != 2;
        eq.setSeriesStyle(s, style);
        for (int i = 0; i < 9; ++i) {
            EqualizerPointStyle point;
            point.fillColor = rgb[s];
            point.outlineColor = colors.lineDarkColor;
            eq.setPointStyle(s, i, point);
            eq.setValue(s, i, sample.amplitude * std::sin(i * 0.7 + s) + sample.amplitude / 2 * s);
        }
    }
    if (sample.primarySeries >= 0) eq.setPrimarySeries(sample.primarySeries);
    eq.endUpdate();
}

}  // namespace brelka::samples
