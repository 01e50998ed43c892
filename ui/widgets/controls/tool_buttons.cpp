/*
 * Builds a family of tool buttons on one base that has its own style object. In a menu button,
 * wheel steps and callers change the choice through the menu; the menu's currentChanged then comes
 * back to the button, which stores the code, refreshes its face and emits its own signals. The
 * combo box puts numbered items with data on top of that path. The remaining buttons copy an
 * action's properties or step through a list of states.
 */
#include "ui/widgets/controls/tool_buttons.h"

#include "ui/widgets/controls/themed_icons.h"
#include "ui/widgets/style/application_stylist.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

using brelka::ActionsMenu;
using brelka::ApplicationStylist;

// ---- ZkToolButton --------------------------------------------------------------------------

int ZkToolButton::ZkToolButtonProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                                      const QWidget* widget) const {
    if (metric == PM_ButtonShiftHorizontal || metric == PM_ButtonShiftVertical) return 0;
    return ZkProxyStyle::pixelMetric(metric, option, widget);
}

ZkToolButton::ZkToolButton(QWidget* parent) : QToolButton(parent), proxyStyle_(new ZkToolButtonProxyStyle()) {
    update();
    // setStyle does not take ownership, so the button keeps the pointer and gives the style up in
    // its destructor.
    setStyle(proxyStyle_);
}

// The style may still be asked while the widget goes: it leaves once control returns to the
// event loop.
ZkToolButton::~ZkToolButton() { proxyStyle_->deleteLater(); }

// ---- MenuButton ----------------------------------------------------------------------------

int MenuButton::showMenuEventType = 0;

MenuButton::MenuButton(QWidget* parent) : ZkToolButton(parent), actionsMenu_(new ActionsMenu(this)) {
    // Zero means not yet registered: the first button gets the number and later ones share it.
    // Registered numbers start at QEvent::User, so none of them is zero.
    if (showMenuEventType == 0) showMenuEventType = QEvent::registerEventType();
    connect(actionsMenu_, &ActionsMenu::currentChanged, this, &MenuButton::onMenuCurrentChanged);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

// The actions may go after the button's fields (with the menu among its children): they
// must not reach the button text map then.
MenuButton::~MenuButton() {
    // Entries are removed as their actions die, so each key here is still a live object to
    // disconnect from.
    for (auto it = buttonTexts_.cbegin(); it != buttonTexts_.cend(); ++it) {
        disconnect(it.key(), &QObject::destroyed, this, nullptr);
    }
}

QAction* MenuButton::addCodedAction(QAction* before, int actionCode, const QString& text, const QString& menuText,
                                    bool separatorBefore, bool separatorAfter, const QString& iconName, int groupIndex,
                                    int sectionIndex, const QString& buttonText, const QKeySequence& shortcut) {
    if (actionsMenu_ == nullptr) return nullptr;
    QAction* action = actionsMenu_->addCodedAction(before, actionCode, menuText.isEmpty() ? text : menuText,
                                                   separatorBefore, separatorAfter, iconName, groupIndex,
                                                   sectionIndex, shortcut);
    buttonTexts_.insert(action, buttonText);
    // Entries leave with their actions, so that a later action at the same address starts
    // without a button text.
    connect(action, &QObject::destroyed, this, [this, action] { buttonTexts_.remove(action); });
    // The menu exists from the constructor on but is attached only now. Passing the current menu
    // takes the unchanged path, so nothing is deleted; the call is virtual, so a combo box runs
    // its own version.
    if (menu() == nullptr) setActionsMenu(actionsMenu_);
    return action;
}

// Only the menu made by the constructor is ever deleted here. Once it is replaced, ownsMenu_ stays
// false, and menus passed in remain their owners' to delete.
void MenuButton::setActionsMenu(ActionsMenu* menu) {
    if (menu == nullptr) {
        // Owners may have connected clicked to onClicked under either signature, so both are
        // dropped.
        disconnect(this, SIGNAL(clicked()), this, SLOT(onClicked()));
        disconnect(this, SIGNAL(clicked(bool)), this, SLOT(onClicked()));
    }
    const bool changed = menu != actionsMenu_;
    if (actionsMenu_ != nullptr && changed) {
        // A menu that is not deleted lives on, and without this its changes would still alter this
        // button.
        disconnect(actionsMenu_, &ActionsMenu::currentChanged, this, &MenuButton::onMenuCurrentChanged);
        if (ownsMenu_) {
            delete actionsMenu_;
            ownsMenu_ = false;
        }
    }
    actionsMenu_ = menu;
    setMenu(menu);
    if (changed && menu != nullptr) {
        connect(menu, &ActionsMenu::currentChanged, this, &MenuButton::onMenuCurrentChanged);
    }
}

int MenuButton::currentActionCode(int groupIndex) const {
    return actionsMenu_ != nullptr ? actionsMenu_->currentActionCode(groupIndex) : ActionsMenu::kNoCode;
}

void MenuButton::setActionsVisible(const QList<ActionsMenu::CodeInGroup>& actions, bool visible) {
    if (actionsMenu_ != nullptr) actionsMenu_->setActionsVisible(actions, visible);
}

void MenuButton::setActionText(const ActionsMenu::CodeInGroup& action, const QString& text) {
    if (actionsMenu_ != nullptr) actionsMenu_->setActionText(action, text);
}

void MenuButton::setGroupEnabled(int groupIndex, bool enabled) {
    if (actionsMenu_ != nullptr) actionsMenu_->setGroupEnabled(groupIndex, enabled);
}

void MenuButton::setCurrentActionCode(int actionCode, int groupIndex) {
    if (actionsMenu_ != nullptr) actionsMenu_->setCurrentActionCode(actionCode, groupIndex);
}

void MenuButton::setTextSuffix(const QString& suffix) {
    textSuffix_ = suffix;
    updateButton();
}

QString MenuButton::itemText(int index) const {
    if (actionsMenu_ == nullptr) return QString();
    const QList<QAction*> actions = actionsMenu_->actions();
    if (index < 0 || index >= actions.size()) return QString();
    QAction* action = actions.at(index);
    const QString buttonText = buttonTexts_.value(action);
    return buttonText.isEmpty() ? action->text() : buttonText;
}

void MenuButton::onMenuCurrentChanged(int actionCode, int groupIndex) {
    // Goes out before currentCode_ is replaced, so the second argument is the old code: a first
    // choice of code 0 sends (0, -1). signalLock holds back the signals only; the stored code and
    // the face still follow the menu.
    if (signalLock == 0) emit currentIndexChanged(actionCode, currentCode_);
    currentCode_ = actionCode;
    updateButton();
    if (signalLock == 0) emit currentChanged(actionCode, groupIndex);
}

void MenuButton::updateButton() {
    if (!updateFromCurrent || actionsMenu_ == nullptr) return;
    QAction* action = actionsMenu_->checkedAction();
    // With nothing checked, the face drops the old icon and shows the suffix alone.
    if (action == nullptr) {
        setIcon(QIcon());
        setText(textSuffix_);
        return;
    }
    setIcon(action->icon());
    const QString buttonText = buttonTexts_.value(action);
    setText((buttonText.isEmpty() ? action->text() : buttonText) + textSuffix_);
}

void MenuButton::onClicked() {
    if (actionsMenu_ == nullptr) return;
    if (QAction* action = actionsMenu_->checkedAction()) action->activate(QAction::Trigger);
}

bool MenuButton::event(QEvent* event) {
    if (event->type() == showMenuEventType) {
        // showMenu returns only when the menu has closed, so the button looks pressed for all that
        // time and then gets its earlier state back.
        const bool wasDown = isDown();
        setDown(true);
        showMenu();
        setDown(wasDown);
        return true;
    }
    return ZkToolButton::event(event);
}

void MenuButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        ZkToolButton::mouseReleaseEvent(event);
        return;
    }
    // Posted rather than called, so that this release is fully handled before showMenu blocks.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(showMenuEventType)));
    event->accept();
}

void MenuButton::wheelEvent(QWheelEvent* event) {
    emit wheelEventOccurred(event);
    // With no action in the group there is nothing to step.
    if (wheelGroup != -1 && actionsMenu_ != nullptr && actionsMenu_->currentAction(wheelGroup) != nullptr) {
        const int current = actionsMenu_->currentActionCode(wheelGroup);
        // From code 2, wheel up tries 3, or 1 with invertWheel. Only the direct neighbour is
        // tried, so a disabled entry stops the wheel instead of being skipped.
        const int candidate = invertWheel != (event->angleDelta().y() > 0) ? current + 1 : current - 1;
        if (actionsMenu_->isActionEnabled(candidate, wheelGroup)) setCurrentActionCode(candidate, wheelGroup);
    }
    // Accepted even when nothing was stepped, so the wheel does not also scroll a parent widget.
    event->accept();
}

// ---- ZkComboBox ----------------------------------------------------------------------------

ZkComboBox::ZkComboBox(QWidget* parent) : MenuButton(parent), DPICapable(this) {
    connect(actionsMenu(), &QMenu::aboutToShow, this, &ZkComboBox::onMenuAboutToShow);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    clear();
    // Passes the inherited (new, old) signal on as the one-argument overload, so signalLock
    // silences both.
    connect(this, QOverload<int, int>::of(&MenuButton::currentIndexChanged), this,
            [this](int newIdx, int) { emit currentIndexChanged(newIdx); });
}

void ZkComboBox::clear() {
    // Item codes start again from 0, so the count and the menu have to be reset together.
    itemCount_ = 0;
    if (ActionsMenu* menu = actionsMenu()) {
        menu->clear();
        menu->addGroup(0, true);
        menu->setSectionTitle(0, 0, QString());
    }
    wheelGroup = 0;
}

void ZkComboBox::addItem(const QString& text, const QVariant& data) {
    // Three items get the codes 0, 1 and 2, which lets an index serve as a code and the wheel step
    // by one.
    const int code = itemCount_++;
    QAction* action = addCodedAction(nullptr, code, text, QString(), false, false, QString(), -1, -1, QString(),
                                     QKeySequence());
    if (action != nullptr) action->setData(data);
}

QVariant ZkComboBox::currentData() const {
    if (itemCount_ == 0 || actionsMenu() == nullptr) return QVariant();
    QAction* action = actionsMenu()->currentAction(0);
    return action != nullptr ? action->data() : QVariant();
}

void ZkComboBox::setActionsMenu(ActionsMenu* menu) {
    // Must come before the base call, which may delete the old menu. When the same menu is passed
    // again, as for the first added item, it also keeps the slot from being connected twice.
    if (ActionsMenu* old = actionsMenu()) disconnect(old, &QMenu::aboutToShow, this, &ZkComboBox::onMenuAboutToShow);
    MenuButton::setActionsMenu(menu);
    if (menu != nullptr) connect(menu, &QMenu::aboutToShow, this, &ZkComboBox::onMenuAboutToShow);
}

void ZkComboBox::showEvent(QShowEvent* event) {
    MenuButton::showEvent(event);
    // A minimum width set by the owner or by an earlier show is kept, so items added later do not
    // widen the box. Otherwise the longest menu text decides: 80 pixels give a minimum of 110.
    if (minimumWidth() > 0 || actionsMenu() == nullptr) return;
    const QFontMetrics metrics(font());
    int widest = 0;
    for (QAction* action : actionsMenu()->actions()) {
        widest = std::max(widest, metrics.horizontalAdvance(action->text()));
    }
    setMinimumWidth(widest + 30);
}

void ZkComboBox::onMenuAboutToShow() {
    if (ActionsMenu* menu = actionsMenu()) menu->setMinimumWidth(width());
}

// ---- SquareButton --------------------------------------------------------------------------

SquareButton::SquareButton(QWidget* parent) : ZkToolButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void SquareButton::setMirroredAction(QAction* action, int mirrorFlags) {
    if (action_ != nullptr) disconnect(action_, &QAction::changed, this, &SquareButton::actionChanged);
    action_ = action;
    mirrorFlags_ = mirrorFlags;
    if (action == nullptr) return;
    connect(action, &QAction::changed, this, &SquareButton::actionChanged);
    actionChanged();
}

void SquareButton::actionChanged() {
    // action_ is a QPointer and turns null when the action is destroyed; the button then keeps the
    // values copied last.
    if (action_ == nullptr) return;
    if (mirrorFlags_ & MirrorText) setText(action_->text());
    if (mirrorFlags_ & MirrorIcon) setIcon(action_->icon());
    if (mirrorFlags_ & MirrorEnabled) setEnabled(action_->isEnabled());
    if (mirrorFlags_ & MirrorCheckable) setCheckable(action_->isCheckable());
    if (mirrorFlags_ & MirrorToolTip) setToolTip(action_->toolTip());
    // Has to follow setCheckable, because the check state is copied only to a checkable button.
    // With flags 33 (text and checked), the button's own checkable setting decides.
    if ((mirrorFlags_ & MirrorChecked) && isCheckable()) setChecked(action_->isChecked());
}

void SquareButton::mousePressEvent(QMouseEvent* event) {
    ZkToolButton::mousePressEvent(event);
    // Sent after the base class has handled the press, so receivers find the button's state
    // updated. They must not keep the event pointer beyond the call.
    emit mousePressed(event);
}

void SquareButton::mouseReleaseEvent(QMouseEvent* event) {
    ZkToolButton::mouseReleaseEvent(event);
    emit mouseReleased(event);
}

// ---- ToggleButton --------------------------------------------------------------------------

ToggleButton::ToggleButton(QWidget* parent, const QStringList& texts, const QStringList& iconNames)
    : ZkToolButton(parent), DPICapable(this), texts_(texts), iconNames_(iconNames) {
    connect(this, &QAbstractButton::clicked, this, &ToggleButton::onClicked);
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &ToggleButton::onStylistStyleChanged);
    }
}

void ToggleButton::setState(int state) {
    if (state == state_) return;
    state_ = state;
    updateAppearance();
    emit toggled(state_);
}

void ToggleButton::onClicked() {
    if (texts_.size() < 2) return;
    // With three texts the states run 0, 1, 2 and then 0 again.
    const int next = (state_ + 1) % texts_.size();
    if (next == state_) return;
    state_ = next;
    updateAppearance();
    emit toggled(state_);
}

void ToggleButton::onStylistStyleChanged() { updateAppearance(); }

void ToggleButton::resizeEvent(QResizeEvent* event) {
    ZkToolButton::resizeEvent(event);
    updateAppearance();
}

void ToggleButton::updateAppearance() {
    // value() gives an empty string for an index outside the list, so a missing or shorter icon
    // list simply makes those states text only.
    setText(texts_.value(state_));
    const QString iconName = iconNames_.value(state_);
    if (!iconName.isEmpty()) {
        setButtonIcon(this, brelka::themedIconName(iconName));
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        setIcon(QIcon());
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
}
