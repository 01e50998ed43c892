/*
 * Paints a two-tone line by stretching a two-pixel image over the line's area. The stylist, if
 * there is one, supplies both colours at construction and at each styleApplied, and the frame
 * shadow decides at paint time which one comes first.
 */
#include "ui/widgets/controls/separator_lines.h"

#include "ui/widgets/style/application_stylist.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace brelka {

CustomLine::CustomLine(QWidget* parent, int direction) : QFrame(parent), DPICapable(this), direction_(direction) {
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &CustomLine::onStylistStyleChanged);
        onStylistStyleChanged();
    }
}

void CustomLine::setLength(int length) {
    length_ = length;
    update();
}

// At ratio 1.5 this is 2 * 1 / 1.5 = 1.33 logical or 2 device pixels; at ratio 2 it is 2 logical
// or 4 device pixels. Each colour thus covers whole device pixels.
qreal CustomLine::thickness(qreal devicePixelRatio) { return 2.0 * std::floor(devicePixelRatio) / devicePixelRatio; }

void CustomLine::onStylistStyleChanged() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    if (stylist == nullptr) return;
    firstColor_ = stylist->colors().lineLightColor;
    secondColor_ = stylist->colors().lineDarkColor;
    update();
}

void CustomLine::paintEvent(QPaintEvent*) {
    const bool vertical = direction_ == 1;
    QImage image(vertical ? QSize(2, 1) : QSize(1, 2), QImage::Format_ARGB32);
    // Raised puts the light colour at the top or left; other shadows put the dark one there.
    const bool firstFirst = frameShadow() == QFrame::Raised;
    image.setPixel(0, 0, (firstFirst ? firstColor_ : secondColor_).rgba());
    image.setPixel(vertical ? 1 : 0, vertical ? 0 : 1, (firstFirst ? secondColor_ : firstColor_).rgba());
    const qreal t = thickness(devicePixelRatioF());
    const qreal length = length_ >= 0 ? length_ : (vertical ? height() : width());
    QPainter painter(this);
    painter.drawImage(vertical ? QRectF(0, 0, t, length) : QRectF(0, 0, length, t), image);
}

}  // namespace brelka
