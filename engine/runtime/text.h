// Text conversions and small string helpers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brelka {

// Decimal form ("%i").
std::string toText(int value);

// Shortest form ("%g").
std::string toText(float value);

// decimals > 0: fixed notation with that many decimals, the decimal point always written
// ("%#.*f"). decimals <= 0: the value truncated towards zero and written as an integer; values
// beyond the int range give its nearest end, NaN gives 0.
std::string toText(float value, int decimals);

// Copies at most size - 1 characters of text (null: none) into buffer and always terminates
// it when size > 0. Answers the number of characters copied.
size_t copyToBuffer(const char* text, char* buffer, size_t size);

// The text without leading and trailing space characters (only ' ').
std::string trimSpaces(std::string_view text);

// The path without one final "/".
std::string withoutTrailingSlash(std::string_view path);

// Word match of a pattern in a text (device and model names): a null text never matches, a
// null pattern always does. A pattern "=rest" matches a text equal to rest. Otherwise the
// first occurrence of the pattern must begin at the start of the text or after a space and
// end at the end of the text or before a space.
bool matchesWord(const char* text, const char* pattern);

}  // namespace brelka
