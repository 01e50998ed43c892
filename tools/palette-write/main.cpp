// brelka-palette-write <output folder>
// Writes the built-in light palette "macos11.pal" (the stream form of a QPalette at stream
// version Qt 5.15: three colour groups of 21 roles, each brush as its style, its colour with
// 16-bit channels and an identity transform) and "palettes.qrc" that lists it.
//
// The brushes are written field by field rather than through QBrush: a QBrush of style
// NoBrush forgets its colour, and the palette keeps one (PlaceholderText is black at half
// opacity although it has no brush).
#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QTextStream>
#include <QTransform>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

struct Brush {
    std::uint16_t grey;   // red = green = blue, 16-bit
    std::uint16_t alpha;  // 16-bit
    bool solid;           // SolidPattern, else NoBrush
};

constexpr std::uint16_t c8(int value) { return static_cast<std::uint16_t>(value * 257); }
constexpr Brush solid(std::uint16_t grey, std::uint16_t alpha = 65535) { return {grey, alpha, true}; }

struct RoleRow {
    QPalette::ColorRole role;
    Brush active, disabled, inactive;
    // Colours that are not grey: red, green, blue of each group (8-bit), else all -1.
    std::array<int, 9> rgb;
};

constexpr std::array<int, 9> kGrey = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

// The table, in the order of the colour roles.
const RoleRow kRows[] = {
    {QPalette::WindowText, solid(0, c8(216)), solid(0, c8(63)), solid(0, c8(216)), kGrey},
    {QPalette::Button, solid(c8(0xec)), solid(c8(0xec)), solid(c8(0xec)), kGrey},
    {QPalette::Light, solid(c8(0xff)), solid(c8(0xff)), solid(c8(0xff)), kGrey},
    {QPalette::Midlight, solid(c8(0xf5)), solid(c8(0xf5)), solid(c8(0xf5)), kGrey},
    {QPalette::Dark, solid(c8(0xbf)), solid(c8(0xbf)), solid(c8(0xbf)), kGrey},
    {QPalette::Mid, solid(43322), solid(43322), solid(43322), kGrey},
    {QPalette::Text, solid(0, c8(216)), solid(0, c8(63)), solid(0, c8(216)), kGrey},
    {QPalette::BrightText, solid(c8(0xff)), solid(c8(0xff)), solid(c8(0xff)), kGrey},
    {QPalette::ButtonText, solid(0), solid(37907), solid(0), kGrey},
    {QPalette::Base, solid(c8(0xff)), solid(c8(0xec)), solid(c8(0xff)), kGrey},
    {QPalette::Window, solid(c8(0xec)), solid(c8(0xec)), solid(c8(0xec)), kGrey},
    {QPalette::Shadow, solid(0), solid(0), solid(0), kGrey},
    {QPalette::Highlight, solid(0), solid(c8(0xdc)), solid(c8(0xdc)), {0xb3, 0xd7, 0xff, -1, -1, -1, -1, -1, -1}},
    {QPalette::HighlightedText, solid(0, c8(216)), solid(0, c8(63)), solid(0, c8(216)), kGrey},
    {QPalette::Link, solid(0), solid(0), solid(0), {0x00, 0x68, 0xda, 0, 0, 0xff, 0, 0, 0xff}},
    {QPalette::LinkVisited, solid(0), solid(0), solid(0), {0xff, 0, 0xff, 0xff, 0, 0xff, 0xff, 0, 0xff}},
    {QPalette::AlternateBase, solid(c8(0xf5)), solid(c8(0xf5)), solid(c8(0xf5)), kGrey},
    {QPalette::NoRole, {0, 65535, false}, {0, 65535, false}, {0, 65535, false}, kGrey},
    {QPalette::ToolTipBase, solid(c8(0xff)), solid(c8(0xff)), solid(c8(0xff)), kGrey},
    {QPalette::ToolTipText, solid(0), solid(0), solid(0), kGrey},
    {QPalette::PlaceholderText, {0, c8(128), false}, {0, c8(128), false}, {0, c8(128), false}, kGrey},
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == QPalette::NColorRoles);

QColor colourOf(const RoleRow& row, int group, const Brush& brush) {
    const int r8 = row.rgb[group * 3];
    if (r8 < 0) return QColor::fromRgba64(brush.grey, brush.grey, brush.grey, brush.alpha);
    return QColor::fromRgba64(c8(r8), c8(row.rgb[group * 3 + 1]), c8(row.rgb[group * 3 + 2]), brush.alpha);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brelka-palette-write <output folder>\n");
        return 2;
    }
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        if (kRows[role].role != role) return 1;  // the table is in the order of the roles
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/macos11.pal"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "brelka-palette-write: cannot write %s\n", qPrintable(file.fileName()));
        return 1;
    }
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_5_15);
    // The stream form of QPalette: groups Active, Disabled, Inactive, each with every role.
    for (int group = 0; group < 3; ++group) {
        for (const RoleRow& row : kRows) {
            const Brush& brush = group == 0 ? row.active : group == 1 ? row.disabled : row.inactive;
            out << quint8(brush.solid ? Qt::SolidPattern : Qt::NoBrush) << colourOf(row, group, brush)
                << QTransform();
        }
    }
    if (out.status() != QDataStream::Ok || !file.flush()) {
        std::fprintf(stderr, "brelka-palette-write: writing %s failed\n", qPrintable(file.fileName()));
        return 1;
    }
    QFile qrc(dir + QStringLiteral("/palettes.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream(&qrc) << "<!DOCTYPE RCC>\n<!-- Written by brelka-palette-write: the built-in light palette. -->\n"
                         "<RCC version=\"1.0\">\n<qresource prefix=\"/files/palettes\">\n"
                         "  <file>macos11.pal</file>\n</qresource>\n</RCC>\n";
    return 0;
}
