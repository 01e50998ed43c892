/*
 * Formats numbers with snprintf and copies, trims and matches strings byte by byte. The functions
 * keep no shared state.
 */
#include "engine/runtime/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace brelka {

std::string toText(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%i", value);
    return buffer;
}

std::string toText(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

// The range is checked before the cast because converting NaN or an out-of-range float to int is
// undefined. The upper bound is 2^31, as float cannot represent the largest int exactly.
std::string toText(float value, int decimals) {
    if (decimals <= 0) {
        int whole = 0;
        if (std::isnan(value))
            whole = 0;
        else if (value >= 2147483648.0f)
            whole = std::numeric_limits<int>::max();
        else if (value <= -2147483648.0f)
            whole = std::numeric_limits<int>::min();
        else
            whole = static_cast<int>(value);
        return toText(whole);
    }
    // The first call only measures; the second writes, its terminator landing on the string's own
    // final null.
    const int length = std::snprintf(nullptr, 0, "%#.*f", decimals, static_cast<double>(value));
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%#.*f", decimals, static_cast<double>(value));
    return text;
}

// Longer text is cut: size 4 turns "abcdef" into "abc" and answers 3.
size_t copyToBuffer(const char* text, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    size_t copied = 0;
    if (text)
        while (copied + 1 < size && text[copied] != '\0') {
            buffer[copied] = text[copied];
            ++copied;
        }
    buffer[copied] = '\0';
    return copied;
}

std::string trimSpaces(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// "a//" becomes "a/", and "/" becomes empty, a case findFiles handles separately.
std::string withoutTrailingSlash(std::string_view path) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

bool matchesWord(const char* text, const char* pattern) {
    if (!text) return false;
    if (!pattern) return true;
    if (pattern[0] == '=') return std::strcmp(text, pattern + 1) == 0;
    const std::string_view haystack(text);
    const std::string_view needle(pattern);
    // Only the first occurrence counts: "ab" does not match "xab ab", since the hit at 1 follows
    // an 'x'.
    const size_t at = haystack.find(needle);
    if (at == std::string_view::npos) return false;
    const size_t end = at + needle.size();
    const bool startsWord = at == 0 || haystack[at - 1] == ' ';
    const bool endsWord = end == haystack.size() || haystack[end] == ' ';
    return startsWord && endsWord;
}

}  // namespace brelka
