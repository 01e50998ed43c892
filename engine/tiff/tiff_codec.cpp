/*
 * Keeps the state that codecs share, a raw buffer with a position and a count, and offers plain
 * copying of bytes for data that is not compressed. An image first binds the codec, then hands it
 * a buffer that is either owned or borrowed. Decoding moves the position forward and lowers the
 * count; encoding raises both and calls the image's flush() when the buffer is full. Byte swapping
 * after decoding and default strip and tile sizes are here too.
 */
#include "engine/tiff/tiff_codec.h"

#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_image.h"
#include "engine/tiff/tiff_io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace brelka {

namespace {

// Computed at compile time: bit n of the index becomes bit 7 - n of the result, so 0x01 maps to
// 0x80 and 0x06 to 0x60.
constexpr std::array<uint8_t, 256> kReversedBits = [] {
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (v & (1 << bit)) r |= 0x80 >> bit;
        table[v] = static_cast<uint8_t>(r);
    }
    return table;
}();

}  // namespace

TiffCodec::~TiffCodec() = default;

bool TiffCodec::bind(TiffDirectory& directory, TiffIO& handle, TiffImage& image) {
    // The first binding stays; a later call with other objects changes nothing and still returns
    // true.
    if (directory_) return true;
    directory_ = &directory;
    handle_ = &handle;
    image_ = &image;
    const std::vector<uint16_t> bps = directory.bitsPerSample();
    // Only the depth of the first sample is kept, and postDecode() swaps the whole buffer by it.
    bitsPerSample_ = bps.empty() ? 0 : bps.front();
    return true;
}

void TiffCodec::setRawState(int64_t position, int64_t count) {
    // The position is clamped first because the limit of the count depends on it: in a buffer of
    // 100 bytes, position 120 and count 10 become 100 and 0.
    rawPosition_ = std::clamp<int64_t>(position, 0, rawBufferSize_);
    rawCount_ = std::clamp<int64_t>(count, 0, rawBufferSize_ - rawPosition_);
}

void TiffCodec::adoptRawBuffer(std::unique_ptr<uint8_t[]> buffer, int64_t size) {
    ownedBuffer_ = std::move(buffer);
    rawBuffer_ = ownedBuffer_.get();
    rawBufferSize_ = rawBuffer_ ? size : 0;
    rawPosition_ = rawCount_ = 0;
}

void TiffCodec::useRawBuffer(uint8_t* buffer, int64_t size) {
    // An owned buffer is freed here; the new one is borrowed and must outlive its use by the
    // codec.
    ownedBuffer_.reset();
    rawBuffer_ = buffer;
    rawBufferSize_ = buffer ? std::max<int64_t>(size, 0) : 0;
    rawPosition_ = rawCount_ = 0;
}

void TiffCodec::releaseRawBuffer() { useRawBuffer(nullptr, 0); }

void TiffCodec::postDecode(uint8_t* buffer, int64_t size) {
    if (!handle_ || !handle_->swapBytes() || size <= 0) return;
    // Byte-wise, as the caller's buffer need not be aligned for 16-bit or 32-bit access.
    if (bitsPerSample_ == 16) {
        // An incomplete sample at the end stays as it is: with size 5, two pairs are swapped and
        // the fifth byte is left.
        for (int64_t i = 0; i + 1 < size; i += 2) std::swap(buffer[i], buffer[i + 1]);
    } else if (bitsPerSample_ == 32) {
        for (int64_t i = 0; i + 3 < size; i += 4) {
            std::swap(buffer[i], buffer[i + 3]);
            std::swap(buffer[i + 1], buffer[i + 2]);
        }
    }
}

bool TiffCodec::seek(uint32_t) {
    throw TiffError(TiffError::kGeneral, "Compression algorithm does not support random access");
}

uint32_t TiffCodec::defaultStripSize(int64_t rows) {
    if (rows >= 1) return static_cast<uint32_t>(std::min<int64_t>(rows, UINT32_MAX));
    uint32_t scanline = image_ ? image_->rowSize() : 0;
    if (scanline == 0) scanline = 1;
    // A scanline of 3000 bytes gives 2 rows; one longer than 8192 bytes divides to 0 and is raised
    // to 1.
    return std::max<uint32_t>(8192 / scanline, 1);
}

void TiffCodec::defaultTileSize(int32_t& width, int32_t& length) {
    auto fix = [](int32_t& v) {
        if (v < 1) v = 256;
        // 100 becomes 112, and 112 stays 112. The sum is 64-bit so that adding 15 cannot overflow,
        // and the cap is the largest multiple of 16 an int32_t holds.
        const int64_t rounded = (int64_t{v} + 15) / 16 * 16;
        v = static_cast<int32_t>(std::min<int64_t>(rounded, 0x7FFFFFF0));
    };
    fix(width);
    fix(length);
}

void TiffCodec::reverseBits(int64_t n) {
    n = std::min(n, rawBufferSize_);
    for (int64_t i = 0; i < n; ++i) rawBuffer_[i] = kReversedBits[rawBuffer_[i]];
}

void TiffCodec::notEnoughData(const char* who) const {
    throwTiffError(TiffError::kGeneral, "%s: Not enough data for scanline %lld", who,
                   static_cast<long long>(row_));
}

int TiffCodec::dumpModeDecode(uint8_t* buffer, int64_t n) {
    if (n < 0 || rawCount_ < n) notEnoughData("DumpModeDecode");
    // The caller's buffer may be the raw data itself, which needs no copy, or overlap it, hence
    // memmove.
    if (n > 0 && buffer != rawBuffer_ + rawPosition_)
        std::memmove(buffer, rawBuffer_ + rawPosition_, static_cast<size_t>(n));
    rawPosition_ += n;
    rawCount_ -= n;
    return 1;
}

bool TiffCodec::dumpModeSeek(uint32_t rows) {
    const int64_t bytes = int64_t{rows} * (image_ ? image_->rowSize() : 0);
    // The check throws before the state moves, so a refused skip leaves position and count
    // unchanged.
    if (bytes > rawCount_) notEnoughData("DumpModeDecode");
    rawPosition_ += bytes;
    rawCount_ -= bytes;
    return true;
}

int TiffCodec::dumpModeEncode(const uint8_t* data, int64_t n) {
    if (!rawBuffer_ || rawBufferSize_ <= 0) return -1;
    // With an empty buffer of 100 bytes, 250 bytes go out as two full buffers, and 50 stay for a
    // later flush. The loop relies on flush() making room again, since a full buffer gives a chunk
    // of 0.
    while (n > 0) {
        const int64_t chunk = std::min(n, rawBufferSize_ - rawPosition_);
        if (chunk > 0) {
            if (data != rawBuffer_ + rawPosition_)
                std::memmove(rawBuffer_ + rawPosition_, data, static_cast<size_t>(chunk));
            rawPosition_ += chunk;
            rawCount_ += chunk;
            data += chunk;
            n -= chunk;
        }
        if (rawPosition_ >= rawBufferSize_ || rawCount_ >= rawBufferSize_) {
            if (!image_ || !image_->flush()) return -1;
        }
    }
    return 1;
}

bool TiffByteStreamCodec::init(TiffDirectory& directory, TiffIO& handle, TiffImage& image) {
    return bind(directory, handle, image);
}

}  // namespace brelka
