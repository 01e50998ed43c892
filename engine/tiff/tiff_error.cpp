/*
 * Builds TIFF errors and their printf-style messages: both variadic functions hand their arguments
 * to formatList(), and the text ends up in a shared immutable string, so copies of an error share
 * one message.
 */
#include "engine/tiff/tiff_error.h"

#include <cstdarg>
#include <cstdio>

namespace brelka {

TiffError::TiffError(int32_t code, const char* message)
    : code_(code), message_(std::make_shared<const std::string>(message ? message : "")) {}

TiffError::TiffError(int32_t code, const std::string& message)
    : code_(code), message_(std::make_shared<const std::string>(message)) {}

const char* TiffError::what() const noexcept { return message(); }

const char* TiffError::message() const noexcept { return message_->c_str(); }

namespace {

std::string formatList(const char* format, va_list args) {
    va_list copy;
    // The measuring pass consumes its argument list, so it runs on a copy and leaves args for the
    // second pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // Empty output and a formatting error both give an empty string.
    if (needed <= 0) return std::string();
    std::string text(static_cast<size_t>(needed), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace

std::string tiffFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatList(format, args);
    va_end(args);
    return text;
}

void throwTiffError(int32_t code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatList(format, args);
    va_end(args);
    throw TiffError(code, text);
}

}  // namespace brelka
