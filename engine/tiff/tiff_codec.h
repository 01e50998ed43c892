// Codecs between the raw bytes of a strip and image rows: no compression and PackBits.
#pragma once

#include <cstdint>
#include <memory>

namespace brelka {

class TiffDirectory;
class TiffImage;
class TiffIO;

class TiffCodec {
public:
    TiffCodec() = default;
    TiffCodec(const TiffCodec&) = delete;
    TiffCodec& operator=(const TiffCodec&) = delete;
    virtual ~TiffCodec();

    // Binds the codec once to its directory, file and image.
    virtual bool init(TiffDirectory& directory, TiffIO& handle, TiffImage& image) = 0;
    virtual bool setupDecode() = 0;
    virtual bool setupEncode() = 0;
    virtual bool preDecode(uint16_t sample) = 0;
    virtual bool preEncode(uint16_t sample) = 0;
    virtual bool postEncode() = 0;
    // Brings decoded 16-bit and 32-bit samples of a swapped file into host order.
    virtual void postDecode(uint8_t* buffer, int64_t size);
    // Decoders return 1 and raise TiffError when the data runs out; encoders return 1, or
    // -1 when the image cannot take the encoded data.
    virtual int decodeRow(uint8_t* buffer, int64_t size, uint16_t sample) = 0;
    virtual int encodeRow(const uint8_t* data, int64_t size, uint16_t sample) = 0;
    virtual int decodeStrip(uint8_t* buffer, int64_t size, uint16_t sample) = 0;
    virtual int encodeStrip(const uint8_t* data, int64_t size, uint16_t sample) = 0;
    virtual int decodeTile(uint8_t* buffer, int64_t size, uint16_t sample) = 0;
    virtual int encodeTile(const uint8_t* data, int64_t size, uint16_t sample) = 0;
    virtual void close() {}
    // Skips rows forward; the base refuses (TiffError 1).
    virtual bool seek(uint32_t rows);
    virtual void cleanup() = 0;
    // Rows per strip: `rows` when 1 or more, else as many as fill 8192 bytes (at least 1).
    virtual uint32_t defaultStripSize(int64_t rows);
    // Values below 1 become 256; others are raised to a multiple of 16.
    virtual void defaultTileSize(int32_t& width, int32_t& length);

    // Reverses the bit order of each of the first n bytes of the raw buffer.
    void reverseBits(int64_t n);

    // Raw data state, kept by the image for each strip.
    int64_t row() const { return row_; }
    void setRow(int64_t row) { row_ = row; }
    uint8_t* rawBuffer() const { return rawBuffer_; }
    int64_t rawBufferSize() const { return rawBufferSize_; }
    bool ownsRawBuffer() const { return ownedBuffer_ != nullptr; }
    // Offset of the read or write position in the raw buffer.
    int64_t rawPosition() const { return rawPosition_; }
    // Bytes left to decode, or already encoded.
    int64_t rawCount() const { return rawCount_; }
    // Sets position and count; the count is kept within the buffer.
    void setRawState(int64_t position, int64_t count);
    void adoptRawBuffer(std::unique_ptr<uint8_t[]> buffer, int64_t size);
    void useRawBuffer(uint8_t* buffer, int64_t size);
    void releaseRawBuffer();

    TiffDirectory* directory() const { return directory_; }
    TiffIO* handle() const { return handle_; }
    TiffImage* image() const { return image_; }

protected:
    bool bind(TiffDirectory& directory, TiffIO& handle, TiffImage& image);
    [[noreturn]] void notEnoughData(const char* who) const;

    int dumpModeDecode(uint8_t* buffer, int64_t n);
    bool dumpModeSeek(uint32_t rows);
    int dumpModeEncode(const uint8_t* data, int64_t n);

    TiffDirectory* directory_ = nullptr;
    TiffIO* handle_ = nullptr;
    TiffImage* image_ = nullptr;
    int64_t row_ = -1;
    std::unique_ptr<uint8_t[]> ownedBuffer_;
    uint8_t* rawBuffer_ = nullptr;
    int64_t rawBufferSize_ = 0;
    int64_t rawPosition_ = 0;
    int64_t rawCount_ = 0;
    uint16_t bitsPerSample_ = 0;
};

// Codecs without set-up whose rows, strips and tiles are one stream of bytes: all three
// decode by decodeBytes; a row encodes by encodeBytes, a strip or a tile by encodeChunk
// (the same as a row unless the codec splits it).
class TiffByteStreamCodec : public TiffCodec {
public:
    bool init(TiffDirectory& directory, TiffIO& handle, TiffImage& image) override;
    bool setupDecode() override { return true; }
    bool setupEncode() override { return true; }
    bool preDecode(uint16_t) override { return true; }
    bool preEncode(uint16_t) override { return true; }
    bool postEncode() override { return true; }
    int decodeRow(uint8_t* buffer, int64_t size, uint16_t) final { return decodeBytes(buffer, size); }
    int encodeRow(const uint8_t* data, int64_t size, uint16_t) final { return encodeBytes(data, size); }
    int decodeStrip(uint8_t* buffer, int64_t size, uint16_t) final { return decodeBytes(buffer, size); }
    int encodeStrip(const uint8_t* data, int64_t size, uint16_t) final { return encodeChunk(data, size); }
    int decodeTile(uint8_t* buffer, int64_t size, uint16_t) final { return decodeBytes(buffer, size); }
    int encodeTile(const uint8_t* data, int64_t size, uint16_t) final { return encodeChunk(data, size); }
    void cleanup() override {}

protected:
    virtual int decodeBytes(uint8_t* buffer, int64_t n) = 0;
    virtual int encodeBytes(const uint8_t* data, int64_t n) = 0;
    virtual int encodeChunk(const uint8_t* data, int64_t n) { return encodeBytes(data, n); }
};

class TiffCodecNone final : public TiffByteStreamCodec {
public:
    bool seek(uint32_t rows) override { return dumpModeSeek(rows); }

private:
    int decodeBytes(uint8_t* buffer, int64_t n) override { return dumpModeDecode(buffer, n); }
    int encodeBytes(const uint8_t* data, int64_t n) override { return dumpModeEncode(data, n); }
};

class TiffCodecPackBits final : public TiffByteStreamCodec {
public:
    // Takes the row size that strip and tile encoding split their data by.
    bool preEncode(uint16_t sample) override;

    int32_t rowSize() const { return rowSize_; }

private:
    int decodeBytes(uint8_t* buffer, int64_t n) override;
    // One row, coded on its own.
    int encodeBytes(const uint8_t* data, int64_t n) override;
    // Row by row, rowSize() bytes at a time.
    int encodeChunk(const uint8_t* data, int64_t n) override;

    int32_t rowSize_ = 0;
};

}  // namespace brelka
