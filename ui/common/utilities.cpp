/*
 * Independent helpers for the interface. registerEventTypeOnce and tidySeparators change what they
 * are given; the others return a new value and leave their arguments alone. None of them keeps
 * state between calls. Degenerate input gets a defined result, such as an invalid colour for an
 * empty texture or an empty size for an empty wanted size.
 */
#include "ui/common/utilities.h"

#include <QAction>
#include <QBrush>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brelka {

// pointSizeF() is -1 for a font sized in pixels, which selects the second branch. The lower bounds
// matter because Qt rejects sizes of zero or less: 9 points with a delta of -20 give 0.1.
QFont adjustFontSize(const QFont& font, int delta) {
    QFont result = font;
    if (font.pointSizeF() > 0) {
        result.setPointSizeF(std::max(0.1, font.pointSizeF() + delta));
    } else {
        result.setPixelSize(std::max(1, font.pixelSize() + delta));
    }
    return result;
}

namespace {

bool isBreakCharacter(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('-') ||
           c == QLatin1Char('\t');
}

}  // namespace

QString insertBreakPoints(const QString& text, int limit) {
    constexpr QChar kZeroWidthSpace(0x200B);
    QString result;
    result.reserve(text.size() + text.size() / std::max(limit, 1) + 1);
    // The characters since the last break character, that character included.
    int count = 0;
    for (const QChar c : text) {
        if (isBreakCharacter(c)) {
            count = 0;
        } else if (count > limit) {
            // The inserted space counts as the first character of the new run, just as a real
            // break character does. With a limit of 3, "a bcdefgh" is split after "bcd" and after
            // "efg".
            result.append(kZeroWidthSpace);
            count = 1;
        }
        result.append(c);
        ++count;
    }
    return result;
}

QColor brushColour(const QBrush& brush) {
    if (brush.style() != Qt::TexturePattern) {
        return brush.color();
    }
    const QImage image = brush.textureImage().isNull()
                             ? brush.texture().toImage()
                             : brush.textureImage();
    const int64_t count = int64_t(image.width()) * image.height();
    if (count == 0) {
        return QColor();
    }
    int64_t red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
        }
    }
    // Adding half the count rounds to the nearest integer: red values 10 and 11 sum to 21, and (21
    // + 1) / 2 gives 11.
    const auto mean = [count](int64_t sum) { return int((sum + count / 2) / count); };
    const int r = mean(red), g = mean(green), b = mean(blue);
    if (r > 255 || g > 255 || b > 255) {
        return QColor();
    }
    return QColor(r, g, b);
}

void registerEventTypeOnce(int& type) {
    if (type == 0) {
        type = QEvent::registerEventType();
    }
}

// The exact marker values are tested before the clamp, which would turn -1, -2 and -3 into 0. For
// 0.5 the level is 15 - floor(8.0) = 7, so the suffix is "07"; for 0 it is "15".
QString levelIconName(const QString& base, float value) {
    QString suffix;
    if (value == -3.0f) {
        return QString();
    } else if (value == -1.0f) {
        suffix = QStringLiteral("_hole");
    } else if (value == -2.0f) {
        suffix = QStringLiteral("_hole_start");
    } else if (value == 1.0f) {
        suffix = QStringLiteral("00");
    } else {
        const float v = std::clamp(value, 0.0f, 1.0f);
        const int level = 15 - int(std::floor(15.0f * v + 0.5f));
        suffix = QStringLiteral("%1").arg(level, 2, 10, QLatin1Char('0'));
    }
    return base + suffix + QStringLiteral(".png");
}

void tidySeparators(QWidget* widget) {
    if (widget == nullptr) {
        return;
    }
    QAction* lastShown = nullptr;
    bool itemSinceSeparator = false;
    for (QAction* action : widget->actions()) {
        if (action->isSeparator()) {
            action->setVisible(itemSinceSeparator);
            if (itemSinceSeparator) {
                lastShown = action;
            }
            itemSinceSeparator = false;
        } else if (action->isVisible()) {
            itemSinceSeparator = true;
        }
    }
    // The loop shows a separator on the strength of the items before it, so one with nothing
    // visible after it has to be hidden here.
    if (lastShown != nullptr && !itemSinceSeparator) {
        lastShown->setVisible(false);
    }
}

QSize fitSize(const QSize& available, const QSize& wanted) {
    if (wanted.width() <= 0 || wanted.height() <= 0) {
        return QSize(0, 0);
    }
    const float ratio = float(wanted.height()) / float(wanted.width());
    const int width = std::min(available.width(), wanted.width());
    const int height = std::min(available.height(), wanted.height());
    // The tighter direction decides and the other follows from the ratio. With 200x100 available
    // and 400x300 wanted, 100 is not above 200 * 0.75 = 150, so the height stays 100 and the width
    // becomes 133.
    if (float(height) > float(width) * ratio) {
        return QSize(width, int(float(width) * ratio + 0.5f));
    }
    return QSize(int(float(height) / ratio + 0.5f), height);
}

}  // namespace brelka
