// Opening and replacing files at paths the user names (profiles, presets, images, samples).
// Reads never block: a FIFO, a device or a folder is refused before anything is read. A
// replacement is whole or nothing: the bytes go to a temporary file in the target's folder,
// which is synced and renamed over the target, so a full disk, a size limit or a crash leave
// the old file as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

namespace brelka {

// Opens the regular file at `path` read-only (close-on-exec); answers the descriptor, or -1
// when it is missing, unreadable or not a regular file. `size` receives the file's size.
int openUserFileDescriptor(const char* path, uint64_t* size = nullptr);
// The same as a stdio stream opened "rb", or null.
std::FILE* openUserFileStream(const char* path, uint64_t* size = nullptr);

enum class UserFileWriteResult {
    Written,
    CannotOpen,  // the target names no file that can be written, or its folder refuses a new file
    ShortWrite,  // the bytes could not all be written, synced or put in place
};

// Replaces the file at `path` by `bytes`. A symbolic link is written through to the file it
// names; an existing file keeps its permissions, a new one gets 0666 less the umask. On
// failure the old file is untouched and the temporary file removed.
UserFileWriteResult replaceUserFile(const char* path, std::span<const uint8_t> bytes);

}  // namespace brelka
