// The icon manifest (app/resources/icons/icons.txt): one entry per file name that the code
// asks for, with its design size and the variants the build renders from its SVG source.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

namespace brelka::icons {

enum class IconKind { Plain, Themed, Combined, Prebuilt };

struct IconEntry {
    QString name;      // as the code asks for it; a themed name holds "%1"
    QSize size;        // design size in pixels
    IconKind kind = IconKind::Plain;
    bool disabled = false;  // a "<name>Disabled.png" variant is drawn greyed
    bool large = true;      // a twice-size image goes under large/
    QString source;    // SVG stem
    QString state;     // look of a combined image: "", hover, pressed, disabled, selected
};

struct Manifest {
    std::vector<IconEntry> entries;
    QString error;  // empty when the text was read whole
};

Manifest parseManifest(const QString& text);

// The theme suffixes a themed name takes: "" and "Dark".
QStringList themedVariants(const QString& name);

// Every file name under small/ (and, with large, the subset under large/) of an entry.
QStringList smallFileNames(const IconEntry& entry);
QStringList largeFileNames(const IconEntry& entry);

inline QString disabledName(const QString& fileName) {
    return fileName.left(fileName.size() - 4) + QStringLiteral("Disabled.png");
}

}  // namespace brelka::icons
