// The image data of a directory: strips or tiles, read scanline by scanline through the
// directory's codec, and the appending of encoded data to strips.
#pragma once

#include "engine/tiff/tiff_codec.h"

#include <cstdint>
#include <memory>
#include <span>

namespace brelka {

class TiffDirectory;
class TiffIO;

class TiffImage {
public:
    TiffImage(TiffDirectory& directory, TiffIO& handle, bool tiled, uint32_t stripCount);
    TiffImage(const TiffImage&) = delete;
    TiffImage& operator=(const TiffImage&) = delete;
    virtual ~TiffImage();

    // Recomputes, stores and returns the row size.
    virtual uint32_t updateRowSize() = 0;
    // Scanline size of a strip image, tile size of a tile image.
    virtual uint32_t rowSize() const = 0;

    // Strip counts and the codec chosen by Compression. Raises TiffError.
    void setup();

    // Reads the decoded bytes of one row of one sample plane (the plane matters only for
    // separate planes) into `buffer`, which holds at least rowSize() bytes. Returns 1, or -1
    // when a codec step fails without raising.
    int readScanline(void* buffer, uint32_t row, uint16_t sample = 0);
    // The same into a buffer whose size is checked (TiffError 1 when below rowSize()).
    int readScanline(std::span<uint8_t> buffer, uint32_t row, uint16_t sample = 0);

    bool seekRow(uint32_t row, uint16_t sample);
    bool fillStrip(uint32_t strip);
    bool startStrip(uint32_t strip);
    // Gives the codec `buffer` (kept by the caller) or, without one, a buffer of its own of
    // `size` rounded up to a multiple of 1024 bytes.
    void setupBuffer(uint8_t* buffer, int64_t size);
    // Reads n bytes of a strip from its offset; returns n or raises TiffError.
    int64_t readRawStrip(uint32_t strip, uint8_t* buffer, int64_t n);

    // Write side: appends encoded data to a strip (or tile) and updates its offset and
    // byte count. Returns false, or raises TiffError, when the data cannot be written.
    bool appendToStrip(uint32_t strip, const uint8_t* data, int64_t n);
    // Appends the codec's encoded bytes to the current strip and empties its buffer.
    bool flushData();
    // Finishes pending encoding and flushes; false unless the image is being written.
    bool flush();
    // Encodes the bytes of a whole strip with the codec and appends them to the strip, for
    // a file opened for writing whose StripOffsets and StripByteCounts hold a value for
    // every strip (0 for strips not yet written). Enters the writing state.
    bool writeStrip(uint32_t strip, const uint8_t* data, int64_t size);

    TiffCodec* codec() const { return codec_.get(); }
    TiffDirectory& directory() const { return directory_; }
    TiffIO& handle() const { return handle_; }
    uint32_t stripsPerImage() const { return stripsPerImage_; }
    uint32_t stripCount() const { return stripCount_; }
    bool decoderReady() const { return decoderReady_; }
    bool isTiled() const { return tiled_; }
    bool isWriting() const { return writing_; }

protected:
    // The strip or tile last loaded (or written), -1 for none.
    int64_t current_ = -1;

private:
    bool fillOrderReversed() const;

    TiffDirectory& directory_;
    TiffIO& handle_;
    std::unique_ptr<TiffCodec> codec_;
    uint32_t stripsPerImage_ = 0;
    uint32_t stripCount_ = 0;
    bool decoderReady_ = false;
    bool encoderReady_ = false;
    bool encodePending_ = false;
    bool tiled_;
    bool writing_ = false;
};

class TiffStripImage final : public TiffImage {
public:
    // Takes the number of strips and the scanline size of the directory (TiffError when the
    // geometry is missing).
    TiffStripImage(TiffDirectory& directory, TiffIO& handle);

    uint32_t updateRowSize() override;
    uint32_t rowSize() const override { return rowSize_; }
    uint32_t scanlineSize() const;
    int64_t currentStrip() const { return current_; }

private:
    uint32_t rowSize_;
};

class TiffTileImage final : public TiffImage {
public:
    TiffTileImage(TiffDirectory& directory, TiffIO& handle);

    uint32_t updateRowSize() override;
    uint32_t rowSize() const override { return rowSize_; }
    uint32_t numberOfTiles() const;
    uint32_t vTileSize(uint32_t rows) const;
    int64_t currentTile() const { return current_; }

private:
    uint32_t rowSize_;
};

}  // namespace brelka
