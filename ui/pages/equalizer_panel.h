// EqualizerPanel: the widget group of the noise-profile equalizer in the advanced
// noise-profile panel: the graph of noise-level correction against brightness for the three
// colour channels (nine bands each), the fine-tuning buttons, the channel buttons, the
// fine-tuning completeness and the reset button. A passive form; the advanced panel loads the
// graph from the profile and turns its edits into profile changes (equalizer_logic.h).
#pragma once

#include "ui/pages/profile_controls_panel.h"

#include <array>

class QHBoxLayout;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;
class EqualizerWidget;
class FlatGroupBox;
class PercentLabel;

namespace brelka {
class VerticalLine;
}  // namespace brelka

// The panel's form, object by object (in the global namespace, as the forms' classes are).
class Ui_equalizerPanel {
public:
    QVBoxLayout* verticalLayout = nullptr;
    FlatGroupBox* equalizerGroupBox = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QWidget* equalizerWidget = nullptr;
    QVBoxLayout* verticalLayout_9 = nullptr;
    EqualizerWidget* equalizer = nullptr;
    QHBoxLayout* horizontalLayout_12 = nullptr;
    QWidget* tuneButtonsWidget = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QToolButton* autoFineTuneButton = nullptr;
    QToolButton* manualFineTuneButton = nullptr;
    QToolButton* autoCompleteButton = nullptr;
    QWidget* line1Widget = nullptr;
    QHBoxLayout* horizontalLayout_9 = nullptr;
    brelka::VerticalLine* line1 = nullptr;
    QWidget* channelButtonsWidget = nullptr;
    QHBoxLayout* horizontalLayout_10 = nullptr;
    QToolButton* rgbButton = nullptr;
    QToolButton* redButton = nullptr;
    QToolButton* greenButton = nullptr;
    QToolButton* blueButton = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    PercentLabel* fineTuningLabel = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QWidget* undoResetButtonsWidget = nullptr;
    QHBoxLayout* horizontalLayout_13 = nullptr;
    QToolButton* resetButton = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

namespace Ui {
class equalizerPanel : public Ui_equalizerPanel {};
}  // namespace Ui

namespace brelka {

class EqualizerPanel : public ProfileControlsPanel, public ::Ui::equalizerPanel {
    Q_OBJECT

public:
    explicit EqualizerPanel(QWidget* parent = nullptr);

    // The channel buttons in series order: all channels (-1), red, green, blue.
    std::array<QToolButton*, 4> channelButtons() const { return {rgbButton, redButton, greenButton, blueButton}; }
};

}  // namespace brelka
