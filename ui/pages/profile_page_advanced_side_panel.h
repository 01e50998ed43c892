// ProfilePageAdvancedSidePanel: the noise-profile page's side panel in the advanced editor
// mode. Besides the common part (profile name, files, history, device texts) it shows the
// profile statistics, the equalizer of noise levels against brightness with its channel and
// fine-tuning buttons, and the "Profile Check and Tuning" group with the generic-noise strength
// and the noise-level adjustments (overall, per channel component, per frequency component).
// Every value lives in the current profile: the panel copies it into the controls when the
// profile changes and the controls into the profile when the user moves one.
#pragma once

#include "ui/pages/equalizer_logic.h"
#include "ui/pages/profile_page_side_panel.h"

#include <QSignalMapper>

#include <array>

class QActionGroup;
class QAction;
class QLabel;

namespace brelka {

class EditableLabel;
class EqualizerPanel;
class ProfilePage;
class ProfileStatsPanelAdvanced;
class ZkIconWidget;

class ProfilePageAdvancedSidePanel : public ProfilePageSidePanel {
    Q_OBJECT

public:
    static constexpr int kStatisticsHeight = 103;
    static constexpr int kEqualizerHeight = 230;

    explicit ProfilePageAdvancedSidePanel(QWidget* parent = nullptr);
    ~ProfilePageAdvancedSidePanel() override;

    void attach() override;
    void updateDPI() override;

    EqualizerPanel* equalizerPanel() const { return equalizerPanel_; }
    ProfileStatsPanelAdvanced* statisticsPanel() const { return statsPanel_; }
    ContainerGroupBox* equalizerGroup() const { return equalizerGroup_; }
    // All channels, red, green, blue: entry n + 1 is the action of series n.
    const std::array<QAction*, 4>& channelActions() const { return channelActions_; }
    // Luminance, Cr, Cb.
    const std::array<PreciseSlider*, 3>& channelSliders() const { return channelSliders_; }
    // High, Mid, Low, Very Low, Ultra Low.
    const std::array<PreciseSlider*, 5>& frequencySliders() const { return frequencySliders_; }
    EditableLabel* overallValueLabel() const { return overallValueLabel_; }
    // How often the series were restyled for a change of the source's colour kind.
    int sourceKindRestyles() const { return sourceKindRestyles_; }
    // The widgets of the Cr and Cb rows (caption, icon, slider, value).
    QList<QWidget*> chromaRowWidgets() const;

public slots:
    void setEqPrimarySeries(int series);
    void onEqValueChangeBegin();
    void onEqValueChanged(int series, int band, double oldValue, double newValue);
    void onEqValueChangeEnd();
    void onEqMeasurementsChanged();
    void updateControlsState() override;
    void onSrcImageChanged(bool mainImageChanged) override;
    void onProfileChanged(brelka::ZkTask* task, brelka::Bool dataChanged, brelka::Bool nameChanged,
                          brelka::Bool changedFlagChanged, brelka::Bool deviceNameModeChanged) override;
    void onStylistStyleChanged() override;

protected:
    bool readControls(DeviceNoiseProfile& profile) override;
    // The mode-comment label stays hidden in this panel.
    void setModeCommentShown(bool) override {}

private:
    void buildTuningGroup();
    ProfilePage* profilePage() const;
    bool sourceIsMono() const;
    EqualizerContext equalizerContext() const;
    void refreshStatistics();
    void applyPercentLabelColours();

    QSignalMapper mapper_;
    QActionGroup* channelGroup_ = nullptr;
    std::array<QAction*, 4> channelActions_{};
    EqualizerPanel* equalizerPanel_ = nullptr;
    ProfileStatsPanelAdvanced* statsPanel_ = nullptr;
    ContainerGroupBox* equalizerGroup_ = nullptr;
    std::array<PreciseSlider*, 3> channelSliders_{};
    std::array<ZkIconWidget*, 3> channelIcons_{};
    std::array<QLabel*, 3> channelCaptions_{};
    std::array<EditableLabel*, 3> channelValues_{};
    // The Cr and Cb rows' own box: hidden for a mono source, the rows below move up.
    ContainerGroupBox* chromaRows_ = nullptr;
    CollapsibleGroupBox* frequencyGroup_ = nullptr;
    std::array<PreciseSlider*, 5> frequencySliders_{};
    std::array<ZkIconWidget*, 5> frequencyIcons_{};
    EditableLabel* overallValueLabel_ = nullptr;
    int sourceKindRestyles_ = 0;
};

}  // namespace brelka
