/*
 * Copies a tree of preset files into the user's folder and deletes a fixed list of outdated ones
 * there. Both functions work on a root without a trailing slash, to which they append paths that
 * begin with one. Each entry is handled on its own, so a failure leaves the others unaffected.
 */
#include "app/preset_installation.h"

#include "app/text_helpers.h"
#include "engine/runtime/text_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <vector>

namespace brelka {
namespace {

// Files and folders of earlier releases, in removal order; a folder goes only when empty.
struct ObsoleteEntry {
    const char* path;
    bool folder;
};
// The files of a folder stand before the folder itself, since rmdir fails while anything is left
// inside. New entries have to keep that order.
constexpr ObsoleteEntry kObsoletePresets[] = {
    {"/General/Apply maximum noise reduction.kfp", false},
    {"/Advanced/Repeated frames from in-camera NR/Each frame is repeated three times.kfp", false},
    {"/Advanced/Repeated frames from in-camera NR/Each frame is repeated two times.kfp", false},
    {"/Advanced/Repeated frames from in-camera NR/Use temporal filter only.kfp", false},
    {"/Advanced/Repeated frames from in-camera NR", true},
    {"/Advanced/Artifacts of compression and sharpening/Additionally clean up edges of objects.kfp", false},
    {"/Advanced/Artifacts of compression and sharpening", true},
};

}  // namespace

int installPresets(const QString& sourceFolder, const QString& targetRoot) {
    const QString source = QDir::cleanPath(sourceFolder);
    const QString root = withoutTrailingSlash(targetRoot);
    std::vector<std::string> files;
    findFiles(files, toLocal8BitString(source), "*.kfp", true);

    int copied = 0;
    for (const std::string& file : files) {
        const QFileInfo info(fromLocal8BitString(file));
        // The file's folder relative to the installed presets ("" for the top level).
        const QString folder = info.path();
        // The slash in the test keeps siblings out: with source "/app/Presets", the folder
        // "/app/Presets2" is not below it.
        if (folder != source && !folder.startsWith(source + QLatin1Char('/'))) continue;
        // With source "/app/Presets", a file in "/app/Presets/General" gives "/General"; one
        // directly in the source gives "", so it lands in the root.
        const QString relative = folder.mid(source.size());
        const QString targetFolder = root + relative;
        if (!QDir().mkpath(targetFolder)) continue;
        const QString target = targetFolder + QLatin1Char('/') + info.fileName();
        // QFile::copy refuses to overwrite, so the old file has to go first. If it cannot be
        // removed, the copy fails and is not counted.
        if (QFileInfo::exists(target)) QFile::remove(target);
        if (QFile::copy(info.filePath(), target)) ++copied;
    }
    return copied;
}

void removeObsoletePresets(const QString& targetRoot) {
    const QString root = withoutTrailingSlash(targetRoot);
    for (const ObsoleteEntry& entry : kObsoletePresets) {
        const QString path = root + QString::fromUtf8(entry.path);
        if (entry.folder) {
            QDir().rmdir(path);  // only an empty folder goes
        } else {
            // Goes by path alone, without looking at the content; a file that is already absent is
            // simply passed over.
            QFile::remove(path);
        }
    }
}

}  // namespace brelka
