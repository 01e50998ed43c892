// Small conversions shared across the application layer. Local 8-bit text is UTF-8: the
// start-up makes UTF-8 the locale's codec before anything converts paths.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

namespace brelka {

std::string toLocal8BitString(const QString& text);
QByteArray toLocal8BitBytes(const QString& text);
// The path in native separators, as local 8-bit text.
std::string toNativePathBytes(const QString& path);
QString fromLocal8BitString(const std::string& text);
// A null pointer gives a null string.
QString fromLocal8BitString(const char* text);

// The position of the first zero byte of the buffer, or `size` when it holds none.
size_t lengthUpToNul(const char* buffer, size_t size);
// The text without one final "/".
QString withoutTrailingSlash(const QString& text);
// The text followed by `utf8` decoded as UTF-8 (nothing for a null pointer).
QString appendText(const QString& text, const char* utf8);

// The path unchanged when the suffix of its file name (after the last dot) is `extension`
// ignoring case; otherwise the path followed by "." and the extension.
QString withExtension(const QString& path, const QString& extension);
// withExtension applied to the file-name part of the path (the result has no folder).
QString fileNameWithExtension(const QString& path, const QString& extension);

}  // namespace brelka
