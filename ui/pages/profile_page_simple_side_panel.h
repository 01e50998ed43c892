// ProfilePageSimpleSidePanel: the noise-profile page's side panel in beginner mode. Below the
// device texts it shows the profile's quality (ProfileStatsPanelSimple) and the "Profile Check
// and Tuning" group with the "Profile Check", "Generic Noise" and "Noise Level" subgroups. It
// keeps the profile free of the adjustments only the advanced panel shows (the five frequency
// and three channel multipliers): entering beginner mode sets them back to 1.0 with one undo
// entry, and a profile that arrives with them in use switches the editor to advanced mode.
#pragma once

#include "ui/pages/profile_controls_panel.h"
#include "ui/pages/profile_page_side_panel.h"

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class FlatGroupBox;
class PercentLabel;

class Ui_profileStatsPanelSimple {
public:
    QVBoxLayout* verticalLayout = nullptr;
    FlatGroupBox* simpleQualityMatchGroupBox = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* simpleQualityCaptionLabel = nullptr;
    PercentLabel* simpleQualityLabel = nullptr;
    QLabel* simpleMatchCaptionLabel = nullptr;
    PercentLabel* simpleMatchLabel = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

namespace Ui {
class profileStatsPanelSimple : public Ui_profileStatsPanelSimple {};
}  // namespace Ui

namespace brelka {

class DeviceNoiseProfile;

class ProfileStatsPanelSimple : public ProfileControlsPanel, public ::Ui::profileStatsPanelSimple {
    Q_OBJECT

public:
    explicit ProfileStatsPanelSimple(QWidget* parent = nullptr);
};

class ProfilePageSimpleSidePanel : public ProfilePageSidePanel {
    Q_OBJECT

public:
    explicit ProfilePageSimpleSidePanel(QWidget* parent = nullptr);
    ~ProfilePageSimpleSidePanel() override;

    // The base's wiring, then the window's editor-mode changes.
    void attach() override;

    // `profile` with the eight multipliers that are not exactly 1.0 (a NaN is not) set to
    // 1.0 and its checksum marked invalid; whether any was changed.
    static bool normaliseForBeginnerMode(DeviceNoiseProfile& profile);
    // Whether normalising would change anything.
    static bool usesAdvancedMultipliers(const DeviceNoiseProfile& profile);

    ProfileStatsPanelSimple* statsPanel() const { return statsPanel_; }

public slots:
    void onEditorModeChanged();
    void onProfileChanged(brelka::ZkTask* task, brelka::Bool dataChanged, brelka::Bool nameChanged,
                          brelka::Bool changedFlagChanged, brelka::Bool deviceNameModeChanged) override;

private:
    ProfileStatsPanelSimple* statsPanel_ = nullptr;
};

}  // namespace brelka
