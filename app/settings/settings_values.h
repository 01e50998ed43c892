// Typed reading and writing of settings-store values. Every persistent setting of the
// application goes through these: booleans as the integers 0 and 1, paths with "/"
// separators, 64-bit times as plain integers, byte blobs with a trailing zero byte.
//
// Readers never fail: an absent key gives the caller's default; `found` (when given) is
// true only when the key exists and its value converts. Writers answer false when the
// store throws; nothing else is reported.
#pragma once

#include <QString>

#include <cstdint>
#include <span>

class QSettings;

namespace brelka {

// The header put in front of a blob whose stored bytes would begin with "@" (a value
// that the INI format would otherwise take for one of its type markers).
inline constexpr char kBlobHeader[] = "Brelka Video Data";

// Absent key: `defaultValue`. Present: the value as an integer, 0 when it does not convert.
int readInt(const QSettings& store, const QString& key, int defaultValue,
            bool* found = nullptr);
// readInt on each store in turn; the first store that holds the key answers.
int readIntFromStores(std::span<QSettings* const> stores, const QString& key,
                      int defaultValue, bool* found = nullptr);
int64_t readInt64(const QSettings& store, const QString& key, int64_t defaultValue,
                  bool* found = nullptr);
// readInt, then 0 -> false and 1 -> true (a present value that is not an integer reads as
// false); any other integer gives `defaultValue` with `found` false.
bool readBool(const QSettings& store, const QString& key, bool defaultValue,
              bool* found = nullptr);
// The value as text when it exists and converts, `defaultValue` otherwise.
QString readString(const QSettings& store, const QString& key,
                   const QString& defaultValue = QString());
// readString with the default in stored ("/") form; the result in native separators.
QString readPath(const QSettings& store, const QString& key,
                 const QString& defaultValue = QString());
// 0 for an absent key; -1 when the value is empty, is not a byte string or is malformed;
// otherwise the stored length n (header and trailing zero not counted), of which
// min(capacity, n) bytes are copied into `buffer`.
int readBlob(const QSettings& store, const QString& key, void* buffer, int capacity);

bool writeInt(QSettings& store, const QString& key, int value);
bool writeInt64(QSettings& store, const QString& key, int64_t value);
bool writeBool(QSettings& store, const QString& key, bool value);
bool writeString(QSettings& store, const QString& key, const QString& value);
bool writePath(QSettings& store, const QString& key, const QString& path);
bool writeBlob(QSettings& store, const QString& key, const void* bytes, int length);

}  // namespace brelka
