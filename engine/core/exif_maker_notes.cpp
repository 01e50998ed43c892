/*
 * Finds the ISO speed in the raw maker notes of Canon, Nikon, Casio and Pentax cameras, and for
 * Nikon also sharpness and noise reduction. Mostly a NoteReader is laid over the note's bytes, the
 * entry count is read, and readEntry decodes one 12-byte entry after another until the wanted tag
 * turns up; newer Nikon notes are opened as a TIFF stream instead. The reader carries the byte
 * order, which entryCount may flip, so the count must be read before the entries. An ISO of 0
 * means that no usable speed was found.
 */
#include "engine/core/exif_maker_notes_p.h"

#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_image_file.h"
#include "engine/tiff/tiff_tag_entry.h"
#include "engine/tiff/tiff_types.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace brelka::exif_notes {

namespace {

// Two bytes of tag, two of type, four of count and four of value. The 64-bit type makes the offset
// products in the loops 64-bit too.
constexpr uint64_t kEntrySize = 12;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Names match anywhere in the text, so the pattern "D7" also covers "NIKON D70" and "NIKON D7000".
bool containsAny(std::string_view text, std::span<const std::string_view> parts) {
    for (std::string_view part : parts)
        if (contains(text, part)) return true;
    return false;
}

// The entry count at `at`, tried in the note's byte order and then in the other one;
// false when neither gives at most `maxCount`.
bool entryCount(NoteReader& note, uint64_t at, uint16_t maxCount, uint16_t& count) {
    if (!note.read16(at, count)) return false;
    if (count <= maxCount) return true;
    // A count that is too large is taken as a sign of the wrong byte order: 5 entries read the
    // wrong way round give 0x0500 = 1280, above the limit, and the second read gives 5. The reader
    // keeps the new order, which the entries that follow depend on.
    note.setBigEndian(!note.bigEndian());
    note.read16(at, count);
    return count <= maxCount;
}

int32_t roundedIso(double value) {
    // The negated comparison also catches NaN, which fails every ordered comparison. The upper
    // bound keeps the rounded result inside int32_t.
    if (!(value >= 0.0) || value > INT32_MAX) return 0;
    return static_cast<int32_t>(std::lround(value));
}

// ---- Canon --------------------------------------------------------------------------------

constexpr uint16_t kCanonMaxEntries = 180;
constexpr uint16_t kCanonCameraSettings = 1;
constexpr uint16_t kCanonShotInfo = 4;

// ISO from CameraSettings element 16.
int32_t canonSettingsIso(uint16_t value) {
    // Above 16384 the low 14 bits hold the speed itself: 16584 & 16383 = 200. A result over 6400
    // is rejected as 0.
    if (value > 16384) {
        const int32_t iso = value & 16383;
        return iso <= 6400 ? iso : 0;
    }
    static constexpr int32_t kSpeeds[] = {50, 100, 200, 400, 800};
    // Codes 16 to 20 index the table, so 17 gives 100. Other values answer 0, which lets canonIso
    // fall back on the shot information.
    if (value >= 16 && value <= 20) return kSpeeds[value - 16];
    return 0;
}

// A Canon EV value in 1/32 steps, with the thirds of 12 and 20.
double canonEv(int32_t value) {
    // The magnitude is split into whole steps of 32 and a remainder, and the sign is put back at
    // the end. For 172 the whole part is 160 and the remainder 12 becomes 10.67, giving 170.67 /
    // 32 = 5.33 EV.
    const int32_t n = std::abs(value);
    double fraction = n & 31;
    const int32_t whole = n - (n & 31);
    if ((n & 31) == 12)
        fraction = 32.0 / 3.0;
    else if ((n & 31) == 20)
        fraction = 64.0 / 3.0;
    const int sign = value < 0 ? -1 : (value > 0 ? 1 : 0);
    return sign * (whole + fraction) / 32.0;
}

// Where an array of `count` 16-bit elements lies inside the note, or false.
bool arrayInsideNote(const MakerNote& note, const NoteReader& reader, const NoteEntry& entry,
                     uint64_t& at) {
    // The entry stores an offset from the start of the TIFF stream, while the reader counts from
    // the start of the note. With the note at 500, a value of 620 means byte 120. The comparison
    // comes first so that the unsigned subtraction cannot wrap.
    if (entry.value < note.streamOffset) return false;
    at = entry.value - note.streamOffset;
    // The count is widened before doubling, since a 32-bit product could overflow and pass the
    // check with a small size.
    return reader.has(at, uint64_t{entry.count} * 2);
}

// ---- Nikon --------------------------------------------------------------------------------

constexpr std::string_view kNikonType3Models[] = {
    "D100",  "D200",  "D300",  "D2H",   "D2X",   "D3",    "D4",    "D5",    "D60",   "D7",
    "D8",    "D90",   "E2000", "E2100", "E2200", "E3100", "E3200", "E3500", "E3700", "E4100",
    "E4200", "E4300", "E4500", "E4600", "E4800", "E5200", "E5400", "E5600", "E5700", "E5900",
    "E7600", "E7900", "E8400", "E8700", "E8800", "AW1",   "L1",    "L2",    "L3",    "L4",
    "L5",    "L6",    "L7",    "L8",    "P1",    "P2",    "P3",    "P4",    "P5",    "P6",
    "P7",    "P8",    "P9",    "SQ",    "S01",   "S1",    "S2",    "S3",    "S4",    "S5",
    "S6",    "S7",    "S8",    "S9",
};
// Adding or removing a model means changing this number as well.
static_assert(std::size(kNikonType3Models) == 64);
// The blank in "D1 " belongs to the pattern and keeps it from matching names such as "D100".
constexpr std::string_view kNikonType2Models[] = {"D1X",  "D1H",  "D1 ",  "E5000", "E995",
                                                  "E990", "E885", "E880", "E775"};
constexpr std::string_view kNikonType1Models[] = {"E950", "E900", "E800", "E700"};

constexpr uint16_t kNikonMaxEntries = 50;
constexpr size_t kNikonMinNote = 9;
constexpr size_t kNikonTiffStart = 10;
constexpr uint16_t kNikonIsoTag = 2;
constexpr uint16_t kNikonSharpnessTag = 6;
constexpr uint16_t kNikonPictureControlTag = 35;
constexpr uint16_t kNikonIsoInfoTag = 37;
constexpr uint16_t kNikonNoiseReductionTag = 177;

// Elements of a SHORT entry held as one value or a vector.
std::vector<unsigned short> shortValues(const TiffTagEntry* entry) {
    // The cast of a null entry gives null, so a missing tag ends in an empty list and callers need
    // no check of their own.
    if (auto* one = dynamic_cast<const TiffTagEntryT<unsigned short>*>(entry)) return {one->value()};
    if (auto* list = dynamic_cast<const TiffTagEntryT<std::vector<unsigned short>>*>(entry))
        return list->value();
    return {};
}

// Bytes of an UNDEFINED entry held as one value or a vector.
std::vector<uint8_t> undefinedBytes(const TiffTagEntry* entry) {
    if (entry == nullptr || entry->type() != TiffType::Undefined) return {};
    if (auto* one = dynamic_cast<const TiffTagEntryT<char>*>(entry))
        return {static_cast<uint8_t>(one->value())};
    if (auto* list = dynamic_cast<const TiffTagEntryT<std::vector<char>>*>(entry))
        return std::vector<uint8_t>(list->value().begin(), list->value().end());
    return {};
}

int32_t nikonSharpness(std::string_view text) {
    // The text is cut at its first zero byte and then compared whole, so the padding blanks count:
    // "LOW   " is known, "LOW" is not.
    text = text.substr(0, text.find('\0'));
    if (text == "NONE  ") return 3;
    if (text == "LOW   ") return 1;
    if (text == "NORMAL") return 0;
    if (text == "HIGH  ") return 2;
    return -1;  // "AUTO  " and anything else
}

// The note from byte 10 on is a TIFF stream with its own byte order and offsets. Only its
// first directory is looked at: notes inside it are never followed.
void nikonEmbeddedNotes(const MakerNote& note, std::string_view modelUpper, NikonNotes& out) {
    // More than ten bytes are required, so the subtraction below cannot wrap and the stream has at
    // least one byte.
    if (note.bytes.size() <= kNikonTiffStart) return;
    const size_t size = note.bytes.size() - kNikonTiffStart;
    if (size > static_cast<size_t>(INT32_MAX)) return;
    TiffImageFile file;
    // Opened for reading only: the library never writes to the note's bytes.
    file.openMemory(const_cast<uint8_t*>(note.bytes.data() + kNikonTiffStart),
                    static_cast<int32_t>(size), "r");
    const TiffDirectory* dir = file.directory(0);
    if (dir == nullptr) return;

    // The first value above 1 wins: {0, 400} gives 400 and {200, 400} gives 200. Values 0 and 1
    // are not taken as speeds.
    if (const TiffTagEntry* iso = dir->findTag(kNikonIsoTag)) {
        if (iso->type() == TiffType::Short) {
            const std::vector<unsigned short> values = shortValues(iso);
            if (!values.empty() && values[0] > 1)
                out.iso = values[0];
            else if (values.size() > 1 && values[1] > 1)
                out.iso = values[1];
        } else {
            const std::vector<uint8_t> bytes = undefinedBytes(iso);
            // Four zero bytes stand for ISO 100 on models containing "D300". Otherwise the speed
            // stays unset and the ISO info entry below is tried.
            if (bytes == std::vector<uint8_t>(4, 0) && contains(modelUpper, "D300")) out.iso = 100;
        }
    }
    if (out.iso == 0) {
        const std::vector<uint8_t> info = undefinedBytes(dir->findTag(kNikonIsoInfoTag));
        // The first byte counts twelfths of a stop, with 60 meaning ISO 100: 72 gives 72 / 12 - 5
        // = 1, so 100 * 2 = 200.
        if (!info.empty()) out.iso = roundedIso(100.0 * std::exp2(info[0] / 12.0 - 5.0));
    }
    // An unknown text still counts as found, with sharpness -1.
    if (auto* text = dynamic_cast<const TiffTagEntryT<std::string>*>(dir->findTag(kNikonSharpnessTag))) {
        out.sharpnessFound = true;
        out.sharpness = nikonSharpness(text->value());
    }
    // This runs after the text entry on purpose of order: a picture control value in range
    // replaces the text's result. It is stored unchanged as 128 to 137, apart from the codes 0 to
    // 3.
    const std::vector<uint8_t> control = undefinedBytes(dir->findTag(kNikonPictureControlTag));
    if (control.size() > 50 && control[50] >= 128 && control[50] <= 137) {
        out.sharpnessFound = true;
        out.sharpness = control[50];
    }
    if (const TiffTagEntry* nr = dir->findTag(kNikonNoiseReductionTag); nr && nr->type() == TiffType::Short) {
        const std::vector<unsigned short> values = shortValues(nr);
        if (values.size() == 1) {
            const unsigned short v = values[0];
            // These are the values that noiseReductionText can name. Another value, or an entry
            // with several values, leaves the setting marked as not found.
            if (v == 0 || v == 1 || v == 2 || v == 4 || v == 6) {
                out.noiseReductionFound = true;
                out.noiseReduction = v;
            }
        }
    }
}

// The older formats: a directory of 12-byte entries at `countAt`.
int32_t nikonDirectoryIso(const MakerNote& note, int type) {
    NoteReader reader(note.bytes, note.bigEndian);
    // Type 2 notes begin directly with the entry count, while type 1 notes have eight bytes before
    // it.
    const uint64_t countAt = type == 2 ? 0 : 8;
    uint16_t count = 0;
    if (!entryCount(reader, countAt, kNikonMaxEntries, count)) return 0;
    for (uint16_t i = 0; i < count; ++i) {
        NoteEntry entry;
        // An entry that runs past the note ends the walk, so a cut-off directory still yields what
        // its complete entries hold.
        if (!readEntry(reader, countAt + 2 + i * kEntrySize, entry)) break;
        if (entry.type != TiffType::Short) continue;
        uint16_t first = 0, second = 0;
        if (type == 2 && entry.tag == 2) {
            // Two SHORT values fit into the four-byte value field, so they are read in place at
            // valueAt instead of through an offset. For 0 and 400 the answer is 400; a first value
            // of 2 or more gives 0.
            reader.read16(entry.valueAt, first);
            reader.read16(entry.valueAt + 2, second);
            return first < 2 ? second : 0;
        }
        if (type == 1 && entry.tag == 6) {
            reader.read16(entry.valueAt, first);
            // Here the entry holds a code, not a speed: 2 means ISO 160. Codes outside the list,
            // such as 1 or 3, answer 0.
            switch (first) {
                case 0: return 80;
                case 2: return 160;
                case 4: return 320;
                case 5: return 100;
                default: return 0;
            }
        }
    }
    return 0;
}

// ---- Pentax -------------------------------------------------------------------------------

struct PentaxCode {
    uint16_t code;
    int32_t iso;
};
// The table mixes small codes with literal speeds, so 6, 100 and 260 all mean ISO 100. It is
// searched from the front, so the rows need no sorting.
constexpr PentaxCode kPentaxCodes[] = {
    {3, 50},     {50, 50},     {258, 50},    {4, 64},      {5, 80},      {6, 100},   {100, 100},
    {260, 100},  {7, 125},     {125, 125},   {8, 160},     {160, 160},   {9, 200},   {200, 200},
    {262, 200},  {10, 250},    {250, 250},   {11, 320},    {320, 320},   {12, 400},  {264, 400},
    {400, 400},  {13, 500},    {14, 640},    {15, 800},    {266, 800},   {800, 800}, {16, 1000},
    {17, 1250},  {18, 1600},   {268, 1600},  {1600, 1600}, {21, 3200},   {270, 3200}, {3200, 3200},
    {22, 4000},  {23, 5000},   {24, 6400},   {259, 70},    {261, 140},   {263, 280}, {265, 560},
    {267, 1100}, {269, 2200},
};

constexpr uint16_t kPentaxMaxEntries = 180;

}  // namespace

// ---- NoteReader ---------------------------------------------------------------------------

bool NoteReader::read16(uint64_t at, uint16_t& value) const {
    // On failure `value` is left untouched. Callers that ignore the result therefore set it to 0
    // beforehand.
    if (!has(at, 2)) return false;
    const uint8_t* p = bytes_.data() + at;
    // Joining single bytes works at odd offsets and does not depend on the byte order of the
    // machine.
    value = big_ ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
    return true;
}

bool NoteReader::read32(uint64_t at, uint32_t& value) const {
    if (!has(at, 4)) return false;
    const uint8_t* p = bytes_.data() + at;
    // Each shifted byte is widened first; as a plain int, a byte of 128 or more shifted by 24
    // would reach the sign bit.
    value = big_ ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                 : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    return true;
}

bool NoteReader::startsWith(std::string_view prefix) const {
    // The length check must precede the view, which would otherwise reach past a short note.
    // Comparing by length lets a prefix contain zero bytes.
    return has(0, prefix.size()) &&
           std::string_view(reinterpret_cast<const char*>(bytes_.data()), prefix.size()) == prefix;
}

bool readEntry(const NoteReader& note, uint64_t at, NoteEntry& entry) {
    // This one check covers the twelve bytes read below, so the results of those reads can be
    // ignored. On failure the entry is unchanged.
    if (!note.has(at, kEntrySize)) return false;
    note.read16(at, entry.tag);
    note.read16(at + 2, entry.type);
    note.read32(at + 4, entry.count);
    // Both forms are kept: valueAt is where the field lies, for small values stored in place, and
    // value is its content as a 32-bit number, used as an offset.
    entry.valueAt = at + 8;
    note.read32(at + 8, entry.value);
    return true;
}

// ---- makers -------------------------------------------------------------------------------

int32_t canonIso(const MakerNote& note) {
    NoteReader reader(note.bytes, note.bigEndian);
    uint16_t count = 0;
    if (!entryCount(reader, 0, kCanonMaxEntries, count)) return 0;
    int32_t settingsIso = 0;
    int32_t shotIso = 0;
    bool settingsSeen = false;
    bool shotSeen = false;
    for (uint16_t i = 0; i < count; ++i) {
        NoteEntry entry;
        if (!readEntry(reader, 2 + i * kEntrySize, entry)) break;
        if (entry.type != TiffType::Short) continue;
        uint64_t at = 0;
        // The first matching entry settles it, even when its array turns out to lie outside the
        // note. Element 16 is needed, hence a count above 16; it starts 32 bytes into the array.
        if (entry.tag == kCanonCameraSettings && !settingsSeen && entry.count > 16) {
            settingsSeen = true;
            uint16_t value = 0;
            if (arrayInsideNote(note, reader, entry, at) && reader.read16(at + 2 * 16, value))
                settingsIso = canonSettingsIso(value);
        } else if (entry.tag == kCanonShotInfo && !shotSeen && entry.count >= 3) {
            shotSeen = true;
            uint16_t auto1 = 0, base2 = 0;
            if (arrayInsideNote(note, reader, entry, at) && reader.read16(at + 2, auto1) &&
                reader.read16(at + 4, base2)) {
                // The stored 16-bit values are signed, so 0xFFE0 has to become -32 before the sum
                // is taken.
                const int32_t e1 = static_cast<int16_t>(auto1);
                const int32_t e2 = static_cast<int16_t>(base2);
                int32_t m = e2 + e1;
                // A sum below 1 is dropped in favour of the base value alone.
                if (m < 1) m = e2;
                const double ev = canonEv(m);
                // EV 5 is ISO 100: a base of 160 and an auto value of 32 give 192 / 32 = 6 and 100
                // * 64 / 32 = 200. The accepted range of 3 to 16 corresponds to ISO 25 to 204800.
                if (ev >= 3.0 && ev <= 16.0) shotIso = roundedIso(100.0 * std::exp2(ev) / 32.0);
            }
        }
    }
    // Camera settings take priority, whatever the order of the two entries in the note.
    return settingsIso != 0 ? settingsIso : shotIso;
}

// The model must already be in upper case, because the patterns are. The lists are tried in the
// order 3, 2, 1, and the first match decides.
int nikonNoteType(std::string_view modelUpper, const MakerNote& note) {
    int type = 0;
    if (containsAny(modelUpper, kNikonType3Models))
        type = 3;
    else if (containsAny(modelUpper, kNikonType2Models))
        type = 2;
    else if (containsAny(modelUpper, kNikonType1Models))
        type = 1;
    // A note starting with "Nikon" is handled as an embedded TIFF when the model is unlisted or of
    // type 2, except for COOLSCAN models. Type 1 is left alone, since its directory is read from
    // byte 8.
    if ((type == 2 || type == 0) && NoteReader(note.bytes, note.bigEndian).startsWith("Nikon") &&
        !contains(modelUpper, "COOLSCAN"))
        type = 3;
    return type;
}

NikonNotes nikonNotes(const MakerNote& note, std::string_view modelUpper) {
    NikonNotes out;
    if (note.bytes.size() < kNikonMinNote) return out;
    switch (nikonNoteType(modelUpper, note)) {
        case 3: nikonEmbeddedNotes(note, modelUpper, out); break;
        case 2: out.iso = nikonDirectoryIso(note, 2); break;
        case 1: out.iso = nikonDirectoryIso(note, 1); break;
        default: break;
    }
    return out;
}

int32_t casioIso(const MakerNote& note) {
    if (note.bytes.size() <= 8) return 0;
    // The byte order of the note's source is ignored here: Casio entries are read as big-endian in
    // both layouts.
    NoteReader reader(note.bytes, /*bigEndian=*/true);
    // The explicit length 4 keeps the zero byte in the prefix. This header moves the count to byte
    // 6 and changes the ISO tag.
    const bool qvc = reader.startsWith(std::string_view("QVC\0", 4));
    const uint64_t countAt = qvc ? 6 : 0;
    const uint16_t tag = qvc ? 0x3014 : 0x0014;
    uint16_t count = 0;
    // The count has no upper limit here; a count that is too large is stopped by the first entry
    // outside the note.
    if (!reader.read16(countAt, count)) return 0;
    for (uint16_t i = 0; i < count; ++i) {
        NoteEntry entry;
        if (!readEntry(reader, countAt + 2 + i * kEntrySize, entry)) break;
        if (entry.tag != tag || entry.type != TiffType::Short) continue;
        uint16_t first = 0, second = 0;
        reader.read16(entry.valueAt, first);
        reader.read16(entry.valueAt + 2, second);
        // The second value is used when the first is 0, so 0 and 200 give 200.
        return first != 0 ? first : second;
    }
    return 0;
}

int32_t pentaxIsoFromCode(uint16_t code) {
    for (const PentaxCode& entry : kPentaxCodes)
        if (entry.code == code) return entry.iso;
    return 0;
}

int32_t pentaxIso(const MakerNote& note) {
    // The minimum of nine bytes also makes the direct access to bytes 4 and 5 below valid.
    if (note.bytes.size() <= 8) return 0;
    NoteReader reader(note.bytes, note.bigEndian);
    uint64_t countAt = 0;
    if (reader.startsWith(std::string_view("AOC\0", 4))) {
        countAt = 6;
        // Bytes 4 and 5 name the byte order, "II" for little-endian and "MM" for big-endian. It
        // has to be set before the count at byte 6 is read; with other bytes the given order
        // stays.
        if (reader.data()[4] == 'I' && reader.data()[5] == 'I')
            reader.setBigEndian(false);
        else if (reader.data()[4] == 'M' && reader.data()[5] == 'M')
            reader.setBigEndian(true);
    }
    uint16_t count = 0;
    if (!entryCount(reader, countAt, kPentaxMaxEntries, count)) return 0;
    for (uint16_t i = 0; i < count; ++i) {
        NoteEntry entry;
        if (!readEntry(reader, countAt + 2 + i * kEntrySize, entry)) break;
        // Both tags are accepted with either layout, unlike in casioIso, where the header selects
        // one.
        if ((entry.tag != 0x0014 && entry.tag != 0x3014) || entry.type != TiffType::Short) continue;
        uint16_t code = 0;
        reader.read16(entry.valueAt, code);
        // The first matching entry ends the search, even if its code is not in the table and the
        // answer is 0.
        return pentaxIsoFromCode(code);
    }
    return 0;
}

}  // namespace brelka::exif_notes
