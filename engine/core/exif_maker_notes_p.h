// Camera makers' notes (the MakerNote value of the EXIF directory): ISO speed, sharpness
// and noise reduction. Every read is checked against the note's bytes; a note that fails a
// test gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace brelka::exif_notes {

// The bytes of one note, where they lie in their TIFF stream and the stream's byte order.
struct MakerNote {
    std::span<const uint8_t> bytes;
    uint64_t streamOffset = 0;  // of bytes[0]; value offsets inside most notes count from the stream
    bool bigEndian = false;
};

// Bounded reads from a note.
class NoteReader {
public:
    NoteReader(std::span<const uint8_t> bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}

    size_t size() const { return bytes_.size(); }
    bool bigEndian() const { return big_; }
    void setBigEndian(bool big) { big_ = big; }
    bool has(uint64_t at, uint64_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
    bool read16(uint64_t at, uint16_t& value) const;
    bool read32(uint64_t at, uint32_t& value) const;
    bool startsWith(std::string_view prefix) const;
    const uint8_t* data() const { return bytes_.data(); }

private:
    std::span<const uint8_t> bytes_;
    bool big_;
};

// One 12-byte entry of a note's directory.
struct NoteEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint64_t valueAt = 0;  // position of the 4-byte value field inside the note
    uint32_t value = 0;    // the value field as a number in the note's byte order
};

// Reads the entry at `at`; false when it does not lie inside the note.
bool readEntry(const NoteReader& note, uint64_t at, NoteEntry& entry);

// Canon: ISO from CameraSettings element 16, else from ShotInfo's ISO values. 0 for none.
int32_t canonIso(const MakerNote& note);

// Nikon.
struct NikonNotes {
    int32_t iso = 0;                // 0 for none
    bool sharpnessFound = false;
    int32_t sharpness = -1;         // -1: automatic
    bool noiseReductionFound = false;
    int32_t noiseReduction = -1;
};
// The note format for a camera model (in upper case) and a note: 3 embedded TIFF, 2 and 1
// older directory formats, 0 unknown.
int nikonNoteType(std::string_view modelUpper, const MakerNote& note);
NikonNotes nikonNotes(const MakerNote& note, std::string_view modelUpper);

// Casio and Pentax: ISO, 0 for none.
int32_t casioIso(const MakerNote& note);
int32_t pentaxIso(const MakerNote& note);
// The ISO speed of a Pentax ISO code; 0 for unknown codes.
int32_t pentaxIsoFromCode(uint16_t code);

}  // namespace brelka::exif_notes
