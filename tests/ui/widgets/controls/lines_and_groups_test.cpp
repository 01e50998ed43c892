// Separator lines, the mode comment and the flat group box under the stylist's themes, and
// reviewed pictures of the labels, lines, mode comment and flat group box.
#include "ui/widgets/controls/flat_group_box.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/mode_comment_label.h"
#include "ui/widgets/controls/separator_lines.h"
#include "ui/widgets/style/application_stylist.h"

#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/support/themed_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace brelka {
namespace {

using ThemedTest = test::ThemedFixture<>;

// Takes logical coordinates and reads the device pixel where that point begins, cutting off
// fractions: x = 10 at ratio 1.5 reads column 15.
QColor pixelAt(const QImage& image, qreal x, qreal y) {
    const qreal r = image.devicePixelRatio();
    return QColor(image.pixel(int(x * r), int(y * r)));
}

// Covers the line's two colours, their order for sunken and raised, the thickness at different
// pixel ratios, and the reload after a theme change.
TEST_F(ThemedTest, SeparatorsAreTwoDevicePixelsInTheThemeLineColours) {
    stylist_->setColorTheme(2);
    HorizontalLine line;
    line.resize(40, 6);
    EXPECT_EQ(line.firstColor(), QColor(0x6e, 0x6e, 0x6e));
    EXPECT_EQ(line.secondColor(), QColor(0x30, 0x30, 0x30));
    const qreal dpr = line.devicePixelRatioF();
    EXPECT_DOUBLE_EQ(CustomLine::thickness(dpr), 2.0 * std::floor(dpr) / dpr);
    // Each of the two colours gets floor(ratio) whole device pixels, and the sum is turned back
    // into logical units: at 1.5 that is 2 * 1 / 1.5, about 1.33, and at 2.0 it is 2 * 2 / 2 = 2.
    EXPECT_DOUBLE_EQ(CustomLine::thickness(1.5), 2.0 / 1.5);
    EXPECT_DOUBLE_EQ(CustomLine::thickness(2.0), 2.0);
    QImage image = line.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Each colour covers floor(dpr) whole device rows (sunken: the second colour first).
    const int w = image.width() / 2, rows = int(std::floor(dpr));
    EXPECT_EQ(QColor(image.pixel(w, 0)), line.secondColor());
    EXPECT_EQ(QColor(image.pixel(w, rows - 1)), line.secondColor());
    EXPECT_EQ(QColor(image.pixel(w, rows)), line.firstColor());
    EXPECT_EQ(QColor(image.pixel(w, 2 * rows - 1)), line.firstColor());
    // The first row below both colours; it proves that the line ends there and doesn't fill the 6
    // pixel high widget.
    EXPECT_NE(QColor(image.pixel(w, 2 * rows)), line.firstColor());
    line.setFrameShadow(QFrame::Raised);
    image = line.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Raised swaps the order, so the first colour is now on top.
    EXPECT_EQ(QColor(image.pixel(w, 0)), line.firstColor());
    // A restyle reloads the colours.
    stylist_->setColorTheme(1);
    EXPECT_EQ(line.secondColor(), QColor(0xbf, 0xbf, 0xbf));
    VerticalLine vertical;
    vertical.resize(6, 30);
    image = vertical.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A vertical line has the same sunken order from left to right: the second colour from column
    // 0, the first from column `rows`.
    EXPECT_EQ(QColor(image.pixel(0, image.height() / 2)), vertical.secondColor());
    EXPECT_EQ(QColor(image.pixel(rows, image.height() / 2)), vertical.firstColor());
}

TEST_F(ThemedTest, ModeCommentLinksInTheThemeColourAndAsksForAdvancedMode) {
    stylist_->setColorTheme(2);
    ModeCommentLabel comment;
    // The inner label is found by its object name, so renaming it breaks this lookup.
    auto* label = comment.findChild<QLabel*>(QStringLiteral("modeCommentLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(comment.objectName(), QStringLiteral("ModeCommentWidget"));
    EXPECT_EQ(comment.windowTitle(), QStringLiteral("Form"));
    EXPECT_EQ(label->text(), ModeCommentLabel::commentText(QStringLiteral("#00c8ff")));
    EXPECT_TRUE(label->text().contains(QStringLiteral("color: #00c8ff;")));
    EXPECT_TRUE(comment.toolTip().startsWith(QStringLiteral("<b>Advanced Mode</b> offers more control")));
    stylist_->setColorTheme(1);
    // The link colour is part of the rich text itself, so a theme change has to rebuild the text
    // of the existing label.
    EXPECT_TRUE(label->text().contains(QStringLiteral("color: #000080;")));
    QSignalSpy requested(&comment, &ModeCommentLabel::switchToAdvancedModeRequested);
    // Emits the inner label's signal directly in place of a click. An arbitrary link string is
    // enough to trigger the request.
    emit label->linkActivated(QStringLiteral("anything"));
    EXPECT_EQ(requested.count(), 1);
}

// The top margin is 2 without a title and one line of the title font with one, recalculated
// whenever title or font changes.
TEST_F(ThemedTest, FlatGroupBoxMarginsFollowTheTitleAndItsFont) {
    stylist_->setColorTheme(1);
    FlatGroupBox box;
    EXPECT_EQ(box.contentsMargins(), QMargins(0, 2, 0, 0));
    box.setTitle(QStringLiteral("Noise"));
    EXPECT_EQ(box.contentsMargins().top(), box.fontMetrics().height());
    QFont big = box.font();
    big.setPointSize(30);
    box.setFont(big);
    EXPECT_EQ(box.contentsMargins().top(), QFontMetrics(big).height());
    box.setTitle(QString());
    // The 30 point font is still set here, so without a title the font must have no influence on
    // the margin.
    EXPECT_EQ(box.contentsMargins(), QMargins(0, 2, 0, 0));
    box.resize(60, 20);
    const QImage image = box.grab().toImage();
    EXPECT_EQ(pixelAt(image, 10, 0), QColor(0xbf, 0xbf, 0xbf));  // Dark above
    const qreal r = image.devicePixelRatio();
    // Read in device rows: the dark line takes the first floor(r) rows, so the light one starts at
    // row floor(r), for example row 2 at ratio 2.
    EXPECT_EQ(QColor(image.pixel(int(10 * r), int(std::floor(r)))), QColor(0xff, 0xff, 0xff));  // Light below
}

// Builds one column with the label, line and group widgets for the golden pictures. Each widget
// becomes a child of the root through the layout, so the returned pointer owns them all.
std::unique_ptr<QWidget> labelsAndLines() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(root.get());
    // The numbers 0 to 4 are the values of ColorsSetT, from Default to MenuTitle, so each colour
    // set gets its own row.
    for (int set = 0; set <= 4; ++set) {
        auto* link = new LinkLabel;
        link->setText(QStringLiteral("Link colours %1").arg(set));
        link->setColorsSet(LinkLabel::ColorsSetT(set));
        layout->addWidget(link);
    }
    auto* editable = new EditableLabel;
    editable->setRange(0, 100, 5, QLatin1Char('%'));
    editable->setValue(35);
    editable->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(editable);
    auto* percent = new PercentLabel;
    percent->setPercent(60);
    percent->setFrameShape(QFrame::StyledPanel);
    percent->setFrameShadow(QFrame::Sunken);
    layout->addWidget(percent);
    auto* line = new HorizontalLine;
    line->setFixedHeight(4);
    layout->addWidget(line);
    auto* group = new FlatGroupBox;
    group->setTitle(QStringLiteral("Flat group"));
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(new QLabel(QStringLiteral("Contents")));
    layout->addWidget(group);
    layout->addWidget(new ModeCommentLabel);
    // The width is fixed and the height follows from the contents, so a changed row height also
    // changes the size of the picture.
    root->resize(240, root->sizeHint().height());
    return root;
}

TEST_F(ThemedTest, LabelsLinesModeCommentAndFlatGroupBoxMatchTheirPictures) {
    test::QtWarningScope warnings;
    // Pairs the stylist's setting with the ending of the picture's name: 1 is light and 2 is dark.
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        stylist_->setColorTheme(setting);
        // Built anew after the theme is set, so each picture shows widgets created under that
        // theme and not restyled ones.
        const std::unique_ptr<QWidget> widget = labelsAndLines();
        widget->show();
        // Lets pending layout and paint events run before the widget is grabbed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::matchesGolden(test::grabImage(widget.get()),
                                        QStringLiteral("widgets/labels_and_lines_%1").arg(QLatin1String(theme))));
    }
}

}  // namespace
}  // namespace brelka
