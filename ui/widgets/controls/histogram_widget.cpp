/*
 * Draws one value as a bar in proportion to its range and shows an explanation as a tool tip.
 * setLevel stores range and value together, so painting can rely on the value lying inside the
 * range. The explanation drives the cursor shape, the hover tip and the click tip alike.
 */
#include "ui/widgets/controls/histogram_widget.h"

#include "ui/widgets/style/application_stylist.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace brelka {

HistogramWidget::HistogramWidget(QWidget* parent) : QWidget(parent), DPICapable(this) {}

void HistogramWidget::setLevel(const QColor& color, double minimum, double maximum, double value) {
    // Written as a negation so that NaN, which fails each comparison, is refused too; the old
    // level then stays.
    if (!(minimum <= value && value <= maximum)) return;
    barColor_ = color;
    minimum_ = minimum;
    maximum_ = maximum;
    value_ = value;
    update();
}

void HistogramWidget::setExplanation(const QString& text) {
    if (text.isEmpty()) {
        unsetCursor();
        explanation_.clear();
    } else {
        setCursor(Qt::WhatsThisCursor);
        explanation_ = text;
    }
}

void HistogramWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // An empty range, also the initial state, passes setLevel but would divide by zero below.
    if (!(maximum_ - minimum_ > 0)) return;
    const qreal r = devicePixelRatioF();
    // A pen of whole device pixels: at ratio 1.5 it is 1 / 1.5 logical, one device pixel.
    const qreal pw = std::floor(r) / r;
    const ApplicationStylist* stylist = ApplicationStylist::current();
    const QColor frame = stylist != nullptr ? stylist->colors().histogramColor : QColor(96, 96, 96);
    QPainter painter(this);
    painter.setPen(QPen(frame, pw, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(QBrush(barColor_, Qt::SolidPattern));
    const double f = (value_ - minimum_) / (maximum_ - minimum_);
    const int w = width(), h = height();
    QRect bar;
    if (orientation_ == 0) {
        const int p = int(pw);
        // QRect's second corner is inclusive, hence the - 1. With width 102, ratio 1 and f 0.5,
        // the bar runs from x = 1 to 50, half of the inner 100.
        bar = QRect(QPoint(p, p), QPoint(p + int(f * (w - 2 * pw)) - 1, p + int(h - 2 * pw) - 1));
    } else if (orientation_ == 1) {
        const int length = int((h - 2 * pw) * f);
        bar = QRect(QPoint(0, int(h - length - 2 * pw)), QPoint(int(w - 2 * pw) - 1, int(h - 2 * pw - 1)));
    } else {
        return;
    }
    painter.drawRects(&bar, 1);
}

bool HistogramWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !explanation_.isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), explanation_, this, rect());
        return true;
    }
    return QWidget::event(event);
}

void HistogramWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Without an explanation the release keeps its default handling; otherwise the tip appears at
    // once and the event ends here.
    if (explanation_.isEmpty()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    QToolTip::showText(mapToGlobal(event->pos()), explanation_, this, rect());
    event->accept();
}

}  // namespace brelka
