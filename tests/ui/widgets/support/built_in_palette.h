// The palette the application ships (":/files/palettes/macos11.pal"); the toolkit's default
// palette when the resource cannot be read.
#pragma once

#include <QDataStream>
#include <QFile>
#include <QPalette>

namespace brelka::test {

inline QPalette builtInPalette() {
    QPalette palette;
    QFile file(QStringLiteral(":/files/palettes/macos11.pal"));
    if (file.open(QIODevice::ReadOnly)) {
        QDataStream in(&file);
        in >> palette;
    }
    return palette;
}

}  // namespace brelka::test
