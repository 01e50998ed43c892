// Breadth-first search for files by shell pattern.
#pragma once

#include <string>
#include <vector>

namespace brelka {

// Appends to `result` the paths of the regular files under `folder` whose names match the
// shell pattern `pattern` (case-insensitive), level by level: first the files of the folder
// itself, then (when `recursive`) those of its sub-folders, and so on; within a folder in the
// order the system lists it. One trailing "/" of `folder` is removed and paths are joined
// with "/". ".", ".." and ".svn" are skipped, folders that cannot be opened are skipped, and a
// folder reached a second time (through a symbolic link) is not walked again.
void findFiles(std::vector<std::string>& result, const std::string& folder, const std::string& pattern,
               bool recursive);

}  // namespace brelka
