/*
 * Decides whether a rendered picture matches its stored counterpart and leaves evidence when it
 * does not. matchesGolden builds the file name from the test's name and the picture's device pixel
 * ratio, then either writes the file or loads it and hands both pictures to compareImages. That
 * result carries the size check and the worst pixel; the tolerance is applied only afterwards, in
 * matchesGolden. The pixel loops rely on both pictures having one size and, for direct scan line
 * access, one 32-bit format.
 */
#include "ui/support/golden_image.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace brelka::test {
namespace {

// The largest channel counts, not the sum: with differences of 2, 5, 0 and 0 the result is 5. A
// tolerance of 2 therefore lets all four channels be off by 2 at once.
int channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// compareImages reads scan lines as QRgb, which needs 32 bits a pixel and colours not
// premultiplied by alpha.
QImage normalised(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

// The folder macro must expand to a string literal, because it is joined to "/ui/" at compile
// time.
QString goldenPath(const QString& fullName) {
    return QStringLiteral(BRELKA_TEST_DATA_DIR "/ui/") + fullName + QStringLiteral(".png");
}

QString failurePath(const QString& fullName, const char* kind) {
    return QDir::current().filePath(QStringLiteral("ui-failures/") + fullName + QLatin1Char('.') +
                                    QLatin1String(kind) + QStringLiteral(".png"));
}

bool saveCreatingFolders(const QImage& image, const QString& path) {
    // Names may contain folders, as in "common/line_edit_ex", and QImage::save does not create
    // them.
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path, "PNG");
}

// Black where the pictures agree, the difference scaled up where they do not.
QImage differenceImage(const QImage& expected, const QImage& actual) {
    // Both pictures are read at the same coordinates, so the caller must have checked that their
    // sizes agree.
    QImage result(actual.size(), QImage::Format_RGB32);
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = expected.pixel(x, y), b = actual.pixel(x, y);
            // A difference of 3 is drawn as 12; from 64 upwards the value stays at 255.
            const auto scaled = [](int d) { return std::min(255, 4 * std::abs(d)); };
            result.setPixel(x, y, qRgb(scaled(qRed(a) - qRed(b)), scaled(qGreen(a) - qGreen(b)),
                                       scaled(qBlue(a) - qBlue(b))));
        }
    }
    return result;
}

}  // namespace

ImageDifference compareImages(const QImage& expectedImage, const QImage& actualImage) {
    ImageDifference difference;
    if (expectedImage.size() != actualImage.size()) {
        // Here worst is still 0, so a caller has to look at sameSize before it trusts worst.
        return difference;
    }
    difference.sameSize = true;
    const QImage expected = normalised(expectedImage), actual = normalised(actualImage);
    for (int y = 0; y < actual.height(); ++y) {
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int d = channelDifference(e[x], a[x]);
            // The strict comparison keeps the first of several equally bad pixels, in row order.
            if (d > difference.worst) {
                difference.worst = d;
                difference.worstAt = QPoint(x, y);
                difference.expected = e[x];
                difference.actual = a[x];
            }
        }
    }
    return difference;
}

QImage grabImage(QWidget* widget) { return normalised(widget->grab().toImage()); }

QString goldenName(const QString& name, qreal devicePixelRatio) {
    // Three significant digits without trailing zeros: 1.0 gives "@1x" and 1.25 gives "@1.25x".
    return name + QStringLiteral("@%1x").arg(devicePixelRatio, 0, 'g', 3);
}

::testing::AssertionResult matchesGolden(const QImage& actual, const QString& name, int tolerance) {
    const QString fullName = goldenName(name, actual.devicePixelRatio());
    const QString path = goldenPath(fullName);
    if (qEnvironmentVariableIntValue("BRELKA_UPDATE_GOLDEN") == 1) {
        if (!saveCreatingFolders(normalised(actual), path)) {
            return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
        }
        return ::testing::AssertionSuccess() << "rewrote " << path.toStdString();
    }
    const QImage expected(path);
    // A file that exists but cannot be decoded also loads as a null image and ends here.
    if (expected.isNull()) {
        return ::testing::AssertionFailure()
               << "no golden picture " << path.toStdString()
               << " (BRELKA_UPDATE_GOLDEN=1 writes it)";
    }
    const ImageDifference difference = compareImages(expected, actual);
    if (difference.sameSize && difference.worst <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    const QString actualPath = failurePath(fullName, "actual");
    saveCreatingFolders(normalised(actual), actualPath);
    auto failure = ::testing::AssertionFailure() << fullName.toStdString() << ": ";
    if (!difference.sameSize) {
        failure << "size " << actual.width() << "x" << actual.height() << ", golden "
                << expected.width() << "x" << expected.height();
    } else {
        const QString differencePath = failurePath(fullName, "difference");
        saveCreatingFolders(differenceImage(normalised(expected), normalised(actual)), differencePath);
        failure << "worst channel difference " << difference.worst << " (tolerance " << tolerance
                << ") at (" << difference.worstAt.x() << ", " << difference.worstAt.y()
                << "): golden #" << std::hex << difference.expected << ", actual #"
                << difference.actual << std::dec << "; difference " << differencePath.toStdString();
    }
    return failure << "; actual " << actualPath.toStdString();
}

}  // namespace brelka::test
