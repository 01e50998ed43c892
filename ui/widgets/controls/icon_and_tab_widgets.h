// ZkIconWidget: a small clickable widget that paints one icon for its window's screen and
// reports presses, clicks (a release within 3 pixels of the press) and context-menu requests.
// ZkTabWidget with ZkTabWidgetTabBar: the application's tab widget: a bold tab bar, tab
// changes that listeners can veto, pane borders and highlighting switched by properties the
// style sheet reads, horizontally centred tab bars and an optional corner menu button.
// FixedSizeWidget: the plain container of that button.
#pragma once

#include "ui/widgets/style/dpi_capable.h"
#include "ui/widgets/style/zk_proxy_style.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>


class QPushButton;

namespace brelka {

class ZkIconWidget : public QWidget, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // A known icon gives the widget the fixed size of its small image.
    explicit ZkIconWidget(QWidget* parent = nullptr, const QString& iconName = QString());

    // The size stays as it is.
    void setIcon(const QString& iconName);
    void setAlignment(int alignment);
    int alignment() const { return alignment_; }
    QSize iconSize() const { return iconSize_; }
    bool isIconNull() const { return icon_.isNull(); }
    // Where the icon's top-left corner is painted.
    QPoint iconPosition() const;
    // A menu that a click opens below the icon (null: none); the widget does not own it.
    void setPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* popupMenu() const { return popupMenu_; }

    void updateDPI() override;

signals:
    void pressed(QMouseEvent* e);
    void clicked();
    void contextMenuRequested(QContextMenuEvent* e);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updatePixmaps();

    QIcon icon_;
    QSize iconSize_{-1, -1};
    int alignment_ = Qt::AlignCenter;
    QPixmap normalPixmap_;
    QPixmap disabledPixmap_;
    bool shown_ = false;
    QPoint pressPos_;
    bool pressActive_ = false;
    bool dragged_ = false;
    QPointer<QMenu> popupMenu_;
};

// Answers its current size as its size hint.
class FixedSizeWidget : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return size(); }
};

}  // namespace brelka

// In the global namespace: the style sheet selects these by their class names (see labels.h).
class ZkTabWidgetTabBar : public QTabBar, public brelka::DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)
    Q_PROPERTY(bool bold READ bold WRITE setBold)
    Q_PROPERTY(bool firstTabHighlighted MEMBER firstTabHighlighted_)
    Q_PROPERTY(bool middleTabHighlighted MEMBER middleTabHighlighted_)

public:
    explicit ZkTabWidgetTabBar(QWidget* parent = nullptr);

    bool bold() const { return bold_; }
    // Normal (50) or bold (75) weight; a font already heavier than medium stays for true.
    void setBold(bool bold);
    // 0: the selected first tab, 1: a selected tab that is neither first nor last.
    void setTabHighlighted(int which, bool highlighted);

    QSize tabSizeHint(int index) const override;

signals:
    // A receiver sets `lock` to veto the change to `index`.
    void currentChanging(int index, bool& lock);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Whether a mouse event on an enabled tab is vetoed.
    bool vetoedByMouse(QMouseEvent* event);

    bool bold_ = true;
    bool firstTabHighlighted_ = false;
    bool middleTabHighlighted_ = false;
};

class ZkTabWidget : public QTabWidget, public brelka::DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)
    Q_PROPERTY(bool borderLeft MEMBER borderLeft_)
    Q_PROPERTY(bool borderTop MEMBER borderTop_)
    Q_PROPERTY(bool borderRight MEMBER borderRight_)
    Q_PROPERTY(bool borderBottom MEMBER borderBottom_)
    Q_PROPERTY(bool highlightActiveTabPane MEMBER highlightActiveTabPane_)

public:
    // The widget's own style: centred horizontal tab bars.
    class ZkTabWidgetProxyStyle : public brelka::ZkProxyStyle {
    public:
        using brelka::ZkProxyStyle::ZkProxyStyle;
        int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                      QStyleHintReturn* returnData = nullptr) const override;
        int tabBarAlignment = Qt::AlignHCenter;
    };

    explicit ZkTabWidget(QWidget* parent = nullptr);
    ~ZkTabWidget() override;

    ZkTabWidgetTabBar* zkTabBar() const { return tabBar_; }
    // Re-polishes when any of the four changes.
    void setBorders(bool left, bool top, bool right, bool bottom);
    // Stored only; read at the next polish.
    void setHighlightActiveTabPane(bool highlight) { highlightActiveTabPane_ = highlight; }
    // The corner container and its "navigateButton", sized from the tab height.
    QPushButton* createTopRightButton();
    QPushButton* topRightButton() const { return topRightButton_; }
    brelka::FixedSizeWidget* cornerContainer() const { return cornerContainer_; }

    void updateDPI() override;

signals:
    void topRightButtonClicked();
    void currentChanging(int index, bool& lock);

public slots:
    void setTopRightButtonEnabled(bool enabled);

private slots:
    void onStylistStyleChanged();

private:
    void updateTopRightButton();

    ZkTabWidgetProxyStyle* proxyStyle_;
    brelka::FixedSizeWidget* cornerContainer_ = nullptr;
    QPushButton* topRightButton_ = nullptr;
    ZkTabWidgetTabBar* tabBar_;
    bool borderLeft_ = true;
    bool borderTop_ = true;
    bool borderRight_ = true;
    bool borderBottom_ = true;
    bool highlightActiveTabPane_ = true;
};

namespace brelka {
using ::ZkTabWidget;
using ::ZkTabWidgetTabBar;
}  // namespace brelka
