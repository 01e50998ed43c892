// PreviewPageSimpleSidePanel: the filter-settings side panel of Beginner Mode. It shows a
// small subset of the settings (temporal filter, radius, flicker and dust-and-scratches
// switches; spatial filter, luminance amount, overall noise level and the three sharpening
// amounts; the speed measurement) and keeps the settings consistent with what it shows:
// entering Beginner Mode sets every advanced-only setting back to its default (with one undo
// entry), and settings that use advanced-only values make the editor open, or switch, in
// Advanced Mode.
#pragma once

#include "ui/pages/preview_page_side_panel.h"

class CollapsibleGroupBox;

namespace brelka {

class PreviewPageSimpleSidePanel : public PreviewPageSidePanel {
    Q_OBJECT

public:
    // The thresholds the "Flicker" switch writes when on.
    static constexpr float kLocalFlickerOn = 15.0f;
    static constexpr float kFrameFlickerOn = 25.0f;

    explicit PreviewPageSimpleSidePanel(QWidget* parent);
    ~PreviewPageSimpleSidePanel() override;

    void attach() override;
    FileNameEditWithPopup* presetEdit() const override { return presetNameEdit; }
    void storeGroupStates(UserFilterParameters& settings) const override;
    bool writeControls(UserFilterParameters& settings) const override;
    bool isBeginnerPanel() const override { return true; }

    // Sets every advanced-only setting of `settings` to the current default and normalises
    // the flicker thresholds to what the "Flicker" switch shows; true when anything changed.
    static bool convertToBeginnerMode(UserFilterParameters& settings);
    // Whether the "Flicker" switch resets to on (fixed when the first beginner panel is built).
    static bool flickerDefault();

    CollapsibleGroupBox* flickerGroup = nullptr;

public slots:
    void updateControlsState() override;
    void onPresetChanged(brelka::ZkTask* task, brelka::Bool dataChanged, brelka::Bool nameChanged,
                         brelka::Bool loadedFromFile, brelka::Bool changedFlagChanged) override;
    void onBeforeDefaultEditorModeSet(int& defaultEditorMode);
    void onEditorModeChanged() override;

private:
    void buildTemporalPage();
    void buildSpatialPage();
    void buildGeneralPage();
    // The controls from the settings, with the program's change marker raised.
    void loadControls(const UserFilterParameters& settings);
    void loadGroupStates(const UserFilterParameters& settings);
};

}  // namespace brelka
