// Output files written whole or not at all, and the checks of output paths that run before
// any work: a frame or project is written to a temporary file beside its target, which
// replaces the target only once every byte is written and the file is closed, so that a
// failed write (a full disk, a size limit) never leaves a cut-short file under the final
// name and never destroys an earlier good one.
#pragma once

#include <functional>
#include <string>

class QIODevice;

namespace brelka::standin {

// Writes `path` with the bytes `write` puts into the device (it answers false with a reason
// in `error`), through a hidden temporary file beside it that is synced and renamed. Throws
// HostError naming the file and the reason; on failure the target is as it was and the
// temporary file is gone.
void writeFileWhole(const std::string& path, const std::function<bool(QIODevice&, std::string&)>& write);

// Throws HostError unless a file can be made in `folder` (an existing folder).
void checkWritableFolder(const std::string& folder, const std::string& what);
// Throws HostError unless `path` can be written: not a folder, in an existing folder in
// which a file can be made.
void checkWritableFile(const std::string& path, const std::string& what);
// Throws HostError when the output folder is the input folder or lies inside it (the
// rendered frames would mix with, or replace, the clip's own).
void refuseOutputInsideInput(const std::string& input, const std::string& output);

}  // namespace brelka::standin
