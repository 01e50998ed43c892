/*
 * Walks a folder tree breadth first and appends the regular files whose names fit a shell pattern,
 * ignoring case. Each pass reads the folders in level and gathers their subfolders in next;
 * without recursion next stays empty and one pass ends the walk. Whatever cannot be opened or
 * examined is passed over, and entries already in result stay.
 */
#include "engine/runtime/text_files.h"

#include "engine/runtime/text.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <set>
#include <utility>

namespace brelka {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Following ".." would lead the walk out of the requested folder, as the parent is not yet among
// the visited ones.
bool skippedName(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strcmp(name, ".svn") == 0;
}

}  // namespace

void findFiles(std::vector<std::string>& result, const std::string& folder, const std::string& pattern,
               bool recursive) {
    // Folders already walked, by device and inode, so that links back up the tree end.
    std::set<std::pair<dev_t, ino_t>> visited;
    // "/" joins as "" + "/" + name but is opened as "/"; an empty folder name opens nothing.
    const bool fromRoot = folder == "/";
    std::vector<std::string> level{withoutTrailingSlash(folder)};
    while (!level.empty()) {
        std::vector<std::string> next;
        for (const std::string& current : level) {
            const char* openPath = current.empty() && fromRoot ? "/" : current.c_str();
            struct stat info {};
            // stat follows links, so a linked folder is identified by its target and walked once,
            // under the path that reached it first.
            if (stat(openPath, &info) != 0 || !S_ISDIR(info.st_mode)) continue;
            if (!visited.insert({info.st_dev, info.st_ino}).second) continue;
            DirHandle dir(opendir(openPath));
            if (!dir) continue;
            while (const dirent* entry = readdir(dir.get())) {
                if (skippedName(entry->d_name)) continue;
                std::string path = current + '/' + entry->d_name;
                struct stat entryInfo {};
                if (stat(path.c_str(), &entryInfo) != 0) continue;  // dangling link, vanished entry
                if (S_ISDIR(entryInfo.st_mode)) {
                    if (recursive) next.push_back(std::move(path));
                } else if (S_ISREG(entryInfo.st_mode) &&
                           fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD) == 0) {
                    result.push_back(std::move(path));
                }
            }
        }
        level = std::move(next);
    }
}

}  // namespace brelka
