// The titled groups of the settings side panels. SidePanelGroupBox is a plain widget with a
// hand-built header (title, "Enable" check box or a two-state toggle button, help icon) and
// free-placed content controls. Controls are disabled for reasons: a reason is an opaque
// pointer, a control is enabled exactly when no reason is recorded for it, so several
// independent callers can disable the same control. CollapsibleGroupBox folds down to its
// header; FlatPanelGroupBox has a flat title strip at the top; ContainerGroupBox is the
// title-less container.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QHash>
#include <QMetaObject>
#include <QMultiHash>
#include <QWidget>

class QCheckBox;
class QContextMenuEvent;
class LinkLabel;
class ToggleButton;
namespace brelka {
class ZkIconWidget;
}

// The classes that the application style sheet selects by name live in the global namespace.
class SidePanelGroupBox : public QWidget, public brelka::DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)
    Q_PROPERTY(bool highlighted READ isHighlighted WRITE setHighlighted)

public:
    enum Flags {
        TitleBold = 0x01,
        TitleCollapses = 0x02,
        HeaderCheckBox = 0x04,
        ResetButton = 0x08,
        HeaderIcon = 0x10,
        HeaderToggle = 0x20,
        NotCollapsible = 0x40,
    };

    SidePanelGroupBox(QWidget* parent, int flags);
    ~SidePanelGroupBox() override;

    int flags() const { return flags_; }
    QString title() const { return title_; }
    // The side-panel scroll area the group belongs to: the outer group's, else the first
    // ancestor of that class; null when none.
    QWidget* scrollArea() const { return scrollArea_; }
    QCheckBox* checkBox() const { return checkBox_; }
    ToggleButton* toggleButton() const { return toggleButton_; }
    LinkLabel* titleLabel() const { return titleLabel_; }
    LinkLabel* enableLabel() const { return enableLabel_; }
    brelka::ZkIconWidget* helpIcon() const { return helpIcon_; }
    brelka::ZkIconWidget* headerIcon() const { return headerIcon_; }
    int headerRightMargin() const { return headerRightMargin_; }
    bool isContentVisible() const { return contentVisible_; }

    virtual void updateHelpIconPosition();
    virtual void disableControl(QWidget* control, const void* reason);
    virtual void enableControl(QWidget* control, const void* reason);
    virtual void setTitle(const QString& text);
    virtual int headerTop() const;
    virtual int headerControlTop() const;
    virtual int centredTop(int height) const;
    virtual void setAllCollapsed(bool collapsed);
    virtual void setHighlighted(bool on);
    virtual void setContentVisible(bool visible);
    // While the content is hidden: a change of the height the group shows again with.
    void addToSavedHeight(int delta);
    virtual bool hasClickableTitle() const { return false; }

    void setHeaderToolTip(const QString& text);
    void setHeaderRightMargin(int margin);
    bool isChecked() const;
    void setChecked(bool on);
    bool isHeaderControlEnabled() const;
    bool isContentsEnabled() const { return !disableReasons_.contains(const_cast<SidePanelGroupBox*>(this)); }
    bool isHighlighted() const { return highlighted_; }
    // Whether any reason, or this reason, is recorded for the control (or the box).
    bool hasDisableReason(const QWidget* control) const;
    bool hasDisableReason(const QWidget* control, const void* reason) const;
    int disableReasonCount(const QWidget* control) const;

    void setControlEnabled(QWidget* control, const void* reason, bool enabled);
    void setControlsEnabled(const QList<QWidget*>& controls, const void* reason, bool enabled);
    void disableContents(const void* reason, bool includeHeader);
    void enableContents(const void* reason);
    void setContentsEnabled(const void* reason, bool enabled, bool includeHeader);
    void setHeaderControlsEnabled(const void* reason, bool enabled);
    void setHelpVisible(bool show);
    // Places the toggle button, or the check box and its label, for the header width.
    void layoutHeaderControls(int width);

signals:
    void toggled(bool checked);
    void contextMenuRequested(QContextMenuEvent* e);
    void gbVisibilityChanged(int heightIncrease);
    void controlEnableStateChanged(QWidget* control);
    void helpRequested();

protected slots:
    void onCheckBoxToggled(bool checked);
    void onToggleBtnToggled(int newState);
    void onStylistStyleChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

    bool hasHeaderControl() const { return checkBox_ || toggleButton_; }
    void applyChecked(bool checked);
    void forwardAllCollapsed(bool collapsed);
    static void setTitleShownDisabled(LinkLabel* label, bool disabled, bool clickable);

    QMultiHash<QWidget*, const void*> disableReasons_;
    const int flags_;
    QString title_;
    QCheckBox* checkBox_ = nullptr;
    ToggleButton* toggleButton_ = nullptr;
    LinkLabel* titleLabel_ = nullptr;
    brelka::ZkIconWidget* helpIcon_ = nullptr;
    LinkLabel* enableLabel_ = nullptr;
    brelka::ZkIconWidget* headerIcon_ = nullptr;
    int headerRightMargin_ = 0;
    bool highlighted_ = false;
    QWidget* scrollArea_ = nullptr;
    bool contentVisible_ = true;
    int savedHeight_ = 0;

private:
    void recordReason(QWidget* control, const void* reason);
    void forgetControl(QWidget* control);

    // Drops a control's reasons when it is destroyed, so that a later widget at the same
    // address starts without any.
    QHash<QWidget*, QMetaObject::Connection> destroyWatches_;
};

class CollapsibleGroupBox : public SidePanelGroupBox {
    Q_OBJECT

public:
    CollapsibleGroupBox(QWidget* parent, int flags);

    void disableControl(QWidget* control, const void* reason) override;
    void enableControl(QWidget* control, const void* reason) override;
    void setTitle(const QString& text) override;
    void setAllCollapsed(bool collapsed) override;
    bool hasClickableTitle() const override { return true; }

    bool isCollapsed() const { return collapsed_; }
    bool isCollapsible() const { return collapsible_; }
    int headerHeight() const { return headerHeight_; }
    int expandedHeight() const { return expandedHeight_; }
    // Whether the request is allowed: the group is collapsible or the request expands.
    bool setCollapsed(bool collapse);
    void setCollapsible(bool on);
    void addToExpandedHeight(int delta);
    // The header icon's picture name, themed; empty without a header icon picture.
    QString headerIconName() const;

signals:
    void collapsedStateChanged(bool isCollapsed, int oldHeight, int newHeight);

private slots:
    void onLinkActivated();

private:
    void changeCollapsed(bool collapse);
    void refreshHeaderIcon();

    bool collapsed_ = false;
    bool collapsible_ = false;
    int expandedHeight_ = 0;
    int headerHeight_ = 0;
};

class FlatPanelGroupBox : public SidePanelGroupBox {
    Q_OBJECT

public:
    FlatPanelGroupBox(QWidget* parent, int flags);

    void updateHelpIconPosition() override;
    int headerTop() const override { return 0; }
    int centredTop(int height) const override;
    void setHighlighted(bool on) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class ContainerGroupBox : public SidePanelGroupBox {
    Q_OBJECT

public:
    explicit ContainerGroupBox(QWidget* parent);
};

namespace brelka {
using ::CollapsibleGroupBox;
using ::ContainerGroupBox;
using ::FlatPanelGroupBox;
using ::SidePanelGroupBox;
}  // namespace brelka
