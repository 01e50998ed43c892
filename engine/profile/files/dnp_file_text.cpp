// Texts of older profiles, which were stored in the user's local encoding, as UTF-8.
#include "engine/profile/files/dnp_file_p.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <string>

namespace brelka {

namespace {

// Read when the locale's code set is unknown or cannot convert a text: it maps every byte.
constexpr const char* kFallbackCodeSet = "ISO-8859-1";

// The code set of the user's default locale (from the environment); empty when unknown.
std::string userCodeSet() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return {};
    const char* codeSet = nl_langinfo_l(CODESET, locale);
    std::string name = codeSet != nullptr ? codeSet : "";
    freelocale(locale);
    return name;
}

// The whole text converted from `codeSet` to UTF-8; false on any conversion error.
bool convert(std::string_view text, const char* codeSet, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", codeSet);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four output bytes per input byte hold every character of every code set.
    std::string buffer(4 * text.size() + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    // Ends a shift state of stateful code sets.
    ok = ok && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return false;
    buffer.resize(buffer.size() - outLeft);
    out = std::move(buffer);
    return true;
}

}  // namespace

std::string legacyTextToUtf8(std::string_view text) {
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    bool plainAscii = true;
    for (char c : text) plainAscii = plainAscii && static_cast<unsigned char>(c) < 0x80;
    if (plainAscii) return std::string(text);

    std::string out;
    const std::string codeSet = userCodeSet();
    if (!codeSet.empty() && convert(text, codeSet.c_str(), out)) return out;
    if (convert(text, kFallbackCodeSet, out)) return out;
    // No converter at all: keep the ASCII characters.
    out.clear();
    for (char c : text) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return out;
}

}  // namespace brelka
