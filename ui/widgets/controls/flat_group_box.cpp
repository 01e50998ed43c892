/*
 * Paints a title and a two-colour line beside it, and keeps the top content margin tall enough for
 * them. The title and the font decide the margin, while the line colours come from the current
 * stylist and are fetched again after each applied style.
 */
#include "ui/widgets/controls/flat_group_box.h"

#include "ui/widgets/style/application_stylist.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QStyle>

#include <cmath>

using brelka::ApplicationStylist;

FlatGroupBox::FlatGroupBox(QWidget* parent) : QWidget(parent), DPICapable(this) {
    updateMargins();
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &FlatGroupBox::onStylistStyleChanged);
    }
    onStylistStyleChanged();
}

void FlatGroupBox::setTitle(const QString& title) {
    title_ = title;
    updateMargins();
    update();
}

void FlatGroupBox::onStylistStyleChanged() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    if (stylist == nullptr) return;
    upperColor_ = stylist->colors().lineDarkColor;
    lowerColor_ = stylist->colors().lineLightColor;
    update();
}

void FlatGroupBox::updateMargins() {
    // Without a title two pixels are left for the line; with one, a full text line.
    setContentsMargins(0, title_.isEmpty() ? 2 : fontMetrics().height(), 0, 0);
}

bool FlatGroupBox::event(QEvent* event) {
    const bool result = QWidget::event(event);
    // The margin is measured after the base class has handled the font change.
    if (event->type() == QEvent::FontChange) updateMargins();
    return result;
}

void FlatGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    QPointF start(0, 0);
    if (!title_.isEmpty()) {
        painter.setFont(font());
        const QFontMetrics metrics(font());
        const int ascent = metrics.ascent();
        // Some styles etch disabled text: a light copy one pixel down and right, under the real
        // one.
        if (!isEnabled() && style()->styleHint(QStyle::SH_EtchDisabledText, nullptr, this)) {
            painter.setPen(palette().color(QPalette::Light));
            painter.drawText(QPoint(1, ascent + 1), title_);
        }
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(QPoint(0, ascent), title_);
        // The line starts two pixels after the text at half its height, or at the top left corner
        // without a title.
        start = QPointF(metrics.horizontalAdvance(title_) + 2, metrics.height() / 2 + (dpr > 1 ? 1 : 0));
    }
    QImage line(1, 2, QImage::Format_ARGB32);
    line.setPixel(0, 0, upperColor_.rgba());
    line.setPixel(0, 1, lowerColor_.rgba());
    // The 1 x 2 image is stretched so that each colour covers floor(dpr) device pixels. At a ratio
    // of 1.5 the height is 2 * 1 / 1.5 = 1.33 logical, which is two device pixels.
    painter.drawImage(QRectF(start, QPointF(width() + 1, start.y() + 2.0 * std::floor(dpr) / dpr)), line);
}

