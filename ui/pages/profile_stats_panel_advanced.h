// ProfileStatsPanelAdvanced: the statistics of the current noise profile in the advanced
// noise-profile panel: quality and match percentages, the noise level of the main sample and
// of the selection, and the five frequency levels as small bar graphs (noise_level_display.h
// fills them). A passive form that the panels around it fill.
#pragma once

#include "ui/pages/profile_controls_panel.h"

#include <array>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class FlatGroupBox;
class PercentLabel;

namespace brelka {
class HistogramWidget;
class HorizontalLine;
class VerticalLine;
class ZkIconWidget;
}  // namespace brelka

// The panel's form, object by object (in the global namespace, as the forms' classes are).
class Ui_profileStatsPanelAdvanced {
public:
    using HistogramWidget = brelka::HistogramWidget;
    using HorizontalLine = brelka::HorizontalLine;
    using VerticalLine = brelka::VerticalLine;
    using ZkIconWidget = brelka::ZkIconWidget;

    QVBoxLayout* verticalLayout = nullptr;
    FlatGroupBox* statsGroupBox = nullptr;
    QHBoxLayout* horizontalLayout_9 = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QGridLayout* gridLayout_5 = nullptr;
    QLabel* advancedQualityCaptionLabel = nullptr;
    PercentLabel* advancedQualityLabel = nullptr;
    QLabel* advancedMatchCaptionLabel = nullptr;
    PercentLabel* advancedMatchLabel = nullptr;
    QGridLayout* gridLayout_9 = nullptr;
    QLabel* noiseLevelsCaptionLabel = nullptr;
    HorizontalLine* hLine = nullptr;
    QLabel* noiseLevelCaptionLabel = nullptr;
    QLabel* noiseLevelLabel = nullptr;
    QLabel* noiseLevelSelectionCaptionLabel = nullptr;
    QLabel* noiseLevelSelectionLabel = nullptr;
    VerticalLine* vLine = nullptr;
    QGridLayout* gridLayout_10 = nullptr;
    ZkIconWidget* hfImageLabel = nullptr;
    ZkIconWidget* mfImageLabel = nullptr;
    ZkIconWidget* lfImageLabel = nullptr;
    ZkIconWidget* vlfImageLabel = nullptr;
    ZkIconWidget* ulfImageLabel = nullptr;
    QLabel* hfHistLabel = nullptr;
    QLabel* mfHistLabel = nullptr;
    QLabel* lfHistLabel = nullptr;
    QLabel* vlfHistLabel = nullptr;
    QLabel* ulfHistLabel = nullptr;
    HistogramWidget* hfHist = nullptr;
    HistogramWidget* mfHist = nullptr;
    HistogramWidget* lfHist = nullptr;
    HistogramWidget* vlfHist = nullptr;
    HistogramWidget* ulfHist = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

namespace Ui {
class profileStatsPanelAdvanced : public Ui_profileStatsPanelAdvanced {};
}  // namespace Ui

namespace brelka {

class ProfileStatsPanelAdvanced : public ProfileControlsPanel, public ::Ui::profileStatsPanelAdvanced {
    Q_OBJECT

public:
    explicit ProfileStatsPanelAdvanced(QWidget* parent = nullptr);

    // The five frequency rows, high to ultra low.
    std::array<HistogramWidget*, 5> frequencyGraphs() const { return {hfHist, mfHist, lfHist, vlfHist, ulfHist}; }
    std::array<ZkIconWidget*, 5> frequencyIcons() const {
        return {hfImageLabel, mfImageLabel, lfImageLabel, vlfImageLabel, ulfImageLabel};
    }
};

}  // namespace brelka
