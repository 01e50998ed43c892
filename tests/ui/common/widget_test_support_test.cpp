// The widget tests' own tools: the warning scope and the golden-picture comparison.
#include "ui/common/line_edit_ex.h"
#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"

#include <QDir>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace brelka {
namespace {

// EXPECT_NONFATAL_FAILURE passes when the block produces exactly one non-fatal failure containing
// the given text. The scope lives inside the block so that its destructor runs there too.
TEST(QtWarningScope, AProvokedWarningFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            test::QtWarningScope scope;
            // Starting a timer with a negative interval makes the toolkit warn.
            QTimer timer;
            timer.start(-1);
        },
        "negative intervals");
}

TEST(QtWarningScope, TakenMessagesDoNotFail) {
    test::QtWarningScope scope;
    qWarning("expected warning");
    qDebug("debug messages pass");
    // Taking the messages empties the scope, so nothing is left to fail the test when it ends. The
    // debug message is not among them.
    const std::vector<QString> messages = scope.takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("expected warning"));
}

TEST(GoldenImage, OneChangedPixelFailsWithItsPosition) {
    LineEditEx edit;
    edit.setText(QStringLiteral("/Users/editor/Profiles"));
    edit.resize(220, 26);
    QImage picture = test::grabImage(&edit);
    const QPoint changed(picture.width() / 2, picture.height() / 3);
    const QRgb original = picture.pixel(changed);
    // Red is replaced by its complement, a change of |255 - 2 * red|. Since 255 is odd this is
    // never zero: red 127 becomes 128, a difference of 1, and red 255 becomes 0, a difference of
    // 255.
    picture.setPixel(changed, qRgb(255 - qRed(original), qGreen(original), qBlue(original)));

    const test::ImageDifference difference = test::compareImages(test::grabImage(&edit), picture);
    EXPECT_TRUE(difference.sameSize);
    EXPECT_EQ(difference.worstAt, changed);
    EXPECT_EQ(difference.worst, std::abs(255 - 2 * qRed(original)));

    // While the pictures are being rewritten the comparison is skipped, so the altered picture is
    // never handed to matchesGolden.
    if (qEnvironmentVariableIntValue("BRELKA_UPDATE_GOLDEN") == 1) {
        GTEST_SKIP() << "pictures are being rewritten";
    }
    const ::testing::AssertionResult result =
        test::matchesGolden(picture, QStringLiteral("common/line_edit_ex"));
    EXPECT_FALSE(result);
    const std::string position = "at (" + std::to_string(changed.x()) + ", " +
                                 std::to_string(changed.y()) + ")";
    EXPECT_NE(std::string(result.message()).find(position), std::string::npos) << result.message();
    // The failed comparison must also leave a difference picture under the current directory,
    // named with the picture's pixel ratio.
    EXPECT_TRUE(QFile::exists(QDir::current().filePath(
        QStringLiteral("ui-failures/") + test::goldenName(QStringLiteral("common/line_edit_ex"),
                                                            picture.devicePixelRatio()) +
        QStringLiteral(".difference.png"))));
}

TEST(GoldenImage, SizeMismatchIsReported) {
    // The pixels are left uninitialised, so the sizes are all that may be checked here.
    const test::ImageDifference difference =
        test::compareImages(QImage(4, 4, QImage::Format_ARGB32), QImage(4, 5, QImage::Format_ARGB32));
    EXPECT_FALSE(difference.sameSize);
}

}  // namespace
}  // namespace brelka
