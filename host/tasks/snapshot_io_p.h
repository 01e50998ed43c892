// Plain values and names in the snapshot bytes of the profile and preset records: values
// as they lie in memory, names as a 64-bit byte count and their UTF-8 bytes.
#pragma once

#include "engine/core/mem_file.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace brelka::snapshot {

template <typename T>
void writeValue(MemFile& file, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    file.write(&value, sizeof(value));
}

template <typename T>
void readValue(MemFile& file, T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    file.read(&value, sizeof(value));
}

inline void writeName(MemFile& file, const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    writeValue(file, int64_t(utf8.size()));
    file.write(utf8.constData(), size_t(utf8.size()));
}

inline QString readName(MemFile& file) {
    int64_t length = 0;
    readValue(file, length);
    // The reads stop at the end of the file; no more room than it holds is taken.
    const size_t count = std::min<uint64_t>(uint64_t(std::max<int64_t>(length, 0)), file.remaining());
    QByteArray utf8(int(count), Qt::Uninitialized);
    file.read(utf8.data(), count);
    return QString::fromUtf8(utf8);
}

// The file's whole content.
inline QByteArray fileBytes(const MemFile& file) {
    return QByteArray(reinterpret_cast<const char*>(file.data()), int(file.size()));
}

inline MemFile fileOf(const QByteArray& bytes) {
    MemFile file(size_t(bytes.size()));
    file.write(bytes.constData(), size_t(bytes.size()));
    file.seek(0);
    return file;
}

}  // namespace brelka::snapshot
