// EqualizerWidget: a curve editor over a fixed number of equally spaced control points.
// Each series is drawn as an interpolated curve with square handles; a value changes by
// dragging its handle or by the wheel over a point column of the primary series. A colour
// strip under the plot says what the horizontal axis means. The widget edits numbers only
// and reports every change through its signals.
#pragma once

#include "engine/runtime/numeric_interpolators.h"
#include "ui/widgets/style/dpi_capable.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QTimer>
#include <QVector>

namespace brelka {

struct EqualizerPointStyle {
    QColor fillColor;
    QColor outlineColor;
    int radius = 3;  // half the side of the drawn square
};

struct EqualizerSeriesStyle {
    QColor activeColor;
    QColor inactiveColor;
    QColor stripStartColor;
    QColor stripEndColor;
    bool editable = true;
    bool visible = true;
};

struct EqualizerSeries {
    bool curveValid = false;
    QVector<double> values;
    QVector<EqualizerPointStyle> pointStyles;
    SplineInterpolator<double> curve;  // owned by this series alone
    QColor activeColor;
    QColor inactiveColor;
    QColor stripStartColor;
    QColor stripEndColor;
    bool editable = true;
    bool visible = true;
};

struct EqualizerAppearance {
    QColor gridColor;
    QColor referenceLineColor;
    double gridStep = 0.0;
    double referenceValue = -1.0;
    int marginLeft = 0;
    int marginTop = 0;
    int marginRight = 0;
    int marginBottom = 0;
    int plotInset = 4;
    QColor labelColor;
    double labelStep = 0.0;
    QString labelFormat = QStringLiteral("%1");
    QColor stripStartColor;
    QColor stripEndColor;
    QColor valueTextColor;
    QColor valueTextOutlineColor;
};

}  // namespace brelka

// In the global namespace: the style sheet selects it by its class name.
class EqualizerWidget : public QFrame, public brelka::DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    static constexpr int kWheelBurstMs = 500;

    explicit EqualizerWidget(QWidget* parent = nullptr);

    void beginUpdate();
    void endUpdate();
    void setPrimarySeries(int series);
    // Refused (nothing changes) for a negative count.
    void setSeriesCount(int count);
    void setPointCount(int count);
    void setMinimum(double value);
    void setMaximum(double value);
    void setClampToMaximum(bool on);
    void setStep(double step);
    // Indices outside the lists are refused.
    void setValue(int series, int point, double value);
    void setSeriesStyle(int series, const brelka::EqualizerSeriesStyle& style);
    void setPointStyle(int series, int point, const brelka::EqualizerPointStyle& style);
    void setAppearance(const brelka::EqualizerAppearance& appearance);

    int primarySeries() const { return primarySeries_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double step() const { return step_; }
    int pointCount() const { return pointCount_; }
    int seriesCount() const { return int(series_.size()); }
    double value(int series, int point) const { return series_[series].values[point]; }
    const brelka::EqualizerSeries& series(int index) const { return series_[index]; }
    bool isWheelBurstRunning() const { return wheelTimer_.isActive(); }
    int hoveredSeries() const { return hoveredSeries_; }
    int hoveredPoint() const { return hoveredPoint_; }

    // Layout results for the current size (the layout runs first).
    QRect plotRect();
    double pointX(int point);
    double valueToY(double value);
    int labelWidth();
    QString labelText(double value) const;
    // Side of a drawn handle in logical pixels: whole device pixels.
    static qreal handleSide(int radius, qreal devicePixelRatio);

signals:
    void valueChangeBegin(int seriesIndex, int index);
    void valueChanged(int seriesIndex, int index, double oldValue, double newValue);
    void valueChangeEnd(int seriesIndex, int index);
    void seriesGraphClicked(int seriesIndex);

public slots:
    void onWheelTimerTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Plot {
        int left, top, x1, y1, x2, y2;
    };
    Plot plot() const;
    double y(const Plot& p, double value) const;
    double quantise(double value, bool clampBoth) const;
    double clamped(double value) const;
    void layout();
    void hitTest(QPoint position);
    void repaint();
    void invalidateLayout() { layoutValid_ = false; }
    void storeValue(int series, int point, double value);
    bool validSeries(int series) const { return series >= 0 && series < int(series_.size()); }
    bool validPoint(int point) const { return point >= 0 && point < pointCount_; }
    void resetIndices();

    int primarySeries_ = -1;
    double minimum_ = 0.0;
    double maximum_ = 100.0;
    double step_ = 1.0;
    bool clampToMinimum_ = true;
    bool clampToMaximum_ = true;
    int pointCount_ = 0;
    brelka::EqualizerAppearance appearance_;
    QVector<brelka::EqualizerSeries> series_;
    QVector<double> pointX_;
    bool layoutValid_ = true;
    int updateLock_ = 0;
    int labelWidth_ = 0;
    QFont font_;
    int stripHeight_ = 6;
    int handleRadius_ = 6;
    int curveTolerance_ = 3;
    bool dragging_ = false;
    int hoveredSeries_ = -1;
    int hoveredPoint_ = -1;
    int wheelPoint_ = -1;
    int pressedSeries_ = -1;
    QTimer wheelTimer_;
};

namespace brelka {
using ::EqualizerWidget;
}  // namespace brelka
