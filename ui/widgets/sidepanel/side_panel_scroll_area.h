// SidePanelScrollArea: the side panel of the editor pages. A vertically scrolling area whose
// content widget holds group boxes and rows of controls, all placed at fixed coordinates by
// the row builders (no Qt layouts). Each container (the content widget and every group box a
// builder made) keeps a small layout record: the height used so far, whether it is still
// empty, whether its rows are indented as group content, and its horizontal indent. When a
// group changes height the rows below it move and the records of the enclosing containers
// stay as they are.
//
// Every registered control has a reference value (its default, read through a pointer or a
// parameter translator at the moment it is asked). From it the panel decides which controls
// and groups count as changed and shows a small reset button beside them.
//
// Columns: names at the left (+ 21 inside a group's content), icons at x 85, sliders and
// combo boxes at x 112 (102 wide), value labels ending at valueColumnRight_ (259), reset
// buttons 19 pixels from the container's right edge. The panel is 280 pixels wide.
#pragma once

#include "ui/widgets/sidepanel/draggable_scroll_area.h"
#include "ui/widgets/sidepanel/param_translators.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

class QAbstractSlider;
class QAction;
class QCheckBox;
class QContextMenuEvent;
class QLabel;
class QMenu;
class QTextEdit;
class QToolButton;
class CollapsibleGroupBox;
class ContainerGroupBox;
class FlatPanelGroupBox;
class LabeledSlider;
class LinkLabel;
class SidePanelGroupBox;
class ToggleButton;
class ZkComboBox;

namespace brelka {
class ActionEx;
class EditableLabel;
class LabeledCheckBox;
class PreciseSlider;
class ZkIconWidget;
}  // namespace brelka

// The layout record of one container of the panel.
struct ContainerLayout {
    bool acceptsRows = true;
    bool isContentWidget = false;
    bool isEmpty = true;
    // Vertical space used so far: the y of the next row before its spacing.
    int height = 0;
    // Rows are indented as group content (names 21 pixels to the right).
    bool isGroup = false;
    // Horizontal indent of the container's rows relative to the panel's full width.
    int indent = 0;
};

// Reports the enabling and disabling of the objects it watches.
class ControlStateWatcher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The object when it is a widget, otherwise null.
    void enabledStateChanged(QWidget* obj);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// What the panel makes of one control, one group or (for null) the whole panel.
struct ChangeState {
    // The item counts as a change.
    bool counted = false;
    // Its reset button is enabled.
    bool resettable = false;
    // Its reset button is shown; for a single control: it differs from its reference.
    bool showButton = false;
    int headerChanges = 0;
    // 1 for a single control.
    int contentChanges = 0;
    // The reset button takes the group look.
    bool groupStyle = false;
};

// In the global namespace: the style sheet selects it by its class name (see labels.h).
class SidePanelScrollArea : public brelka::DraggableScrollArea {
    Q_OBJECT

public:
    // Flags of the PreciseSlider row builders.
    enum SliderFlags {
        // In the header row of a CollapsibleGroupBox: no name, no growth, no reset button.
        InHeader = 0x01,
        // With a grid minimum of 0 the value label shows "  off  " for 0.
        ZeroIsOff = 0x02,
        // A help icon follows the name.
        HelpIcon = 0x04,
        ResetButton = 0x08,
        PercentSuffix = 0x10,
        // Every value change is announced with controlValueChanged.
        LiveUpdate = 0x40,
    };

    // The panel's fixed width and the right end of the value-label column.
    static constexpr int kPanelWidth = 280;

    explicit SidePanelScrollArea(QWidget* parent = nullptr);
    ~SidePanelScrollArea() override;

    // Registers `widget` as the content widget (height 0, transparent).
    void setWidget(QWidget* widget);

    // The name a control carries for undo texts and resets.
    static void setSettingName(QWidget* control, const QString& name);
    static QString settingName(const QWidget* control);

    // --- row builders (every out argument may be null) ---------------------------------
    void addCollapsibleGroupBox(QWidget* container, CollapsibleGroupBox** groupBox, const QString& title,
                                const QString& toolTip, int groupFlags, const bool* headerDefault, int spacing);
    void addFlatPanelGroupBox(QWidget* container, FlatPanelGroupBox** groupBox, const QString& title,
                              const QString& toolTip, const QString& checkBoxToolTip, int groupFlags,
                              const bool* headerDefault, int spacing);
    void addContainerGroupBox(QWidget* container, ContainerGroupBox** groupBox, const QString& toolTip, int spacing,
                              bool groupContent, bool indentInGroup);
    void addSlider(QWidget* container, QLabel** nameLabel, const QString& name, brelka::ZkIconWidget** icon,
                   const QString& iconName, float minimum, float maximum, const QString& iconToolTip,
                   brelka::PreciseSlider** slider, const QString& toolTip, int gridMinimum, int gridMaximum,
                   int gridStep, int pageStep, const float* defaultValue, const QString& settingName,
                   brelka::EditableLabel** valueLabel, const QString& valueLabelToolTip, int flags, int spacing,
                   int xOffset);
    // As addSlider with the caller's translator, which stays the caller's.
    void addSliderWithTranslator(QWidget* container, QLabel** nameLabel, const QString& name,
                                 brelka::ZkIconWidget** icon, const QString& iconName, float minimum, float maximum,
                                 const QString& iconToolTip, brelka::PreciseSlider** slider, const QString& toolTip,
                                 int gridMinimum, int gridMaximum, int gridStep, int pageStep,
                                 brelka::BaseParamTranslator<float>* translator, const QString& settingName,
                                 brelka::EditableLabel** valueLabel, const QString& valueLabelToolTip, int flags,
                                 int spacing, int xOffset);
    void addHeaderSlider(QWidget* container, brelka::ZkIconWidget** icon, const QString& iconName,
                         const QString& iconToolTip, brelka::PreciseSlider** slider, float minimum, float maximum,
                         const QString& toolTip, int gridMinimum, int gridMaximum, int gridStep, int pageStep,
                         const float* defaultValue, const QString& settingName, brelka::EditableLabel** valueLabel,
                         const QString& valueLabelToolTip, int flags);
    void addCheckBox(QWidget* container, brelka::LabeledCheckBox** checkBox, LinkLabel** nameLabel,
                     LinkLabel** enableLabel, const bool* defaultValue, const QString& name, const QString& toolTip,
                     int spacing, int xOffset);
    void addLabeledSlider(QWidget* container, const QString& name, const QString& toolTip, LabeledSlider** slider,
                          const QString texts[], const QString toolTips[], const QString labelToolTips[], int minimum,
                          int maximum, const int* defaultValue, const QString& leftCaption,
                          const QString& rightCaption, const QString& settingName, int spacing, int xOffset,
                          bool tickMarks, bool editableValue, bool inHeader);
    void addComboBox(QWidget* container, const QString& name, const QString& toolTip, ZkComboBox** comboBox,
                     QLabel** nameLabel, const int actionCodes[], const QString texts[], int count,
                     brelka::BaseParamTranslator<int>* translator, const QString& settingName, int spacing,
                     int xOffset);
    void addSpeedCheckBlock(QWidget* container, const QString& firstText, const QString& firstToolTip,
                            QToolButton** firstButton, const QString& secondText, const QString& secondToolTip,
                            QToolButton** secondButton, QLabel** indicatorLabel, QTextEdit** textView,
                            const QString& textViewToolTip, QLabel** resultLabel, const QString& resultToolTip,
                            int spacing);
    void addNote(QWidget* container, QLabel** label, const QString& text, const QString& iconName, int topOffset,
                 int xOffset);
    void addSeparator(QWidget* container, int spacing);
    void addSpacer(QWidget* container, int spacing);
    void addWidget(QWidget* container, QWidget* widget);
    // Fits the container's height to its children and moves the rows below.
    void fitContainerToChildren(QWidget* container);

    // --- change state, resets, undo texts ---------------------------------------------------
    // While ignored, a slider is left out of change detection and of every reset.
    void setControlIgnored(QWidget* control, bool ignored);
    ChangeState computeChangeState(QWidget* widget) const;
    // Sets the control (or the group's header and/or content; null: the whole panel) to its
    // reference values. The controls' own change slots run, but make no undo texts.
    void resetControl(QWidget* widget, bool resetHeader, bool resetContent);
    bool isGroupResetInProgress() const { return groupResetInProgress_; }

    // The texts of the most recent change.
    void undoRedoTexts(QString* undo, QString* redo) const;
    static void makeUndoRedoTexts(const QString& text, QString* undo, QString* redo);
    bool isAnySliderDown() const;

    // --- context menu ----------------------------------------------------------------------
    // Runs the menu for the group (null: the whole panel) at the event's global position and
    // answers the chosen action.
    QAction* showContextMenu(SidePanelGroupBox* group, QContextMenuEvent* event);
    void setExtraMenuActions(const QList<QAction*>& actions);
    bool canShowContextMenu() const { return true; }

    // Read access for the pages and for tests.
    const ContainerLayout* layoutOf(const QWidget* container) const;
    QToolButton* resetButtonOf(QWidget* control) const { return resetButtons_.value(control); }
    int valueColumnRightEdge() const { return valueColumnRight_; }
    QMenu* contextMenuWidget() const { return contextMenu_; }

signals:
    void controlValueChanged(QWidget* control);
    void sliderReleased(QAbstractSlider* slider);
    void groupBoxCollapsedStateChanged();
    // Just before a group (null: the whole panel) is reset from its button or the menu.
    void groupResetStarted(SidePanelGroupBox* groupBox);
    void beforeShowingContextMenu();

public slots:
    void expandAll();
    void expandChangedGroups();
    void collapseAll();
    void onDefaultsChanged();

private slots:
    void onCollapsedStateChanged(bool isCollapsed, int oldHeight, int newHeight);
    void onGBVisibilityChanged(int heightIncrease);
    void onSliderValueChanged(int sliderValue, int oldValue);
    void onLabelValueEdited(int labelValue);
    void onResetButtonClicked();
    void onGroupBoxToggled();
    void onCheckBoxToggled();
    void onToggleButtonToggled();
    void onLabeledSliderValueChanged(int newValue, int oldValue);
    void onComboBoxIndexChanged(int newIdx, int oldIdx);
    void onGroupBoxContextMenuRequested(QContextMenuEvent* e);
    void onSliderReleased();
    void onStylistStyleChanged();
    void onCollapseAllTriggered();
    void onExpandAllTriggered();
    void onExpandAllChangedTriggered();
    void onResetChildrenTriggered();
    void updateResetButtonState(QWidget* control);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void growContainer(QWidget* container, int delta);
    void shiftRowsBelow(QWidget* widget, int delta);
    void rebuildContextMenu();
    void createResetButton(QWidget* parent, QWidget* target, bool groupLook, int y);

private:
    struct SliderLabel {
        brelka::EditableLabel* label = nullptr;
        bool liveUpdate = false;
    };

    // The record of a container, or the stand-in of a widget without one.
    ContainerLayout recordOf(const QWidget* container) const;
    void addPreciseSliderRow(QWidget* container, QLabel** nameLabel, const QString& name,
                             brelka::ZkIconWidget** icon, const QString& iconName, float minimum, float maximum,
                             const QString& iconToolTip, brelka::PreciseSlider** slider, const QString& toolTip,
                             int gridMinimum, int gridMaximum, int gridStep, int pageStep,
                             brelka::BaseParamTranslator<float>* translator, const QString& settingName,
                             brelka::EditableLabel** valueLabel, const QString& valueLabelToolTip, int flags, int spacing,
                             int xOffset);
    void connectGroupBox(SidePanelGroupBox* box);
    void applyResetButtonLook(QToolButton* button, bool groupLook);
    // Scrolls just far enough to show the point below the widget's bottom edge.
    void scrollBottomIntoView(QWidget* widget);
    bool isControlIgnored(QWidget* control) const { return ignoredControls_.contains(control); }
    ChangeState groupChangeState(SidePanelGroupBox* group) const;
    // The group boxes below the content widget, breadth-first.
    QList<SidePanelGroupBox*> groupBoxesBreadthFirst() const;
    QList<SidePanelGroupBox*> topLevelGroupBoxes() const;
    // A slider change's start value: kept from the first change of a drag until release.
    void noteChangeStart(int oldValue, bool sliderDown);
    void storeChangeText(const QString& text);

    QHash<QWidget*, ContainerLayout> layouts_;
    QMap<brelka::PreciseSlider*, SliderLabel> sliderLabels_;
    QMap<brelka::EditableLabel*, brelka::PreciseSlider*> labelSliders_;
    QMap<QWidget*, QToolButton*> resetButtons_;
    QMap<QToolButton*, QWidget*> resetButtonTargets_;
    QMap<QCheckBox*, const bool*> checkBoxDefaults_;
    QMap<LabeledSlider*, const int*> labeledSliderDefaults_;
    QMap<brelka::PreciseSlider*, brelka::BaseParamTranslator<float>*> sliderTranslators_;
    QMap<ZkComboBox*, brelka::BaseParamTranslator<int>*> comboTranslators_;
    QMap<ToggleButton*, brelka::BaseParamTranslator<int>*> toggleTranslators_;
    // The action codes of each combo box row in item order.
    QHash<ZkComboBox*, QVector<int>> comboCodes_;
    QMap<QWidget*, SidePanelGroupBox*> headerControls_;
    QList<brelka::BaseClassWithVirtualDestructor*> ownedTranslators_;
    QSet<QWidget*> ignoredControls_;
    bool dragInProgress_ = false;
    int valueAtDragStart_ = 0;
    int valueColumnRight_ = 259;
    bool groupResetInProgress_ = false;
    int resetDepth_ = 0;
    QString undoText_;
    QString redoText_;
    QMenu* contextMenu_ = nullptr;
    brelka::ActionEx* collapseAllAction_ = nullptr;
    brelka::ActionEx* expandAllAction_ = nullptr;
    brelka::ActionEx* expandAllChangedAction_ = nullptr;
    brelka::ActionEx* resetChildrenAction_ = nullptr;
    QList<QAction*> extraMenuActions_;
    SidePanelGroupBox* menuGroup_ = nullptr;
    ControlStateWatcher stateWatcher_;
};

namespace brelka {
using ::ChangeState;
using ::ContainerLayout;
using ::ControlStateWatcher;
using ::SidePanelScrollArea;
}  // namespace brelka
