/*
 * Builds a settings panel by placing rows at computed pixel positions and keeps registries that
 * compare controls with their reference values. An add method reads the container's layout record,
 * places its widgets at the recorded height and calls growContainer, so the order of calls is the
 * order on screen. Control signals reach slots that find the row through sender(), store an undo
 * text and refresh the reset buttons up the parent chain. Resets run the other way, from a button
 * or the menu through resetControl down to the controls. When a group folds or hides,
 * shiftRowsBelow moves what lies beneath it.
 */
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"

#include "ui/common/hooks.h"
#include "ui/common/utilities.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/flat_group_box.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/sliders.h"
#include "ui/widgets/style/application_stylist.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <deque>

using brelka::ActionEx;
using brelka::ApplicationStylist;
using brelka::BaseParamTranslator;
using brelka::EditableLabel;
using brelka::FixedPosSlider;
using brelka::LabeledCheckBox;
using brelka::ParamTranslator;
using brelka::PreciseSlider;
using brelka::ZkIconWidget;

namespace {

// Extra spacing before a row in a container that already holds rows.
constexpr int kRowGap = 2;
// Takes the place of kRowGap in front of a group box, again just when the container already holds
// something.
constexpr int kGroupGap = 3;
// The same kind of gap, used in front of separators and spacers.
constexpr int kLineGap = 4;
// Shift of names inside a group's content, and the indent of a nested group.
constexpr int kGroupShift = 21;
// Added once per nesting level to the layout record's indent, which counts from the panel's left
// edge. A group inside a group of indent 10 gets indent 20 but still sits at x = 10 in its parent.
constexpr int kNestedIndent = 10;
// This column and the next are measured from the panel's left edge. Rows subtract the container's
// indent from them, so controls line up across nesting levels: in a group of indent 10 a slider
// goes to x = 102, which is 112 on the panel.
constexpr int kIconColumn = 85;
constexpr int kControlColumn = 112;
constexpr int kControlWidth = 102;
constexpr int kResetButtonSize = 17;
// Distance from the parent's right edge to the button's left edge. With the 17-pixel button this
// leaves 2 pixels free on the right.
constexpr int kResetButtonRight = 19;
constexpr char kSettingNameProperty[] = "settingName";

// Returns the direct children as a separate list, so callers may move or change the widgets while
// they walk it. Grandchildren are reached by recursion in the callers.
QList<QWidget*> childWidgets(const QObject* parent) {
    QList<QWidget*> widgets;
    for (QObject* child : parent->children()) {
        if (child->isWidgetType()) widgets.append(static_cast<QWidget*>(child));
    }
    return widgets;
}

// Without a stylist the theme placeholder is filled with nothing, so "PresetResetPartial%1.png"
// becomes "PresetResetPartial.png" rather than keeping a literal "%1" in the file name.
QString themed(const QString& name) {
    if (const ApplicationStylist* stylist = ApplicationStylist::current()) return stylist->themedResourceName(name);
    return name.arg(QString());
}

QString singleIconName() { return themed(QStringLiteral("PresetResetPartial%1.png")); }
QString groupIconName() { return themed(QStringLiteral("PresetResetPartialGroup%1.png")); }

void placeName(QLabel* label, const QString& text, const QString& toolTip) {
    label->setContentsMargins(1, 0, 0, 0);
    label->setText(text);
    label->setToolTip(toolTip);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// A created widget shows with its container (and at once when the container already shows).
void showRow(QWidget* widget) { widget->show(); }

// Out parameters of the add methods are optional: a null address means that the caller does not
// want the widget.
template <typename T>
void hand(T** out, T* value) {
    if (out) *out = value;
}

// Unequal also when either side is not a number.
bool floatsDiffer(float a, float b) { return !(a == b); }

}  // namespace

// --- ControlStateWatcher ---------------------------------------------------------------------

bool ControlStateWatcher::eventFilter(QObject* watched, QEvent* event) {
    // Qt also delivers this event when a control changes state because an ancestor was enabled or
    // disabled, so a watched control reports both cases. The event is only observed here and goes
    // on to the control.
    if (event->type() == QEvent::EnabledChange) {
        emit enabledStateChanged(watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr);
    }
    return QObject::eventFilter(watched, event);
}

// --- construction ----------------------------------------------------------------------------

SidePanelScrollArea::SidePanelScrollArea(QWidget* parent) : DraggableScrollArea(parent) {
    // The signals' pointer arguments also travel through queued connections and spies.
    static const bool registered = [] {
        // The lambda runs once per process, on the first panel constructed, because its result
        // initialises a static local.
        qRegisterMetaType<QAbstractSlider*>();
        qRegisterMetaType<SidePanelGroupBox*>();
        return true;
    }();
    Q_UNUSED(registered);
    expandAllAction_ = new ActionEx(QStringLiteral("ExpandAll.png"), tr("Expand All Groups"), this);
    expandAllChangedAction_ = new ActionEx(QStringLiteral("ExpandAll.png"), tr("Expand All Changed Groups"), this);
    collapseAllAction_ = new ActionEx(QStringLiteral("CollapseAll.png"), tr("Collapse All Groups"), this);
    resetChildrenAction_ =
        new ActionEx(QStringLiteral("PresetResetPartialGroupMenu%1.png"), tr("Reset Changes in This Group"), this);
    // Must come after the four actions are created, since it puts them into the menu.
    rebuildContextMenu();
    connect(expandAllAction_, &QAction::triggered, this, &SidePanelScrollArea::onExpandAllTriggered);
    connect(expandAllChangedAction_, &QAction::triggered, this, &SidePanelScrollArea::onExpandAllChangedTriggered);
    connect(collapseAllAction_, &QAction::triggered, this, &SidePanelScrollArea::onCollapseAllTriggered);
    connect(resetChildrenAction_, &QAction::triggered, this, &SidePanelScrollArea::onResetChildrenTriggered);
    // Reset targets are watched through this object from createResetButton on, so a change of a
    // target's enabled state also refreshes its reset button.
    connect(&stateWatcher_, &ControlStateWatcher::enabledStateChanged, this,
            &SidePanelScrollArea::updateResetButtonState);
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &SidePanelScrollArea::onStylistStyleChanged);
    }
}

// takeWidget gives up the scroll area's ownership of the content, which is why the result is
// deleted here. The translators follow, because sliders and toggle buttons are looked up against
// them as long as rows exist. Translators that a caller passed in are not in this list and stay
// with the caller.
SidePanelScrollArea::~SidePanelScrollArea() {
    // The rows go first, while the registries they may still reach are intact.
    delete takeWidget();
    for (brelka::BaseClassWithVirtualDestructor* translator : std::as_const(ownedTranslators_)) delete translator;
    ownedTranslators_.clear();
}

// Makes a fresh menu from the panel's own actions, followed by the extra ones. The built-in
// actions have the panel as parent, so deleting the old menu leaves them alive for the new one.
void SidePanelScrollArea::rebuildContextMenu() {
    if (contextMenu_) {
        contextMenu_->clear();
        delete contextMenu_;
    }
    contextMenu_ = new QMenu(this);
    contextMenu_->addAction(expandAllAction_);
    contextMenu_->addAction(expandAllChangedAction_);
    contextMenu_->addAction(collapseAllAction_);
    contextMenu_->addSeparator();
    contextMenu_->addAction(resetChildrenAction_);
    for (QAction* action : std::as_const(extraMenuActions_)) contextMenu_->addAction(action);
}

void SidePanelScrollArea::setWidget(QWidget* widget) {
    // The old content's record has to go before the base call, because QScrollArea::setWidget
    // deletes the previous widget and its address would stay behind as a key.
    if (QWidget* current = QScrollArea::widget()) layouts_.remove(current);
    QScrollArea::setWidget(widget);
    if (!widget) return;
    ContainerLayout record;
    record.isContentWidget = true;
    layouts_.insert(widget, record);
    // The content starts with no height and gets it from growContainer as rows are added. Its
    // width is not set here.
    widget->setFixedHeight(0);
    setAutoFillBackground(false);
    if (QWidget* viewport = widget->parentWidget()) viewport->setAutoFillBackground(false);
    // QScrollArea::setWidget switches this property on for the widget it receives, so clearing it
    // has an effect only after that call.
    widget->setAutoFillBackground(false);
}

// The name travels with the control as a dynamic property, so no registry entry is needed. The
// slots read it back through settingName when they compose undo and redo texts.
void SidePanelScrollArea::setSettingName(QWidget* control, const QString& name) {
    if (control) control->setProperty(kSettingNameProperty, name);
}

QString SidePanelScrollArea::settingName(const QWidget* control) {
    return control ? control->property(kSettingNameProperty).toString() : QString();
}

// The pointer leads into the hash and can become invalid when a record is inserted or removed. The
// add methods therefore work on a copy of the record.
const ContainerLayout* SidePanelScrollArea::layoutOf(const QWidget* container) const {
    const auto it = layouts_.constFind(const_cast<QWidget*>(container));
    return it == layouts_.constEnd() ? nullptr : &it.value();
}

ContainerLayout SidePanelScrollArea::recordOf(const QWidget* container) const {
    if (const ContainerLayout* record = layoutOf(container)) return *record;
    ContainerLayout standIn;
    standIn.acceptsRows = false;
    return standIn;
}

// --- layout records ----------------------------------------------------------------------------

void SidePanelScrollArea::growContainer(QWidget* container, int delta) {
    // Each recorded ancestor grows by the same amount, up to the first widget without a record,
    // such as the viewport above the content. A 22-pixel row in a nested group makes that group,
    // its outer group and the content 22 pixels taller. Nothing is moved here, so a group should
    // be filled before further rows are added below it in its parent.
    for (QWidget* w = container; w; w = w->parentWidget()) {
        const auto record = layouts_.find(w);
        if (record == layouts_.end()) return;
        w->setFixedHeight(w->height() + delta);
        // The record's height is the offset at which the next row is placed. It is kept apart from
        // the widget's height, which folding and shiftRowsBelow change without touching the
        // record.
        record->height += delta;
        record->isEmpty = false;
    }
}

// Works from the widget outwards: at each level the siblings below the changed widget move by
// delta, then the parent takes the new height and becomes the changed widget of the next level. If
// a group shrinks from 200 to 24, delta is -176 and the rows below it, in its parent and further
// out, move up by 176.
void SidePanelScrollArea::shiftRowsBelow(QWidget* widget, int delta) {
    QWidget* moved = widget;
    for (QWidget* parent = moved ? moved->parentWidget() : nullptr; parent && layouts_.contains(parent);
         moved = parent, parent = parent->parentWidget()) {
        QList<QWidget*> below;
        for (QWidget* child : childWidgets(parent)) {
            // Rows are told apart by their top edge alone. Widgets with the same y as the changed
            // one, or a smaller y, stay in place.
            if (child->y() > moved->y()) below.append(child);
        }
        std::stable_sort(below.begin(), below.end(),
                         [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        for (QWidget* child : std::as_const(below)) child->move(child->x(), child->y() + delta);
        auto* collapsible = qobject_cast<CollapsibleGroupBox*>(parent);
        // A folded parent shows just its header, so its visible height does not change and the
        // levels above must not move. The difference is kept for the next time it unfolds.
        if (collapsible && collapsible->isCollapsed()) {
            collapsible->addToExpandedHeight(delta);
            return;
        }
        // A hidden group keeps its zero height: the change waits in the height it shows again with.
        auto* group = qobject_cast<SidePanelGroupBox*>(parent);
        if (group && !group->isContentVisible()) {
            group->addToSavedHeight(delta);
            return;
        }
        // Happens after the siblings have moved. The next pass then compares the parent's own y
        // with its siblings, which this height change does not affect.
        parent->setFixedHeight(parent->height() + delta);
    }
}

// Scrolls down by the amount the widget's bottom edge lies below the visible area. With an area
// height of 400 and a bottom at 460, the bar advances by 60. A bottom that is already above the
// lower edge leaves the position alone.
void SidePanelScrollArea::scrollBottomIntoView(QWidget* widget) {
    const int bottom = mapFromGlobal(widget->mapToGlobal(QPoint(0, widget->height()))).y();
    if (bottom > height()) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + bottom - height());
    }
}

// Sets the height from the lowest edge among the direct children, for containers whose content was
// resized from outside the add methods. Hidden children count too, and an empty container keeps 1
// pixel. If the children end at 250 and the old height was 1, the rows below move by 249.
void SidePanelScrollArea::fitContainerToChildren(QWidget* container) {
    if (!container || !layouts_.contains(container)) return;
    int newHeight = 1;
    for (QWidget* child : childWidgets(container)) newHeight = std::max(newHeight, child->y() + child->height());
    const int oldHeight = container->height();
    container->setFixedHeight(newHeight);
    shiftRowsBelow(container, newHeight - oldHeight);
    scrollBottomIntoView(container);
}

// --- reset buttons -----------------------------------------------------------------------------

void SidePanelScrollArea::applyResetButtonLook(QToolButton* button, bool groupLook) {
    const QString objectName = groupLook ? QStringLiteral("resetGroup") : QStringLiteral("resetSetting");
    button->setToolTip(groupLook ? tr("Reset Settings in This Group") : tr("Reset This Setting"));
    setButtonIcon(button, groupLook ? groupIconName() : singleIconName());
    // This runs on each refresh of a button, so the costly restyling is limited to a real change
    // of look. The object name doubles as the record of the current look, which
    // onStylistStyleChanged reads.
    if (button->objectName() != objectName) {
        button->setObjectName(objectName);
        // The style sheet selects the two looks by object name.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

// The button is a child of the row's container, while the target is the control or the group that
// it resets. The two maps lead from target to button for refreshing and from button to target for
// clicks, so both have to be filled together.
void SidePanelScrollArea::createResetButton(QWidget* parent, QWidget* target, bool groupLook, int y) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(kResetButtonSize, kResetButtonSize);
    button->setIconSize(QSize(11, 11));
    // The look's icon brings the icon file's own size with it.
    applyResetButtonLook(button, groupLook);
    // The position comes from the parent's width at this moment and is not adjusted here later.
    // Group boxes therefore get their fixed size before their button is created.
    button->move(parent->width() - kResetButtonRight, y);
    // An explicit hide keeps the button out of sight when its container shows. It appears once
    // updateResetButtonState finds a difference.
    button->hide();
    resetButtons_.insert(target, button);
    resetButtonTargets_.insert(button, target);
    connect(button, &QToolButton::clicked, this, &SidePanelScrollArea::onResetButtonClicked);
    target->installEventFilter(&stateWatcher_);
}

// --- group boxes ---------------------------------------------------------------------------------

void SidePanelScrollArea::connectGroupBox(SidePanelGroupBox* box) {
    connect(box, &SidePanelGroupBox::gbVisibilityChanged, this, &SidePanelScrollArea::onGBVisibilityChanged);
    connect(box, &SidePanelGroupBox::contextMenuRequested, this,
            &SidePanelScrollArea::onGroupBoxContextMenuRequested);
    // A group reports controls that it enables or disables for a reason, and the refresh is the
    // same as for a change that the state watcher sees.
    connect(box, &SidePanelGroupBox::controlEnableStateChanged, this, &SidePanelScrollArea::updateResetButtonState);
}

// Appends a foldable group and registers it as a container, so later calls can add rows to it. The
// default for the header control is kept by address rather than copied for a check box, so it must
// live as long as the row.
void SidePanelScrollArea::addCollapsibleGroupBox(QWidget* container, CollapsibleGroupBox** groupBox,
                                                 const QString& title, const QString& toolTip, int groupFlags,
                                                 const bool* headerDefault, int spacing) {
    const ContainerLayout p = recordOf(container);
    const int y = p.height + spacing + (p.isEmpty ? 0 : kGroupGap);
    // The indent adds up over nested groups, while the box position is relative to the parent.
    // With a parent indent of 10 the new indent is 20, the x offset is 10 and the width is
    // kPanelWidth - 20, so the right edges of nested groups coincide.
    const int indent = p.isGroup ? p.indent + kNestedIndent : p.indent;

    auto* box = new CollapsibleGroupBox(container, groupFlags);
    box->setTitle(title);
    box->setHeaderToolTip(toolTip);
    box->setHeaderRightMargin(kGroupShift);
    box->setFixedSize(kPanelWidth - indent, box->headerHeight() + 3);
    box->move(indent - p.indent, y);
    showRow(box);

    // Needs the box's final width, set above. The 17 passed to centredTop is the button's height.
    if (groupFlags & SidePanelGroupBox::ResetButton) createResetButton(box, box, true, box->centredTop(17));
    if ((groupFlags & SidePanelGroupBox::HeaderToggle) && box->toggleButton()) {
        // A toggle button gets a reference value only if the group can be reset. Without one,
        // computeChangeState treats the toggle as unchanged.
        if (groupFlags & SidePanelGroupBox::ResetButton) {
            // The reference is a bool while the button reports an int state. The translator
            // bridges the two so that they can be compared directly.
            auto* translator = new ParamTranslator<bool, int>(headerDefault);
            toggleTranslators_.insert(box->toggleButton(), translator);
            ownedTranslators_.append(translator);
        }
        // Marks the control as part of this group's header. Its changes then count as header
        // changes and refresh the group's button, not one of its own.
        headerControls_.insert(box->toggleButton(), box);
    } else if ((groupFlags & SidePanelGroupBox::HeaderCheckBox) && box->checkBox()) {
        checkBoxDefaults_.insert(box->checkBox(), headerDefault);
        headerControls_.insert(box->checkBox(), box);
    }
    if (box->toggleButton() || box->checkBox()) {
        connect(box, &SidePanelGroupBox::toggled, this, &SidePanelScrollArea::onGroupBoxToggled);
    }

    // The growth covers the gap and the box. With a parent height of 40, no extra spacing and
    // earlier rows, the box sits at 43 and the parent grows by 3 plus the box height.
    growContainer(container, (y - p.height) + box->height());
    ContainerLayout record;
    // Rows start below the header, because the record begins at the height of the still empty box.
    record.height = box->height();
    record.isGroup = true;
    record.indent = indent;
    layouts_.insert(box, record);

    connect(box, &CollapsibleGroupBox::collapsedStateChanged, this, &SidePanelScrollArea::onCollapsedStateChanged);
    connectGroupBox(box);
    hand(groupBox, box);
}

// Appends a group over the full panel width at x = 0, without taking the parent's indent into
// account. Its record is not marked as a group, so names inside are not shifted by kGroupShift and
// nested boxes start without an additional indent.
void SidePanelScrollArea::addFlatPanelGroupBox(QWidget* container, FlatPanelGroupBox** groupBox, const QString& title,
                                               const QString& toolTip, const QString& checkBoxToolTip,
                                               int groupFlags, const bool* headerDefault, int spacing) {
    const ContainerLayout p = recordOf(container);
    const int y = p.height + spacing + (p.isEmpty ? 0 : kGroupGap);

    auto* box = new FlatPanelGroupBox(container, groupFlags);
    box->setTitle(title);
    box->setHeaderToolTip(toolTip);
    box->setFixedSize(kPanelWidth, box->height() + 3);
    box->setHeaderRightMargin(kGroupShift);
    box->move(0, y);
    showRow(box);

    if (groupFlags & SidePanelGroupBox::ResetButton) createResetButton(box, box, true, box->centredTop(17));
    if ((groupFlags & SidePanelGroupBox::HeaderCheckBox) && box->checkBox()) {
        box->checkBox()->setToolTip(checkBoxToolTip);
        // The address of the default is stored and read again at each comparison, so it must stay
        // valid while the check box exists. Null means that there is no reference.
        checkBoxDefaults_.insert(box->checkBox(), headerDefault);
        headerControls_.insert(box->checkBox(), box);
        connect(box, &SidePanelGroupBox::toggled, this, &SidePanelScrollArea::onGroupBoxToggled);
    }

    growContainer(container, (y - p.height) + box->height());
    ContainerLayout record;
    record.height = box->height();
    layouts_.insert(box, record);
    connectGroupBox(box);
    hand(groupBox, box);
}

// Appends a box without header or reset button that starts 1 pixel high and grows with its rows.
// With groupContent its rows are laid out like those of a titled group, and the extra indent
// applies only if the parent is a group as well.
void SidePanelScrollArea::addContainerGroupBox(QWidget* container, ContainerGroupBox** groupBox,
                                               const QString& toolTip, int spacing, bool groupContent,
                                               bool indentInGroup) {
    const ContainerLayout p = recordOf(container);
    const int y = p.height + spacing + (p.isEmpty ? 0 : kGroupGap);
    const int indent = (p.isGroup && groupContent && indentInGroup) ? p.indent + kNestedIndent : p.indent;

    auto* box = new ContainerGroupBox(container);
    box->setFixedSize(kPanelWidth - indent, 1);
    box->move(indent - p.indent, y);
    box->setToolTip(toolTip);
    showRow(box);

    growContainer(container, (y - p.height) + 1);
    ContainerLayout record;
    record.height = 1;
    record.isGroup = groupContent;
    record.indent = indent;
    layouts_.insert(box, record);
    connectGroupBox(box);
    hand(groupBox, box);
}

// --- slider rows ---------------------------------------------------------------------------------

void SidePanelScrollArea::addSlider(QWidget* container, QLabel** nameLabel, const QString& name, ZkIconWidget** icon,
                                    const QString& iconName, float minimum, float maximum, const QString& iconToolTip,
                                    PreciseSlider** slider, const QString& toolTip, int gridMinimum, int gridMaximum,
                                    int gridStep, int pageStep, const float* defaultValue, const QString& settingName,
                                    EditableLabel** valueLabel, const QString& valueLabelToolTip, int flags,
                                    int spacing, int xOffset) {
    // This translator is created here, so it goes into the list that the destructor clears. It is
    // the only difference from addSliderWithTranslator.
    auto* translator = new ParamTranslator<float, float>(defaultValue);
    ownedTranslators_.append(translator);
    addPreciseSliderRow(container, nameLabel, name, icon, iconName, minimum, maximum, iconToolTip, slider, toolTip,
                        gridMinimum, gridMaximum, gridStep, pageStep, translator, settingName, valueLabel,
                        valueLabelToolTip, flags, spacing, xOffset);
}

void SidePanelScrollArea::addSliderWithTranslator(QWidget* container, QLabel** nameLabel, const QString& name,
                                                  ZkIconWidget** icon, const QString& iconName, float minimum,
                                                  float maximum, const QString& iconToolTip, PreciseSlider** slider,
                                                  const QString& toolTip, int gridMinimum, int gridMaximum,
                                                  int gridStep, int pageStep, BaseParamTranslator<float>* translator,
                                                  const QString& settingName, EditableLabel** valueLabel,
                                                  const QString& valueLabelToolTip, int flags, int spacing,
                                                  int xOffset) {
    // The translator stays the caller's property and must outlive the slider. It may be null, in
    // which case the slider starts without a reference value.
    addPreciseSliderRow(container, nameLabel, name, icon, iconName, minimum, maximum, iconToolTip, slider, toolTip,
                        gridMinimum, gridMaximum, gridStep, pageStep, translator, settingName, valueLabel,
                        valueLabelToolTip, flags, spacing, xOffset);
}

void SidePanelScrollArea::addHeaderSlider(QWidget* container, ZkIconWidget** icon, const QString& iconName,
                                          const QString& iconToolTip, PreciseSlider** slider, float minimum,
                                          float maximum, const QString& toolTip, int gridMinimum, int gridMaximum,
                                          int gridStep, int pageStep, const float* defaultValue,
                                          const QString& settingName, EditableLabel** valueLabel,
                                          const QString& valueLabelToolTip, int flags) {
    // A slider in a header has no name label, no row of its own and no reset button of its own.
    // Live updates are forced on, so owners hear of changes while the slider is being dragged.
    auto* translator = new ParamTranslator<float, float>(defaultValue);
    ownedTranslators_.append(translator);
    addPreciseSliderRow(container, nullptr, QString(), icon, iconName, minimum, maximum, iconToolTip, slider, toolTip,
                        gridMinimum, gridMaximum, gridStep, pageStep, translator, settingName, valueLabel,
                        valueLabelToolTip, flags | InHeader | ResetButton | LiveUpdate, 0, 0);
}

// Common body of the slider methods. It links a slider and an editable value label in both
// directions, so either can change the value, and it works in integer grid units next to the float
// range that the translator uses.
void SidePanelScrollArea::addPreciseSliderRow(QWidget* container, QLabel** nameLabel, const QString& name,
                                              ZkIconWidget** icon, const QString& iconName, float minimum,
                                              float maximum, const QString& iconToolTip, PreciseSlider** slider,
                                              const QString& toolTip, int gridMinimum, int gridMaximum, int gridStep,
                                              int pageStep, BaseParamTranslator<float>* translator,
                                              const QString& settingName, EditableLabel** valueLabel,
                                              const QString& valueLabelToolTip, int flags, int spacing,
                                              int xOffset) {
    const ContainerLayout p = recordOf(container);
    const bool inHeader = flags & InHeader;
    const int groupShift = p.isGroup ? kGroupShift : 0;
    auto* group = qobject_cast<SidePanelGroupBox*>(container);
    // In a group header the group decides the offset. An ordinary row leaves 1 pixel above its
    // texts, and the slider itself is placed 1 pixel higher than the texts.
    const int top = inHeader && group ? group->headerTop() : inHeader ? 0 : 1;
    const int rowSpacing = inHeader ? 0 : spacing + (p.isEmpty ? 0 : kRowGap);
    const int rowY = inHeader ? 0 : p.height + rowSpacing;

    QLabel* label = nullptr;
    if (!inHeader) {
        label = new QLabel(container);
        placeName(label, name, toolTip);
        label->move(groupShift + xOffset, rowY + top);
        showRow(label);
    }
    // In a header the caller's pointer is set to null, so it is not left uninitialised.
    hand(nameLabel, label);

    ZkIconWidget* iconWidget = nullptr;
    // The help icon is placed from the name label's position and text width, and a header row has
    // no such label. In a header this branch is therefore skipped even if the flag is set.
    if ((flags & HelpIcon) && !inHeader) {
        iconWidget = new ZkIconWidget(container, QStringLiteral("Help.png"));
        iconWidget->setToolTip(iconToolTip);
        const int x = label->x() + QFontMetrics(label->font()).horizontalAdvance(name) + 4;
        // At high pixel ratios one pixel is added before halving, so an odd difference in height
        // rounds the other way.
        const int nudge = devicePixelRatioF() > 1.0 ? 1 : 0;
        iconWidget->move(x, label->y() + (label->sizeHint().height() - iconWidget->height() + nudge) / 2);
        iconWidget->setCursor(Qt::WhatsThisCursor);
        showRow(iconWidget);
    } else if (!iconName.isEmpty()) {
        iconWidget = new ZkIconWidget(container, iconName);
        iconWidget->setFixedSize(27, iconWidget->height());
        iconWidget->setToolTip(iconToolTip);
        iconWidget->move(kIconColumn - p.indent, rowY + top - 1);
        showRow(iconWidget);
    }
    hand(icon, iconWidget);

    auto* s = new FixedPosSlider(container);
    s->setAttribute(Qt::WA_MacSmallSize);
    // Each grid change is refused unless the range stays a whole number of steps: the range
    // moves at step 1 first, the step follows.
    if (gridMinimum > s->preciseMaximum()) {
        // The maximum moves first when the new range lies entirely above the old one, because the
        // minimum would otherwise pass the maximum. From 0..100 to 200..400 the steps are 0..400
        // and then 200..400; the other branch covers the remaining cases by moving the minimum
        // first.
        s->setPreciseMaximum(gridMaximum);
        s->setPreciseMinimum(gridMinimum);
    } else {
        s->setPreciseMinimum(gridMinimum);
        s->setPreciseMaximum(gridMaximum);
    }
    s->setPreciseStep(gridStep);
    // The page step is converted from grid units to slider steps: a page of 10 on a grid of 5
    // becomes 2. The test avoids a division by zero.
    s->setPageStep(gridStep > 0 ? pageStep / gridStep : pageStep);
    s->setFloatRange(minimum, maximum);
    sliderTranslators_.insert(s, translator);
    // Done before the signals are connected below, so setting the starting value stores no undo
    // text and reports no change.
    if (translator) s->setFloatValue(translator->controlValue());
    s->setOrientation(Qt::Horizontal);
    s->setToolTip(toolTip);
    s->move(kControlColumn - p.indent, rowY + top - 1);
    s->setFixedSize(kControlWidth, 19);
    setSettingName(s, settingName);
    showRow(s);
    connect(s, &PreciseSlider::preciseValueChanged, this, &SidePanelScrollArea::onSliderValueChanged);
    connect(s, &QAbstractSlider::sliderReleased, this, &SidePanelScrollArea::onSliderReleased);
    // The template argument is spelled out because the out pointer and the FixedPosSlider would
    // lead to two different deduced types.
    hand<PreciseSlider>(slider, s);

    auto* value = new EditableLabel(container);
    value->setRange(gridMinimum, gridMaximum, gridStep, (flags & PercentSuffix) ? QChar('%') : QChar());
    // The text replaces the number 0, so it is used only when the grid begins there.
    if ((flags & ZeroIsOff) && gridMinimum == 0) value->setValueTexts({{0, QStringLiteral("  off  ")}});
    value->setEditShifts(2, 2);
    value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value->move(valueColumnRight_ - 41 - p.indent, rowY + top);
    value->setToolTip(valueLabelToolTip);
    value->setFixedSize(40, 18);
    value->setValue(s->preciseValue());
    showRow(value);
    connect(value, &EditableLabel::valueEdited, this, &SidePanelScrollArea::onLabelValueEdited);
    // This entry is what makes onSliderValueChanged handle the slider. The flag decides whether
    // changes are reported while dragging or the owner hears of them through sliderReleased.
    sliderLabels_.insert(s, SliderLabel{value, bool(flags & LiveUpdate)});
    labelSliders_.insert(value, s);
    hand(valueLabel, value);

    if (!inHeader) {
        // With a container height of 40, no extra spacing and earlier rows, the row starts at 42,
        // the slider covers 42 to 61 and the container's new height is 62.
        growContainer(container, rowSpacing + top + 19);
        if (flags & ResetButton) createResetButton(container, s, false, rowY + top - 1);
    } else {
        // A header row takes no height from the container. Its changes show on the group's own
        // button, which updateResetButtonState finds through this entry.
        headerControls_.insert(s, qobject_cast<CollapsibleGroupBox*>(container));
    }
}

// --- check box, labelled slider, combo box ------------------------------------------------------

void SidePanelScrollArea::addCheckBox(QWidget* container, LabeledCheckBox** checkBox, LinkLabel** nameLabel,
                                      LinkLabel** enableLabel, const bool* defaultValue, const QString& name,
                                      const QString& toolTip, int spacing, int xOffset) {
    const ContainerLayout* record = layoutOf(container);
    if (!record) return;
    const ContainerLayout p = *record;
    const int x = (p.isGroup ? kGroupShift : 0) + xOffset;
    // Check box rows follow the previous row directly. kRowGap is not added here, just the
    // caller's spacing.
    const int rowY = p.height + spacing;
    const bool on = defaultValue && *defaultValue;

    auto* label = new LinkLabel(container);
    placeName(label, name, toolTip);
    label->move(x, rowY + 1);
    // The name label takes the space up to the check box column at 243. In a group with indent 0
    // and no offset, x is 21 and the width is 222, passing underneath the separate "Enable" label.
    label->setFixedSize(243 - p.indent - x, 18);
    label->setChangeColorOnHover(false);
    label->setCursor(Qt::ArrowCursor);
    showRow(label);

    auto* enable = new LinkLabel(container);
    enable->setText(QStringLiteral("Enable"));
    enable->setToolTip(toolTip);
    enable->setContentsMargins(0, 0, 4, 0);
    enable->setAlignment(Qt::AlignRight | Qt::AlignTop);
    enable->setFixedSize(50, 18);
    enable->move(193 - p.indent, rowY + 1);
    enable->setCursor(Qt::ArrowCursor);
    showRow(enable);

    auto* box = new LabeledCheckBox(container, label);
    box->setAttribute(Qt::WA_MacSmallSize);
    box->setToolTip(toolTip);
    box->move(243 - p.indent, rowY + 1);
    // Set before toggled is connected, so the starting state is not reported as a change. A null
    // default starts the box unchecked.
    box->setChecked(on);
    showRow(box);
    connect(enable, &QLabel::linkActivated, box, &QAbstractButton::toggle);

    if (auto* group = qobject_cast<SidePanelGroupBox*>(container)) {
        // The check box itself is the reason for greying out its name. onCheckBoxToggled has to
        // use the same pointer, since another one would leave this reason recorded and the label
        // disabled.
        group->setControlEnabled(label, box, on);
    } else {
        label->setEnabled(on);
    }

    growContainer(container, spacing + 19);
    createResetButton(container, box, false, rowY - 1);
    checkBoxDefaults_.insert(box, defaultValue);
    connect(box, &QCheckBox::toggled, this, &SidePanelScrollArea::onCheckBoxToggled);
    hand(checkBox, box);
    hand(nameLabel, label);
    hand(enableLabel, enable);
}

void SidePanelScrollArea::addLabeledSlider(QWidget* container, const QString& name, const QString& toolTip,
                                           LabeledSlider** slider, const QString texts[], const QString toolTips[],
                                           const QString labelToolTips[], int minimum, int maximum,
                                           const int* defaultValue, const QString& leftCaption,
                                           const QString& rightCaption, const QString& settingName, int spacing,
                                           int xOffset, bool tickMarks, bool editableValue, bool inHeader) {
    // Appends a slider that shows a text for each position. Tick marks and end captions make the
    // row taller: with both, a normal row takes 1 + 22 + 13 = 36 pixels plus the gap in front of
    // it.
    const ContainerLayout p = recordOf(container);
    auto* group = qobject_cast<SidePanelGroupBox*>(container);
    const int top = inHeader ? (group ? group->headerTop() : 0) : 1;
    const int sliderHeight = 19 + (tickMarks ? 3 : 0);
    const bool captions = !leftCaption.isEmpty() || !rightCaption.isEmpty();
    const int rowHeight = top + sliderHeight + (captions ? 13 : 0);
    const int rowSpacing = inHeader ? 0 : spacing + (p.isEmpty ? 0 : kRowGap);
    const int rowY = inHeader ? 0 : p.height + rowSpacing;

    if (!inHeader) {
        auto* label = new QLabel(container);
        placeName(label, name, toolTip);
        label->move((p.isGroup ? kGroupShift : 0) + xOffset, rowY + top);
        label->setFixedSize(111, 18);
        showRow(label);
    }

    QLabel* valueLabel = nullptr;
    if (editableValue) {
        auto* editable = new EditableLabel(container);
        editable->setRange(minimum, maximum, 1, QChar(' '));
        editable->setToolTip(toolTip);
        valueLabel = editable;
    } else {
        valueLabel = new QLabel(container);
    }
    valueLabel->move(valueColumnRight_ - 39 - p.indent, rowY + top);
    valueLabel->setFixedSize(40, 18);
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    showRow(valueLabel);

    // Without a default the slider starts at its minimum and has no reference, so it counts as
    // unchanged at whatever position it is moved to.
    const int value = defaultValue ? *defaultValue : minimum;
    auto* s = new LabeledSlider(container, minimum, maximum, value, texts, toolTips, labelToolTips, valueLabel,
                                tickMarks, toolTip);
    s->setAttribute(Qt::WA_MacSmallSize);
    s->setOrientation(Qt::Horizontal);
    s->move(kControlColumn - p.indent, rowY + top - 1);
    s->setFixedSize(kControlWidth, sliderHeight);
    setSettingName(s, settingName);
    showRow(s);
    connect(s, &LabeledSlider::valueChanged, this, &SidePanelScrollArea::onLabeledSliderValueChanged);
    connect(s, &QAbstractSlider::sliderReleased, this, &SidePanelScrollArea::onSliderReleased);

    // The captions overlap the bottom of the slider by 3 pixels.
    const int captionY = s->y() + sliderHeight - 3;
    const auto addCaption = [&](const QString& text, int centre) {
        if (text.isEmpty()) return;
        auto* caption = new QLabel(text, container);
        caption->setFixedSize(caption->sizeHint().width(), 16);
        caption->move(centre - caption->width() / 2, captionY);
        showRow(caption);
    };
    // The captions are centred 6 pixels in from either end of the 102-pixel slider, at 6 and 96.
    addCaption(leftCaption, s->x() + 6);
    addCaption(rightCaption, s->x() + 96);

    // Entered even when the default is null, because isAnySliderDown uses the keys of this map as
    // its list of labelled sliders.
    labeledSliderDefaults_.insert(s, defaultValue);
    if (!inHeader) {
        growContainer(container, rowSpacing + rowHeight);
        createResetButton(container, s, false, rowY);
    } else {
        headerControls_.insert(s, qobject_cast<CollapsibleGroupBox*>(container));
    }
    hand(slider, s);
}

void SidePanelScrollArea::addComboBox(QWidget* container, const QString& name, const QString& toolTip,
                                      ZkComboBox** comboBox, QLabel** nameLabel, const int actionCodes[],
                                      const QString texts[], int count, BaseParamTranslator<int>* translator,
                                      const QString& settingName, int spacing, int xOffset) {
    const ContainerLayout p = recordOf(container);
    const int rowSpacing = spacing + (p.isEmpty ? 0 : kRowGap);
    const int rowY = p.height + rowSpacing;

    auto* label = new QLabel(container);
    placeName(label, name, toolTip);
    label->move((p.isGroup ? kGroupShift : 0) + xOffset, rowY + 2);
    label->setFixedSize(111, 17);
    showRow(label);

    auto* combo = new ZkComboBox(container);
    // The lookup creates the entry, so a combo box without codes has an empty list. The codes are
    // appended in step with the items, which makes a code's index in the list the index of its
    // item.
    QVector<int>& codes = comboCodes_[combo];
    for (int i = 0; actionCodes && i < count; ++i) {
        combo->addCodedAction(nullptr, actionCodes[i], texts ? texts[i] : QString());
        codes.append(actionCodes[i]);
    }
    // Takes place before the connection below, so the initial choice does not reach
    // onComboBoxIndexChanged. The translator is not added to ownedTranslators_, so the caller
    // keeps it alive and deletes it.
    if (translator) combo->setCurrentActionCode(translator->controlValue(), -1);
    setSettingName(combo, settingName);
    combo->setToolTip(toolTip);
    comboTranslators_.insert(combo, translator);
    combo->move(kControlColumn - p.indent, rowY);
    combo->setFixedSize(kControlWidth, 18);
    showRow(combo);
    connect(combo, QOverload<int, int>::of(&MenuButton::currentIndexChanged), this,
            &SidePanelScrollArea::onComboBoxIndexChanged);

    growContainer(container, rowSpacing + 19);
    createResetButton(container, combo, false, rowY - 1);
    hand(comboBox, combo);
    hand(nameLabel, label);
}

// --- other rows ------------------------------------------------------------------------------------

void SidePanelScrollArea::addSpeedCheckBlock(QWidget* container, const QString& firstText,
                                             const QString& firstToolTip, QToolButton** firstButton,
                                             const QString& secondText, const QString& secondToolTip,
                                             QToolButton** secondButton, QLabel** indicatorLabel,
                                             QTextEdit** textView, const QString& textViewToolTip,
                                             QLabel** resultLabel, const QString& resultToolTip, int spacing) {
    const ContainerLayout p = recordOf(container);
    const int y0 = p.height + spacing + (p.isEmpty ? 0 : kRowGap);
    const int x0 = p.isGroup ? kGroupShift : 0;

    const auto makeButton = [&](const QString& text, const QString& tip, int x) {
        auto* button = new QToolButton(container);
        button->setFixedHeight(22);
        button->setText(text);
        button->setToolTip(tip);
        button->move(x, y0 + 287);
        button->setFixedSize(97, 22);
        showRow(button);
        return button;
    };
    hand(firstButton, makeButton(firstText, firstToolTip, x0 + 1));
    hand(secondButton, makeButton(secondText, secondToolTip, x0 + 181));

    auto* view = new QTextEdit(container);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->viewport()->setAutoFillBackground(false);
    // The wide view and the result line are aligned to the panel's edge, so the indent is
    // subtracted. The buttons follow the group's text shift instead.
    view->move(1 - p.indent, y0 + 1);
    view->setFixedSize(277, 280);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setFrameShape(QFrame::Panel);
    view->setFrameShadow(QFrame::Sunken);
    view->setToolTip(textViewToolTip);
    showRow(view);
    hand(textView, view);

    auto* result = new QLabel(container);
    result->move(1 - p.indent, y0 + 313);
    result->setFixedSize(277, 20);
    result->setWordWrap(true);
    result->setFrameShape(QFrame::Panel);
    result->setFrameShadow(QFrame::Sunken);
    result->setToolTip(resultToolTip);
    showRow(result);
    hand(resultLabel, result);

    auto* indicator = new QLabel(container);
    indicator->move(kControlColumn - p.indent, y0 + 290);
    indicator->setFixedSize(16, 16);
    showRow(indicator);
    hand(indicatorLabel, indicator);

    // One pixel more than the bottom of the result line at 333, plus the gap in front of the
    // block.
    growContainer(container, (y0 - p.height) + 334);
}

void SidePanelScrollArea::addNote(QWidget* container, QLabel** label, const QString& text, const QString& iconName,
                                  int topOffset, int xOffset) {
    const ContainerLayout* record = layoutOf(container);
    if (!record) return;
    const ContainerLayout p = *record;
    const int x0 = (p.isGroup ? 22 : 1) + xOffset;
    QLabel* icon = nullptr;
    int textX = x0 - 1;
    if (!iconName.isEmpty()) {
        icon = new QLabel(container);
        icon->setPixmap(createPixmap(iconName));
        icon->setFixedSize(10, 10);
        textX = x0 + 13;
    }
    // The height follows from the line breaks in the text at 18 pixels per line, so a text with
    // one break gets 36 pixels. Word wrapping is not turned on, so longer lines have to be broken
    // by the caller.
    const int lines = int(text.count(QLatin1Char('\n')));
    auto* note = new QLabel(container);
    note->setContentsMargins(1, 0, 0, 0);
    note->setText(text);
    note->move(textX, p.height + topOffset);
    note->setFixedSize(kPanelWidth - textX, 18 * lines + 18);
    showRow(note);
    if (icon) {
        // Centres the 10-pixel icon on the text: 3 pixels down for a single line, 12 for two.
        icon->move(x0, note->y() + (18 * lines + 8) / 2 - 1);
        showRow(icon);
    }
    growContainer(container, 18 * lines + 18 + topOffset);
    hand(label, note);
}

// Appends a line with 2 pixels of space beneath it. At high pixel ratios the line is 3 pixels
// thick instead of 2, and the growth follows that value.
void SidePanelScrollArea::addSeparator(QWidget* container, int spacing) {
    const ContainerLayout p = recordOf(container);
    const int lineHeight = devicePixelRatioF() > 1.0 ? 3 : 2;
    const int gap = spacing + (p.isEmpty ? 0 : kLineGap);
    auto* line = new FlatGroupBox(container);
    line->setFixedSize(kPanelWidth - p.indent, lineHeight);
    line->move(0, p.height + gap);
    showRow(line);
    growContainer(container, gap + lineHeight + 2);
}

// Appends empty space by means of a 2-pixel widget that draws nothing of its own. The container
// grows by the gap plus 4 pixels.
void SidePanelScrollArea::addSpacer(QWidget* container, int spacing) {
    const ContainerLayout p = recordOf(container);
    const int gap = spacing + (p.isEmpty ? 0 : kLineGap);
    auto* spacer = new QWidget(container);
    spacer->setFixedSize(valueColumnRight_ - p.indent, 2);
    spacer->move(0, p.height + gap);
    showRow(spacer);
    growContainer(container, gap + 4);
}

// Adopts an existing widget as a row at its current height, without a gap or a reset button. It
// must already have its final height, because later changes to it do not move the rows below.
void SidePanelScrollArea::addWidget(QWidget* container, QWidget* widget) {
    if (!widget) return;
    const ContainerLayout p = recordOf(container);
    widget->setParent(container);
    widget->move(0, p.height);
    // QWidget::setParent hides the widget, so it has to be shown again even if it was visible
    // before.
    showRow(widget);
    growContainer(container, widget->height());
}

// --- change state ------------------------------------------------------------------------------

void SidePanelScrollArea::setControlIgnored(QWidget* control, bool ignored) {
    // Nothing happens when the state is already as requested, which also saves the refresh.
    if (ignored == ignoredControls_.contains(control)) return;
    if (ignored) {
        ignoredControls_.insert(control);
    } else {
        ignoredControls_.remove(control);
    }
    // An ignored slider that differs from its reference still shows its reset button, but
    // disabled, because it is no longer counted. Groups leave it out of their totals and
    // resetControl skips it.
    updateResetButtonState(control);
}

// Compares the live value with the reference on each call, with nothing cached. Null stands for
// the whole panel and gives the state of the first counted child of the content, so it tells
// whether something has changed but not how much.
ChangeState SidePanelScrollArea::computeChangeState(QWidget* widget) const {
    ChangeState state;
    if (!widget) {
        if (QWidget* content = QScrollArea::widget()) {
            for (QWidget* child : childWidgets(content)) {
                state = computeChangeState(child);
                if (state.counted) break;
            }
        }
        // The panel as a whole has no header that could be disabled, so the menu entry depends on
        // the counted flag alone.
        state.resettable = true;
        return state;
    }

    // A control of these types without a registry entry has no reference: it is unchanged.
    bool matched = true;
    bool differs = false;
    if (auto* slider = qobject_cast<PreciseSlider*>(widget)) {
        const BaseParamTranslator<float>* translator = sliderTranslators_.value(slider);
        differs = translator && floatsDiffer(slider->floatValue(), translator->controlValue());
        // Sliders are the control types that can be ignored. The button's visibility follows the
        // plain difference instead, so an ignored slider still shows one.
        state.counted = differs && !isControlIgnored(slider);
        state.resettable = state.counted && slider->isEnabled();
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        const bool* reference = checkBoxDefaults_.value(check);
        differs = reference && check->isChecked() != *reference;
        state.counted = differs;
        state.resettable = check->isEnabled();
    } else if (auto* labeled = qobject_cast<LabeledSlider*>(widget)) {
        const int* reference = labeledSliderDefaults_.value(labeled);
        differs = reference && labeled->value() != *reference;
        state.counted = differs && !isControlIgnored(labeled);
        state.resettable = state.counted && labeled->isEnabled();
    } else if (auto* combo = qobject_cast<ZkComboBox*>(widget)) {
        const BaseParamTranslator<int>* translator = comboTranslators_.value(combo);
        differs = translator && combo->currentActionCode(-1) != translator->controlValue();
        state.counted = differs;
        state.resettable = combo->isEnabled();
    } else if (auto* toggle = qobject_cast<ToggleButton*>(widget)) {
        const BaseParamTranslator<int>* translator = toggleTranslators_.value(toggle);
        differs = translator && toggle->state() != translator->controlValue();
        state.counted = differs;
        state.resettable = toggle->isEnabled();
    } else {
        // Labels, icons and reset buttons end up here and are returned as unchanged, which lets
        // groupChangeState run over the children without filtering them.
        matched = false;
    }
    if (matched) {
        state.showButton = differs;
        // This is 1 even for an unchanged control. Callers must test the counted flag before they
        // use the number.
        state.contentChanges = 1;
        return state;
    }
    if (auto* group = qobject_cast<SidePanelGroupBox*>(widget)) return groupChangeState(group);
    return state;
}

// Adds up the changes below a group and decides between the two button looks. The calls go down
// through nested groups by way of computeChangeState.
ChangeState SidePanelScrollArea::groupChangeState(SidePanelGroupBox* group) const {
    ChangeState state;
    auto* collapsible = qobject_cast<CollapsibleGroupBox*>(group);
    const bool collapsedNow = collapsible && collapsible->isCollapsed();
    const bool hasHeader = group->checkBox() || group->toggleButton();
    // A disabled header control blocks the reset of the group. Groups without a header control go
    // by whether their contents are enabled.
    state.resettable = hasHeader ? group->isHeaderControlEnabled() : group->isContentsEnabled();
    const bool headerOff = hasHeader && !group->isChecked();
    for (QWidget* child : childWidgets(group)) {
        const bool isHeader = headerControls_.value(child) == group;
        const ChangeState s = computeChangeState(child);
        if (!s.counted) continue;
        if (isHeader) {
            state.headerChanges += 1;
        } else {
            // A nested group that shows its own button counts as a single change, while one
            // without a button passes its changes on. A nested group with three changes and a
            // button adds 1; a title-less container with three changes, which has no button, adds
            // 3.
            state.contentChanges += s.showButton ? 1 : s.contentChanges + s.headerChanges;
        }
    }
    state.counted = state.headerChanges + state.contentChanges > 0;
    // The group look means that a click resets the contents. It is chosen for several changes, or
    // for a single one that the user cannot reach directly because the header is switched off or
    // the group is folded.
    state.groupStyle = state.contentChanges > 1 || (headerOff && state.contentChanges > 0) ||
                       (collapsedNow && state.contentChanges > 0);
    // If just the header control differs, the button appears with the single look and resets the
    // header control alone. One changed row in an open group shows no group button here, since the
    // row has its own.
    state.showButton =
        (state.headerChanges > 0 || state.groupStyle) && state.counted && resetButtons_.contains(group);
    // A top-level group shows its button once anything inside it counts.
    if (!qobject_cast<SidePanelGroupBox*>(group->parentWidget()) && state.contentChanges > 0) {
        state.showButton = true;
        state.groupStyle = true;
    }
    return state;
}

// Climbs from the changed control to the panel, because a change can alter the button of each
// group around it. Null and the panel itself are ignored, so callers need not check.
void SidePanelScrollArea::updateResetButtonState(QWidget* control) {
    if (!control || control == this) return;
    for (QWidget* w = control; w && w != this; w = w->parentWidget()) {
        const auto header = headerControls_.constFind(w);
        if (header != headerControls_.constEnd()) {
            // A header control is represented by its group, so the refresh starts again there.
            // This does not recurse endlessly, because the keys are controls and a group box is
            // not one of them.
            updateResetButtonState(header.value());
            continue;
        }
        QToolButton* button = resetButtons_.value(w);
        if (!button) {
            // Title-less containers have no button and are passed over to reach the group around
            // them. Another widget without a button, such as the content widget, ends the climb.
            if (!qobject_cast<ContainerGroupBox*>(w)) return;
            continue;
        }
        const ChangeState state = computeChangeState(w);
        applyResetButtonLook(button, state.groupStyle);
        button->setEnabled(state.resettable);
        button->setVisible(state.showButton);
    }
}

// To be called when reference values change behind the controls' backs, as no control signal fires
// then. The refresh only reads the registries, so the iterators stay valid. The second loop
// reaches groups whose header controls have no button of their own.
void SidePanelScrollArea::onDefaultsChanged() {
    for (auto it = resetButtonTargets_.cbegin(); it != resetButtonTargets_.cend(); ++it) {
        updateResetButtonState(it.value());
    }
    for (auto it = headerControls_.cbegin(); it != headerControls_.cend(); ++it) updateResetButtonState(it.value());
}

void SidePanelScrollArea::onStylistStyleChanged() {
    for (auto it = resetButtonTargets_.cbegin(); it != resetButtonTargets_.cend(); ++it) {
        QToolButton* button = it.key();
        // The look is read back from the object name set by applyResetButtonLook, so the changes
        // need not be worked out again for a new theme.
        setButtonIcon(button, button->objectName() == QLatin1String("resetGroup") ? groupIconName() : singleIconName());
    }
    ActionEx::updateActionIcons(contextMenu_);
}

// --- groups changing height ----------------------------------------------------------------------

void SidePanelScrollArea::onCollapsedStateChanged(bool isCollapsed, int oldHeight, int newHeight) {
    auto* group = qobject_cast<CollapsibleGroupBox*>(sender());
    if (!group) return;
    // Folding can change the look, as a single hidden change turns the button into a group button.
    // This therefore runs for both directions.
    updateResetButtonState(group);
    shiftRowsBelow(group, newHeight - oldHeight);
    // Needs the heights that shiftRowsBelow has just set. Folding does not scroll.
    if (!isCollapsed) scrollBottomIntoView(group);
    emit groupBoxCollapsedStateChanged();
}

void SidePanelScrollArea::onGBVisibilityChanged(int heightIncrease) {
    auto* group = qobject_cast<SidePanelGroupBox*>(sender());
    if (!group) return;
    shiftRowsBelow(group, heightIncrease);
    // Inside a folded group the shown box is still out of sight, so scrolling to it would move the
    // view for no visible reason.
    for (QWidget* w = group->parentWidget(); w; w = w->parentWidget()) {
        auto* collapsible = qobject_cast<CollapsibleGroupBox*>(w);
        if (collapsible && collapsible->isCollapsed()) return;
    }
    scrollBottomIntoView(group);
}

// --- control changes and undo texts --------------------------------------------------------------

void SidePanelScrollArea::makeUndoRedoTexts(const QString& text, QString* undo, QString* redo) {
    if (undo) *undo = QStringLiteral("Undo ") + text;
    if (redo) *redo = QStringLiteral("Redo ") + text;
}

void SidePanelScrollArea::undoRedoTexts(QString* undo, QString* redo) const {
    if (undo) *undo = undoText_;
    if (redo) *redo = redoText_;
}

void SidePanelScrollArea::storeChangeText(const QString& text) {
    // A reset keeps the texts of the reset itself (or the page's, for a group).
    if (resetDepth_ == 0) makeUndoRedoTexts(text, &undoText_, &redoText_);
}

// Remembers where a change began. While a slider is dragged from 10 over 11 to 15, the first
// change stores 10 and the later ones return early, so the text reads 10 -> 15. Keyboard and wheel
// steps come with the slider up, so each stores its own old value.
void SidePanelScrollArea::noteChangeStart(int oldValue, bool sliderDown) {
    if (dragInProgress_) return;
    valueAtDragStart_ = oldValue;
    dragInProgress_ = sliderDown;
}

// Covers both slider registries. These hold each slider made by the add methods, in headers or
// rows.
bool SidePanelScrollArea::isAnySliderDown() const {
    for (auto it = sliderLabels_.cbegin(); it != sliderLabels_.cend(); ++it) {
        if (it.key()->isSliderDown()) return true;
    }
    for (auto it = labeledSliderDefaults_.cbegin(); it != labeledSliderDefaults_.cend(); ++it) {
        if (it.key()->isSliderDown()) return true;
    }
    return false;
}

namespace {

QString switchedText(bool on) {
    return on ? SidePanelScrollArea::tr(": Disabled -> Enabled") : SidePanelScrollArea::tr(": Enabled -> Disabled");
}

}  // namespace

void SidePanelScrollArea::onSliderValueChanged(int sliderValue, int oldValue) {
    auto* slider = qobject_cast<PreciseSlider*>(sender());
    const auto row = sliderLabels_.constFind(slider);
    if (!slider || row == sliderLabels_.constEnd()) return;
    EditableLabel* label = row->label;
    // The label has to take the new value first, because its text becomes the right-hand side of
    // the undo text below.
    label->setValue(sliderValue);
    noteChangeStart(oldValue, slider->isSliderDown());
    storeChangeText(settingName(slider) + QStringLiteral(": ") + label->valueText(valueAtDragStart_) +
                    QStringLiteral(" -> ") + label->text());
    updateResetButtonState(slider);
    // Sliders without live updates stay silent here. Their owner acts on sliderReleased, or on the
    // signal from onLabelValueEdited.
    if (row->liveUpdate) emit controlValueChanged(slider);
}

void SidePanelScrollArea::onLabelValueEdited(int labelValue) {
    PreciseSlider* slider = labelSliders_.value(qobject_cast<EditableLabel*>(sender()));
    if (!slider) return;
    // Moving the slider brings its own signal, and onSliderValueChanged then updates the label,
    // the undo text and the reset button. The report below is needed for sliders without live
    // updates.
    slider->setPreciseValue(labelValue);
    emit controlValueChanged(slider);
}

void SidePanelScrollArea::onLabeledSliderValueChanged(int newValue, int oldValue) {
    auto* slider = qobject_cast<LabeledSlider*>(sender());
    if (!slider) return;
    noteChangeStart(oldValue, slider->isSliderDown());
    storeChangeText(settingName(slider) + QStringLiteral(": ") + slider->textFor(valueAtDragStart_) +
                    QStringLiteral(" -> ") + slider->textFor(newValue));
    if (labeledSliderDefaults_.contains(slider)) updateResetButtonState(slider);
    emit controlValueChanged(slider);
}

void SidePanelScrollArea::onComboBoxIndexChanged(int newIdx, int oldIdx) {
    auto* combo = qobject_cast<ZkComboBox*>(sender());
    if (!combo) return;
    // The combo box reports action codes; each names the item it stands for.
    const QVector<int> codes = comboCodes_.value(combo);
    // Translates a code into the item's text through its position in the list: with codes 5 and 9,
    // code 9 gives the text of item 1. A code that is not in the list is taken as an item index.
    const auto text = [&](int code) {
        const int index = codes.indexOf(code);
        return combo->itemText(index >= 0 ? index : code);
    };
    storeChangeText(settingName(combo) + QStringLiteral(": ") + text(oldIdx) + QStringLiteral(" -> ") + text(newIdx));
    if (comboTranslators_.contains(combo)) updateResetButtonState(combo);
    emit controlValueChanged(combo);
}

void SidePanelScrollArea::onCheckBoxToggled() {
    auto* box = qobject_cast<LabeledCheckBox*>(sender());
    if (!box) return;
    const bool checked = box->isChecked();
    QWidget* label = box->label();
    auto* text = qobject_cast<QLabel*>(label);
    storeChangeText((text ? text->text() : QString()) + switchedText(checked));
    if (label) {
        if (auto* group = qobject_cast<SidePanelGroupBox*>(box->parentWidget())) {
            // Uses the check box as the reason, as addCheckBox did, so reasons recorded by others
            // for the same label remain in force.
            group->setControlEnabled(label, box, checked);
        } else {
            label->setEnabled(checked);
        }
    }
    if (checkBoxDefaults_.contains(box)) updateResetButtonState(box);
    emit controlValueChanged(box);
}

void SidePanelScrollArea::onToggleButtonToggled() {
    auto* toggle = qobject_cast<ToggleButton*>(sender());
    if (!toggle) return;
    storeChangeText(settingName(toggle) + switchedText(toggle->state() == 1));
    if (toggleTranslators_.contains(toggle)) updateResetButtonState(toggle);
    emit controlValueChanged(toggle);
}

void SidePanelScrollArea::onGroupBoxToggled() {
    auto* group = qobject_cast<SidePanelGroupBox*>(sender());
    if (!group || !(group->checkBox() || group->toggleButton())) return;
    // A check box takes precedence over a toggle button if the group has both. State 1 of the
    // toggle button means on.
    const bool on = group->checkBox() ? group->checkBox()->isChecked() : group->toggleButton()->state() == 1;
    storeChangeText(group->title() + switchedText(on));
    updateResetButtonState(group);
    // Groups without this flag do not report the switch through controlValueChanged; their undo
    // text and buttons are updated all the same.
    if (group->flags() & SidePanelGroupBox::NotCollapsible) emit controlValueChanged(group);
}

void SidePanelScrollArea::onSliderReleased() {
    // Ends the drag, so the next value change stores a new starting value in noteChangeStart.
    dragInProgress_ = false;
    emit sliderReleased(qobject_cast<QAbstractSlider*>(sender()));
}

// --- resets --------------------------------------------------------------------------------------

void SidePanelScrollArea::resetControl(QWidget* widget, bool resetHeader, bool resetContent) {
    // Counts nested resets through its constructor and destructor, so each return path and each
    // recursion level is balanced. While the count is above 0, storeChangeText keeps the existing
    // texts although each control that is reset sends its usual change signals.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(resetDepth_);

    if (!widget) {
        // Null stands for the whole panel, as in computeChangeState, and resets headers and
        // contents alike.
        if (QWidget* content = QScrollArea::widget()) {
            for (QWidget* child : childWidgets(content)) resetControl(child, true, true);
        }
        return;
    }
    if (auto* slider = qobject_cast<PreciseSlider*>(widget)) {
        const BaseParamTranslator<float>* translator = sliderTranslators_.value(slider);
        // Setting the value fires the slider's own signal, which brings its label and the reset
        // buttons up to date. The same holds for the other control types below, so nothing is
        // refreshed here. Whether a control is enabled is not checked.
        if (translator && !isControlIgnored(slider)) slider->setFloatValue(translator->controlValue());
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        if (const bool* reference = checkBoxDefaults_.value(check)) check->setChecked(*reference);
    } else if (auto* labeled = qobject_cast<LabeledSlider*>(widget)) {
        const int* reference = labeledSliderDefaults_.value(labeled);
        if (reference && !isControlIgnored(labeled)) labeled->setValue(*reference);
    } else if (auto* combo = qobject_cast<ZkComboBox*>(widget)) {
        if (const BaseParamTranslator<int>* translator = comboTranslators_.value(combo)) {
            combo->setCurrentActionCode(translator->controlValue(), -1);
        }
    } else if (auto* toggle = qobject_cast<ToggleButton*>(widget)) {
        if (const BaseParamTranslator<int>* translator = toggleTranslators_.value(toggle)) {
            toggle->setState(translator->controlValue());
        }
    } else if (auto* group = qobject_cast<SidePanelGroupBox*>(widget)) {
        for (QWidget* child : childWidgets(group)) {
            // The two switches act on this group's direct children and separate its header control
            // from its rows. Nested groups among the rows are reset completely.
            if (headerControls_.value(child) == group) {
                if (resetHeader) resetControl(child, true, false);
            } else if (resetContent) {
                resetControl(child, true, true);
            }
        }
    }
}

void SidePanelScrollArea::onResetButtonClicked() {
    QWidget* target = resetButtonTargets_.value(qobject_cast<QToolButton*>(sender()));
    if (!target) return;
    bool groupMode = false;
    if (auto* group = qobject_cast<SidePanelGroupBox*>(target)) {
        // Set before the signal and cleared after the reset, so slots that run in between can tell
        // a group reset from single changes.
        groupResetInProgress_ = true;
        emit groupResetStarted(group);
        // Has to be read before the reset, which removes the very differences it is based on.
        groupMode = computeChangeState(group).groupStyle;
    } else {
        QString name;
        if (qobject_cast<PreciseSlider*>(target) || qobject_cast<LabeledSlider*>(target) ||
            qobject_cast<ZkComboBox*>(target) || qobject_cast<ToggleButton*>(target)) {
            name = settingName(target);
        } else if (auto* box = qobject_cast<LabeledCheckBox*>(target)) {
            if (auto* label = qobject_cast<QLabel*>(box->label())) name = label->text();
        }
        // Written before the reset, because storeChangeText is muted during it. For a group the
        // texts are left to the receiver of groupResetStarted.
        makeUndoRedoTexts(tr("Reset ") + name, &undoText_, &redoText_);
    }
    // With the group look the contents are reset and the header control is kept; with the single
    // look it is the reverse. For a plain control the two flags have no effect.
    resetControl(target, !groupMode, groupMode);
    groupResetInProgress_ = false;
}

void SidePanelScrollArea::onResetChildrenTriggered() {
    groupResetInProgress_ = true;
    emit groupResetStarted(menuGroup_);
    // menuGroup_ is null when the menu was opened on the panel itself, and the whole panel is then
    // reset.
    resetControl(menuGroup_, true, true);
    groupResetInProgress_ = false;
}

// --- expanding and collapsing ----------------------------------------------------------------------

QList<SidePanelGroupBox*> SidePanelScrollArea::topLevelGroupBoxes() const {
    QList<SidePanelGroupBox*> groups;
    if (QWidget* content = QScrollArea::widget()) {
        for (QWidget* child : childWidgets(content)) {
            if (auto* group = qobject_cast<SidePanelGroupBox*>(child)) groups.append(group);
        }
    }
    return groups;
}

// Returns outer groups before the groups inside them. expandChangedGroups relies on this to open a
// parent before its children.
QList<SidePanelGroupBox*> SidePanelScrollArea::groupBoxesBreadthFirst() const {
    QList<SidePanelGroupBox*> order;
    std::deque<SidePanelGroupBox*> queue;
    for (SidePanelGroupBox* group : topLevelGroupBoxes()) queue.push_back(group);
    while (!queue.empty()) {
        SidePanelGroupBox* group = queue.front();
        queue.pop_front();
        order.append(group);
        for (QWidget* child : childWidgets(group)) {
            if (auto* nested = qobject_cast<SidePanelGroupBox*>(child)) queue.push_back(nested);
        }
    }
    return order;
}

void SidePanelScrollArea::collapseAll() {
    const QList<SidePanelGroupBox*> groups = topLevelGroupBoxes();
    // The groups are hidden while they fold, so the intermediate positions are not painted one
    // after another.
    for (auto it = groups.crbegin(); it != groups.crend(); ++it) (*it)->hide();
    for (SidePanelGroupBox* group : groups) group->setAllCollapsed(true);
    for (SidePanelGroupBox* group : groups) group->show();
}

void SidePanelScrollArea::expandAll() {
    // A panel that its owner keeps hidden stays hidden.
    const bool wasHidden = isHidden();
    hide();
    for (SidePanelGroupBox* group : topLevelGroupBoxes()) group->setAllCollapsed(false);
    // Each group that unfolds scrolls its lower edge into view through onCollapsedStateChanged, so
    // the position is put back to the top at the end.
    verticalScrollBar()->setValue(0);
    if (!wasHidden) show();
}

void SidePanelScrollArea::expandChangedGroups() {
    for (SidePanelGroupBox* group : groupBoxesBreadthFirst()) {
        auto* collapsible = qobject_cast<CollapsibleGroupBox*>(group);
        if (!collapsible) continue;
        const ChangeState state = computeChangeState(collapsible);
        // A change in the header control alone does not open a group, because the header is
        // visible when the group is folded.
        if (state.counted && state.contentChanges > 0) collapsible->setCollapsed(false);
    }
}

void SidePanelScrollArea::onCollapseAllTriggered() { collapseAll(); }
void SidePanelScrollArea::onExpandAllTriggered() { expandAll(); }
void SidePanelScrollArea::onExpandAllChangedTriggered() { expandChangedGroups(); }

// --- context menu ----------------------------------------------------------------------------------

void SidePanelScrollArea::setExtraMenuActions(const QList<QAction*>& actions) {
    if (actions != extraMenuActions_) extraMenuActions_ = actions;
    // The menu is rebuilt even for an unchanged list, so the new menu holds the actions in their
    // standard order.
    rebuildContextMenu();
}

QAction* SidePanelScrollArea::showContextMenu(SidePanelGroupBox* group, QContextMenuEvent* event) {
    // Read by onResetChildrenTriggered while the menu is open, so it must be set before the menu
    // runs and is cleared afterwards.
    menuGroup_ = group;
    bool anyCollapsed = false;
    bool anyChangedCollapsed = false;
    bool anyCollapsibleExpanded = false;
    bool anyVisible = false;
    for (SidePanelGroupBox* box : groupBoxesBreadthFirst()) {
        auto* collapsible = qobject_cast<CollapsibleGroupBox*>(box);
        if (!collapsible) continue;
        if (collapsible->isCollapsed()) {
            anyCollapsed = true;
            const ChangeState state = computeChangeState(collapsible);
            if (state.counted && state.contentChanges > 0) anyChangedCollapsed = true;
        } else if (collapsible->isCollapsible()) {
            anyCollapsibleExpanded = true;
        }
        if (collapsible->isVisible()) anyVisible = true;
    }
    // Slots of beforeShowingContextMenu may hide actions for one showing, so the visibility starts
    // afresh each time.
    for (QAction* action : {expandAllAction_, expandAllChangedAction_, collapseAllAction_}) action->setVisible(true);
    expandAllAction_->setEnabled(anyCollapsed && anyVisible);
    collapseAllAction_->setEnabled(anyCollapsibleExpanded && anyVisible);
    expandAllChangedAction_->setEnabled(anyChangedCollapsed && anyVisible);

    resetChildrenAction_->setText(qobject_cast<CollapsibleGroupBox*>(group) ? tr("Reset Changes in This Group")
                                                                            : tr("Reset ") + windowTitle());
    resetChildrenAction_->setVisible(true);
    // A null group gives the state of the whole panel here, matching what the action would reset.
    const ChangeState state = computeChangeState(group);
    resetChildrenAction_->setEnabled(state.counted && state.resettable);

    // Emitted after the standard states are set, so a receiver's changes are not overwritten. The
    // separators are tidied after it because they depend on what the receivers left visible.
    emit beforeShowingContextMenu();
    brelka::tidySeparators(contextMenu_);
    const QPoint position = event ? event->globalPos() : QCursor::pos();
    QAction* chosen = brelka::uiHooks().runMenu(contextMenu_, position);
    menuGroup_ = nullptr;
    return chosen;
}

// A click outside the groups opens the menu for the whole panel, which the null group stands for.
void SidePanelScrollArea::contextMenuEvent(QContextMenuEvent* event) { showContextMenu(nullptr, event); }

void SidePanelScrollArea::onGroupBoxContextMenuRequested(QContextMenuEvent* e) {
    if (auto* group = qobject_cast<SidePanelGroupBox*>(sender())) showContextMenu(group, e);
}
