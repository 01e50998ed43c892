// The EXIF record: main and EXIF directory values, ISO rules, maker notes of Canon, Nikon,
// Casio and Pentax (well-formed and malformed), and the EXIF stream round trip.
#include "engine/core/exif.h"
#include "engine/core/exif_maker_notes_p.h"
#include "engine/core/image_io.h"
#include "engine/core/support/image_file_fixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace brelka {
namespace {

using imagetest::buildTiff;
using imagetest::TiffField;
using imagetest::TiffFields;
using imagetest::TiffLayout;

// A fresh record for each call keeps values of an earlier stream out of the result. The reader's
// outcome is judged only by what it leaves in the record.
ExifRecord readStream(const std::vector<uint8_t>& stream) {
    ExifRecord record;
    readExifStream(record, stream.data(), stream.size());
    return record;
}

// A stream with a make and model in the main directory and `exif` in the EXIF directory.
std::vector<uint8_t> cameraStream(bool big, const std::string& make, const std::string& model,
                                  std::vector<TiffField> exif, std::vector<TiffField> main = {}) {
    // The byte order chosen here covers the make, the model and the layout. Fields passed in are
    // already encoded, so the caller must have built them with the same order.
    const TiffFields put(big);
    TiffLayout layout;
    layout.bigEndian = big;
    // An empty name leaves the tag out altogether instead of storing an empty text.
    if (!make.empty()) layout.main.push_back(put.ascii(271, make));
    if (!model.empty()) layout.main.push_back(put.ascii(272, model));
    for (TiffField& f : main) layout.main.push_back(std::move(f));
    layout.exif = std::move(exif);
    // Set even when no EXIF fields are given, so the directory is still written and
    // exifDirectoryPresent can be checked with an empty one.
    layout.withExifDirectory = true;
    return buildTiff(layout);
}

// ---- main directory ---------------------------------------------------------------------------

TEST(ExifRecord, IsAZeroRecordOf316Bytes) {
    ExifRecord record;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    // Going over raw bytes also covers any padding between fields, which a comparison field by
    // field would miss.
    for (size_t i = 0; i < sizeof record; ++i) ASSERT_EQ(bytes[i], 0) << i;
    // Setting the ISO must also raise isoValid and hasData; clear() has to undo all three.
    record.setIso(100);
    EXPECT_TRUE(record.hasData);
    EXPECT_TRUE(record.isoValid);
    record.clear();
    EXPECT_EQ(record, ExifRecord());
}

TEST(Exif, MainDirectoryValues) {
    const TiffFields put(false);
    std::vector<TiffField> main = {
        put.ascii(305, std::string(120, 's')),  // longer than the field
        put.shorts(274, {6}),
        put.longs(256, {4000}),
        put.shorts(257, {3000}),
        put.rationals(282, {{300, 1}}),
        put.rationals(283, {{300, 1}}),
        put.shorts(296, {3}),
        put.rationals(37122, {{1, 2}}),
        put.shorts(259, {1}),
    };
    const ExifRecord record =
        readStream(cameraStream(false, std::string(40, 'M'), std::string(50, 'm'), {}, main));
    EXPECT_TRUE(record.hasData);
    // Each text is cut to leave room for its terminator: 40 characters become 31, 50 become 39 and
    // 120 become 95.
    EXPECT_EQ(std::string(record.make), std::string(31, 'M'));
    EXPECT_EQ(std::string(record.model), std::string(39, 'm'));
    EXPECT_EQ(std::string(record.software), std::string(95, 's'));
    EXPECT_EQ(record.orientation, 6);
    EXPECT_TRUE(record.orientationValid);
    // The width was stored as LONG and the height as SHORT, so both types must be accepted.
    EXPECT_EQ(record.width, 4000);
    EXPECT_EQ(record.height, 3000);
    // Resolution unit 3 means per centimetre and the record holds dots per inch: 300 * 2.54 = 762.
    EXPECT_FLOAT_EQ(record.xResolution, 762.0f);
    EXPECT_TRUE(record.exifDirectoryPresent);
    // Compression 1 wins over the rational 1/2 (which alone would give 4).
    EXPECT_EQ(record.compressedBitsPerPixel, 255);
    EXPECT_TRUE(record.compressedBitsPerPixelValid);

    const ExifRecord other = readStream(
        cameraStream(false, "X", "", {}, {put.shorts(274, {9}), put.rationals(37122, {{1, 2}})}));
    // Orientations run from 1 to 8, so 9 is dropped and the field keeps its zero.
    EXPECT_EQ(other.orientation, 0);
    EXPECT_FALSE(other.orientationValid);
    EXPECT_EQ(other.compressedBitsPerPixel, 4);
    EXPECT_TRUE(other.exifDirectoryPresent);
}

TEST(Exif, ExifDirectoryValues) {
    const TiffFields put(true);
    const ExifRecord record = readStream(cameraStream(
        true, "Canon", "EOS", {put.longs(40962, {1920}), put.longs(40963, {1080}),
                               put.srationals(37377, {{7, 1}}),  // 1/128 s
                               put.shorts(34850, {2}), put.shorts(37384, {17}), put.shorts(37383, {5}),
                               put.shorts(37385, {0x19}), put.rationals(37378, {{4, 1}}),
                               put.shorts(41994, {2}), put.shorts(41992, {1}), put.shorts(41993, {0})}));
    // The main directory has no size here, so these come from the EXIF directory's pixel
    // dimensions.
    EXPECT_EQ(record.width, 1920);
    EXPECT_EQ(record.height, 1080);
    EXPECT_TRUE(record.exposureTimeValid);
    // Shutter speed is stored as a power of two: 7 means 2^-7 s, or 1/128.
    EXPECT_FLOAT_EQ(record.exposureTime, 1.0f / 128.0f);
    EXPECT_EQ(record.exposureProgram, 2);
    EXPECT_EQ(record.lightSource, 17);
    EXPECT_EQ(record.meteringMode, 5);
    EXPECT_TRUE(record.flashValid);
    // Bit 0 of the flash value says whether it fired; 0x19 is binary 11001, so it did.
    EXPECT_TRUE(record.flashFired);
    // The aperture is stored as an exponent too: an f-number of 2^(4/2) = 4.
    EXPECT_FLOAT_EQ(record.fNumber, 4.0f);
    EXPECT_EQ(record.sharpness, 2);
    EXPECT_TRUE(record.sharpnessValid);
    EXPECT_TRUE(record.contrastValid);
    // Saturation was stored as 0. Only the valid flag tells a stored 0 from a value that was
    // absent.
    EXPECT_TRUE(record.saturationValid);
    EXPECT_FALSE(record.isoValid);

    // ExposureTime wins over the shutter speed; an aperture value of 12 or more is ignored.
    const ExifRecord timed = readStream(cameraStream(
        false, "Canon", "", {TiffFields(false).rationals(33434, {{1, 50}}),
                             TiffFields(false).srationals(37377, {{7, 1}}),
                             TiffFields(false).rationals(37378, {{12, 1}})}));
    // 1/50 s is kept, where the shutter speed would have given 1/128. The aperture sits exactly on
    // the limit of 12 and is already refused.
    EXPECT_FLOAT_EQ(timed.exposureTime, 0.02f);
    EXPECT_FALSE(timed.fNumberValid);
}

TEST(Exif, IsoRules) {
    const TiffFields put(false);
    struct Case {
        const char* make;
        std::vector<TiffField> exif;
        bool valid;
        int32_t iso;
    };
    // The scaling applies only to Canon and only below 50: 4 becomes 4 * 200 = 800, but 50 stays
    // 50. When the plain ISO tag holds 65535, tag 34865 supplies the value if the sensitivity type
    // in 34864 is 1; type 2 does not let it through. Tag 34866 counts with 65536, which is too
    // large for a SHORT, but not with 6400.
    const std::vector<Case> cases = {
        {"Canon", {put.shorts(34855, {4})}, true, 800},                // units of 1/200
        {"NIKON CORPORATION", {put.shorts(34855, {4})}, true, 4},
        {"SONY", {put.shorts(34855, {4})}, true, 4},
        {"Apple", {put.shorts(34855, {49})}, true, 49},
        {"", {put.shorts(34855, {4})}, true, 4},
        {"Canon", {put.shorts(34855, {50})}, true, 50},
        {"Canon", {put.shorts(34855, {65535})}, false, 0},              // ignored
        {"Canon", {put.shorts(34855, {0})}, false, 0},
        {"Canon", {put.shorts(34855, {200, 400})}, true, 200},          // first of an array
        {"Canon", {put.longs(34855, {3200})}, true, 3200},
        {"Canon", {put.shorts(34855, {65535}), put.shorts(34864, {1}), put.longs(34865, {102400})}, true, 102400},
        {"Canon", {put.shorts(34864, {2}), put.longs(34865, {800})}, false, 0},
        {"Canon", {put.longs(34866, {65536})}, true, 65536},
        {"Canon", {put.longs(34866, {6400})}, false, 0},
    };
    for (const Case& c : cases) {
        const ExifRecord record = readStream(cameraStream(false, c.make, "", c.exif));
        EXPECT_EQ(bool(record.isoValid), c.valid) << c.make << " " << c.iso;
        // For a refused ISO only the flag is checked; the 0 in those rows is not compared.
        if (c.valid) {
            EXPECT_EQ(record.iso, c.iso) << c.make;
        }
    }
    // The exposure index has a field and flag of its own and is reduced from a rational to a whole
    // number, 800/1 to 800.
    const ExifRecord index = readStream(cameraStream(false, "Canon", "", {put.rationals(41493, {{800, 1}})}));
    EXPECT_TRUE(index.exposureIndexValid);
    EXPECT_EQ(index.exposureIndex, 800);
    EXPECT_TRUE(index.hasData);
}

// ---- maker notes ------------------------------------------------------------------------------

// A Canon note: CameraSettings (tag 1, `settingsCount` elements, element 16 = `settings16`)
// and ShotInfo (tag 4; elements 1 and 2), both out of line at stream offsets.
TiffField canonNote(bool big, uint16_t settings16, int16_t shot1, int16_t shot2, uint32_t settingsCount = 20) {
    const TiffFields put(big);
    std::vector<uint8_t> note;
    put.put16(note, 2);
    // The directory comes first: 2 bytes of count, two entries of 12 bytes and 4 bytes for the
    // next offset, 30 in all. With 20 settings of 2 bytes each, ShotInfo then starts at 30 + 40 =
    // 70.
    const size_t settingsAt = 2 + 24 + 4;
    const size_t shotAt = settingsAt + 2 * settingsCount;
    for (auto [tag, count, local] : {std::tuple<uint16_t, uint32_t, size_t>{1, settingsCount, settingsAt},
                                     std::tuple<uint16_t, uint32_t, size_t>{4, 4, shotAt}}) {
        put.put16(note, tag);
        put.put16(note, 3);
        put.put32(note, count);
        put.put32(note, static_cast<uint32_t>(local));  // made a stream offset by the patch
    }
    put.put32(note, 0);
    // All elements but number 16 are zero, so that one alone decides what CameraSettings says
    // about the ISO. The array needs at least 17 elements to hold it.
    for (uint32_t i = 0; i < settingsCount; ++i) put.put16(note, i == 16 ? settings16 : 0);
    // The cast keeps the bit pattern of negative values: -200 is written as 65336 and has to be
    // read back as signed.
    for (int16_t v : {int16_t{0}, shot1, shot2, int16_t{0}}) put.put16(note, static_cast<uint16_t>(v));
    TiffField field = put.undefined(37500, note);
    // Where the note will lie is not known until the stream is laid out, so the offsets are
    // rebased in this callback. A note placed at 200 has its local offset 30 turned into 230. It
    // captures nothing, so a copied field can still be patched.
    field.patch = [](std::vector<uint8_t>& value, uint32_t offset, bool bigEndian) {
        const TiffFields p(bigEndian);
        // The two entries begin at bytes 2 and 14, and each keeps its offset 8 bytes in.
        for (size_t entry : {size_t{2}, size_t{14}}) {
            if (value.size() < entry + 12) continue;  // a truncated note
            const uint8_t* v = value.data() + entry + 8;
            // Read by hand in the note's own order; set32 then writes the sum back in the same
            // order.
            const uint32_t local = bigEndian ? (uint32_t{v[0]} << 24 | uint32_t{v[1]} << 16 | uint32_t{v[2]} << 8 | v[3])
                                             : (uint32_t{v[3]} << 24 | uint32_t{v[2]} << 16 | uint32_t{v[1]} << 8 | v[0]);
            p.set32(value, entry + 8, offset + local);
        }
    };
    return field;
}

TEST(ExifMakerNotes, CanonIso) {
    struct Case {
        uint16_t settings16;
        int16_t shot1, shot2;
        bool valid;
        int32_t iso;
    };
    // In element 16, 0x4000 marks a direct ISO in the lower bits, and 6401 is too high to be
    // taken. Codes 16 to 20 double from 50, so 19 gives 50 * 2^3 = 400. Otherwise ShotInfo is
    // used, in steps of 1/32 EV: 192 / 32 = 6 gives 100 * 2^(6 - 5) = 200. With -200 and 160 the
    // sum is -40, so 160 alone counts and gives 100.
    const Case cases[] = {
        {0x4190, 0, 0, true, 400},      // 16384 + 400
        {0x4000 + 6401, 0, 0, false, 0},
        {16, 0, 0, true, 50},
        {19, 0, 0, true, 400},
        {20, 0, 0, true, 800},
        {21, 0, 160, true, 100},        // ShotInfo: base ISO 160 is EV 5
        {0, 0, 192, true, 200},
        {0, 32, 160, true, 200},        // auto + base = 192
        {0, -200, 160, true, 100},      // a sum below 1 takes the base alone
        {0, 0, 76, false, 0},           // EV 2.375: out of range
        {0, 0, 0, false, 0},
    };
    for (bool big : {false, true}) {
        for (const Case& c : cases) {
            // Both byte orders go through the same table, which catches a swapped count, offset or
            // signed element.
            const ExifRecord record = readStream(
                cameraStream(big, "Canon", "Canon EOS 5D", {canonNote(big, c.settings16, c.shot1, c.shot2)}));
            EXPECT_EQ(bool(record.isoValid), c.valid) << c.settings16 << " " << c.shot2;
            if (c.valid) {
                EXPECT_EQ(record.iso, c.iso) << c.settings16 << " " << c.shot2;
            }
        }
    }
    // An EXIF ISO or exposure index stops the note from being read.
    const TiffFields put(false);
    EXPECT_EQ(readStream(cameraStream(false, "Canon", "", {put.shorts(34855, {100}), canonNote(false, 0x4190, 0, 0)})).iso, 100);
    EXPECT_FALSE(readStream(cameraStream(false, "Canon", "", {put.rationals(41493, {{800, 1}}),
                                                             canonNote(false, 0x4190, 0, 0)}))
                     .isoValid);
    // Other makes do not read Canon notes.
    EXPECT_FALSE(readStream(cameraStream(false, "FUJIFILM", "", {canonNote(false, 0x4190, 0, 0)})).isoValid);
}

// "Nikon" header and an embedded big-endian TIFF stream with `fields`.
TiffField nikonType3Note(const TiffFields& outer, std::vector<TiffField> fields) {
    // The embedded stream is big-endian whatever the outer file uses, so the fields given must be
    // built big-endian. Its offsets count from its own header, 10 bytes into the note, and
    // therefore need no patch when the note is placed.
    TiffLayout inner;
    inner.bigEndian = true;
    inner.main = std::move(fields);
    std::vector<uint8_t> note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
    const std::vector<uint8_t> tiff = buildTiff(inner);
    note.insert(note.end(), tiff.begin(), tiff.end());
    return outer.undefined(37500, note);
}

TEST(ExifMakerNotes, NikonEmbeddedNotes) {
    const TiffFields put(false);
    const TiffFields big(true);
    const std::string make = "NIKON CORPORATION";
    ExifRecord r = readStream(cameraStream(
        false, make, "NIKON D7000",
        {put.shorts(41994, {1}),
         nikonType3Note(put, {big.shorts(2, {0, 800}), big.ascii(6, "AUTO  "), big.shorts(177, {4})})}));
    // The ISO is the second value of tag 2; the first is 0 here.
    EXPECT_EQ(r.iso, 800);
    EXPECT_TRUE(r.isoValid);
    // "AUTO" suppresses the EXIF sharpness and is stored as -1, not valid.
    EXPECT_EQ(r.sharpness, -1);
    EXPECT_FALSE(r.sharpnessValid);
    EXPECT_EQ(r.noiseReduction, 4);
    EXPECT_TRUE(r.noiseReductionValid);

    r = readStream(cameraStream(false, make, "NIKON D7000",
                                {nikonType3Note(put, {big.shorts(2, {0, 1}), big.ascii(6, "HIGH  "),
                                                      big.undefined(37, {72, 1, 12, 0})})}));
    // The 1 in tag 2 is not taken as an ISO, so the first byte of tag 37 supplies it: 72 / 12 = 6,
    // one step above 5, doubles 100.
    EXPECT_EQ(r.iso, 200);  // 100 * 2^(72/12 - 5)
    EXPECT_EQ(r.sharpness, 2);
    EXPECT_TRUE(r.sharpnessValid);
    // A Nikon note without tag 177 leaves -1, not the zero of a fresh record, so the flag must be
    // checked before the value is used.
    EXPECT_EQ(r.noiseReduction, -1);
    EXPECT_FALSE(r.noiseReductionValid);

    // D300: an UNDEFINED ISO entry of four zero bytes means 100; byte 50 of tag 35 overrides
    // the sharpness.
    std::vector<uint8_t> control(60, 0);
    control[50] = 130;
    r = readStream(cameraStream(false, make, "NIKON D300S",
                                {nikonType3Note(put, {big.undefined(2, {0, 0, 0, 0}), big.ascii(6, "NORMAL"),
                                                      big.undefined(35, control)})}));
    EXPECT_EQ(r.iso, 100);
    // The byte is stored as it is, unlike the text "HIGH", which is turned into 2.
    EXPECT_EQ(r.sharpness, 130);

    // Without sharpness in the notes the EXIF tag is used; an EXIF ISO below 65536 stays.
    r = readStream(cameraStream(false, make, "NIKON D7000",
                                {put.shorts(34855, {400}), put.shorts(41994, {1}),
                                 nikonType3Note(put, {big.shorts(2, {0, 800})})}));
    EXPECT_EQ(r.iso, 400);
    EXPECT_EQ(r.sharpness, 1);
    EXPECT_TRUE(r.sharpnessValid);
    // A note value above 65535 replaces it: 100 * 2^(255/12 - 5) from the ISO information.
    r = readStream(cameraStream(false, make, "NIKON D5",
                                {put.shorts(34855, {400}), nikonType3Note(put, {big.undefined(37, {255, 0, 0, 0})})}));
    // 255 / 12 - 5 = 16.25, and 100 * 2^16.25 is about 7793587.7. The result is far above 65535,
    // so it displaces the EXIF ISO of 400.
    EXPECT_EQ(r.iso, 7793588);
    // An exposure index keeps the notes' ISO out.
    r = readStream(cameraStream(false, make, "NIKON D5",
                                {put.rationals(41493, {{100, 1}}), nikonType3Note(put, {big.shorts(2, {0, 800})})}));
    EXPECT_FALSE(r.isoValid);
}

TEST(ExifMakerNotes, NikonOlderFormats) {
    const TiffFields put(false);
    // Type 2 (E5000): count at 0, entries from 2; entry 2 SHORT {first < 2, ISO}.
    std::vector<uint8_t> type2;
    // One entry of tag 2, type SHORT and count 2. Both values fit into the entry's four value
    // bytes, so no offset is involved.
    put.put16(type2, 1);
    put.put16(type2, 2);
    put.put16(type2, 3);
    put.put32(type2, 2);
    put.put16(type2, 0);
    put.put16(type2, 200);
    put.put32(type2, 0);
    ExifRecord r = readStream(cameraStream(false, "NIKON", "E5000", {put.undefined(37500, type2)}));
    EXPECT_EQ(r.iso, 200);
    EXPECT_FALSE(r.noiseReductionValid);
    // The older formats also end with -1 for the noise reduction when the note does not give it.
    EXPECT_EQ(r.noiseReduction, -1);

    // Type 1 (E950): count at 8, entries from 10; entry 6 SHORT code 2 is ISO 160.
    std::vector<uint8_t> type1 = {'N', 'i', 'k', 'o', 'n', 0, 1, 0};
    // The eight header bytes put the count at offset 8. A single SHORT fills half of the value
    // bytes, and the last put16 pads the rest. The note ends right after the entry, with no next
    // offset.
    put.put16(type1, 1);
    put.put16(type1, 6);
    put.put16(type1, 3);
    put.put32(type1, 1);
    put.put16(type1, 2);
    put.put16(type1, 0);
    r = readStream(cameraStream(false, "NIKON", "E950", {put.undefined(37500, type1)}));
    EXPECT_EQ(r.iso, 160);

    // The note type follows the model, and a "Nikon" note of an unknown model is embedded TIFF.
    exif_notes::MakerNote plain;
    const std::vector<uint8_t> nikonText = {'N', 'i', 'k', 'o', 'n', 0, 2, 0, 0, 0};
    plain.bytes = nikonText;
    // The same "Nikon" bytes give 3, 1 or 0 depending on the model, so neither the bytes nor the
    // model decide alone.
    EXPECT_EQ(exif_notes::nikonNoteType("NIKON D3X", plain), 3);
    EXPECT_EQ(exif_notes::nikonNoteType("COOLPIX S9100", plain), 3);
    EXPECT_EQ(exif_notes::nikonNoteType("E990", plain), 3);
    EXPECT_EQ(exif_notes::nikonNoteType("E950", plain), 1);
    EXPECT_EQ(exif_notes::nikonNoteType("NIKON SUPER COOLSCAN", plain), 0);
    const std::vector<uint8_t> other = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    plain.bytes = other;
    // Without the "Nikon" text E990 changes from 3 to 2, and an unknown model is no longer read as
    // a note at all.
    EXPECT_EQ(exif_notes::nikonNoteType("E990", plain), 2);
    EXPECT_EQ(exif_notes::nikonNoteType("UNKNOWN", plain), 0);
}

std::vector<uint8_t> oneShortEntryNote(const TiffFields& put, std::vector<uint8_t> prefix, uint16_t tag,
                                       uint16_t first, uint16_t second) {
    // Builds a whole directory with one entry behind the prefix. Both values lie inside the entry,
    // so the note holds no offsets and can be moved freely. The byte order of the note comes from
    // `put` and may differ from that of the file around it.
    std::vector<uint8_t> note = std::move(prefix);
    put.put16(note, 1);
    put.put16(note, tag);
    put.put16(note, 3);
    put.put32(note, 2);
    put.put16(note, first);
    put.put16(note, second);
    put.put32(note, 0);
    return note;
}

TEST(ExifMakerNotes, CasioNotesAreBigEndian) {
    const TiffFields big(true);
    const TiffFields little(false);
    // The file is little-endian and only the note is big-endian. Reading the note in the file's
    // order would turn its count of 1 into 256.
    ExifRecord r = readStream(cameraStream(
        false, "CASIO COMPUTER CO.,LTD.", "EX-Z750",
        {little.undefined(37500, oneShortEntryNote(big, {}, 0x0014, 0, 400))}));
    EXPECT_EQ(r.iso, 400);  // the second value when the first is 0
    r = readStream(cameraStream(false, "CASIO", "QV",
                                {little.undefined(37500, oneShortEntryNote(big, {'Q', 'V', 'C', 0, 0, 0}, 0x3014, 100, 7))}));
    // A first value that is not 0 wins, so the 7 is left alone.
    EXPECT_EQ(r.iso, 100);
    // The tags belong to their layouts.
    r = readStream(cameraStream(false, "CASIO", "QV",
                                {little.undefined(37500, oneShortEntryNote(big, {'Q', 'V', 'C', 0, 0, 0}, 0x0014, 100, 7))}));
    EXPECT_FALSE(r.isoValid);
}

TEST(ExifMakerNotes, PentaxNotes) {
    // Three kinds of code lead to the same ISO: a small index, one in the range around 260, and
    // the plain number itself.
    for (uint16_t code : {uint16_t{12}, uint16_t{264}, uint16_t{400}})
        EXPECT_EQ(exif_notes::pentaxIsoFromCode(code), 400) << code;
    EXPECT_EQ(exif_notes::pentaxIsoFromCode(259), 70);
    // Among the small codes used here three steps double the ISO: 12, 15 and 18 give 400, 800 and
    // 1600, and 24 gives 6400. Codes without an entry, such as 19 and 1, return 0 for no ISO.
    EXPECT_EQ(exif_notes::pentaxIsoFromCode(24), 6400);
    EXPECT_EQ(exif_notes::pentaxIsoFromCode(19), 0);
    EXPECT_EQ(exif_notes::pentaxIsoFromCode(1), 0);

    const TiffFields little(false);
    const TiffFields big(true);
    // "AOC" notes name their byte order; others use the file's.
    ExifRecord r = readStream(cameraStream(
        false, "PENTAX Corporation", "K10D",
        {little.undefined(37500, oneShortEntryNote(big, {'A', 'O', 'C', 0, 'M', 'M'}, 0x0014, 15, 0))}));
    // "MM" after "AOC" has to override the little-endian order of the file for code 15 to be read.
    EXPECT_EQ(r.iso, 800);
    r = readStream(cameraStream(
        true, "ASAHI OPTICAL CO.,LTD.", "*ist D",
        {big.undefined(37500, oneShortEntryNote(big, {}, 0x3014, 18, 0))}));
    EXPECT_EQ(r.iso, 1600);
    // A count above 180 in both orders: no ISO.
    std::vector<uint8_t> bad = oneShortEntryNote(little, {}, 0x0014, 12, 0);
    // Both count bytes become 0xFF because 65535 reads the same in either order, so trying the
    // other one cannot rescue the note. The entry itself is intact and would give 400.
    bad[0] = 0xFF;
    bad[1] = 0xFF;
    r = readStream(cameraStream(false, "PENTAX", "K5", {little.undefined(37500, bad)}));
    EXPECT_FALSE(r.isoValid);
    // The other byte order is tried.
    std::vector<uint8_t> swapped = oneShortEntryNote(big, {}, 0x0014, 12, 0);
    // The count of 1 is stored as 00 01 and reads as 256 in the file's order. That is above 180,
    // which makes the reader switch.
    r = readStream(cameraStream(false, "PENTAX", "K5", {little.undefined(37500, swapped)}));
    EXPECT_EQ(r.iso, 400);
}

// Every truncation and many random damages of each note: no crash, and the rest of the
// record is still read.
TEST(ExifMakerNotes, MalformedNotesGiveNoIsoAndNeverCrash) {
    const TiffFields put(false);
    const TiffFields big(true);
    struct Note {
        const char* make;
        const char* model;
        TiffField field;
    };
    std::vector<Note> notes = {
        {"Canon", "Canon EOS", canonNote(false, 0x4190, 0, 160)},
        {"NIKON", "NIKON D7000", nikonType3Note(put, {big.shorts(2, {0, 800}), big.ascii(6, "HIGH  "),
                                                      big.undefined(35, std::vector<uint8_t>(60, 130))})},
        {"CASIO", "QV", put.undefined(37500, oneShortEntryNote(big, {'Q', 'V', 'C', 0, 0, 0}, 0x3014, 100, 7))},
        {"PENTAX", "K5", put.undefined(37500, oneShortEntryNote(big, {'A', 'O', 'C', 0, 'M', 'M'}, 0x0014, 15, 0))},
    };
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (const Note& n : notes) {
        const size_t size = n.field.value.size();
        // The cut stops one byte short of the full size; an empty note is the first case.
        for (size_t cut = 0; cut < size; ++cut) {
            TiffField f = n.field;
            f.value.resize(cut);
            // The field's count has to shrink with its bytes. The counts and offsets inside the
            // note keep their old values and now point past its end, which is the point of the
            // test.
            f.count = static_cast<uint32_t>(cut);
            // Contrast sits in the same directory as the note, so it shows that a broken note does
            // not end the reading of the other tags.
            const ExifRecord r = readStream(cameraStream(false, n.make, n.model, {f, put.shorts(41992, {2})}));
            EXPECT_STREQ(r.make, n.make);
            EXPECT_EQ(r.contrast, 2) << n.make << " cut " << cut;
            // A Canon note cut before its array gives nothing.
            if (std::string(n.make) == "Canon" && cut < 30 + 2 * 17) {
                // The settings start at byte 30 and element 16 takes bytes 62 and 63, so a note
                // shorter than 30 + 34 = 64 bytes has lost it. ShotInfo lies further on and is
                // gone as well.
                EXPECT_FALSE(r.isoValid) << cut;
            }
        }
        // Each round overwrites one to six random positions, possibly the same one twice. The ISO
        // is not checked, since a damaged note may still hold a plausible value.
        for (int round = 0; round < 300; ++round) {
            TiffField f = n.field;
            for (int k = 0; k < 1 + round % 6; ++k)
                f.value[random() % f.value.size()] = static_cast<uint8_t>(random());
            const ExifRecord r = readStream(cameraStream(false, n.make, n.model, {f}));
            EXPECT_STREQ(r.make, n.make);
        }
    }
    // A note of type BYTE is not a maker note; counts far beyond the note are refused.
    TiffField wrongType = canonNote(false, 0x4190, 0, 0);
    // Type 1 is BYTE. The bytes of the note are unchanged, so only the type can cause the refusal.
    wrongType.type = 1;
    EXPECT_FALSE(readStream(cameraStream(false, "Canon", "", {wrongType})).isoValid);
    TiffField hugeCount = canonNote(false, 0x4190, 0, 0, 20);
    // The count of the first entry follows the 2-byte directory count, the tag and the type, hence
    // 2 + 4. ShotInfo is all zero in this note, so it cannot supply an ISO instead.
    put.set32(hugeCount.value, 2 + 4, 0x7FFFFFFF);
    EXPECT_FALSE(readStream(cameraStream(false, "Canon", "", {hugeCount})).isoValid);
}

// ---- the EXIF stream --------------------------------------------------------------------------

class ExifStreamTest : public ::testing::Test {
protected:
    // Writes a small RGB image that can be decoded in full, so read() works and not just
    // readInfo(). The fields passed in must be little-endian like the rest. The file name is
    // fixed, so a second call in the same test replaces the first file.
    std::string writeTiff(std::vector<TiffField> exif) {
        const TiffFields put(false);
        TiffLayout layout;
        layout.main = {put.ascii(271, "Canon"), put.ascii(272, "Canon EOS 5D"),
                       put.rationals(282, {{300, 1}}), put.rationals(283, {{300, 1}})};
        layout.main.push_back(put.longs(256, {4}));
        layout.main.push_back(put.longs(257, {3}));
        layout.main.push_back(put.shorts(258, {8, 8, 8}));
        layout.main.push_back(put.shorts(262, {2}));
        layout.main.push_back(put.shorts(277, {3}));
        layout.main.push_back(put.longs(278, {3}));
        layout.exif = std::move(exif);
        layout.withExifDirectory = true;
        // One strip holds the whole image: 4 * 3 pixels of 3 bytes are 36.
        layout.strips.push_back(std::vector<uint8_t>(36, 9));
        const std::string path = dir_.file("camera.tif");
        imagetest::writeFileBytes(path, buildTiff(layout));
        return path;
    }

    // Googletest builds a new fixture for each test, so each works with its own TempDir object.
    imagetest::TempDir dir_;
};

TEST_F(ExifStreamTest, TiffSourceRoundTripsWithTheMakerNoteIso) {
    ImageIO image;
    ASSERT_EQ(image.read(writeTiff({canonNote(false, 0x4190, 0, 0), TiffFields(false).shorts(37384, {21})}).c_str(),
                         false, true),
              kImageReadOk);
    // The file has no EXIF ISO, so 400 can only have come from the Canon note.
    ASSERT_EQ(image.exif().iso, 400);

    std::vector<uint8_t> buffer(786432);
    const int32_t size = writeExifStream(image, buffer);
    ASSERT_GT(size, 0);
    // The return value is the length of the stream. The rest of the buffer is not part of it and
    // must be cut off before reading.
    buffer.resize(static_cast<size_t>(size));
    const ExifRecord again = readStream(buffer);
    // The note's offsets do not survive the move, but the ISO tag written with the stream does.
    EXPECT_EQ(again.iso, 400);
    EXPECT_EQ(again.compressedBitsPerPixel, 255);
    // Comparing whole records also checks the flags and every value the writer had to carry over.
    EXPECT_EQ(again, image.exif());
}

TEST_F(ExifStreamTest, IsoTagRules) {
    const TiffFields put(false);
    std::vector<uint8_t> buffer(65536);
    ImageIO image;
    // An EXIF ISO of its own is kept; a record ISO above 65535 replaces it.
    ASSERT_EQ(image.read(writeTiff({put.shorts(34855, {200})}).c_str(), false, true), kImageReadOk);
    // Changes only the record in memory. The 200 from the file must win over this 100 in the
    // stream.
    image.exif().setIso(100);
    int32_t size = writeExifStream(image, buffer);
    ASSERT_GT(size, 0);
    // The buffer is used again without being cleared, so only the first `size` bytes belong to the
    // current stream.
    EXPECT_EQ(readStream({buffer.begin(), buffer.begin() + size}).iso, 200);
    // 70000 does not fit into a SHORT, whose limit is 65535, so the file's own 200 gives way to
    // it.
    image.exif().setIso(70000);
    size = writeExifStream(image, buffer);
    EXPECT_EQ(readStream({buffer.begin(), buffer.begin() + size}).iso, 70000);
    // With an exposure index no ISO is added.
    ASSERT_EQ(image.read(writeTiff({put.rationals(41493, {{640, 1}})}).c_str(), false, true), kImageReadOk);
    // The file has an exposure index of 640 and no ISO. The ISO set here must stay out of the
    // stream although the record marks it valid.
    image.exif().setIso(400);
    size = writeExifStream(image, buffer);
    EXPECT_FALSE(readStream({buffer.begin(), buffer.begin() + size}).isoValid);
}

TEST_F(ExifStreamTest, JpegSourceAndRefusals) {
    const TiffFields put(false);
    TiffLayout layout;
    layout.main = {put.ascii(271, "PENTAX"), put.ascii(272, "K-5")};
    // The Pentax code 12 stands for ISO 400 and is the only source of an ISO in this file.
    layout.exif = {put.undefined(37500, oneShortEntryNote(put, {}, 0x0014, 12, 0)), put.shorts(37383, {2})};
    imagetest::JpegShape shape;
    // 0xE1 is the APP1 marker, the JPEG segment that carries EXIF data.
    shape.markers.push_back({0xE1, imagetest::exifBlock(buildTiff(layout))});
    const std::string path = dir_.file("camera.jpg");
    imagetest::writeFileBytes(path, imagetest::encodeJpeg(shape));
    ImageIO image;
    // Reading only the information is enough for writing the stream later; the pixels are not
    // needed.
    ASSERT_EQ(image.readInfo(path.c_str(), true), kImageReadOk);
    ASSERT_EQ(image.exif().iso, 400);

    // The nonzero fill means the writer cannot rely on a buffer that was cleared beforehand.
    std::vector<uint8_t> buffer(4096, 0xAB);
    const int32_t size = writeExifStream(image, buffer);
    ASSERT_GT(size, 0);
    const ExifRecord again = readStream({buffer.begin(), buffer.begin() + size});
    EXPECT_EQ(again, image.exif());

    // A block too small for the stream: refused, nothing written past it.
    std::vector<uint8_t> small(size_t(size) + 64, 0xCD);
    // The span is one byte too short, and the answer is 0, not a shortened stream.
    EXPECT_EQ(writeExifStream(image, std::span<uint8_t>(small).first(static_cast<size_t>(size) - 1)), 0);
    // Checks the byte just past the span and the 64 behind it. The bytes inside the span may have
    // been changed by the refused call.
    for (size_t i = static_cast<size_t>(size) - 1; i < small.size(); ++i) ASSERT_EQ(small[i], 0xCD) << i;
    // A span of exactly the needed size is accepted, so the writer asks for no spare room.
    EXPECT_EQ(writeExifStream(image, std::span<uint8_t>(small).first(static_cast<size_t>(size))), size);

    // Without camera data there is nothing to write.
    ImageIO empty;
    EXPECT_EQ(writeExifStream(empty, buffer), 0);
    imagetest::JpegShape plain;
    imagetest::writeFileBytes(path, imagetest::encodeJpeg(plain));
    // The same object now reads a JPEG built without an EXIF segment. It must forget the earlier
    // camera data, or the next call would write the old stream again.
    ASSERT_EQ(image.readInfo(path.c_str(), true), kImageReadOk);
    EXPECT_EQ(writeExifStream(image, buffer), 0);
    EXPECT_EQ(writeExifStream(image, {}), 0);
}

TEST(ExifStream, GarbageIsSwallowed) {
    ExifRecord record;
    // A null pointer with a length of 10 must be caught before any byte is read.
    readExifStream(record, nullptr, 10);
    // The header is a valid little-endian one with the number 42, but it puts the first directory
    // at 200, far beyond these 11 bytes.
    const std::vector<uint8_t> junk = {'I', 'I', 42, 0, 200, 0, 0, 0, 1, 2, 3};
    readExifStream(record, junk.data(), 0);
    readExifStream(record, junk.data(), junk.size());
    readExif(record, nullptr);
    // All four calls share one record, so this shows that none of them left a value or a flag
    // behind.
    EXPECT_EQ(record, ExifRecord());
}

}  // namespace
}  // namespace brelka
