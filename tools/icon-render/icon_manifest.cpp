/*
 * Turns the manifest text into checked entries and derives from an entry the file names it stands
 * for. Parsing is all or nothing: the first bad line ends it, and the result then holds an error
 * text and no entries. The small and large name lists both build on the theme variants, which look
 * only at the name, so they rely on the parser's check that kind and name agree.
 */
#include "tools/icon-render/icon_manifest.h"

#include <QRegularExpression>

namespace brelka::icons {

Manifest parseManifest(const QString& text) {
    Manifest manifest;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int number = 1; number <= lines.size(); ++number) {
        // Trimming also drops the carriage return of a Windows line end and keeps the split below
        // from giving an empty first or last column.
        const QString line = lines[number - 1].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList cols = line.split(QRegularExpression(QStringLiteral("\\s+")));
        const auto fail = [&](const QString& why) {
            // The reason goes in last, so a "%1" inside it stays as text.
            manifest.error = QStringLiteral("line %1: %2").arg(number).arg(why);
            manifest.entries.clear();
            return manifest;
        };
        if (cols.size() < 5) return fail(QStringLiteral("expected five columns"));
        IconEntry entry;
        entry.name = cols[0];
        if (!entry.name.endsWith(QLatin1String(".png"))) return fail(QStringLiteral("not a .png name"));
        const QStringList size = cols[1].split(QLatin1Char('x'));
        bool okW = false, okH = false;
        // Both flags stay false unless there are exactly two parts, so "16" fails like "ax16";
        // isEmpty() then refuses a zero or negative side.
        if (size.size() == 2) entry.size = QSize(size[0].toInt(&okW), size[1].toInt(&okH));
        if (!okW || !okH || entry.size.isEmpty()) return fail(QStringLiteral("bad size ") + cols[1]);
        if (cols[2] == QLatin1String("plain")) entry.kind = IconKind::Plain;
        else if (cols[2] == QLatin1String("themed")) entry.kind = IconKind::Themed;
        else if (cols[2] == QLatin1String("combined")) entry.kind = IconKind::Combined;
        else if (cols[2] == QLatin1String("prebuilt")) entry.kind = IconKind::Prebuilt;
        else return fail(QStringLiteral("unknown kind ") + cols[2]);
        if ((entry.kind == IconKind::Themed) != entry.name.contains(QLatin1String("%1")))
            return fail(QStringLiteral("a themed name and only a themed name holds %1"));
        if (cols[3] != QLatin1String("disabled") && cols[3] != QLatin1String("-"))
            return fail(QStringLiteral("disabled column: ") + cols[3]);
        entry.disabled = cols[3] == QLatin1String("disabled");
        if (cols[4] != QLatin1String("large") && cols[4] != QLatin1String("small-only"))
            return fail(QStringLiteral("large column: ") + cols[4]);
        entry.large = cols[4] == QLatin1String("large");
        // The default stem: "open%1.png" gives "open", unless a source= option below replaces it.
        entry.source = entry.name.left(entry.name.size() - 4).remove(QStringLiteral("%1"));
        for (int i = 5; i < cols.size(); ++i) {
            if (cols[i].startsWith(QLatin1String("source="))) entry.source = cols[i].mid(7);
            else if (cols[i].startsWith(QLatin1String("state="))) entry.state = cols[i].mid(6);
            else return fail(QStringLiteral("unknown option ") + cols[i]);
        }
        manifest.entries.push_back(entry);
    }
    return manifest;
}

QStringList themedVariants(const QString& name) {
    if (!name.contains(QLatin1String("%1"))) return {name};
    // The order counts, since the renderer draws index 0 light and index 1 dark: "open%1.png"
    // gives "open.png", then "openDark.png".
    return {QString(name).arg(QString()), QString(name).arg(QStringLiteral("Dark"))};
}

QStringList smallFileNames(const IconEntry& entry) {
    // Combined images lie under combined/, so they have no name here.
    if (entry.kind == IconKind::Combined) return {};
    QStringList names;
    for (const QString& name : themedVariants(entry.name)) {
        names << name;
        if (entry.disabled) names << disabledName(name);
    }
    return names;
}

QStringList largeFileNames(const IconEntry& entry) {
    return entry.large ? smallFileNames(entry) : QStringList();
}

}  // namespace brelka::icons
