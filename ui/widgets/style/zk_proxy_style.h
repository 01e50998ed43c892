// ZkProxyStyle: the application's style. It wraps the platform's default style in every
// theme and changes two hints, one metric, the etching of disabled text in the styled
// themes and the look of disabled icons (grey and half transparent).
#pragma once

#include <QPointer>
#include <QProxyStyle>

namespace brelka {

class ApplicationStylist;

class ZkProxyStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Without a stylist the current one is used (and none when none exists).
    explicit ZkProxyStyle(QObject* stylist = nullptr);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const override;

    // The disabled look of an icon image: every pixel grey (0.2989 R + 0.5866 G + 0.1145 B,
    // truncated) at half its alpha.
    static QImage disabledIconImage(const QImage& image);

public slots:
    // The platform style stays the base style under every theme code: nothing to change.
    void onStylistStyleChanged();

private:
    QPointer<ApplicationStylist> stylist_;
};

}  // namespace brelka
