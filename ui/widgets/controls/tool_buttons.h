// The interface's tool buttons: ZkToolButton (contents that do not shift when pressed),
// MenuButton (an ActionsMenu shown on the button, stepped with the wheel, opened by a right
// click), ZkComboBox (a menu button of text items with data), SquareButton (reports its
// presses and releases, may mirror an action) and ToggleButton (cycles through states).
#pragma once

#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/style/dpi_capable.h"
#include "ui/widgets/style/zk_proxy_style.h"

#include <QKeySequence>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QVariant>

class QMouseEvent;
class QWheelEvent;

// In the global namespace: the style sheet selects these by their class names (see labels.h).
class ZkToolButton : public QToolButton {
    Q_OBJECT

public:
    // The button's own style: the application's proxy style without the press shift.
    class ZkToolButtonProxyStyle : public brelka::ZkProxyStyle {
    public:
        using brelka::ZkProxyStyle::ZkProxyStyle;
        int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                        const QWidget* widget = nullptr) const override;
    };

    explicit ZkToolButton(QWidget* parent = nullptr);
    ~ZkToolButton() override;

private:
    ZkToolButtonProxyStyle* proxyStyle_;
};

class MenuButton : public ZkToolButton {
    Q_OBJECT

public:
    explicit MenuButton(QWidget* parent = nullptr);
    ~MenuButton() override;

    // Adds to the button's menu (the menu text when not empty, else `text`); `buttonText`
    // replaces the action's text on the button. The first action attaches the menu.
    QAction* addCodedAction(QAction* before, int actionCode, const QString& text, const QString& menuText = QString(),
                            bool separatorBefore = false, bool separatorAfter = false,
                            const QString& iconName = QString(), int groupIndex = -1, int sectionIndex = -1,
                            const QString& buttonText = QString(), const QKeySequence& shortcut = QKeySequence());
    // Replaces the menu; a menu the button made itself is deleted.
    virtual void setActionsMenu(brelka::ActionsMenu* menu);
    brelka::ActionsMenu* actionsMenu() const { return actionsMenu_; }

    // Forwarded to the menu (nothing, or -99999, while the button has none).
    int currentActionCode(int groupIndex = -1) const;
    void setActionsVisible(const QList<brelka::ActionsMenu::CodeInGroup>& actions, bool visible);
    void setActionText(const brelka::ActionsMenu::CodeInGroup& action, const QString& text);
    void setGroupEnabled(int groupIndex, bool enabled);

    void setTextSuffix(const QString& suffix);
    QString textSuffix() const { return textSuffix_; }
    // The button text of the menu action at `index`: its button text, else its own text.
    QString itemText(int index) const;

    // Wheel up selects the previous code instead of the next.
    bool invertWheel = false;
    // The button shows icon and text of group 0's current entry (group 0 must be exclusive).
    bool updateFromCurrent = true;
    // The group the wheel steps through; -1 turns wheel stepping off.
    int wheelGroup = -1;
    // While non-zero, neither currentIndexChanged nor currentChanged goes out.
    int signalLock = 0;

signals:
    void currentChanged(int actionCode, int groupIndex);
    void currentIndexChanged(int newIdx, int oldIdx);
    void wheelEventOccurred(QWheelEvent* e);

public slots:
    void setCurrentActionCode(int actionCode, int groupIndex = -1);
    void setCurrentIndex(int index) { setCurrentActionCode(index, -1); }

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private slots:
    void onMenuCurrentChanged(int actionCode, int groupIndex);
    // Triggers group 0's checked action; owners connect clicked() to it where they want that.
    void onClicked();

private:
    void updateButton();

    static int showMenuEventType;

    brelka::ActionsMenu* actionsMenu_;
    bool ownsMenu_ = true;
    QString textSuffix_;
    QMap<QAction*, QString> buttonTexts_;
    int currentCode_ = -1;
};

class ZkComboBox : public MenuButton, public brelka::DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit ZkComboBox(QWidget* parent = nullptr);

    // Empties the list: exclusive group 0 with one untitled section, stepped by the wheel.
    void clear();
    // The item's code is the number of items before it.
    void addItem(const QString& text, const QVariant& data = QVariant());
    int count() const { return itemCount_; }
    // The current item's data; invalid without items.
    QVariant currentData() const;

    void setActionsMenu(brelka::ActionsMenu* menu) override;

    using MenuButton::currentIndexChanged;

signals:
    void currentIndexChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onMenuAboutToShow();

private:
    int itemCount_ = 0;
};

class SquareButton : public ZkToolButton {
    Q_OBJECT

public:
    // Bits of the mirrored properties.
    enum MirrorFlag { MirrorText = 1, MirrorIcon = 2, MirrorEnabled = 4, MirrorToolTip = 8, MirrorCheckable = 16,
                      MirrorChecked = 32 };

    explicit SquareButton(QWidget* parent = nullptr);

    // The button copies the flagged properties of `action` now and whenever it changes;
    // null stops mirroring.
    void setMirroredAction(QAction* action, int mirrorFlags = 63);
    QAction* mirroredAction() const { return action_; }

signals:
    void mousePressed(QMouseEvent* e);
    void mouseReleased(QMouseEvent* e);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private slots:
    void actionChanged();

private:
    QPointer<QAction> action_;
    int mirrorFlags_ = 63;
};

class ToggleButton : public ZkToolButton, public brelka::DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // One text per state; icon names may carry the theme placeholder "%1", empty for text
    // only. Text and icon appear at the first resize or restyling.
    ToggleButton(QWidget* parent, const QStringList& texts, const QStringList& iconNames = QStringList());

    int state() const { return state_; }
    void setState(int state);

signals:
    void toggled(int newState);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onClicked();
    void onStylistStyleChanged();

private:
    void updateAppearance();

    QStringList texts_;
    QStringList iconNames_;
    int state_ = 0;
};

namespace brelka {
using ::MenuButton;
using ::SquareButton;
using ::ToggleButton;
using ::ZkComboBox;
using ::ZkToolButton;
}  // namespace brelka
