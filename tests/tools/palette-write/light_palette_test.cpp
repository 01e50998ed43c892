// The built-in light palette as the stylist reads it: ":/files/palettes/macos11.pal" through
// QDataStream, compared with the palette's table, and the stored brushes read field by field
// (a brush without a pattern loses its colour when it is read into a QBrush).
#include "app/resource_bundles.h"

#include <QColor>
#include <QDataStream>
#include <QFile>
#include <QPalette>
#include <QTransform>

#include <gtest/gtest.h>

#include <array>

namespace {

struct Expected {
    QPalette::ColorRole role;
    // 8-bit #rrggbb of the Active, Disabled and Inactive groups.
    std::array<QRgb, 3> rgb;
    std::array<int, 3> alpha;
    bool brush = true;
};

constexpr std::array<int, 3> kOpaque = {255, 255, 255};
constexpr std::array<int, 3> kText = {216, 63, 216};

const Expected kTable[] = {
    {QPalette::WindowText, {0x000000, 0x000000, 0x000000}, kText},
    {QPalette::Button, {0xececec, 0xececec, 0xececec}, kOpaque},
    {QPalette::Light, {0xffffff, 0xffffff, 0xffffff}, kOpaque},
    {QPalette::Midlight, {0xf5f5f5, 0xf5f5f5, 0xf5f5f5}, kOpaque},
    {QPalette::Dark, {0xbfbfbf, 0xbfbfbf, 0xbfbfbf}, kOpaque},
    {QPalette::Mid, {0xa9a9a9, 0xa9a9a9, 0xa9a9a9}, kOpaque},
    {QPalette::Text, {0x000000, 0x000000, 0x000000}, kText},
    {QPalette::BrightText, {0xffffff, 0xffffff, 0xffffff}, kOpaque},
    {QPalette::ButtonText, {0x000000, 0x949494, 0x000000}, kOpaque},
    {QPalette::Base, {0xffffff, 0xececec, 0xffffff}, kOpaque},
    {QPalette::Window, {0xececec, 0xececec, 0xececec}, kOpaque},
    {QPalette::Shadow, {0x000000, 0x000000, 0x000000}, kOpaque},
    {QPalette::Highlight, {0xb3d7ff, 0xdcdcdc, 0xdcdcdc}, kOpaque},
    {QPalette::HighlightedText, {0x000000, 0x000000, 0x000000}, kText},
    {QPalette::Link, {0x0068da, 0x0000ff, 0x0000ff}, kOpaque},
    {QPalette::LinkVisited, {0xff00ff, 0xff00ff, 0xff00ff}, kOpaque},
    {QPalette::AlternateBase, {0xf5f5f5, 0xf5f5f5, 0xf5f5f5}, kOpaque},
    {QPalette::NoRole, {0x000000, 0x000000, 0x000000}, kOpaque, false},
    {QPalette::ToolTipBase, {0xffffff, 0xffffff, 0xffffff}, kOpaque},
    {QPalette::ToolTipText, {0x000000, 0x000000, 0x000000}, kOpaque},
    {QPalette::PlaceholderText, {0x000000, 0x000000, 0x000000}, {128, 128, 128}, false},
};
static_assert(std::size(kTable) == QPalette::NColorRoles);

constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Disabled, QPalette::Inactive};

QByteArray paletteFile() {
    brelka::registerResourceBundles();
    QFile file(QStringLiteral(":/files/palettes/macos11.pal"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// 16-bit channels of the table's 8-bit colour, except where the palette stores its own.
QRgba64 expected16(const Expected& row, int group) {
    if (row.role == QPalette::Mid) return QRgba64::fromRgba64(43322, 43322, 43322, 65535);
    if (row.role == QPalette::ButtonText && group == 1) return QRgba64::fromRgba64(37907, 37907, 37907, 65535);
    const QRgb c = row.rgb[group];
    return QRgba64::fromRgba64(quint16(qRed(c) * 257), quint16(qGreen(c) * 257), quint16(qBlue(c) * 257),
                               quint16(row.alpha[group] * 257));
}

TEST(LightPalette, ReadsBackAsTheTableInEveryGroupAndRole) {
    const QByteArray bytes = paletteFile();
    ASSERT_FALSE(bytes.isEmpty());
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    QPalette palette;
    in >> palette;
    ASSERT_EQ(in.status(), QDataStream::Ok);
    EXPECT_TRUE(in.atEnd());
    for (int g = 0; g < 3; ++g) {
        for (const Expected& row : kTable) {
            const QBrush& brush = palette.brush(kGroups[g], row.role);
            SCOPED_TRACE(testing::Message() << "group " << g << " role " << row.role);
            EXPECT_EQ(brush.style(), row.brush ? Qt::SolidPattern : Qt::NoBrush);
            if (!row.brush) continue;  // a QBrush without a pattern keeps no colour
            EXPECT_EQ(brush.color().rgba64(), expected16(row, g));
            EXPECT_EQ(brush.color().alpha(), row.alpha[g]);
            // Disabled ButtonText stores 37907, which reads back as 8-bit 147 although the
            // table writes #949494: the 16-bit value above is the one that holds.
            if (!(row.role == QPalette::ButtonText && g == 1)) {
                EXPECT_EQ(brush.color().rgb() & 0xffffff, row.rgb[g]);
            }
            EXPECT_TRUE(brush.transform().isIdentity());
        }
    }
}

TEST(LightPalette, StoresEveryBrushWithItsColourIdentityTransformAndNothingMore) {
    const QByteArray bytes = paletteFile();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    for (int g = 0; g < 3; ++g) {
        for (const Expected& row : kTable) {
            quint8 style = 0;
            QColor colour;
            QTransform transform;
            in >> style >> colour >> transform;
            SCOPED_TRACE(testing::Message() << "group " << g << " role " << row.role);
            ASSERT_EQ(in.status(), QDataStream::Ok);
            EXPECT_EQ(style, row.brush ? quint8(Qt::SolidPattern) : quint8(Qt::NoBrush));
            EXPECT_EQ(colour.spec(), QColor::Rgb);
            EXPECT_EQ(colour.rgba64(), expected16(row, g));
            EXPECT_TRUE(transform.isIdentity());
        }
    }
    EXPECT_TRUE(in.atEnd());
}

}  // namespace
