// Etched separator lines in the two line colours of the current theme, two whole device
// pixels thick at any device pixel ratio.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QColor>
#include <QFrame>

namespace brelka {

class CustomLine : public QFrame, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // `direction` 1 draws a vertical line, anything else a horizontal one.
    CustomLine(QWidget* parent, int direction);

    // -1: the widget's full height (vertical) or width (horizontal).
    void setLength(int length);
    QColor firstColor() const { return firstColor_; }
    QColor secondColor() const { return secondColor_; }
    // Two whole device pixels in logical pixels.
    static qreal thickness(qreal devicePixelRatio);

public slots:
    void onStylistStyleChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor firstColor_;
    QColor secondColor_;
    int length_ = -1;
    int direction_;
};

class VerticalLine : public CustomLine {
    Q_OBJECT

public:
    explicit VerticalLine(QWidget* parent = nullptr) : CustomLine(parent, 1) {}
};

class HorizontalLine : public CustomLine {
    Q_OBJECT

public:
    explicit HorizontalLine(QWidget* parent = nullptr) : CustomLine(parent, 0) {}
};

}  // namespace brelka
