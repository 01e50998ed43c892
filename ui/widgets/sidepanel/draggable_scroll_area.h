// DraggableScrollArea: a vertical scroll area whose content the user drags with the left
// button from any passive spot (group backgrounds, titles, plain labels); interactive
// controls keep the mouse. A press arms a drag, the pointer must leave a 3-pixel dead zone
// before the content follows. ScrollButton: the arrow button above or below such an area,
// a two-colour separator line when disabled. widgetIsAbove orders sibling controls top to
// bottom.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QAbstractButton>
#include <QColor>
#include <QScrollArea>
#include <QSet>

namespace brelka {

class DraggableScrollArea : public QScrollArea, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit DraggableScrollArea(QWidget* parent = nullptr);

    bool canScrollUp() const;
    bool canScrollDown() const;
    // Watches every widget below the area (breadth-first), skipping the excluded ones and
    // their subtrees: their mouse moves (and presses and releases, menus excepted) also
    // reach the area, their mouse tracking is switched on, and key events of editable labels
    // stay with the area.
    void installDragFilter(const QSet<QWidget*>& excluded = {});

    bool isDragging() const { return dragging_; }
    bool isDragAllowed() const { return dragAllowed_; }

signals:
    void scrollAvailabilityMayBeChanged();

public slots:
    void scrollUp();
    void scrollDown();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onScrollBarMoved();

private:
    static int layoutChangedEventType();
    bool contentFits() const;

    bool dragAllowed_ = false;
    bool dragging_ = false;
    bool dragStarted_ = false;
    int dragStartY_ = 0;
    int dragStartValue_ = 0;
};

class ScrollButton : public QAbstractButton, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit ScrollButton(QWidget* parent = nullptr);

    // 0 up, 1 down.
    void setDirection(int direction);
    int direction() const { return direction_; }
    void setSeparatorWhenDisabled(bool on);
    void setSeparatorMargins(int left, int right);
    bool isHovered() const { return hovered_; }
    QColor separatorUpperColour() const { return separatorUpperColour_; }
    QColor separatorLowerColour() const { return separatorLowerColour_; }
    // The arrow's file name for the direction and hover state, before the theme suffix.
    QString arrowIconName() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private slots:
    void onStylistStyleChanged();

private:
    int direction_ = 0;
    bool hovered_ = false;
    bool separatorWhenDisabled_ = false;
    QColor separatorUpperColour_;
    QColor separatorLowerColour_;
    int separatorLeftMargin_ = 0;
    int separatorRightMargin_ = 0;
};

// Whether a sits higher than b (a smaller y position).
bool widgetIsAbove(const QWidget* a, const QWidget* b);

}  // namespace brelka
