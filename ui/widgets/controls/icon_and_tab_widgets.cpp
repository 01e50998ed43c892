/*
 * Holds an icon that acts as a button and a tab widget whose owner can veto a tab change.
 * ZkIconWidget renders its pixmaps once it is shown, and tells clicks from drags by the distance
 * moved since the press. The tab bar works out which tab an input would select and emits
 * currentChanging with a lock flag before QTabBar sees the event. ZkTabWidget passes that signal
 * on, centres the bar through its own proxy style and keeps its corner button in step with style
 * and scale.
 */
#include "ui/widgets/controls/icon_and_tab_widgets.h"

#include "ui/common/hooks.h"
#include "ui/widgets/controls/themed_icons.h"
#include "ui/widgets/style/application_stylist.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

using brelka::ApplicationStylist;

namespace brelka {

// ---- ZkIconWidget --------------------------------------------------------------------------

ZkIconWidget::ZkIconWidget(QWidget* parent, const QString& iconName) : QWidget(parent), DPICapable(this) {
    if (!iconName.isEmpty()) {
        icon_ = createIcon(iconName, &iconSize_);
        // The widget takes the icon's size only here; a later setIcon leaves the widget's size as
        // it is.
        if (!icon_.isNull()) setFixedSize(iconSize_);
    }
    setContentsMargins(0, 0, 0, 0);
}

void ZkIconWidget::setIcon(const QString& iconName) {
    icon_ = createIcon(iconName, &iconSize_);
    updatePixmaps();
    update();
}

void ZkIconWidget::setAlignment(int alignment) {
    alignment_ = alignment;
    update();
}

void ZkIconWidget::updatePixmaps() {
    // Nothing is rendered before the first show; showEvent then catches up with any icon set
    // earlier.
    if (!shown_) return;
    if (icon_.isNull()) {
        normalPixmap_ = QPixmap();
        disabledPixmap_ = QPixmap();
        return;
    }
    // The window's handle gives the pixmaps the ratio of the window's screen.
    QWindow* handle = window()->windowHandle();
    const auto render = [&](QIcon::Mode mode) {
        return handle != nullptr ? icon_.pixmap(handle, iconSize_, mode, QIcon::Off)
                                 : icon_.pixmap(iconSize_, mode, QIcon::Off);
    };
    normalPixmap_ = render(QIcon::Normal);
    disabledPixmap_ = render(QIcon::Disabled);
}

void ZkIconWidget::updateDPI() {
    DPICapable::updateDPI();
    updatePixmaps();
}

void ZkIconWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows reuse the pixmaps.
    if (shown_) return;
    shown_ = true;
    updatePixmaps();
}

QPoint ZkIconWidget::iconPosition() const {
    const int w = iconSize_.width(), h = iconSize_.height();
    // Centred unless an alignment flag says otherwise: a 16-pixel icon in a width of 40 starts at
    // 20 - 8 = 12. Left wins over right, and top over bottom.
    int x = width() / 2 - w / 2;
    if (alignment_ & Qt::AlignLeft) x = 0;
    else if (alignment_ & Qt::AlignRight) x = width() - w;
    int y = height() / 2 - h / 2;
    if (alignment_ & Qt::AlignTop) y = 0;
    else if (alignment_ & Qt::AlignBottom) y = height() - h;
    return QPoint(x, y);
}

void ZkIconWidget::paintEvent(QPaintEvent*) {
    if (icon_.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(iconPosition(), isEnabled() ? normalPixmap_ : disabledPixmap_);
}

void ZkIconWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (rect().contains(event->pos())) {
        // Global coordinates keep the distance right even if the widget itself moves during the
        // drag.
        pressPos_ = event->globalPos();
        pressActive_ = true;
        dragged_ = false;
        emit pressed(event);
    }
    event->accept();
}

void ZkIconWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!pressActive_ || dragged_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint moved = event->globalPos() - pressPos_;
    // Three pixels on either axis still count as a click, four as a drag. Moving back does not
    // undo it; the next press does.
    if (std::abs(moved.x()) > 3 || std::abs(moved.y()) > 3) dragged_ = true;
    event->accept();
}

void ZkIconWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (dragged_) return;
    emit clicked();
    // The menu opens at the bottom left corner, after the clicked slots have run.
    if (popupMenu_ != nullptr && popupMenu_->isEnabled()) uiHooks().runMenu(popupMenu_, mapToGlobal(rect().bottomLeft()));
}

void ZkIconWidget::enterEvent(QEvent* event) {
    QWidget::enterEvent(event);
    update();
}

void ZkIconWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    update();
}

void ZkIconWidget::contextMenuEvent(QContextMenuEvent* event) { emit contextMenuRequested(event); }

}  // namespace brelka

// ---- ZkTabWidgetTabBar ---------------------------------------------------------------------

ZkTabWidgetTabBar::ZkTabWidgetTabBar(QWidget* parent) : QTabBar(parent), DPICapable(this) { setBold(true); }

void ZkTabWidgetTabBar::setBold(bool bold) {
    bold_ = bold;
    QFont f = font();
    // Weights above Medium count as bold, so the font is set only when it really has to change.
    if (bold != (f.weight() > QFont::Medium)) {
        f.setWeight(bold ? QFont::Bold : QFont::Normal);
        setFont(f);
    }
}

void ZkTabWidgetTabBar::setTabHighlighted(int which, bool highlighted) {
    // Index 0 means the first tab; any other value means the middle one.
    bool& field = which == 0 ? firstTabHighlighted_ : middleTabHighlighted_;
    if (field == highlighted) return;
    field = highlighted;
    // Unpolishing and polishing again makes the style work out its rules for the changed state.
    style()->unpolish(this);
    style()->polish(this);
}

QSize ZkTabWidgetTabBar::tabSizeHint(int index) const { return QTabBar::tabSizeHint(index) + QSize(0, 2); }

// Returns true when a listener sets the lock, which it must do within the emit because the flag is
// a local passed by reference. No question is asked off the tabs or on a disabled one.
bool ZkTabWidgetTabBar::vetoedByMouse(QMouseEvent* event) {
    const int index = tabAt(event->localPos().toPoint());
    if (index < 0 || !isTabEnabled(index)) return false;
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = shape();
    // The style says whether tabs switch on press or on release. Both handlers call this method,
    // but only the matching event asks, so one click gives one question.
    if (style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &option, this) != event->type()) return false;
    bool lock = false;
    emit currentChanging(index, lock);
    return lock;
}

void ZkTabWidgetTabBar::mousePressEvent(QMouseEvent* event) {
    if (vetoedByMouse(event)) {
        // A vetoed event never reaches QTabBar, so the current tab stays.
        event->ignore();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void ZkTabWidgetTabBar::mouseReleaseEvent(QMouseEvent* event) {
    if (vetoedByMouse(event)) {
        event->ignore();
        return;
    }
    QTabBar::mouseReleaseEvent(event);
}

void ZkTabWidgetTabBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        int step = event->key() == Qt::Key_Left ? -1 : 1;
        if (isRightToLeft()) step = -step;
        // Finds the tab the key would lead to, skipping disabled ones: from tab 1 with tab 2
        // disabled, Right asks about tab 3. Right-to-left layouts swap the direction.
        int index = currentIndex() + step;
        while (index >= 0 && index < count() && !isTabEnabled(index)) index += step;
        // Past either end there is no tab to ask about, and the key goes to the base class.
        if (index >= 0 && index < count()) {
            bool lock = false;
            emit currentChanging(index, lock);
            if (lock) {
                event->ignore();
                return;
            }
        }
    }
    QTabBar::keyPressEvent(event);
}

// ---- ZkTabWidget ---------------------------------------------------------------------------

int ZkTabWidget::ZkTabWidgetProxyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                                  QStyleHintReturn* returnData) const {
    if (hint == SH_TabBar_Alignment) {
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
        if (frame != nullptr && frame->version >= 2) {
            // Only bars above or below the pages use the stored alignment; vertical bars keep the
            // base style's answer.
            switch (frame->shape) {
                case QTabBar::RoundedNorth:
                case QTabBar::RoundedSouth:
                case QTabBar::TriangularNorth:
                case QTabBar::TriangularSouth:
                    return tabBarAlignment;
                default:
                    break;
            }
        }
    }
    return ZkProxyStyle::styleHint(hint, option, widget, returnData);
}

ZkTabWidget::ZkTabWidget(QWidget* parent)
    : QTabWidget(parent), DPICapable(this), tabBar_(new ZkTabWidgetTabBar(this)) {
    setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(false);
    // QTabWidget requires its tab bar to be replaced before any page is added.
    setTabBar(tabBar_);
    proxyStyle_ = new ZkTabWidgetProxyStyle();
    proxyStyle_->tabBarAlignment = Qt::AlignHCenter;
    // setStyle does not take ownership, so this widget has to dispose of the style itself.
    setStyle(proxyStyle_);
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &ZkTabWidget::onStylistStyleChanged);
    }
    // The lock reference passes through this second signal, so what the owner writes reaches the
    // tab bar.
    connect(tabBar_, &ZkTabWidgetTabBar::currentChanging, this, &ZkTabWidget::currentChanging);
}

// The style may still be asked while the widget goes.
ZkTabWidget::~ZkTabWidget() { proxyStyle_->deleteLater(); }

void ZkTabWidget::setBorders(bool left, bool top, bool right, bool bottom) {
    // Repolishing is costly, so unchanged borders stop here.
    if (left == borderLeft_ && top == borderTop_ && right == borderRight_ && bottom == borderBottom_) return;
    borderLeft_ = left;
    borderTop_ = top;
    borderRight_ = right;
    borderBottom_ = bottom;
    style()->unpolish(this);
    style()->polish(this);
}

QPushButton* ZkTabWidget::createTopRightButton() {
    // Created on first request; later calls return the same button.
    if (topRightButton_ != nullptr) return topRightButton_;
    cornerContainer_ = new brelka::FixedSizeWidget(this);
    const int h = tabBar_->tabSizeHint(0).height();
    cornerContainer_->setFixedSize(25, std::min(h - 1, 22));
    topRightButton_ = new QPushButton(cornerContainer_);
    topRightButton_->setFlat(true);
    topRightButton_->setObjectName(QStringLiteral("navigateButton"));
    // Needs both the container and the button, so it follows their creation.
    updateTopRightButton();
    topRightButton_->show();
    connect(topRightButton_, &QPushButton::clicked, this, &ZkTabWidget::topRightButtonClicked);
    setCornerWidget(cornerContainer_, Qt::TopRightCorner);
    return topRightButton_;
}

void ZkTabWidget::updateTopRightButton() {
    const int h = tabBar_->tabSizeHint(0).height();
    if (topRightButton_ != nullptr) {
        // The style sheet's sizes of "navigateButton" first, so that they do not undo these.
        topRightButton_->ensurePolished();
        // With the offset of 2 below, the button ends exactly at the container's bottom: a tab
        // height of 30 gives 20 + 2 = 22, a height of 20 gives 17 + 2 = 19.
        topRightButton_->setFixedSize(20, std::min(h, 23) - 3);
        topRightButton_->move(0, 2);
        setButtonIcon(topRightButton_, brelka::themedIconName(QStringLiteral("SidePanelMenuPopupButton%1.png")));
    }
    if (cornerContainer_ != nullptr) cornerContainer_->setFixedSize(25, std::min(h - 1, 22));
}

void ZkTabWidget::setTopRightButtonEnabled(bool enabled) {
    // Has no effect before the button exists, and the wish is not remembered for later.
    if (topRightButton_ != nullptr) topRightButton_->setEnabled(enabled);
}

void ZkTabWidget::onStylistStyleChanged() { updateTopRightButton(); }

void ZkTabWidget::updateDPI() {
    DPICapable::updateDPI();
    // The tab height may differ at the new scale, so button and container are measured again.
    updateTopRightButton();
}
