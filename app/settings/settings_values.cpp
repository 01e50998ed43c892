#include "app/settings/settings_values.h"

#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <cstring>

namespace brelka {
namespace {

void setFound(bool* found, bool value) {
    if (found != nullptr) *found = value;
}

// The stored value of a key, or an invalid variant when the key is absent.
QVariant storedValue(const QSettings& store, const QString& key) {
    if (!store.contains(key)) return {};
    return store.value(key);
}

bool storeValue(QSettings& store, const QString& key, const QVariant& value) {
    try {
        store.setValue(key, value);
        return true;
    } catch (...) {
        return false;
    }
}

constexpr int kBlobHeaderLength = static_cast<int>(sizeof(kBlobHeader) - 1);

bool beginsWithHeader(const QByteArray& bytes) {
    return bytes.startsWith(QByteArray::fromRawData(kBlobHeader, kBlobHeaderLength));
}

}  // namespace

int readInt(const QSettings& store, const QString& key, int defaultValue, bool* found) {
    setFound(found, false);
    try {
        const QVariant value = storedValue(store, key);
        if (!value.isValid()) return defaultValue;
        bool ok = false;
        const int result = value.toInt(&ok);
        if (!ok) return 0;
        setFound(found, true);
        return result;
    } catch (...) {
        return defaultValue;
    }
}

int readIntFromStores(std::span<QSettings* const> stores, const QString& key, int defaultValue,
                      bool* found) {
    setFound(found, false);
    for (const QSettings* store : stores) {
        if (store != nullptr && store->contains(key)) return readInt(*store, key, defaultValue, found);
    }
    return defaultValue;
}

int64_t readInt64(const QSettings& store, const QString& key, int64_t defaultValue,
                  bool* found) {
    setFound(found, false);
    try {
        const QVariant value = storedValue(store, key);
        if (!value.isValid()) return defaultValue;
        bool ok = false;
        const qlonglong result = value.toLongLong(&ok);
        if (!ok) return 0;
        setFound(found, true);
        return static_cast<int64_t>(result);
    } catch (...) {
        return defaultValue;
    }
}

bool readBool(const QSettings& store, const QString& key, bool defaultValue, bool* found) {
    bool converted = false;
    const int value = readInt(store, key, defaultValue ? 1 : 0, &converted);
    setFound(found, converted);
    if (!converted) return store.contains(key) ? false : defaultValue;
    if (value == 0 || value == 1) return value == 1;
    setFound(found, false);
    return defaultValue;
}

QString readString(const QSettings& store, const QString& key, const QString& defaultValue) {
    try {
        QVariant value = storedValue(store, key);
        if (!value.isValid()) return defaultValue;
        if (value.type() == QVariant::String) return value.toString();
        if (!value.canConvert<QString>() || !value.convert(QMetaType::QString)) {
            return defaultValue;
        }
        return value.toString();
    } catch (...) {
        return defaultValue;
    }
}

QString readPath(const QSettings& store, const QString& key, const QString& defaultValue) {
    return QDir::toNativeSeparators(
        readString(store, key, QDir::fromNativeSeparators(defaultValue)));
}

int readBlob(const QSettings& store, const QString& key, void* buffer, int capacity) {
    try {
        QVariant value = storedValue(store, key);
        if (!value.isValid()) return 0;
        if (!value.canConvert<QByteArray>() || !value.convert(QMetaType::QByteArray)) return -1;
        QByteArray bytes = value.toByteArray();
        if (bytes.isEmpty()) return -1;
        if (beginsWithHeader(bytes)) bytes.remove(0, kBlobHeaderLength);
        // The last byte is the zero that the writer appends; a value that is nothing but the
        // header has no room for it and counts as malformed.
        if (bytes.isEmpty()) return -1;
        const int length = static_cast<int>(bytes.size()) - 1;
        const int copied = std::clamp(capacity, 0, length);
        if (copied > 0 && buffer != nullptr) std::memcpy(buffer, bytes.constData(), copied);
        return length;
    } catch (...) {
        return -1;
    }
}

bool writeInt(QSettings& store, const QString& key, int value) {
    return storeValue(store, key, value);
}

bool writeInt64(QSettings& store, const QString& key, int64_t value) {
    return storeValue(store, key, static_cast<qlonglong>(value));
}

bool writeBool(QSettings& store, const QString& key, bool value) {
    return writeInt(store, key, value ? 1 : 0);
}

bool writeString(QSettings& store, const QString& key, const QString& value) {
    return storeValue(store, key, value);
}

bool writePath(QSettings& store, const QString& key, const QString& path) {
    return writeString(store, key, QDir::fromNativeSeparators(path));
}

bool writeBlob(QSettings& store, const QString& key, const void* bytes, int length) {
    try {
        QByteArray data;
        if (length > 0 && bytes != nullptr) data = QByteArray(static_cast<const char*>(bytes), length);
        data.append('\0');
        // A blob that begins with the header itself gets the header as well, so that the
        // reader, which drops one header, gives back exactly the caller's bytes.
        if (data.startsWith('@') || beginsWithHeader(data)) {
            data.prepend(kBlobHeader, kBlobHeaderLength);
        }
        return storeValue(store, key, data);
    } catch (...) {
        return false;
    }
}

}  // namespace brelka
