// Typed tag entries: one directory entry held in memory, with its tag number, field type
// code, count and value (one scalar, a string or a vector).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace brelka {

// Holds a directory entry in memory behind a common base, so that entries of different value types
// can be kept, copied and printed alike. The base stores tag, type code and count; the derived
// template adds the value and supplies clone and print. Code that wants the value must know the
// concrete T, since the base offers no access to it. The creator of an entry has to keep type
// code, count and T in step, as the constructors store them as given.
class TiffTagEntry {
public:
    TiffTagEntry(uint32_t tag, uint16_t type, uint32_t count)
        : tag_(tag), type_(type), count_(count) {}
    // Virtual so that deleting an entry through a base pointer, as clone returns it, also frees
    // the derived value.
    virtual ~TiffTagEntry() = default;

    // A complete copy of the entry, owned by the caller.
    virtual std::unique_ptr<TiffTagEntry> clone() const = 0;
    // Writes {tag,type,count,(value)}, without spaces or line breaks.
    virtual std::ostream& print(std::ostream& out) const = 0;

    uint32_t tag() const { return tag_; }
    uint16_t type() const { return type_; }
    // Number of elements; for ASCII the string length plus one.
    uint32_t count() const { return count_; }

protected:
    TiffTagEntry(const TiffTagEntry&) = default;
    // Protected, so that assigning through base references, which would change tag, type and count
    // but not the value, does not compile.
    TiffTagEntry& operator=(const TiffTagEntry&) = default;

private:
    uint32_t tag_;
    uint16_t type_;
    uint32_t count_;
};

// The seventeen value types an entry can hold.
template <typename T>
inline constexpr bool kTiffEntryValueType =
    std::is_same_v<T, unsigned char> || std::is_same_v<T, char> ||
    std::is_same_v<T, unsigned short> || std::is_same_v<T, short> ||
    std::is_same_v<T, unsigned int> || std::is_same_v<T, int> || std::is_same_v<T, float> ||
    std::is_same_v<T, double> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, std::vector<unsigned char>> || std::is_same_v<T, std::vector<char>> ||
    std::is_same_v<T, std::vector<unsigned short>> || std::is_same_v<T, std::vector<short>> ||
    std::is_same_v<T, std::vector<unsigned int>> || std::is_same_v<T, std::vector<int>> ||
    std::is_same_v<T, std::vector<float>> || std::is_same_v<T, std::vector<double>>;

template <typename T>
class TiffTagEntryT final : public TiffTagEntry {
    static_assert(kTiffEntryValueType<T>, "not a TIFF entry value type");

public:
    // The value is taken by copy and moved in, so a caller can hand over a large vector without
    // duplicating it.
    TiffTagEntryT(uint32_t tag, uint16_t type, uint32_t count, T value)
        : TiffTagEntry(tag, type, count), value_(std::move(value)) {}
    TiffTagEntryT(const TiffTagEntryT&) = default;
    TiffTagEntryT& operator=(const TiffTagEntryT&) = default;

    std::unique_ptr<TiffTagEntry> clone() const override;
    std::ostream& print(std::ostream& out) const override;

    T& value() { return value_; }
    const T& value() const { return value_; }
    // count() keeps its old number here; a value with another number of elements calls for a new
    // entry.
    void setValue(const T& value) { value_ = value; }

private:
    T value_;
};

// Keeps each including source from instantiating these types again. The definitions are in
// tiff_tag_entry.cpp, and the two lists must match.
extern template class TiffTagEntryT<unsigned char>;
extern template class TiffTagEntryT<char>;
extern template class TiffTagEntryT<unsigned short>;
extern template class TiffTagEntryT<short>;
extern template class TiffTagEntryT<unsigned int>;
extern template class TiffTagEntryT<int>;
extern template class TiffTagEntryT<float>;
extern template class TiffTagEntryT<double>;
extern template class TiffTagEntryT<std::string>;
extern template class TiffTagEntryT<std::vector<unsigned char>>;
extern template class TiffTagEntryT<std::vector<char>>;
extern template class TiffTagEntryT<std::vector<unsigned short>>;
extern template class TiffTagEntryT<std::vector<short>>;
extern template class TiffTagEntryT<std::vector<unsigned int>>;
extern template class TiffTagEntryT<std::vector<int>>;
extern template class TiffTagEntryT<std::vector<float>>;
extern template class TiffTagEntryT<std::vector<double>>;

// Goes through the virtual print, so a base reference is enough to print the value too.
inline std::ostream& operator<<(std::ostream& out, const TiffTagEntry& entry) {
    return entry.print(out);
}

}  // namespace brelka
