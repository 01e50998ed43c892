// ProfilePageSidePanel: the common part of the noise-profile page's two side panels. From top
// to bottom: the "Device Noise Profile" box (file name, open, save, undo, redo and viewer
// buttons), a scroll panel whose area holds the device name and mode fields, the subclass's
// statistics panel and the subclass's "Profile Check and Tuning" group, and the beginner-mode
// comment. It turns control edits into profile changes with one undo entry per change (one per
// slider drag), keeps the controls in step with the profile and owns the rules of the device
// texts. DeviceNameModePanel: the device name and mode fields inside the scroll area.
//
// The subclass builds its tuning group (addTuningGroups makes the part both panels share) and
// its statistics panel in its constructor and hands the widgets over with setTuningWidgets
// and setPercentLabels; widgets it does not have stay
// null and are left alone. The subclass may extend readControls (call the base first) and
// onProfileChanged.
#pragma once

#include "host/tasks/device_noise_profile_with_attrs.h"
#include "host/tasks/zk_task.h"
#include "ui/common/meta_types.h"
#include "ui/editor/common_side_panel.h"
#include "ui/editor/viewer_modes.h"
#include "ui/pages/profile_controls_panel.h"

#include <QPointer>
#include <QString>

class QAbstractSlider;
class QGroupBox;
class QHBoxLayout;
class QMouseEvent;
class QShowEvent;
class QToolButton;
class QVBoxLayout;
class CollapsibleGroupBox;
class ContainerGroupBox;
class MenuButton;
class PercentLabel;
class SidePanelGroupBox;
class SidePanelScrollArea;

namespace brelka {
class AdvancedLineEdit;
class AdvancedPlainTextEdit;
class DoubleClickableLabel;
class EditableLabel;
class FileNameEditWithPopup;
class ModeCommentLabel;
class PreciseSlider;
class ProfileVariant;
class VerticalScrollPanel;
}  // namespace brelka

// The forms, object by object (in the global namespace, as the forms' classes are).
class Ui_deviceNameModePanel {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* vboxLayout = nullptr;
    brelka::DoubleClickableLabel* deviceNameAndModeCaptionLabel = nullptr;
    brelka::AdvancedLineEdit* deviceNameEdit = nullptr;
    brelka::AdvancedPlainTextEdit* deviceModeEdit = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class Ui_ProfilePageSidePanel {
public:
    QVBoxLayout* vboxLayout = nullptr;
    QGroupBox* deviceNoiseProfileGroupBox = nullptr;
    QVBoxLayout* vboxLayout1 = nullptr;
    QWidget* deviceNoiseProfileWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* profileNameWidget = nullptr;
    QVBoxLayout* vboxLayout2 = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QToolButton* profileOpenButton = nullptr;
    QToolButton* profileSaveButton = nullptr;
    MenuButton* undoButton = nullptr;
    MenuButton* redoButton = nullptr;
    QWidget* dummyWidget = nullptr;
    QToolButton* profileInfoButton = nullptr;
    brelka::FileNameEditWithPopup* profileNameEdit = nullptr;
    brelka::VerticalScrollPanel* noiseLevelScrollPanel = nullptr;
    brelka::ModeCommentLabel* modeCommentLabel = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

namespace Ui {
class deviceNameModePanel : public Ui_deviceNameModePanel {};
class ProfilePageSidePanel : public Ui_ProfilePageSidePanel {};
}  // namespace Ui

namespace brelka {


class DeviceNameModePanel : public ProfileControlsPanel, public ::Ui::deviceNameModePanel {
    Q_OBJECT

public:
    explicit DeviceNameModePanel(QWidget* parent = nullptr);
};

class ProfilePageSidePanel : public CommonSidePanel, public ::Ui::ProfilePageSidePanel {
    Q_OBJECT

public:
    static constexpr int kMaxDeviceNameLength = 50;
    static constexpr int kMaxDeviceModeLength = 500;
    static constexpr int kMinModeFieldHeight = 55;
    static constexpr int kMaxModeFieldHeight = 150;

    // The subclass's widgets of the scroll area.
    struct TuningWidgets {
        CollapsibleGroupBox* tuningGroup = nullptr;
        CollapsibleGroupBox* profileCheckGroup = nullptr;
        CollapsibleGroupBox* genericNoiseGroup = nullptr;
        PreciseSlider* genericNoiseSlider = nullptr;
        CollapsibleGroupBox* noiseLevelGroup = nullptr;
        PreciseSlider* noiseLevelSlider = nullptr;
    };

    explicit ProfilePageSidePanel(QWidget* parent = nullptr);
    ~ProfilePageSidePanel() override;

    // The base's wiring, then the page, preview manager, buttons, scroll area and stylist.
    void attach() override;

    // A quality or completeness figure as a whole percentage, halves upward.
    static int wholePercent(float value);

    ::SidePanelScrollArea* scrollArea() const;
    DeviceNameModePanel* deviceNameModePanel() const { return deviceNameModePanel_; }
    ContainerGroupBox* firstScrollGroup() const { return firstGroup_; }
    ContainerGroupBox* secondScrollGroup() const { return secondGroup_; }
    const TuningWidgets& tuningWidgets() const { return tuning_; }
    PercentLabel* qualityLabel() const { return qualityLabel_; }
    PercentLabel* matchLabel() const { return matchLabel_; }
    bool isDragPending() const { return dragPending_; }
    int updatingCount() const { return updating_; }
    int applyingCount() const { return applying_; }

public slots:
    void onPreviewModeChanged(brelka::PreviewMode mode, brelka::PreviewMode prevMode);
    void onDeviceModeTextChanged();
    void onDeviceModeTextChangedNoDelay();
    void onDeviceNameTextEdited();
    void onProfileEditBeforeShowMenu(QString& rootFolder);
    void onDeviceNameAndModeCaptionLabelDblClicked(QMouseEvent* e);
    void onNewPreviewImageRequestedWhileBusy(brelka::Bool* stop);
    void onNewPreviewImageCalculationRequested(brelka::Bool* delayCalculation);
    void onTaskChanged(brelka::ZkTask* oldTask, brelka::ZkTask* newTask) override;
    void onAfterTaskChanged() override;
    void updateControlsState() override;
    void onSrcImageChanged(bool mainImageChanged) override;
    virtual void onProfileChanged(brelka::ZkTask* task, brelka::Bool dataChanged, brelka::Bool nameChanged,
                                  brelka::Bool changedFlagChanged, brelka::Bool deviceNameModeChanged);
    void onProfileHistoryChanged(brelka::ZkTask* task);
    void onUndoRedoActionTriggered() override;
    void updateProfileFromControls();
    void onSliderReleased(QAbstractSlider* slider);
    void onGroupResetStarted(SidePanelGroupBox* groupBox);
    virtual void onStylistStyleChanged();
    void onProfileCheckGBoxToggled();
    void onProfileTuningHelpRequested();

protected:
    // Reads the controls into `profile`; whether anything changed.
    virtual bool readControls(DeviceNoiseProfile& profile);
    virtual void setModeCommentShown(bool shown);

    void setTuningWidgets(const TuningWidgets& widgets) { tuning_ = widgets; }
    // The texts of the tuning groups: captions and tips as the subclass translates them, and
    // the lines that explain the direction of the noise-level sliders.
    struct TuningTexts {
        QString (*caption)(const char* text);
        QString (*tip)(const char* text);
        QString levelLines;
    };
    // Adds the "Profile Check and Tuning" group to the scroll area with its "Profile Check",
    // "Generic Noise" and "Noise Level" groups and sliders; `overallValueLabel`, when given,
    // receives the overall level's value label.
    TuningWidgets addTuningGroups(const TuningTexts& texts, EditableLabel** overallValueLabel);
    void setPercentLabels(PercentLabel* match, PercentLabel* quality) {
        matchLabel_ = match;
        qualityLabel_ = quality;
    }
    // The task whose profile the panel shows (null before the first task change).
    ZkTask* currentTask() const { return task_; }
    // The task's active profile variant, or null.
    ProfileVariant* currentVariant() const;
    // The panel's editor mode: the window's, advanced without a window.
    int currentEditorMode() const;
    // Programmatic writes into controls run inside one raise.
    struct UpdatingScope {
        explicit UpdatingScope(ProfilePageSidePanel* panel) : panel(panel) { ++panel->updating_; }
        ~UpdatingScope() { --panel->updating_; }
        UpdatingScope(const UpdatingScope&) = delete;
        UpdatingScope& operator=(const UpdatingScope&) = delete;
        ProfilePageSidePanel* panel;
    };

    void showEvent(QShowEvent* event) override;

private:
    // One history entry from the state kept at the drag's start, with the drag's texts.
    void commitSliderDrag();
    // Calls the page's slot of that name directly (the noise-profile page declares them).
    bool callPage(const char* slot);
    bool callPage(const char* slot, bool argument);
    bool callPage(const char* slot, qlonglong argument);
    void setProfileCheckTip();

    DeviceNameModePanel* deviceNameModePanel_ = nullptr;
    ContainerGroupBox* firstGroup_ = nullptr;
    ContainerGroupBox* secondGroup_ = nullptr;
    TuningWidgets tuning_;
    PercentLabel* qualityLabel_ = nullptr;
    PercentLabel* matchLabel_ = nullptr;
    QPointer<ZkTask> task_;
    int updating_ = 0;
    int applying_ = 0;
    int modeLineCount_ = -1;
    bool dragPending_ = false;
    DeviceNoiseProfileWithAttrs dragStart_;
    QString dragUndoText_;
    QString dragRedoText_;
};

}  // namespace brelka
