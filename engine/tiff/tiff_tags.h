// Tag numbers that the TIFF library itself interprets.
#pragma once

#include <cstdint>

namespace brelka {

// Names tag numbers and compression codes as compile-time constants. The tags stand in ascending
// order and have the 32-bit type that TiffTagEntry uses for its tag, while the compression codes
// are 16 bits wide.
struct TiffTag {
    static constexpr uint32_t NewSubfileType = 254;
    static constexpr uint32_t ImageWidth = 256;
    static constexpr uint32_t ImageLength = 257;
    static constexpr uint32_t BitsPerSample = 258;
    static constexpr uint32_t Compression = 259;
    static constexpr uint32_t PhotometricInterpretation = 262;
    static constexpr uint32_t Threshholding = 263;
    static constexpr uint32_t FillOrder = 266;
    static constexpr uint32_t ImageDescription = 270;
    static constexpr uint32_t Make = 271;
    // Runs parallel to StripByteCounts: element i here is where strip i starts, element i there is
    // its length in bytes.
    static constexpr uint32_t StripOffsets = 273;
    static constexpr uint32_t Orientation = 274;
    static constexpr uint32_t SamplesPerPixel = 277;
    // With an ImageLength of 100, 32 rows per strip make 4 strips, the last with 4 rows.
    static constexpr uint32_t RowsPerStrip = 278;
    static constexpr uint32_t StripByteCounts = 279;
    static constexpr uint32_t XResolution = 282;
    static constexpr uint32_t YResolution = 283;
    static constexpr uint32_t PlanarConfiguration = 284;
    static constexpr uint32_t GrayResponseUnit = 290;
    static constexpr uint32_t ResolutionUnit = 296;
    static constexpr uint32_t TileWidth = 322;
    static constexpr uint32_t TileLength = 323;
    static constexpr uint32_t TileOffsets = 324;
    static constexpr uint32_t TileByteCounts = 325;
    // The values are file offsets of further directories, not data in themselves; the same holds
    // for ExifIFD, GPSIFD and InteroperabilityIFD.
    static constexpr uint32_t SubIFDs = 330;
    static constexpr uint32_t ImageDepth = 32997;
    static constexpr uint32_t TileDepth = 32998;
    static constexpr uint32_t Pointer33424 = 33424;
    static constexpr uint32_t Pointer33426 = 33426;
    static constexpr uint32_t ExifIFD = 34665;
    static constexpr uint32_t GPSIFD = 34853;
    static constexpr uint32_t MakerNote = 37500;
    static constexpr uint32_t InteroperabilityIFD = 40965;
};

// Compression values with a codec.
struct TiffCompression {
    static constexpr uint16_t None = 1;
    // Above 32767, so the code needs an unsigned 16-bit type; read as signed it would be -32763.
    static constexpr uint16_t PackBits = 32773;
};

}  // namespace brelka
