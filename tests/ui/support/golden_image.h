// Comparison of rendered widgets with reviewed pictures under tests/data/ui/. A picture is
// named by the test ("common/line_edit_ex") and the device pixel ratio of the rendering
// ("@1x", "@1.5x", "@2x" are added). On a mismatch the actual picture and a difference
// picture are written next to the test's working folder (ui-failures/), and the message
// names the worst pixel and its position. BRELKA_UPDATE_GOLDEN=1 rewrites the pictures
// instead of comparing them; rewritten pictures are reviewed like code.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

#include <gtest/gtest.h>

class QWidget;

namespace brelka::test {

struct ImageDifference {
    bool sameSize = false;
    // The largest per-channel difference and the first pixel that has it.
    int worst = 0;
    QPoint worstAt;
    QRgb expected = 0;
    QRgb actual = 0;
};

ImageDifference compareImages(const QImage& expected, const QImage& actual);

// The widget rendered into an ARGB32 image at its device pixel ratio.
QImage grabImage(QWidget* widget);

// "name@<ratio>x" for the ratio of the image (1, 1.5, 2 are written as such).
QString goldenName(const QString& name, qreal devicePixelRatio);

// Whether `actual` matches the golden picture `name` (ratio suffix added) within
// `tolerance` per channel.
::testing::AssertionResult matchesGolden(const QImage& actual, const QString& name,
                                         int tolerance = 2);

}  // namespace brelka::test
