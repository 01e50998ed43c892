/*
 * Draws and runs the boxes that group controls in a side panel: a header with an optional title,
 * icon and check box or toggle button, above contents that can be disabled, hidden or collapsed.
 * disableReasons_ maps a child, or the box itself, to the reasons it is off, and a child comes
 * back when its last reason is withdrawn. A click on the header control runs through applyChecked
 * with the box itself as the reason. Heights are set by hand, and signals report each change so
 * that listeners can move what lies below.
 */
#include "ui/widgets/sidepanel/side_panel_group_box.h"

#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/style/application_stylist.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QStyle>

#include <algorithm>

using brelka::ApplicationStylist;
using brelka::ZkIconWidget;

namespace {

constexpr int kToggleWidth = 58;
constexpr int kToggleHeight = 18;
constexpr int kCheckBoxWidth = 16;
constexpr int kEnableLabelWidth = 50;
constexpr int kHelpIconGap = 6;

// Collects the direct child widgets into a separate list, so loops that emit signals on the way do
// not iterate over the live child list. The cast needs no run-time check because isWidgetType has
// already answered it.
QList<QWidget*> childWidgets(const QObject* parent) {
    QList<QWidget*> widgets;
    for (QObject* child : parent->children()) {
        if (child->isWidgetType()) widgets.append(static_cast<QWidget*>(child));
    }
    return widgets;
}

void setTitleFont(LinkLabel* label, int flags) {
    QFont font = label->font();
    font.setWeight((flags & SidePanelGroupBox::TitleBold) ? QFont::Bold : QFont::Normal);
    label->setFont(font);
    label->setBold(flags & SidePanelGroupBox::TitleBold);
}

}  // namespace

SidePanelGroupBox::SidePanelGroupBox(QWidget* parent, int flags) : QWidget(parent), DPICapable(this), flags_(flags) {
    // A directly nested box takes over the scroll area its outer box has found. Otherwise the
    // ancestors are searched by class name, which also finds subclasses and needs no include of
    // that class.
    if (auto* outer = qobject_cast<SidePanelGroupBox*>(parent)) {
        scrollArea_ = outer->scrollArea_;
    } else {
        for (QWidget* w = parent; w; w = w->parentWidget()) {
            if (w->inherits("SidePanelScrollArea")) {
                scrollArea_ = w;
                break;
            }
        }
    }
    QFont boxFont = QApplication::font();
    boxFont.setWeight(QFont::Normal);
    setFont(boxFont);

    // The toggle button wins if both header flags are set, so a box has at most one header
    // control. Code below relies on this when it tests one pointer and then the other.
    if (flags & HeaderToggle) {
        toggleButton_ = new ToggleButton(this, {tr("Begin"), tr("Finish")},
                                         {QStringLiteral("StartTuning%1.png"), QStringLiteral("FinishTuning%1.png")});
        toggleButton_->setFixedSize(kToggleWidth, kToggleHeight);
        toggleButton_->setFont(boxFont);
        connect(toggleButton_, &ToggleButton::toggled, this, &SidePanelGroupBox::onToggleBtnToggled);
    } else if (flags & HeaderCheckBox) {
        checkBox_ = new QCheckBox(this);
        checkBox_->setAttribute(Qt::WA_MacSmallSize);
        checkBox_->setText(QStringLiteral(" "));
        // Checked before the signal is connected below, so construction neither runs applyChecked
        // nor emits toggled.
        checkBox_->setChecked(true);
        checkBox_->setFixedWidth(kCheckBoxWidth);
        // The height must be real at this point: headerControlTop centres the check box by its
        // current height, and a derived constructor already asks for that.
        checkBox_->resize(kCheckBoxWidth, checkBox_->sizeHint().height());
        checkBox_->setObjectName(QStringLiteral("groupBoxCheckBox"));
        enableLabel_ = new LinkLabel(this);
        enableLabel_->setCursor(Qt::ArrowCursor);
        enableLabel_->setFixedWidth(kEnableLabelWidth);
        enableLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        enableLabel_->setContentsMargins(0, 0, 4, 0);
        enableLabel_->setText(QStringLiteral("Enable"));
        enableLabel_->setObjectName(QStringLiteral("groupBoxEnableLabel"));
        enableLabel_->resize(kEnableLabelWidth, enableLabel_->sizeHint().height());
        connect(checkBox_, &QCheckBox::toggled, this, &SidePanelGroupBox::onCheckBoxToggled);
        // A click on the caption flips the check box, whose toggled signal then does the work, so
        // both ways of switching share one path.
        connect(enableLabel_, &QLabel::linkActivated, checkBox_, &QAbstractButton::toggle);
    }
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &SidePanelGroupBox::onStylistStyleChanged);
    }
}

SidePanelGroupBox::~SidePanelGroupBox() {
    // The children outlive this part of the object; their destruction must not reach the
    // bookkeeping any more.
    for (const QMetaObject::Connection& c : std::as_const(destroyWatches_)) disconnect(c);
}

// --- header geometry -------------------------------------------------------------------------

int SidePanelGroupBox::headerTop() const { return hasHeaderControl() ? 2 : 3; }

// Centres something of the given height on the title line. With a header control, a 21-pixel title
// and an 18-pixel button give 2 + (21 - 18) / 2 = 3. Without a title there is nothing to centre on
// and the answer is 0.
int SidePanelGroupBox::centredTop(int height) const {
    if (!titleLabel_) return 0;
    return headerTop() + (titleLabel_->sizeHint().height() - height) / 2;
}

int SidePanelGroupBox::headerControlTop() const {
    if (!titleLabel_ || !hasHeaderControl()) return 0;
    const QWidget* control = checkBox_ ? static_cast<QWidget*>(checkBox_) : toggleButton_;
    return headerTop() + (titleLabel_->sizeHint().height() - control->height()) / 2;
}

// Places the header controls from the right edge, so it has to run again whenever the width, the
// margin or the title's height changes. It ends with the help icon, so callers need not place that
// separately.
void SidePanelGroupBox::layoutHeaderControls(int width) {
    if (toggleButton_) {
        // 79 is the button's 58 pixels plus 21 left free on its right; headerRightMargin_ does not
        // count here.
        toggleButton_->move(width - 79, centredTop(toggleButton_->height()));
    } else if (checkBox_) {
        checkBox_->move(width - headerRightMargin_ - kCheckBoxWidth, headerControlTop());
        // The title's top margin is added so that the caption starts at the same height as the
        // title's text.
        const int labelTop = headerTop() + (titleLabel_ ? titleLabel_->contentsMargins().top() : 0);
        // 66 is the check box's 16 plus the caption's 50, so the caption ends exactly where the
        // check box begins. At width 300 and margin 0 the caption covers 234 to 284 and the box
        // 284 to 300.
        enableLabel_->move(width - headerRightMargin_ - 66, labelTop);
    }
    updateHelpIconPosition();
}

void SidePanelGroupBox::updateHelpIconPosition() {
    if (!helpIcon_ || !titleLabel_) return;
    // Measured from the text and not from the label's width, because the label may be wider than
    // its title.
    const int x =
        titleLabel_->x() + QFontMetrics(titleLabel_->font()).horizontalAdvance(titleLabel_->text()) + kHelpIconGap;
    // On high-density screens the icon sits one pixel lower to look centred.
    const int c = devicePixelRatioF() > 1.0 ? 1 : 0;
    // Taking c off the height works through the halving: with a 21-pixel title and a 16-pixel icon
    // the offset grows from (21 - 16) / 2 = 2 to (21 - 15) / 2 = 3.
    helpIcon_->move(x, centredTop(helpIcon_->height() - c));
}

void SidePanelGroupBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (hasHeaderControl()) layoutHeaderControls(width());
}

void SidePanelGroupBox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (hasHeaderControl()) layoutHeaderControls(width());
}

void SidePanelGroupBox::onStylistStyleChanged() {
    if (hasHeaderControl()) layoutHeaderControls(width());
    // The same title is set again for its side effects: a new style can change the font, and with
    // it the text width that the help icon's position depends on.
    setTitle(title_);
}

void SidePanelGroupBox::contextMenuEvent(QContextMenuEvent* event) { emit contextMenuRequested(event); }

// --- title, tips, help -------------------------------------------------------------------------

void SidePanelGroupBox::setTitle(const QString& text) {
    // The title label is made by derived constructors, and a box may have none; the text is then
    // not remembered either.
    if (!titleLabel_) return;
    title_ = text;
    titleLabel_->setText(text);
    updateHelpIconPosition();
}

void SidePanelGroupBox::setHeaderToolTip(const QString& text) {
    if (titleLabel_) titleLabel_->setToolTip(text);
    if (checkBox_) {
        checkBox_->setToolTip(text);
    } else if (toggleButton_) {
        toggleButton_->setToolTip(text);
    }
}

void SidePanelGroupBox::setHeaderRightMargin(int margin) {
    headerRightMargin_ = margin;
    if (hasHeaderControl()) layoutHeaderControls(width());
}

void SidePanelGroupBox::setHelpVisible(bool show) {
    if (show) {
        if (!helpIcon_) {
            helpIcon_ = new ZkIconWidget(this, QStringLiteral("Help.png"));
            connect(helpIcon_, &ZkIconWidget::pressed, this, &SidePanelGroupBox::helpRequested);
            helpIcon_->setCursor(Qt::WhatsThisCursor);
            // A child created after its parent has been shown stays hidden until it is shown
            // explicitly.
            helpIcon_->show();
        }
        updateHelpIconPosition();
    } else if (helpIcon_) {
        // Reasons are keyed by address, so the entry and its destroy watch are dropped before the
        // delete; a later widget at the same address must not start with old reasons.
        forgetControl(helpIcon_);
        delete helpIcon_;
        helpIcon_ = nullptr;
    }
}

// --- checking ------------------------------------------------------------------------------------

bool SidePanelGroupBox::isChecked() const {
    // A box without a header control counts as checked, since nothing can switch its contents off
    // from the header.
    if (checkBox_) return checkBox_->isChecked();
    if (toggleButton_) return toggleButton_->state() == 1;
    return true;
}

bool SidePanelGroupBox::isHeaderControlEnabled() const {
    if (checkBox_) return checkBox_->isEnabled();
    if (toggleButton_) return toggleButton_->isEnabled();
    return false;
}

// Uses the box itself as the reason, which keeps switching by the user apart from reasons given by
// other code. The header control is left out when disabling, otherwise an unchecked box could not
// be checked again.
void SidePanelGroupBox::applyChecked(bool checked) {
    if (checked) {
        enableContents(this);
    } else {
        disableContents(this, false);
    }
    emit toggled(checked);
}

void SidePanelGroupBox::onCheckBoxToggled(bool checked) { applyChecked(checked); }

void SidePanelGroupBox::onToggleBtnToggled(int newState) { applyChecked(newState == 1); }

// Brings the contents in line even if the control already shows the wanted state. QCheckBox emits
// toggled only on a real change, so in the unchanged case applyChecked is called directly, and
// toggled goes out there too. Without a header control the call does nothing.
void SidePanelGroupBox::setChecked(bool on) {
    if (checkBox_) {
        if (checkBox_->isChecked() != on) {
            checkBox_->setChecked(on);
        } else {
            applyChecked(on);
        }
    } else if (toggleButton_) {
        if ((toggleButton_->state() != 0) == on) {
            applyChecked(on);
        } else {
            toggleButton_->setState(on ? 1 : 0);
        }
    }
}

// --- reasons -------------------------------------------------------------------------------------

bool SidePanelGroupBox::hasDisableReason(const QWidget* control) const {
    return disableReasons_.contains(const_cast<QWidget*>(control));
}

bool SidePanelGroupBox::hasDisableReason(const QWidget* control, const void* reason) const {
    return disableReasons_.contains(const_cast<QWidget*>(control), reason);
}

int SidePanelGroupBox::disableReasonCount(const QWidget* control) const {
    return disableReasons_.count(const_cast<QWidget*>(control));
}

// Keeps each control and reason pair once, so disabling twice for the same reason is undone by one
// enable. The first reason also sets up a watch that drops the entries when the control dies; the
// box needs none for itself.
void SidePanelGroupBox::recordReason(QWidget* control, const void* reason) {
    if (disableReasons_.contains(control, reason)) return;
    disableReasons_.insert(control, reason);
    if (control != this && !destroyWatches_.contains(control)) {
        // The lambda uses the pointer just as a key. By the time destroyed is emitted the widget
        // part of the object is gone, so nothing may be called on it.
        destroyWatches_.insert(control, connect(control, &QObject::destroyed, this, [this, control] {
                                   forgetControl(control);
                               }));
    }
}

// Drops all reasons of a control together with its watch. The two must go together, or a later
// recordReason would find an old watch and make no new one.
void SidePanelGroupBox::forgetControl(QWidget* control) {
    disableReasons_.remove(control);
    const auto watch = destroyWatches_.find(control);
    if (watch != destroyWatches_.end()) {
        disconnect(*watch);
        destroyWatches_.erase(watch);
    }
}

void SidePanelGroupBox::setTitleShownDisabled(LinkLabel* label, bool disabled, bool clickable) {
    label->setUseDisabledColor(disabled);
    if (clickable) label->setChangeColorOnHover(!disabled);
}

// Adds one reason to a direct child; others are ignored. The first reason changes the control and
// emits the signal, later ones are just recorded. With reasons A and B, disabling for A turns it
// off, B changes nothing visible, enabling A leaves it off and enabling B turns it on. For the
// header icon the reason is recorded without disabling the widget.
void SidePanelGroupBox::disableControl(QWidget* control, const void* reason) {
    if (!control || control->parent() != this) return;
    const bool hadReason = disableReasons_.contains(control);
    if (!hadReason) {
        if (control == titleLabel_) {
            // The title stays usable (it may fold the group) but looks disabled.
            setTitleShownDisabled(titleLabel_, true, hasClickableTitle());
        } else if (control == headerIcon_) {
        } else if (auto* nested = qobject_cast<SidePanelGroupBox*>(control)) {
            // The nested box gets this box as its reason, not the caller's: however many reasons
            // are held here, it sees one, withdrawn by enableControl after the last. Its header
            // goes off too, so the user cannot check it while the outer box is disabled.
            nested->disableContents(this, true);
        } else {
            control->setEnabled(false);
        }
    }
    recordReason(control, reason);
    if (!hadReason) emit controlEnableStateChanged(control);
}

void SidePanelGroupBox::enableControl(QWidget* control, const void* reason) {
    if (!control || control->parent() != this || !disableReasons_.contains(control)) return;
    disableReasons_.remove(control, reason);
    // Other reasons still hold the control off, so neither its state nor the listeners are
    // touched.
    if (disableReasons_.contains(control)) return;
    forgetControl(control);
    if (auto* nested = qobject_cast<SidePanelGroupBox*>(control)) {
        // Withdraws just the reason that disableControl gave. A nested box the user has unchecked
        // keeps its contents off through its own reason, while its check box becomes usable again.
        nested->enableContents(this);
    } else if (control == titleLabel_) {
        setTitleShownDisabled(titleLabel_, false, hasClickableTitle());
    } else if (control != headerIcon_) {
        control->setEnabled(true);
    }
    emit controlEnableStateChanged(control);
}

void SidePanelGroupBox::setControlEnabled(QWidget* control, const void* reason, bool enabled) {
    if (enabled) {
        enableControl(control, reason);
    } else {
        disableControl(control, reason);
    }
}

void SidePanelGroupBox::setControlsEnabled(const QList<QWidget*>& controls, const void* reason, bool enabled) {
    for (QWidget* control : controls) setControlEnabled(control, reason, enabled);
}

void SidePanelGroupBox::disableContents(const void* reason, bool includeHeader) {
    const bool hadReason = disableReasons_.contains(this);
    // Recorded before the children are visited, so whatever runs on a child's signal already finds
    // the box marked as disabled.
    recordReason(this, reason);
    for (QWidget* child : childWidgets(this)) {
        // The caption follows the check box and is handled after the loop; the help icon stays
        // usable in a disabled box.
        if (child == enableLabel_ || child == helpIcon_) continue;
        if (!includeHeader && (child == checkBox_ || child == toggleButton_)) continue;
        disableControl(child, reason);
    }
    if (checkBox_ && includeHeader) {
        enableLabel_->setUseDisabledColor(true);
        enableLabel_->setChangeColorOnHover(false);
        enableLabel_->setEnabled(false);
    }
    if (!hadReason) emit controlEnableStateChanged(this);
}

void SidePanelGroupBox::enableContents(const void* reason) {
    if (!disableReasons_.contains(this)) return;
    disableReasons_.remove(this, reason);
    // Children that other code disabled for a different reason stay off, because this withdraws
    // the given reason alone.
    for (QWidget* child : childWidgets(this)) enableControl(child, reason);
    // The caption may look clickable only if the check box can really be switched; another reason
    // may still hold that off.
    if (checkBox_ && checkBox_->isEnabled()) {
        enableLabel_->setEnabled(true);
        enableLabel_->setUseDisabledColor(false);
        enableLabel_->setChangeColorOnHover(true);
    }
    emit controlEnableStateChanged(this);
}

void SidePanelGroupBox::setContentsEnabled(const void* reason, bool enabled, bool includeHeader) {
    if (enabled) {
        enableContents(reason);
    } else {
        disableContents(reason, includeHeader);
    }
}

void SidePanelGroupBox::setHeaderControlsEnabled(const void* reason, bool enabled) {
    if (checkBox_) setControlEnabled(checkBox_, reason, enabled);
    if (enableLabel_) setControlEnabled(enableLabel_, reason, enabled);
    if (toggleButton_) setControlEnabled(toggleButton_, reason, enabled);
}

// --- highlighting, visibility, collapsing ----------------------------------------------------

void SidePanelGroupBox::setHighlighted(bool on) {
    if (on == highlighted_) return;
    // Set before the loop, because the children are polished again below and must meet the new
    // state.
    highlighted_ = on;
    for (QWidget* child : childWidgets(this)) {
        if (auto* link = qobject_cast<LinkLabel*>(child)) {
            link->setColorsSet(on ? LinkLabel::Highlight : LinkLabel::Default);
        } else if (auto* nested = qobject_cast<SidePanelGroupBox*>(child)) {
            nested->setHighlighted(on);
            continue;
        }
        // The style sheet selects direct child labels and buttons by this box's property.
        if (qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child)) {
            // Qt evaluates property selectors of a style sheet when a widget is polished, so a
            // changed property has no visible effect until this is repeated.
            child->style()->unpolish(child);
            child->style()->polish(child);
        }
    }
}

// Hides by setting the fixed height to 0 and remembering the old one. A box of 120 emits -120 when
// hidden and +120 when shown. minimumHeight is read because setFixedHeight sets it at once,
// whatever a layout has done with the actual size.
void SidePanelGroupBox::setContentVisible(bool visible) {
    if (visible == contentVisible_) return;
    contentVisible_ = visible;
    const int previous = minimumHeight();
    if (!visible) savedHeight_ = previous;
    const int target = visible ? savedHeight_ : 0;
    if (target != previous) {
        setFixedHeight(target);
        emit gbVisibilityChanged(target - previous);
    }
}

// Lets a hidden box grow or shrink unseen: with 120 saved and a delta of 20 it comes back at 140.
// A visible box ignores the call, as its height is set directly.
void SidePanelGroupBox::addToSavedHeight(int delta) {
    if (!contentVisible_) savedHeight_ += delta;
}

void SidePanelGroupBox::forwardAllCollapsed(bool collapsed) {
    for (QWidget* child : childWidgets(this)) {
        if (auto* nested = qobject_cast<SidePanelGroupBox*>(child)) nested->setAllCollapsed(collapsed);
    }
}

void SidePanelGroupBox::setAllCollapsed(bool collapsed) { forwardAllCollapsed(collapsed); }

// --- CollapsibleGroupBox ---------------------------------------------------------------------

CollapsibleGroupBox::CollapsibleGroupBox(QWidget* parent, int flags) : SidePanelGroupBox(parent, flags) {
    collapsible_ = flags & TitleCollapses;
    titleLabel_ = new LinkLabel(this);
    if (flags & TitleCollapses) {
        connect(titleLabel_, &QLabel::linkActivated, this, &CollapsibleGroupBox::onLinkActivated);
        titleLabel_->setChangeColorOnHover(true);
    }
    setTitleFont(titleLabel_, flags);
    // Sample text that gives the label a real line height to measure before setTitle supplies the
    // title. The font must already be set, since it decides that height.
    titleLabel_->setText(QStringLiteral("WLlh"));
    titleLabel_->setContentsMargins(3, 0, 0, 0);
    titleLabel_->setObjectName(QStringLiteral("groupBoxTitle"));
    const int titleHeight = titleLabel_->sizeHint().height();

    headerHeight_ = headerTop() + std::max(titleHeight, 17);
    if (hasHeaderControl()) layoutHeaderControls(width());
    // A check box taller than the title can reach below it. With a title of 15 and a check box of
    // 21 the top is 2 + (15 - 21) / 2 = -1 and the bottom 20, so the header grows from 19 to 20.
    if (checkBox_) headerHeight_ = std::max(headerHeight_, headerControlTop() + checkBox_->sizeHint().height());

    headerIcon_ = new ZkIconWidget(this, headerIconName());
    if (flags & TitleCollapses) {
        headerIcon_->setCursor(Qt::PointingHandCursor);
        connect(headerIcon_, &ZkIconWidget::clicked, this, &CollapsibleGroupBox::onLinkActivated);
    }
    const int iconWidth = headerIcon_->iconSize().width();
    // One pixel wider than the image, while the title starts at iconWidth: the two overlap by one
    // column, and the title's left margin of 3 keeps its text clear of it.
    headerIcon_->setFixedSize(iconWidth + 1, titleHeight);
    headerIcon_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    headerIcon_->move(0, headerTop());
    titleLabel_->move(iconWidth, headerTop());
    titleLabel_->resize(titleLabel_->sizeHint());
}

// Picks the arrow for a box that can fold now, the fixed mark for NotCollapsible, and otherwise a
// gear that shows boldness and enabled state. The %1 is the place of the theme suffix; with no
// stylist it is removed, so a bold enabled gear gives GearSideBoldEnabled.png.
QString CollapsibleGroupBox::headerIconName() const {
    if (!(flags_ & HeaderIcon)) return QString();
    QString base;
    if ((flags_ & TitleCollapses) && collapsible_) {
        base = collapsed_ ? QStringLiteral("GroupExpand") : QStringLiteral("GroupCollapse");
    } else if (flags_ & NotCollapsible) {
        base = QStringLiteral("GroupNotCollapsible");
    } else {
        base = QStringLiteral("GearSide");
        if (flags_ & TitleBold) base += QStringLiteral("Bold");
        base += isContentsEnabled() ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
    }
    const QString name = base + QStringLiteral("%1") + QStringLiteral(".png");
    if (const ApplicationStylist* stylist = ApplicationStylist::current()) return stylist->themedResourceName(name);
    return name.arg(QString());
}

void CollapsibleGroupBox::refreshHeaderIcon() {
    if (headerIcon_) headerIcon_->setIcon(headerIconName());
}

void CollapsibleGroupBox::setTitle(const QString& text) {
    SidePanelGroupBox::setTitle(text);
    // No layout manages the label, so it has to be fitted to each new text by hand.
    if (titleLabel_) titleLabel_->resize(titleLabel_->sizeHint());
    refreshHeaderIcon();
}

void CollapsibleGroupBox::disableControl(QWidget* control, const void* reason) {
    SidePanelGroupBox::disableControl(control, reason);
    if (control && control == headerIcon_) refreshHeaderIcon();
}

void CollapsibleGroupBox::enableControl(QWidget* control, const void* reason) {
    SidePanelGroupBox::enableControl(control, reason);
    if (control && control == headerIcon_) refreshHeaderIcon();
}

// Switches the state without asking whether that is allowed; callers check first. With a height of
// 200 and a header of 20, collapsing stores 200 in expandedHeight_, sets 20 and reports 200 to 20;
// expanding reports the reverse.
void CollapsibleGroupBox::changeCollapsed(bool collapse) {
    collapsed_ = collapse;
    // Has to follow the change of collapsed_, because setTitle also picks the header icon, which
    // depends on it.
    setTitle(title_);
    int oldHeight = 0;
    int newHeight = 0;
    if (collapsed_) {
        // A hidden group's own height is 0: the height it shows again with counts.
        oldHeight = contentVisible_ ? minimumHeight() : savedHeight_;
        expandedHeight_ = oldHeight;
        newHeight = headerHeight_;
    } else {
        oldHeight = headerHeight_;
        newHeight = expandedHeight_;
    }
    if (!contentVisible_) {
        // Hidden, the group keeps its zero height and the rows below stay where they are.
        savedHeight_ = newHeight;
        return;
    }
    setFixedHeight(newHeight);
    emit collapsedStateChanged(collapsed_, oldHeight, newHeight);
}

void CollapsibleGroupBox::onLinkActivated() {
    if (!collapsible_ || !(flags_ & TitleCollapses)) return;
    changeCollapsed(!collapsed_);
}

// The result tells whether the wanted state is permitted, not whether anything changed. Expanding
// is always permitted, so a box that cannot fold answers true to false and false to true.
bool CollapsibleGroupBox::setCollapsed(bool collapse) {
    const bool allowed = collapsible_ || !collapse;
    if (allowed && (flags_ & TitleCollapses) && collapse != collapsed_) changeCollapsed(collapse);
    return allowed;
}

// Collapses from the outside in and expands from the inside out. Nested boxes of a folding box
// thus change while it is collapsed, the state in which addToExpandedHeight takes in their height
// changes, and the outer box then opens at its final height.
void CollapsibleGroupBox::setAllCollapsed(bool collapsed) {
    if (collapsed) {
        if ((flags_ & TitleCollapses) && !collapsed_) changeCollapsed(true);
        forwardAllCollapsed(true);
    } else {
        forwardAllCollapsed(false);
        if ((flags_ & TitleCollapses) && collapsed_) changeCollapsed(false);
    }
}

void CollapsibleGroupBox::setCollapsible(bool on) {
    if (on == collapsible_ || !(flags_ & TitleCollapses)) return;
    collapsible_ = on;
    const Qt::CursorShape shape = on ? Qt::PointingHandCursor : Qt::ArrowCursor;
    titleLabel_->setCursor(shape);
    headerIcon_->setCursor(shape);
    refreshHeaderIcon();
    // A box that loses its folding while collapsed is opened, since the user would have no way to
    // open it afterwards.
    if (!on && collapsed_) changeCollapsed(false);
}

// Corrects the height a collapsed box will open to when its contents change meanwhile. Expanded
// boxes ignore it, because collapsing reads the height afresh.
void CollapsibleGroupBox::addToExpandedHeight(int delta) {
    if (collapsed_) expandedHeight_ += delta;
}

// --- FlatPanelGroupBox -----------------------------------------------------------------------

FlatPanelGroupBox::FlatPanelGroupBox(QWidget* parent, int flags) : SidePanelGroupBox(parent, flags) {
    titleLabel_ = new LinkLabel(this);
    titleLabel_->setChangeColorOnHover(false);
    titleLabel_->unsetCursor();
    setTitleFont(titleLabel_, flags);
    titleLabel_->setText(QStringLiteral("WLlh"));
    titleLabel_->move(0, 0);
    titleLabel_->setFixedSize(280, 21);
    titleLabel_->setContentsMargins(4, 4, 4, 4);
    // The label spans the full width of the box, so it goes below its siblings; otherwise it could
    // cover them and take their mouse events.
    titleLabel_->lower();
    titleLabel_->setObjectName(QStringLiteral("groupBoxTitle"));
    const int titleHeight = titleLabel_->sizeHint().height();
    // With a title of 23 and a check box of 21 the check box starts at 2 + (23 - 21) / 2 = 3 and
    // ends at 24, so the box becomes 24 high.
    setFixedHeight(checkBox_ ? std::max(titleHeight, headerControlTop() + checkBox_->sizeHint().height())
                             : titleHeight);
}

int FlatPanelGroupBox::centredTop(int height) const {
    if (!titleLabel_) return 0;
    // The added 1 rounds an odd difference up: for a title of 22 and an icon of 17 the offset is 6
    // / 2 = 3, not 2.
    return headerTop() + (titleLabel_->sizeHint().height() - height + 1) / 2;
}

void FlatPanelGroupBox::updateHelpIconPosition() {
    if (!helpIcon_ || !titleLabel_) return;
    const int x =
        titleLabel_->x() + QFontMetrics(titleLabel_->font()).horizontalAdvance(titleLabel_->text()) + kHelpIconGap;
    helpIcon_->move(x, centredTop(helpIcon_->height()));
}

void FlatPanelGroupBox::resizeEvent(QResizeEvent* event) {
    if (hasHeaderControl()) layoutHeaderControls(width());
    QWidget::resizeEvent(event);
    titleLabel_->setFixedWidth(width());
    // Needed for boxes without a header control, where layoutHeaderControls, which also places the
    // icon, has not run.
    updateHelpIconPosition();
}

// Recolours just the header: unlike the base version it neither visits the other children nor
// passes the state on to nested boxes.
void FlatPanelGroupBox::setHighlighted(bool on) {
    if (on == highlighted_ || !titleLabel_) return;
    highlighted_ = on;
    const LinkLabel::ColorsSetT set = on ? LinkLabel::Highlight : LinkLabel::Default;
    titleLabel_->setColorsSet(set);
    if (checkBox_) enableLabel_->setColorsSet(set);
}

// --- ContainerGroupBox -----------------------------------------------------------------------

ContainerGroupBox::ContainerGroupBox(QWidget* parent) : SidePanelGroupBox(parent, NotCollapsible) {}
