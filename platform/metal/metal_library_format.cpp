/*
 * Converts a LibraryImage to a flat little-endian byte image and back. Writer appends to a growing
 * vector; Reader walks a span, moving its position only after a bounds check and keeping the first
 * error it meets. writeLibraryImage and readLibraryImage must agree on the order and width of the
 * fields, so a change to one needs the matching change in the other. Reading stops at the first
 * failed check and never hands back a partial image.
 */
#include "platform/metal/metal_library_format.h"

#include <cstring>
#include <set>

namespace platform::metal {
namespace {

class Writer {
public:
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    }
    template <typename T>
    void number(T value) {
        // Lowest byte first, whatever the host's byte order: uint32_t 4096 becomes 00 10 00 00.
        // Negative values sign-extend to 64 bits before the shift, so int32_t -1 becomes four FF
        // bytes.
        for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    }
    void text32(const std::string& s) {
        number<uint32_t>(static_cast<uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
    std::vector<uint8_t> out;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}

    template <typename T>
    bool number(T& value, const char* what) {
        // The whole width is checked up front, so a failed read leaves both value and pos_ as they
        // were.
        if (!need(sizeof(T), what)) return false;
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(data_[pos_ + i]) << (8 * i);
        // Narrowing to T brings the sign back: FF FF FF FF read as int32_t gives -1, which is
        // kNoOffsetParameter.
        value = static_cast<T>(v);
        pos_ += sizeof(T);
        return true;
    }
    // The length prefix is 32 bits when wide, as text32 writes it, and 16 bits otherwise, as for
    // function names.
    bool text(std::string& s, uint32_t limit, const char* what, bool wide) {
        uint32_t size = 0;
        if (wide) {
            if (!number(size, what)) return false;
        } else {
            uint16_t narrow = 0;
            if (!number(narrow, what)) return false;
            size = narrow;
        }
        if (size > limit) return fail(std::string(what) + " is longer than " + std::to_string(limit) + " bytes");
        if (!need(size, what)) return false;
        s.assign(reinterpret_cast<const char*>(data_.data() + pos_), size);
        pos_ += size;
        return true;
    }
    bool skip(size_t size, const char* what) {
        if (!need(size, what)) return false;
        pos_ += size;
        return true;
    }
    bool fail(const std::string& reason) {
        // The first reason wins. The constant false result lets callers chain checks as "condition
        // || fail(reason)".
        if (error_.empty()) error_ = reason;
        return false;
    }
    size_t remaining() const { return data_.size() - pos_; }
    size_t position() const { return pos_; }
    const uint8_t* at() const { return data_.data() + pos_; }
    const std::string& error() const { return error_; }

private:
    bool need(size_t size, const char* what) {
        // pos_ never passes the end, so remaining() cannot wrap, and comparing with it avoids the
        // overflow that pos_ + size could cause.
        if (size <= remaining()) return true;
        return fail(std::string("truncated at ") + what);
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    std::string error_;
};

bool readMember(Reader& r, ArgumentMember& m) {
    uint8_t kind = 0, reserved = 0;
    if (!r.number(m.index, "a member index") || !r.number(kind, "a member kind") ||
        !r.number(reserved, "a member kind") || !r.number(m.size, "a member size") ||
        !r.number(m.offsetParameter, "a member offset parameter"))
        return false;
    // Checked before the cast, so m.kind only ever holds a named enumerator.
    if (kind > 1 || reserved != 0) return r.fail("unknown member kind " + std::to_string(kind));
    m.kind = static_cast<ArgumentMember::Kind>(kind);
    // A buffer member can feed two parameters, its pointer and its offset, so positions may run to
    // twice the member limit: 0 to 511.
    if (m.index >= kMaxFunctionMembers * 2) return r.fail("member index " + std::to_string(m.index) + " is too large");
    if (m.kind == ArgumentMember::Kind::Constant) {
        if (m.size != 1 && m.size != 2 && m.size != 4 && m.size != 8)
            return r.fail("constant size " + std::to_string(m.size) + " is not 1, 2, 4 or 8");
        if (m.offsetParameter != kNoOffsetParameter) return r.fail("a constant has an offset parameter");
    } else {
        if (m.size == 0 || m.size > 4096) return r.fail("element size " + std::to_string(m.size) + " is out of range");
        // The limit is cast to int32_t to keep the comparison signed; compared as unsigned, -1
        // would turn into a huge number and be refused.
        if (m.offsetParameter < kNoOffsetParameter || m.offsetParameter >= int32_t(kMaxFunctionMembers * 2))
            return r.fail("offset parameter " + std::to_string(m.offsetParameter) + " is out of range");
    }
    return true;
}

}  // namespace

std::vector<uint8_t> writeLibraryImage(const LibraryImage& image) {
    Writer w;
    w.bytes(kLibraryImageMagic, sizeof(kLibraryImageMagic));
    w.number<uint32_t>(kLibraryImageVersion);
    w.text32(image.source);
    w.text32(image.options);
    w.number<uint32_t>(static_cast<uint32_t>(image.functions.size()));
    for (const FunctionLayout& f : image.functions) {
        w.number<uint16_t>(static_cast<uint16_t>(f.name.size()));
        w.bytes(f.name.data(), f.name.size());
        w.number<uint32_t>(static_cast<uint32_t>(f.members.size()));
        for (const ArgumentMember& m : f.members) {
            // A member record takes 14 bytes: 4 for the index, 1 for the kind, 1 reserved, 4 for
            // the size and 4 for the offset parameter.
            w.number<uint32_t>(m.index);
            w.number<uint8_t>(static_cast<uint8_t>(m.kind));
            w.number<uint8_t>(0);
            w.number<uint32_t>(m.size);
            w.number<int32_t>(m.offsetParameter);
        }
    }
    return std::move(w.out);
}

std::optional<LibraryImage> readLibraryImage(std::span<const uint8_t> data, std::string* error) {
    Reader r(data);
    LibraryImage image;
    uint32_t version = 0, functionCount = 0;
    // The order matters: skip proves that the magic's 8 bytes exist before memcmp reads them, and
    // && stops at the first failure, so the version is accepted before any later field is parsed.
    const bool header = r.skip(sizeof(kLibraryImageMagic), "the magic") &&
                        (std::memcmp(data.data(), kLibraryImageMagic, sizeof(kLibraryImageMagic)) == 0 ||
                         r.fail("not a library image (bad magic)")) &&
                        r.number(version, "the version") &&
                        (version == kLibraryImageVersion || r.fail("unknown version " + std::to_string(version))) &&
                        r.text(image.source, kMaxLibrarySourceBytes, "the source", true) &&
                        r.text(image.options, kMaxLibraryOptionsBytes, "the options", true) &&
                        r.number(functionCount, "the function count") &&
                        (functionCount <= kMaxLibraryFunctions || r.fail("too many functions"));
    bool ok = header;
    std::set<std::string> names;
    for (uint32_t i = 0; ok && i < functionCount; ++i) {
        FunctionLayout f;
        uint32_t memberCount = 0;
        ok = r.text(f.name, kMaxFunctionNameBytes, "a function name", false) &&
             (!f.name.empty() || r.fail("a function has no name")) &&
             (names.insert(f.name).second || r.fail("function " + f.name + " is listed twice")) &&
             r.number(memberCount, "a member count") &&
             (memberCount <= kMaxFunctionMembers || r.fail("function " + f.name + " has too many members"));
        // Fresh for each function: two functions may both use index 0, but one function may not
        // use it twice.
        std::set<uint32_t> indices;
        for (uint32_t k = 0; ok && k < memberCount; ++k) {
            ArgumentMember m;
            ok = readMember(r, m) &&
                 (indices.insert(m.index).second || r.fail("function " + f.name + " repeats member index " + std::to_string(m.index)));
            f.members.push_back(m);
        }
        image.functions.push_back(std::move(f));
    }
    // The table must end exactly at the end of the data; even one extra byte rejects the image.
    if (ok && r.remaining() != 0) ok = r.fail(std::to_string(r.remaining()) + " bytes after the function table");
    if (!ok) {
        if (error) *error = "damaged library image: " + r.error();
        return std::nullopt;
    }
    return image;
}

}  // namespace platform::metal
