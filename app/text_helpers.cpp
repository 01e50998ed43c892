#include "app/text_helpers.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace brelka {

std::string toLocal8BitString(const QString& text) { return text.toLocal8Bit().toStdString(); }

QByteArray toLocal8BitBytes(const QString& text) { return text.toLocal8Bit(); }

std::string toNativePathBytes(const QString& path) {
    return toLocal8BitString(QDir::toNativeSeparators(path));
}

QString fromLocal8BitString(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<int>(text.size()));
}

QString fromLocal8BitString(const char* text) {
    return text == nullptr ? QString() : QString::fromLocal8Bit(text);
}

size_t lengthUpToNul(const char* buffer, size_t size) {
    if (buffer == nullptr) return 0;
    const void* zero = std::memchr(buffer, 0, size);
    return zero == nullptr ? size : static_cast<size_t>(static_cast<const char*>(zero) - buffer);
}

QString withoutTrailingSlash(const QString& text) {
    return text.endsWith(QLatin1Char('/')) ? text.left(text.size() - 1) : text;
}

QString appendText(const QString& text, const char* utf8) {
    return utf8 == nullptr ? text : text + QString::fromUtf8(utf8);
}

namespace {

// The suffix after the last dot of the file-name part, and whether there is a dot.
bool fileSuffix(const QString& path, QString& suffix) {
    const int nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart) return false;
    suffix = path.mid(dot + 1);
    return true;
}

}  // namespace

QString withExtension(const QString& path, const QString& extension) {
    QString suffix;
    if (fileSuffix(path, suffix) && suffix.compare(extension, Qt::CaseInsensitive) == 0) {
        return path;
    }
    return path + QLatin1Char('.') + extension;
}

QString fileNameWithExtension(const QString& path, const QString& extension) {
    return withExtension(QFileInfo(path).fileName(), extension);
}

}  // namespace brelka
