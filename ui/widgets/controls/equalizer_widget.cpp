/*
 * Keeps the series' values on a step grid, fits a curve through each series and turns mouse and
 * wheel input into value changes. Setters store data, mark curves or the whole layout stale and
 * request a paint; layout() then rebuilds what is stale when a paint, a hit test or a geometry
 * getter needs it. hitTest() is the link between pointer and data: it sets the hovered series and
 * point and the wheel point, which the press, move, release and wheel handlers act on. While an
 * update lock is held, painting of the plot and input are suspended.
 */
#include "ui/widgets/controls/equalizer_widget.h"

#include "ui/widgets/style/application_stylist.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using brelka::EqualizerAppearance;
using brelka::EqualizerPointStyle;
using brelka::EqualizerSeries;
using brelka::EqualizerSeriesStyle;

EqualizerWidget::EqualizerWidget(QWidget* parent) : QFrame(parent), DPICapable(this) {
    if (const brelka::ApplicationStylist* stylist = brelka::ApplicationStylist::current()) {
        // The lower bound of 0.1 truncates to 0, and then the default font stays: a base size of 9
        // gives 7 points, a base size of 1.5 gives 0 and sets nothing.
        const int size = int(std::max(stylist->baseFontSize() - 2.0, 0.1));
        if (size > 0) font_.setPointSize(size);
    }
    // Without tracking, Qt sends move events only while a button is down, and the hover state and
    // cursor would not follow the pointer.
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::WheelFocus);
    wheelTimer_.setSingleShot(true);
    wheelTimer_.setInterval(kWheelBurstMs);
    connect(&wheelTimer_, &QTimer::timeout, this, &EqualizerWidget::onWheelTimerTimeout);
}

// Hides QWidget::repaint() and only schedules a paint, so several setters in a row cost one paint;
// under the update lock it does nothing, as endUpdate() makes the request.
void EqualizerWidget::repaint() {
    if (updateLock_ == 0) update();
}

void EqualizerWidget::beginUpdate() { ++updateLock_; }

// Locks nest: only the call that brings the counter back to 0 requests the paint, and a surplus
// call is ignored instead of driving the counter below 0.
void EqualizerWidget::endUpdate() {
    if (updateLock_ > 0 && --updateLock_ == 0) update();
}

// Series are checked before points because a point index means nothing once its series is gone.
// With series 2 hovered, a shrink to two series sets hoveredSeries_ to -1, then hoveredPoint_ to
// -1, and that ends the drag.
void EqualizerWidget::resetIndices() {
    const auto inSeries = [&](int& s) { if (!validSeries(s)) s = -1; };
    inSeries(primarySeries_);
    inSeries(hoveredSeries_);
    inSeries(pressedSeries_);
    if (hoveredSeries_ < 0 || !validPoint(hoveredPoint_)) hoveredPoint_ = -1;
    if (!validPoint(wheelPoint_) || primarySeries_ < 0) wheelPoint_ = -1;
    if (dragging_ && hoveredPoint_ < 0) dragging_ = false;  // the dragged handle is gone
}

// -1 stands for no primary series. A change during a drag is refused, since clearing
// hoveredSeries_ would take the dragged handle away from the move handler.
void EqualizerWidget::setPrimarySeries(int series) {
    if (series < -1 || series == primarySeries_ || series >= int(series_.size()) || dragging_) return;
    primarySeries_ = series;
    hoveredSeries_ = -1;
    repaint();
}

void EqualizerWidget::setSeriesCount(int count) {
    Q_ASSERT(count >= 0);
    if (count < 0) return;
    const int old = int(series_.size());
    series_.resize(count);
    // New series are filled to pointCount_ entries. Painting and hit testing index values and
    // pointStyles up to pointCount_ without checks, so both lists must keep exactly that length.
    for (int s = old; s < count; ++s) {
        series_[s].values = QVector<double>(pointCount_, minimum_);
        series_[s].pointStyles = QVector<EqualizerPointStyle>(pointCount_);
    }
    for (EqualizerSeries& s : series_) s.curveValid = false;
    resetIndices();
    repaint();
}

void EqualizerWidget::setPointCount(int count) {
    if (count < 0 || count == pointCount_) return;
    pointCount_ = count;
    for (EqualizerSeries& s : series_) {
        const int old = int(s.values.size());
        s.values.resize(count);
        for (int i = old; i < count; ++i) s.values[i] = minimum_;
        s.pointStyles.resize(count);
    }
    // The x positions depend on the number of points, so the layout is dropped; rebuilding it also
    // refits each curve, which is why curveValid needs no reset here.
    invalidateLayout();
    resetIndices();
    repaint();
}

// A minimum above the current maximum is refused, so order matters when the whole range moves: to
// go from 0..100 to 200..300, set the maximum first, as setMinimum(200) would be ignored. Equal
// limits are accepted; y() handles that range.
void EqualizerWidget::setMinimum(double value) {
    if (value > maximum_ || value == minimum_) return;
    minimum_ = value;
    for (EqualizerSeries& s : series_) {
        for (double& v : s.values) v = std::max(v, minimum_);
    }
    invalidateLayout();
    repaint();
}

void EqualizerWidget::setMaximum(double value) {
    if (value < minimum_ || value == maximum_) return;
    maximum_ = value;
    // With the clamp off, values above the new maximum stay stored; only their drawing is affected
    // by the limit.
    if (clampToMaximum_) {
        for (EqualizerSeries& s : series_) {
            for (double& v : s.values) v = std::min(v, maximum_);
        }
        invalidateLayout();
    }
    repaint();
}

// Switching the clamp on overwrites values above the maximum, so switching it off later does not
// bring them back.
void EqualizerWidget::setClampToMaximum(bool on) {
    if (on == clampToMaximum_) return;
    clampToMaximum_ = on;
    if (!on) return;
    for (EqualizerSeries& s : series_) {
        for (double& v : s.values) v = std::min(v, maximum_);
    }
    invalidateLayout();
    repaint();
}

void EqualizerWidget::setStep(double step) {
    // The negated test also refuses NaN. quantise() divides by step_, so it must stay above 0.
    if (!(step > 0) || step == step_) return;
    step_ = step;
    for (EqualizerSeries& s : series_) {
        // Existing values move to the new grid: with a minimum of 0 and a step of 5, a stored 7
        // becomes 5.
        for (double& v : s.values) v = quantise(v, false);
    }
    invalidateLayout();
    repaint();
}

void EqualizerWidget::setValue(int series, int point, double value) {
    Q_ASSERT(validSeries(series) && validPoint(point));
    if (!validSeries(series) || !validPoint(point)) return;
    // Values set by code are snapped to the grid too but emit no signal; the valueChange signals
    // come from the mouse and the wheel. The upper limit applies only while clampToMaximum_ is on.
    series_[series].values[point] = quantise(value, false);
    series_[series].curveValid = false;
    repaint();
}

void EqualizerWidget::setSeriesStyle(int series, const EqualizerSeriesStyle& style) {
    Q_ASSERT(validSeries(series));
    if (!validSeries(series)) return;
    // Fields are copied one by one so that values, point styles and the fitted curve survive a
    // change of style.
    EqualizerSeries& s = series_[series];
    s.activeColor = style.activeColor;
    s.inactiveColor = style.inactiveColor;
    s.stripStartColor = style.stripStartColor;
    s.stripEndColor = style.stripEndColor;
    s.editable = style.editable;
    s.visible = style.visible;
    repaint();
}

void EqualizerWidget::setPointStyle(int series, int point, const EqualizerPointStyle& style) {
    Q_ASSERT(validSeries(series) && validPoint(point));
    if (!validSeries(series) || !validPoint(point)) return;
    series_[series].pointStyles[point] = style;
    repaint();
}

void EqualizerWidget::setAppearance(const EqualizerAppearance& appearance) {
    appearance_ = appearance;
    invalidateLayout();
    repaint();
}

// The grid starts at minimum_, not at 0, and the limits are applied after rounding because
// rounding can overshoot them. For -20..20 with step 7, the value 20 lies 5.71 steps up, rounds to
// 6 steps, gives 22 and is cut to 20. So a limit can be stored although it is off the grid. User
// input passes clampBoth and stays in the range whatever the clamp flags say.
double EqualizerWidget::quantise(double value, bool clampBoth) const {
    double q = minimum_ + step_ * qRound((value - minimum_) / step_);
    if (clampToMinimum_ || clampBoth) q = std::max(q, minimum_);
    if (clampToMaximum_ || clampBoth) q = std::min(q, maximum_);
    return q;
}

// Used to draw and hit handles of values outside the range at the plot's edge. std::clamp needs
// minimum_ <= maximum_, which both setters keep.
double EqualizerWidget::clamped(double value) const { return std::clamp(value, minimum_, maximum_); }

QString EqualizerWidget::labelText(double value) const {
    QString number = QString::number(value, 'g', 6);
    // Zero gets a sign as well: 0 gives "+0", 12.5 gives "+12.5", -3 gives "-3".
    if (value >= 0) number.prepend(QLatin1Char('+'));
    return appearance_.labelFormat.arg(number);
}

// Reads labelWidth_, so layout() must have measured the labels before the result is right. x2 and
// y2 are the last pixels inside the plot, hence the +1 wherever its far edge is meant.
EqualizerWidget::Plot EqualizerWidget::plot() const {
    const QRect c = contentsRect();
    Plot p;
    p.left = c.left() + appearance_.marginLeft;
    p.top = c.top() + appearance_.marginTop;
    p.x1 = p.left + labelWidth_ + appearance_.plotInset;
    p.y1 = p.top + appearance_.plotInset;
    const int w = (c.right() - appearance_.marginRight) - (p.left + labelWidth_) - 2 * appearance_.plotInset + 1;
    const int h = (c.bottom() - appearance_.marginBottom) - p.top - 2 * appearance_.plotInset - stripHeight_ - 1;
    p.x2 = p.x1 + w - 1;
    p.y2 = p.y1 + h - 1;
    // With a grid the plot shrinks to square cells of whole pixels. Ten points and eleven grid
    // lines in 300 x 205 pixels give min(300 / 9, 205 / 10) = 20, so a plot of 180 x 200. If no
    // cell fits, x2 falls below x1 and paintEvent() draws no plot.
    if (pointCount_ >= 2 && appearance_.gridStep > 0) {
        const int lines = int((maximum_ - minimum_) / appearance_.gridStep) + 1;
        if (lines >= 2) {
            const int cell = std::min(w / (pointCount_ - 1), h / (lines - 1));
            p.x2 = p.x1 - 1 + (pointCount_ - 1) * cell;
            p.y2 = p.y1 - 1 + (lines - 1) * cell;
        }
    }
    return p;
}

double EqualizerWidget::y(const Plot& p, double value) const {
    // A range of no height draws every value at the plot's vertical middle.
    if (maximum_ == minimum_) return (p.y1 + p.y2 + 1) / 2.0;
    // Screen y grows downwards, so the minimum lies at y2 + 1 and the maximum at y1: with y1 = 10,
    // y2 = 209 and a range of 0..100, the value 50 is drawn at 110.
    return (p.y2 + 1) - ((p.y2 + 1) - p.y1) * (value - minimum_) / (maximum_ - minimum_);
}

void EqualizerWidget::layout() {
    // Remembers the state before the rebuild: when the x positions were recomputed, each curve has
    // to be refitted, even one whose values did not change.
    const bool wasValid = layoutValid_;
    if (!layoutValid_) {
        const QFontMetrics metrics(font_);
        labelWidth_ = 0;
        if (appearance_.labelStep > 0) {
            for (double v = minimum_; v <= maximum_; v += appearance_.labelStep)
                labelWidth_ = std::max(labelWidth_, metrics.horizontalAdvance(labelText(v)));
        }
        // Must follow the label measurement, since the plot's left edge depends on labelWidth_.
        const Plot p = plot();
        // At least one entry, so that pointX_[0] can be written even without points. A single
        // point sits in the middle of the plot.
        pointX_.resize(std::max(pointCount_, 1));
        if (pointCount_ < 2) {
            pointX_[0] = (p.x1 + p.x2) / 2;
        } else {
            // The last point lies on x2 + 1: with x1 = 40, x2 = 219 and ten points the spacing is
            // 180 / 9 = 20 and the last x is 220.
            for (int i = 0; i < pointCount_; ++i) pointX_[i] = p.x1 + i * double(p.x2 - p.x1 + 1) / (pointCount_ - 1);
        }
        layoutValid_ = true;
    }
    for (EqualizerSeries& s : series_) {
        if (wasValid && s.curveValid) continue;
        // A refused set-up leaves the interpolator empty: no curve is drawn, never a stale one.
        s.curve.setup(pointX_.constData(), s.values.constData(), pointCount_);
        s.curveValid = true;
    }
}

QRect EqualizerWidget::plotRect() {
    layout();
    const Plot p = plot();
    return QRect(QPoint(p.x1, p.y1), QPoint(p.x2, p.y2));
}

double EqualizerWidget::pointX(int point) {
    layout();
    // value() returns 0.0 for an index outside the list instead of asserting.
    return pointX_.value(point);
}

double EqualizerWidget::valueToY(double value) {
    layout();
    return y(plot(), value);
}

int EqualizerWidget::labelWidth() {
    layout();
    return labelWidth_;
}

// Rounds up to whole device pixels so that the square's edges stay sharp: radius 3 at a ratio of
// 1.25 is 7.5 device pixels, rounded to 8, or 6.4 logical ones.
qreal EqualizerWidget::handleSide(int radius, qreal devicePixelRatio) {
    return std::ceil(2 * radius * devicePixelRatio) / devicePixelRatio;
}

void EqualizerWidget::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (updateLock_ > 0 || series_.isEmpty() || pointCount_ == 0) return;
    layout();
    const Plot p = plot();
    if (p.x2 < p.x1 || p.y2 < p.y1) return;
    const qreal r = devicePixelRatioF();
    // Pen width in logical pixels that covers whole device pixels: at a ratio of 1.5 it is 1 /
    // 1.5, one device pixel; at 2 it is 1, two device pixels.
    const qreal pw = std::floor(r) / r;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (appearance_.gridStep > 0) {
        QPen pen(appearance_.gridColor, pw, Qt::DotLine, Qt::FlatCap);
        painter.setPen(pen);
        for (int i = 0; i < pointX_.size() && i < pointCount_; ++i) {
            const int x = qRound(pointX_[i]);
            painter.drawLine(QPointF(x, p.y1), QPointF(x, p.y2 + 1));
        }
        for (double v = minimum_; v <= maximum_; v += appearance_.gridStep) {
            const int yy = qRound(y(p, v));
            painter.drawLine(QPointF(p.x1, yy), QPointF(p.x2 + 2, yy));
        }
        // A reference value outside the range draws no line, as with the defaults of -1 and a
        // minimum of 0.
        if (minimum_ <= appearance_.referenceValue && appearance_.referenceValue <= maximum_) {
            pen.setStyle(Qt::SolidLine);
            pen.setColor(appearance_.referenceLineColor);
            painter.setPen(pen);
            const int yy = qRound(y(p, appearance_.referenceValue));
            painter.drawLine(QPointF(p.x1, yy), QPointF(p.x2 + 1, yy));
        }
    }

    const QFontMetrics metrics(font_);
    if (appearance_.labelStep > 0) {
        painter.setPen(appearance_.labelColor);
        painter.setFont(font_);
        for (double v = minimum_; v <= maximum_; v += appearance_.labelStep) {
            const QString text = labelText(v);
            // Centres the text on its grid line: at y = 100 with ascent 12 and height 16 the
            // baseline is 104, so the text spans 92 to 108. The x below aligns the labels to the
            // right.
            const int baseline = qRound(y(p, v)) + metrics.ascent() - metrics.height() / 2;
            painter.drawText(QPoint(p.left + labelWidth_ - metrics.horizontalAdvance(text), baseline), text);
        }
    }

    // Read-only series are drawn first, so the editable ones and their handles lie on top.
    for (int pass = 0; pass < 2; ++pass) {
        for (int index = 0; index < series_.size(); ++index) {
            const EqualizerSeries& s = series_[index];
            if (!s.visible || s.editable != (pass == 1)) continue;
            if (!s.curve.empty()) {
                painter.setRenderHint(QPainter::Antialiasing, true);
                QPen pen(s.editable ? s.activeColor : s.inactiveColor, s.editable ? 2 : 1);
                pen.setCapStyle(Qt::FlatCap);
                painter.setPen(pen);
                QPolygonF line;
                int left = 0, right = pointCount_ > 1 ? 1 : 0;
                for (int x = p.x1; x <= p.x2 + 1; ++x) {
                    // left and right are the control points around x. Between two points inside
                    // the range the curve may still swing past the maximum, and that swing is cut
                    // at the top edge. If one of them is outside and the clamp is off, the line
                    // may leave the plot at the top; at the bottom it is cut in both cases.
                    const bool inside = s.values[left] >= minimum_ && s.values[left] <= maximum_ &&
                                        s.values[right] >= minimum_ && s.values[right] <= maximum_;
                    double yy = y(p, s.curve.value(x));
                    yy = std::min(yy, double(p.y2 + 1));
                    if (inside || clampToMaximum_) yy = std::max(yy, double(p.y1));
                    line << QPointF(x, yy);
                    // Moves on to the next pair of points once x reaches the right one; the last
                    // pair is kept to the end.
                    if (x >= pointX_[right] && right + 1 < pointCount_) {
                        left = right;
                        ++right;
                    }
                }
                painter.drawPolyline(line);
                painter.setRenderHint(QPainter::Antialiasing, false);
            }
            if (!s.editable) continue;
            for (int i = 0; i < pointCount_; ++i) {
                const EqualizerPointStyle& style = s.pointStyles[i];
                QPen pen(style.outlineColor, pw);
                painter.setPen(pen);
                painter.setBrush(style.fillColor);
                const qreal side = handleSide(style.radius, r);
                painter.drawRect(QRectF(pointX_[i] - style.radius, y(p, clamped(s.values[i])) - style.radius, side, side));
            }
            painter.setBrush(Qt::NoBrush);
        }
    }

    if (dragging_ && validSeries(hoveredSeries_) && validPoint(hoveredPoint_)) {
        const double v = series_[hoveredSeries_].values[hoveredPoint_];
        const QString text = labelText(v);
        const int width = metrics.horizontalAdvance(text);
        const int cx2 = contentsRect().right();
        // Centred over the handle, but pushed left where the text would run into the right margin.
        const int x = std::min(int(pointX_[hoveredPoint_] - width / 2), (cx2 - appearance_.marginRight) - width);
        const int handleY = qRound(y(p, clamped(v)));
        // The text goes above the handle, or below it where there is no room: with height 16,
        // handleY 20 and p.top 5, the top would be -4, so it becomes 30.
        int boxTop = handleY - 8 - metrics.height();
        if (boxTop < p.top) boxTop = handleY + 10;
        const int baseline = boxTop + metrics.ascent();
        painter.setFont(font_);
        painter.setPen(appearance_.valueTextOutlineColor);
        // Four copies shifted by one pixel form an outline that keeps the value readable over
        // curves and grid; the text itself must be drawn last.
        for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
            painter.drawText(QPoint(x, baseline) + d, text);
        painter.setPen(appearance_.valueTextColor);
        painter.drawText(QPoint(x, baseline), text);
    }

    const QRect c = contentsRect();
    const QRectF strip(p.x1, (c.bottom() - appearance_.marginBottom) - stripHeight_, p.x2 - p.x1 + 2, stripHeight_);
    QLinearGradient gradient(strip.topLeft(), strip.topRight());
    const bool primary = validSeries(primarySeries_);
    gradient.setColorAt(0, primary ? series_[primarySeries_].stripStartColor : appearance_.stripStartColor);
    gradient.setColorAt(1, primary ? series_[primarySeries_].stripEndColor : appearance_.stripEndColor);
    painter.fillRect(strip, gradient);
    painter.setPen(QPen(appearance_.gridColor, pw));
    painter.setBrush(Qt::NoBrush);
    // Grown by half the pen width so that the frame runs around the gradient, not over it.
    painter.drawRect(strip.adjusted(-pw / 2, -pw / 2, pw / 2, pw / 2));
}

void EqualizerWidget::hitTest(QPoint m) {
    layout();
    // During a drag the hovered indices are frozen: they name the dragged handle, even when the
    // pointer crosses another one.
    if (dragging_) {
        if (cursor().shape() != Qt::CrossCursor) setCursor(Qt::CrossCursor);
        return;
    }
    const Plot p = plot();
    hoveredSeries_ = -1;
    hoveredPoint_ = -1;
    Qt::CursorShape shape = Qt::ArrowCursor;
    long best = -1;
    // Runs from the last series down, and only a strictly smaller distance replaces the best, so
    // of two handles equally near the one drawn on top wins.
    for (int s = int(series_.size()) - 1; s >= 0; --s) {
        if (!series_[s].visible || !series_[s].editable) continue;
        for (int i = 0; i < pointCount_; ++i) {
            const int px = qRound(pointX_[i]), py = qRound(y(p, clamped(series_[s].values[i])));
            // The zone depends on handleRadius_, not on the drawn radius: with 6 and px = 100 it
            // covers x from 94 to 105. It is clipped to the widget.
            const QRect zone = QRect(QPoint(px - handleRadius_, py - handleRadius_),
                                     QPoint(px + handleRadius_ - 1, py + handleRadius_ - 1)) & rect();
            if (!zone.contains(m)) continue;
            const long d = long(m.x() - px) * (m.x() - px) + long(m.y() - py) * (m.y() - py);
            if (best < 0 || d < best) {
                best = d;
                hoveredSeries_ = s;
                hoveredPoint_ = i;
            }
        }
    }
    if (hoveredSeries_ >= 0) {
        shape = Qt::CrossCursor;
    } else if (m.x() >= p.x1 && m.x() <= p.x2 + 1) {
        // Curves are tried only when no handle was hit. hoveredPoint_ stays -1, so a press here
        // starts a click, not a drag. Editable series come first and win ties, but a read-only
        // curve that is nearer still takes the hit.
        int bestDistance = -1;
        for (int pass = 0; pass < 2; ++pass) {
            for (int s = int(series_.size()) - 1; s >= 0; --s) {
                const EqualizerSeries& series = series_[s];
                if (!series.visible || series.editable != (pass == 0) || series.curve.empty()) continue;
                const int d = std::abs(m.y() - qRound(y(p, series.curve.value(m.x()))));
                if (d <= curveTolerance_ && (bestDistance < 0 || d < bestDistance)) {
                    bestDistance = d;
                    hoveredSeries_ = s;
                }
            }
        }
        if (hoveredSeries_ >= 0) shape = Qt::PointingHandCursor;
    }
    // The wheel point is found apart from the hover state, by the pointer's column in the primary
    // series; where narrow columns overlap, the leftmost one wins.
    wheelPoint_ = -1;
    if (validSeries(primarySeries_) && series_[primarySeries_].visible) {
        for (int i = 0; i < pointCount_; ++i) {
            const int px = qRound(pointX_[i]);
            const QRect column = QRect(px - handleRadius_, p.y1, 2 * handleRadius_, p.y2 + 1) & rect();
            if (column.contains(m)) {
                wheelPoint_ = i;
                break;
            }
        }
    }
    if (cursor().shape() != shape) setCursor(shape);
}

// Expects checked indices and a value already quantised; the caller repaints and emits the
// signals.
void EqualizerWidget::storeValue(int series, int point, double value) {
    series_[series].values[point] = value;
    series_[series].curveValid = false;
}

void EqualizerWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (updateLock_ > 0 || event->button() != Qt::LeftButton || dragging_) return;
    hitTest(event->pos());
    if (hoveredSeries_ >= 0 && hoveredPoint_ >= 0) {
        dragging_ = true;
        emit valueChangeBegin(hoveredSeries_, hoveredPoint_);
        hitTest(event->pos());
        repaint();
    } else {
        // Kept for the release, which reports a click only if it finds the same series again.
        pressedSeries_ = hoveredSeries_;
    }
}

void EqualizerWidget::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (updateLock_ > 0) return;
    if (dragging_ && validSeries(hoveredSeries_) && validPoint(hoveredPoint_) && maximum_ != minimum_) {
        const Plot p = plot();
        // The inverse of y(): with y1 = 10, y2 = 209, a range of 0..100 and the pointer at 60, the
        // value is 100 * 150 / 200 = 75. Positions beyond the plot are brought back by quantise().
        const double v = minimum_ + (maximum_ - minimum_) * ((p.y2 + 1) - event->pos().y()) / double((p.y2 + 1) - p.y1);
        const double q = quantise(v, true);
        const double old = series_[hoveredSeries_].values[hoveredPoint_];
        // Moves that stay within one step change nothing and are silent. The value is stored
        // before the signal, so a slot that reads value() gets the new one.
        if (q != old) {
            storeValue(hoveredSeries_, hoveredPoint_, q);
            emit valueChanged(hoveredSeries_, hoveredPoint_, old, q);
            repaint();
        }
    }
    hitTest(event->pos());
}

void EqualizerWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (updateLock_ > 0 || event->button() != Qt::LeftButton) return;
    if (dragging_) {
        // The end signal needs the frozen indices, so it is sent before hitTest(), which
        // overwrites them now that dragging_ is off.
        dragging_ = false;
        emit valueChangeEnd(hoveredSeries_, hoveredPoint_);
        hitTest(event->pos());
        repaint();
    } else {
        hitTest(event->pos());
        // Two misses match as well, so a click that meets no series is reported with -1.
        if (hoveredSeries_ == pressedSeries_) emit seriesGraphClicked(hoveredSeries_);
    }
    pressedSeries_ = -1;
}

void EqualizerWidget::wheelEvent(QWheelEvent* event) {
    if (updateLock_ == 0) hitTest(event->position().toPoint());
    if (updateLock_ > 0 || !validSeries(primarySeries_) || wheelPoint_ < 0) {
        // The base class ignores the event, which lets a parent such as a scroll area use the
        // wheel.
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    const double old = series_[primarySeries_].values[wheelPoint_];
    // One event moves the value by one step, however large its delta. At a limit q equals old: the
    // event is consumed, but no signal is sent and the burst is not prolonged.
    const double q = quantise(old + (event->angleDelta().y() >= 0 ? step_ : -step_), true);
    if (q == old) return;
    // The running timer marks an open burst, so it is tested before start(). Three turns at 0, 200
    // and 400 ms give one begin, three changes and an end at about 900 ms.
    if (!wheelTimer_.isActive()) emit valueChangeBegin(primarySeries_, wheelPoint_);
    wheelTimer_.start();
    storeValue(primarySeries_, wheelPoint_, q);
    repaint();
    emit valueChanged(primarySeries_, wheelPoint_, old, q);
    hitTest(event->position().toPoint());
}

void EqualizerWidget::onWheelTimerTimeout() {
    if (updateLock_ == 0) emit valueChangeEnd(primarySeries_, wheelPoint_);
}

void EqualizerWidget::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The plot follows the widget's size, so the next layout() recomputes the x positions and
    // refits the curves.
    invalidateLayout();
    repaint();
}
