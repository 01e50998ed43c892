// brelka-product-images: draws the about box's artwork with QPainter on the about box's
// greens and writes it into a folder:
//   small/Logo.png    272 x 318, the logo at device pixel ratio 1
//   large/Logo.png    544 x 636, the same drawing at twice the size
//   LogoBottom1.png   272 x 2,   the thin line under the box
//   LogoBottom2.png   272 x 64,  the background of the version panel (scaled to the panel)
//
// Usage: brelka-product-images DIR
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

// The about box's palette.
const QColor kWindow(0, 118, 0);
const QColor kButton(43, 161, 45);
const QColor kLight(0, 194, 0);
const QColor kDark(2, 141, 0);
const QColor kShadow(0, 79, 0);
const QColor kTitle(255, 255, 0);

constexpr int kLogoWidth = 272;
constexpr int kLogoHeight = 318;

// A deterministic jitter in [-1, 1] for the "noisy" half of the wave.
double jitter(int i) {
    const unsigned v = unsigned(i) * 2654435761u;
    return double((v >> 8) & 0xffff) / 32767.5 - 1.0;
}

// The logo in logical coordinates of 272 x 318; `scale` is the image's pixels per unit.
QImage drawLogo(int scale) {
    QImage image(kLogoWidth * scale, kLogoHeight * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(kShadow);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);

    QLinearGradient background(0, 0, 0, kLogoHeight);
    background.setColorAt(0.0, kDark);
    background.setColorAt(0.55, kWindow);
    background.setColorAt(1.0, kShadow);
    p.fillRect(QRectF(0, 0, kLogoWidth, kLogoHeight), background);

    // The lens: rings around a bright centre.
    const QPointF centre(kLogoWidth / 2.0, 118);
    QRadialGradient glow(centre, 96);
    glow.setColorAt(0.0, kLight);
    glow.setColorAt(0.6, kButton);
    glow.setColorAt(1.0, QColor(0, 118, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, 96, 96);
    p.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < 3; ++ring) {
        p.setPen(QPen(ring == 0 ? QColor(Qt::white) : kLight, 3.0 - ring));
        const double r = 74 - ring * 18;
        p.drawEllipse(centre, r, r);
    }

    // The signal: noisy on the left, smooth on the right of the lens's middle.
    QPainterPath wave;
    for (int i = 0; i <= 200; ++i) {
        const double x = 36 + i;
        const double phase = (x - 36) / 200.0 * 2.0 * M_PI * 1.5;
        double y = centre.y() + 22 * std::sin(phase);
        if (x < centre.x()) y += 9 * jitter(i);
        if (i == 0) {
            wave.moveTo(x, y);
        } else {
            wave.lineTo(x, y);
        }
    }
    p.setPen(QPen(kTitle, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);

    // The product name and the product's kind.
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(30);
    name.setBold(true);
    p.setFont(name);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 222, kLogoWidth, 40), Qt::AlignCenter, QStringLiteral("Brelka Video"));
    QFont kind(QStringLiteral("DejaVu Sans"));
    kind.setPixelSize(15);
    p.setFont(kind);
    p.setPen(kTitle);
    p.drawText(QRectF(0, 262, kLogoWidth, 24), Qt::AlignCenter, QStringLiteral("video noise reduction"));

    // A thin light edge along the bottom, where the panels follow.
    p.setPen(Qt::NoPen);
    p.setBrush(kButton);
    p.drawRect(QRectF(0, kLogoHeight - 4, kLogoWidth, 4));
    return image;
}

QImage drawBottomLine() {
    QImage image(kLogoWidth, 2, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < kLogoWidth; ++x) {
        image.setPixelColor(x, 0, kLight);
        image.setPixelColor(x, 1, kShadow);
    }
    return image;
}

QImage drawPanelBackground() {
    QImage image(kLogoWidth, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0.0, kButton);
    gradient.setColorAt(0.35, kWindow);
    gradient.setColorAt(1.0, kShadow);
    p.fillRect(image.rect(), gradient);
    return image;
}

bool save(const QImage& image, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    if (!QDir().mkpath(QFileInfo(path).path()) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "brelka-product-images: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brelka-product-images DIR\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    bool ok = save(drawLogo(1), folder, QStringLiteral("small/Logo.png"));
    ok = save(drawLogo(2), folder, QStringLiteral("large/Logo.png")) && ok;
    ok = save(drawBottomLine(), folder, QStringLiteral("LogoBottom1.png")) && ok;
    ok = save(drawPanelBackground(), folder, QStringLiteral("LogoBottom2.png")) && ok;
    return ok ? 0 : 1;
}
