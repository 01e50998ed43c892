// HistogramWidget: one bar of a bar chart: a framed rectangle whose filled length shows
// where a value lies between a minimum and a maximum, with an explanation shown as a tool
// tip on hover and on click.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QColor>
#include <QWidget>

namespace brelka {

class HistogramWidget : public QWidget, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit HistogramWidget(QWidget* parent = nullptr);

    // Refused unless minimum <= value <= maximum.
    void setLevel(const QColor& color, double minimum, double maximum, double value);
    void setExplanation(const QString& text);

    QColor barColor() const { return barColor_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double value() const { return value_; }
    QString explanation() const { return explanation_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor barColor_;
    double minimum_ = 0.0;
    double maximum_ = 0.0;
    double value_ = 0.0;
    int orientation_ = 0;  // 0 grows from the left, 1 from the bottom
    QString explanation_;
};

}  // namespace brelka
