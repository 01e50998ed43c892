/*
 * Answers the few style questions the application decides for itself and hands the rest to the
 * platform style through QProxyStyle. The theme code is asked for at each etching query, so a
 * theme change needs no update here.
 */
#include "ui/widgets/style/zk_proxy_style.h"

#include "ui/widgets/style/application_stylist.h"

#include <QImage>
#include <QPixmap>

namespace brelka {

// The cast picks the QStyle* constructor over the QString one. A stylist argument of another type
// becomes null without falling back to the current stylist, and nothing is connected.
ZkProxyStyle::ZkProxyStyle(QObject* stylist)
    : QProxyStyle(static_cast<QStyle*>(nullptr)),
      stylist_(stylist != nullptr ? qobject_cast<ApplicationStylist*>(stylist) : ApplicationStylist::current()) {
    if (stylist_ != nullptr) {
        connect(stylist_, &ApplicationStylist::styleApplied, this, &ZkProxyStyle::onStylistStyleChanged);
    }
}

void ZkProxyStyle::onStylistStyleChanged() {}

int ZkProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_ScrollView_ScrollBarOverlap) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int ZkProxyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    switch (hint) {
        case SH_ScrollBar_Transient:
            return 0;
        case SH_ToolButton_PopupDelay:
            return 350;
        case SH_EtchDisabledText:
            // The QPointer turns null when the stylist is destroyed, hence the test on each call.
            if (stylist_ != nullptr && isStyledTheme(stylist_->themeCode())) return 0;
            break;
        default:
            break;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QImage ZkProxyStyle::disabledIconImage(const QImage& source) {
    // Works on an ARGB32 copy, whose rows can be read as QRgb with alpha not multiplied in.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int grey = int(0.1145 * qBlue(p) + (0.5866 * qGreen(p) + 0.2989 * qRed(p)));
            // Opaque pure red becomes grey 76 at alpha 127.
            row[x] = qRgba(grey, grey, grey, qAlpha(p) >> 1);
        }
    }
    return image;
}

QPixmap ZkProxyStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const {
    if (mode == QIcon::Disabled) return QPixmap::fromImage(disabledIconImage(pixmap.toImage()));
    return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
}

}  // namespace brelka
