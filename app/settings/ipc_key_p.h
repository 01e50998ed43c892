// The System V key of a named cross-process object. The name maps to a key file in the
// temporary folder exactly as Qt's QSystemSemaphore and QSharedMemory map theirs (prefix,
// the name's ASCII letters, the SHA-1 of the name), so our objects and Qt's of one name are
// the same kernel object.
#pragma once

#include <QString>

#include <sys/types.h>

namespace brelka::ipc {

// The key file's path for `name` under `prefix` ("qipc_systemsem_", "qipc_sharedmemory_").
QString keyFilePath(const QString& name, const char* prefix);

struct KeyFile {
    key_t key = -1;       // -1 when the file could not be made or keyed
    bool created = false;  // this call made the file
};
// Makes the key file when it is missing and answers its key.
KeyFile keyFor(const QString& path);

}  // namespace brelka::ipc
