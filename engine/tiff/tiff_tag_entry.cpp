/*
 * Copies typed entries and prints them as text. print writes the header fields itself and leaves
 * the value to printValue, which sends scalars and vector elements through printElement. An entry
 * with tag 258, type 3, count 3 and three shorts of 8 prints as {258,3,3,([8,8,8])}.
 */
#include "engine/tiff/tiff_tag_entry.h"

namespace brelka {

namespace {

// One element in the printed form: bytes as numbers, never as characters.
template <typename E>
void printElement(std::ostream& out, const E& value) {
    // A stream would print both byte types as characters. Going through signed char gives byte
    // 0xFF as -1 even where plain char is unsigned.
    if constexpr (std::is_same_v<E, unsigned char>)
        out << static_cast<unsigned>(value);
    else if constexpr (std::is_same_v<E, char>)
        out << static_cast<int>(static_cast<signed char>(value));
    else
        out << value;
}

template <typename T>
void printValue(std::ostream& out, const T& value) {
    // Strings are tested first because they also have size() and would otherwise print as a
    // bracketed list of numbers.
    if constexpr (std::is_same_v<T, std::string>) {
        out << value;
    } else if constexpr (requires { value.size(); }) {
        out << '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out << ',';
            first = false;
            printElement(out, element);
        }
        out << ']';
    } else {
        printElement(out, value);
    }
}

}  // namespace

template <typename T>
std::unique_ptr<TiffTagEntry> TiffTagEntryT<T>::clone() const {
    return std::make_unique<TiffTagEntryT<T>>(*this);
}

template <typename T>
std::ostream& TiffTagEntryT<T>::print(std::ostream& out) const {
    // A count above 2147483647 prints as negative: 4294967295 comes out as -1.
    out << '{' << tag() << ',' << type() << ',' << static_cast<int32_t>(count()) << ",(";
    printValue(out, value_);
    return out << ")}";
}

template class TiffTagEntryT<unsigned char>;
template class TiffTagEntryT<char>;
template class TiffTagEntryT<unsigned short>;
template class TiffTagEntryT<short>;
template class TiffTagEntryT<unsigned int>;
template class TiffTagEntryT<int>;
template class TiffTagEntryT<float>;
template class TiffTagEntryT<double>;
template class TiffTagEntryT<std::string>;
template class TiffTagEntryT<std::vector<unsigned char>>;
template class TiffTagEntryT<std::vector<char>>;
template class TiffTagEntryT<std::vector<unsigned short>>;
template class TiffTagEntryT<std::vector<short>>;
template class TiffTagEntryT<std::vector<unsigned int>>;
template class TiffTagEntryT<std::vector<int>>;
template class TiffTagEntryT<std::vector<float>>;
template class TiffTagEntryT<std::vector<double>>;

}  // namespace brelka
