/*
 * Decodes the rows of strip images on request and encodes whole strips for writing; the directory
 * supplies the geometry and a codec transforms the bytes. setup() has to run first, because it
 * creates the codec and works out how many strips make up one sample plane. A read goes from
 * readScanline through seekRow, which loads, restarts or skips forward within a strip, to the
 * codec's decodeRow. A write goes from writeStrip through the codec and flush to appendToStrip,
 * which writes the bytes and then updates the offset and count tags. Both directions share the
 * codec's raw buffer and current_, the strip that buffer belongs to.
 */
#include "engine/tiff/tiff_image.h"

#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_io.h"
#include "engine/tiff/tiff_tags.h"
#include "engine/tiff/tiff_types.h"

#include <algorithm>
#include <new>

namespace brelka {

namespace {

// First row of a strip; in a directory whose counts disagree the product can exceed any row.
int64_t firstRowOf(uint32_t strip, uint32_t stripsPerImage, uint32_t rowsPerStrip) {
    // The remainder is the strip's place within its own plane: with 4 strips per plane of 16 rows,
    // strip 6 is the third of plane 1 and starts at row 32. stripsPerImage must not be zero; both
    // callers check that first.
    const uint64_t row = uint64_t{strip % stripsPerImage} * rowsPerStrip;
    return static_cast<int64_t>(std::min<uint64_t>(row, INT64_MAX));
}

// Default size of the raw buffer that encoded data collects in before it is appended.
constexpr int64_t kEncodeBufferSize = 64 * 1024;

}  // namespace

// The count passed in is provisional, since setup() replaces it from the tags present at that
// time.
TiffImage::TiffImage(TiffDirectory& directory, TiffIO& handle, bool tiled, uint32_t stripCount)
    : directory_(directory), handle_(handle), stripCount_(stripCount), tiled_(tiled) {}

TiffImage::~TiffImage() = default;

void TiffImage::setup() {
    const char* name = handle_.name().c_str();
    if (tiled_)
        stripsPerImage_ = directory_.hasTag(TiffTag::TileLength) ? directory_.numberOfTiles()
                                                                 : directory_.samplesPerPixel();
    else
        stripsPerImage_ = directory_.hasTag(TiffTag::RowsPerStrip) ? directory_.numberOfStrips()
                                                                   : directory_.samplesPerPixel();
    // The total over all planes is saved before the division below. With separate planes, 12
    // strips and 3 samples leave stripCount_ at 12 and stripsPerImage_ at 4.
    stripCount_ = stripsPerImage_;
    if (directory_.planarConfiguration() == 2) {
        const uint16_t samples = directory_.samplesPerPixel();
        if (samples == 0) throwTiffError(TiffError::kGeneral, "%s: Zero SamplesPerPixel", name);
        stripsPerImage_ /= samples;
    }

    const uint16_t compression = directory_.compression();
    if (compression == TiffCompression::None)
        codec_ = std::make_unique<TiffCodecNone>();
    else if (compression == TiffCompression::PackBits)
        codec_ = std::make_unique<TiffCodecPackBits>();
    else
        throwTiffError(TiffError::kGeneral, "%s: Unsupported tiff compression in file ;", name);
    // A codec that refuses the directory becomes an exception, so a normal return from setup()
    // means that the codec is ready for use.
    if (!codec_->init(directory_, handle_, *this))
        throwTiffError(TiffError::kGeneral, "%s: Problem intializing codec in;", name);
    // Replaces the size taken in the derived constructor, as the directory's tags may have changed
    // since then.
    updateRowSize();
}

int TiffImage::readScanline(std::span<uint8_t> buffer, uint32_t row, uint16_t sample) {
    // Only this overload can check the size; the pointer overload below relies on the caller to
    // provide rowSize() bytes.
    if (buffer.size() < rowSize())
        throwTiffError(TiffError::kGeneral, "%s: Scanline buffer of %zu bytes is smaller than %u",
                       handle_.name().c_str(), buffer.size(), rowSize());
    return readScanline(static_cast<void*>(buffer.data()), row, sample);
}

int TiffImage::readScanline(void* buffer, uint32_t row, uint16_t sample) {
    if (tiled_)
        throw TiffError(TiffError::kGeneral,
                        handle_.name() + ": Can not read scanlines from a tiled image");
    if (!codec_) throw TiffError(TiffError::kGeneral, "Image data without a codec");
    if (!seekRow(row, sample)) return -1;
    const int result = codec_->decodeRow(static_cast<uint8_t*>(buffer), rowSize(), sample);
    // The row advances even when decoding failed. Asking for the same row again then finds it
    // behind the codec, and seekRow restarts the strip instead of continuing from a half-decoded
    // state.
    codec_->setRow(codec_->row() + 1);
    if (result <= 0) return -1;
    codec_->postDecode(static_cast<uint8_t*>(buffer), rowSize());
    return 1;
}

// Brings the codec to the start of the wanted row. With 16 rows per strip, separate planes and 4
// strips per plane, row 37 of sample 1 lies in strip 2 + 1 * 4 = 6. Starting that strip puts the
// codec at row 32, and 5 rows are then skipped. Returns false when a codec step reports failure,
// and raises for a row or sample out of range.
bool TiffImage::seekRow(uint32_t row, uint16_t sample) {
    const uint32_t length = directory_.imageLength();
    if (row >= length)
        throwTiffError(TiffError::kGeneral, "%lu: Row out of range, max %lu",
                       static_cast<unsigned long>(row), static_cast<unsigned long>(length));
    const uint32_t rows = directory_.rowsPerStrip();
    if (rows == 0) throwTiffError(TiffError::kGeneral, "%s: Zero RowsPerStrip", handle_.name().c_str());
    uint64_t strip = row / rows;
    if (directory_.planarConfiguration() == 2) {
        const uint16_t samples = directory_.samplesPerPixel();
        if (sample >= samples)
            throwTiffError(TiffError::kGeneral, "%lu: Sample out of range, max %lu",
                           static_cast<unsigned long>(sample), static_cast<unsigned long>(samples));
        strip += uint64_t{sample} * stripsPerImage_;
    }
    // The sum is formed in 64 bits and tested here because the cast below would silently drop the
    // high bits and select another strip.
    if (strip > UINT32_MAX)
        throwTiffError(TiffError::kGeneral, "%lu: Row out of range, max %lu",
                       static_cast<unsigned long>(row), static_cast<unsigned long>(length));
    const auto stripIndex = static_cast<uint32_t>(strip);
    // Another strip has to be read from the file. An earlier row of the same strip only needs a
    // restart from the raw buffer, and a later one needs neither. The comparison is signed so that
    // -1, meaning no strip, matches no index.
    if (static_cast<int64_t>(stripIndex) != current_) {
        if (!fillStrip(stripIndex)) return false;
    } else if (row < codec_->row()) {
        if (!startStrip(stripIndex)) return false;
    }
    if (row != codec_->row()) {
        // Strip and row disagree only in a directory whose strip counts do not match its
        // rows per strip.
        if (row < codec_->row())
            throwTiffError(TiffError::kGeneral, "%s: Row %lu does not lie in strip %lu",
                           handle_.name().c_str(), static_cast<unsigned long>(row),
                           static_cast<unsigned long>(stripIndex));
        if (!codec_->seek(static_cast<uint32_t>(row - codec_->row()))) return false;
        codec_->setRow(row);
    }
    return true;
}

// Relies on the FillOrder values of the directory using the same bits as the handle's fill order
// flags. No common bit means that the two orders differ and each raw byte must be reversed.
bool TiffImage::fillOrderReversed() const {
    return (directory_.fillOrder() & (handle_.flags() & TiffFlags::FillOrderMask)) == 0;
}

bool TiffImage::fillStrip(uint32_t strip) {
    const char* name = handle_.name().c_str();
    const std::vector<uint32_t> counts = directory_.stripByteCounts();
    const std::vector<uint32_t> offsets = directory_.stripOffsets();
    if (strip >= counts.size() || strip >= offsets.size())
        throwTiffError(TiffError::kGeneral, "%s: No offset or byte count for strip %lu", name,
                       static_cast<unsigned long>(strip));
    const uint32_t byteCount = counts[strip];
    // Besides zero, this refuses counts with the top bit set, so an accepted count also fits a
    // signed 32-bit integer.
    if (byteCount == 0 || (byteCount & 0x80000000u))
        throwTiffError(TiffError::kStripByteCount, "%lu: Invalid strip byte count, strip %lu",
                       static_cast<unsigned long>(byteCount), static_cast<unsigned long>(strip));
    // Checked before the buffer is sized by it: a strip must lie inside the data.
    const uint64_t available = handle_.io().readableSize();
    // Subtracting after the offset test avoids a sum that could wrap. With 1000 bytes available,
    // offset 900 and count 200, the test is 200 > 100 and the strip is refused.
    if (offsets[strip] > available || byteCount > available - offsets[strip])
        throwTiffError(TiffError::kRead, "%s: Strip %lu lies outside the file", name,
                       static_cast<unsigned long>(strip));

    // The buffer only grows. Growing discards the strip it held, so current_ is reset before
    // anything here can throw. A buffer supplied by the caller is not replaced; one that is too
    // small raises an error.
    if (codec_->rawBufferSize() < byteCount) {
        current_ = -1;
        if (codec_->rawBuffer() && !codec_->ownsRawBuffer())
            throwTiffError(TiffError::kGeneral, "%s: Data buffer too small to hold strip %lu", name,
                           static_cast<unsigned long>(strip));
        setupBuffer(nullptr, byteCount);
    }
    if (readRawStrip(strip, codec_->rawBuffer(), byteCount) != byteCount) return false;
    // The reversal happens in the buffer once per load. startStrip can therefore rewind the same
    // strip later without reversing it again.
    if (fillOrderReversed()) codec_->reverseBits(byteCount);
    return startStrip(strip);
}

void TiffImage::setupBuffer(uint8_t* buffer, int64_t size) {
    codec_->releaseRawBuffer();
    if (buffer) {
        codec_->useRawBuffer(buffer, size);
        handle_.setFlag(TiffFlags::OwnBuffer, false);
        return;
    }
    // Rounds up to whole kilobytes: 1500 becomes 2048 and 1024 stays 1024. A size of zero or less
    // gives 0, allocates nothing and ends in the error below. The previous buffer is already
    // released by then.
    const int64_t rounded = (std::max<int64_t>(size, 0) + 1023) / 1024 * 1024;
    // The nothrow form lets a failed allocation surface as TiffError kNoMemory instead of
    // std::bad_alloc.
    std::unique_ptr<uint8_t[]> own(rounded > 0 ? new (std::nothrow) uint8_t[rounded] : nullptr);
    if (!own)
        throwTiffError(TiffError::kNoMemory, "%s: No space for data buffer at scanline %ld",
                       handle_.name().c_str(), static_cast<long>(codec_->row()));
    codec_->adoptRawBuffer(std::move(own), rounded);
    handle_.setFlag(TiffFlags::OwnBuffer, true);
}

int64_t TiffImage::readRawStrip(uint32_t strip, uint8_t* buffer, int64_t n) {
    const char* name = handle_.name().c_str();
    const std::vector<uint32_t> offsets = directory_.stripOffsets();
    if (strip >= offsets.size())
        throwTiffError(TiffError::kGeneral, "%s: No offset or byte count for strip %lu", name,
                       static_cast<unsigned long>(strip));
    const uint64_t offset = offsets[strip];
    if (handle_.seek(offset) != offset)
        throwTiffError(TiffError::kSeek, "%s: Seek error at scanline %lu, strip %lu", name,
                       static_cast<unsigned long>(codec_->row()), static_cast<unsigned long>(strip));
    // A negative n is caught before the cast would turn it into a huge length. A short read
    // raises, so on return the buffer, which must hold n bytes, is completely filled.
    if (n < 0 || handle_.readUpTo(buffer, static_cast<uint64_t>(n)) != static_cast<uint64_t>(n))
        throwTiffError(TiffError::kRead, "%s: Read error at scanline %lu", name,
                       static_cast<unsigned long>(codec_->row()));
    return n;
}

// Rewinds the codec to the first byte and row of a strip whose raw bytes are already in the
// buffer; nothing is read from the file. The decoder's one-time setup is delayed until the first
// strip is started.
bool TiffImage::startStrip(uint32_t strip) {
    if (!decoderReady_) {
        if (!codec_->setupDecode()) return false;
        decoderReady_ = true;
    }
    if (stripsPerImage_ == 0)
        throwTiffError(TiffError::kGeneral, "%s: No strips per image", handle_.name().c_str());
    current_ = strip;
    codec_->setRow(firstRowOf(strip, stripsPerImage_, directory_.rowsPerStrip()));
    const std::vector<uint32_t> counts = directory_.stripByteCounts();
    codec_->setRawState(0, strip < counts.size() ? counts[strip] : 0);
    // The quotient is the sample plane: strip 6 with 4 strips per plane belongs to plane 1.
    return codec_->preDecode(static_cast<uint16_t>(strip / stripsPerImage_));
}

// Works on copies of the offset and count arrays, so the directory keeps its old values if a check
// or the write fails.
bool TiffImage::appendToStrip(uint32_t strip, const uint8_t* data, int64_t n) {
    const char* name = handle_.name().c_str();
    const uint32_t offsetsTag = tiled_ ? TiffTag::TileOffsets : TiffTag::StripOffsets;
    const uint32_t countsTag = tiled_ ? TiffTag::TileByteCounts : TiffTag::StripByteCounts;
    std::vector<uint32_t> offsets = tiled_ ? directory_.tileOffsets() : directory_.stripOffsets();
    std::vector<uint32_t> counts = tiled_ ? directory_.tileByteCounts() : directory_.stripByteCounts();
    if (strip >= offsets.size() || strip >= counts.size())
        throwTiffError(TiffError::kGeneral, "%s: No offset or byte count for strip %lu", name,
                       static_cast<unsigned long>(strip));
    if (n < 0) return false;
    const unsigned long row = static_cast<unsigned long>(codec_ ? codec_->row() : 0);
    uint64_t position;
    // An offset of 0 marks a strip that has no place yet and goes to the end of the data.
    // Otherwise writing continues right behind the strip's bytes: offset 8 with count 100 resumes
    // at 108.
    if (offsets[strip] != 0) {
        position = uint64_t{offsets[strip]} + counts[strip];
        if (handle_.seek(position) != position)
            throwTiffError(TiffError::kGeneral, "%s: Seek error at scanline %lu", name, row);
    } else {
        position = handle_.seek(0, 2);
        if (position == UINT64_MAX)
            throwTiffError(TiffError::kGeneral, "%s: Seek error at scanline %lu", name, row);
        offsets[strip] = static_cast<uint32_t>(position);
    }
    // Offsets and counts are stored in 32 bits, so both the end position and the new count must
    // fit. This also catches a position that was cut short by the cast above, before that value
    // leaves the local copy.
    if (position + static_cast<uint64_t>(n) > UINT32_MAX ||
        uint64_t{counts[strip]} + static_cast<uint64_t>(n) > UINT32_MAX)
        throwTiffError(TiffError::kGeneral, "%s: TIFF data beyond 4 GB cannot be written", name);
    if (handle_.writeUpTo(data, static_cast<uint64_t>(n)) != static_cast<uint64_t>(n))
        throwTiffError(TiffError::kGeneral, "%s: Write error at scanline %lu", name, row);
    counts[strip] += static_cast<uint32_t>(n);

    // A single value is stored as a plain entry and several as an array entry. The range check at
    // the top ensures that front() has an element.
    auto store = [this](uint32_t tag, const std::vector<uint32_t>& values) {
        if (values.size() < 2)
            directory_.setTag(TiffTagEntryT<unsigned int>(tag, TiffType::Long, 1, values.front()));
        else
            directory_.setTag(TiffTagEntryT<std::vector<unsigned int>>(
                tag, TiffType::Long, static_cast<uint32_t>(values.size()),
                std::vector<unsigned int>(values.begin(), values.end())));
    };
    store(offsetsTag, offsets);
    store(countsTag, counts);
    return true;
}

// An empty buffer counts as success, but bytes without a current strip are a failure because they
// have no destination.
bool TiffImage::flushData() {
    if (!codec_ || codec_->rawCount() <= 0) return true;
    if (current_ < 0) return false;
    if (fillOrderReversed()) codec_->reverseBits(codec_->rawCount());
    if (!appendToStrip(static_cast<uint32_t>(current_), codec_->rawBuffer(), codec_->rawCount()))
        return false;
    // Emptying the buffer keeps a second flush from appending the same bytes again.
    codec_->setRawState(0, 0);
    return true;
}

bool TiffImage::flush() {
    if (!writing_) return false;
    if (encodePending_) {
        // Cleared before the call, so a later flush does not run postEncode twice for one strip.
        // postEncode precedes flushData so that bytes it leaves in the raw buffer are appended
        // too.
        encodePending_ = false;
        if (!codec_->postEncode()) return false;
    }
    return flushData();
}

bool TiffImage::writeStrip(uint32_t strip, const uint8_t* data, int64_t size) {
    const char* name = handle_.name().c_str();
    if (tiled_)
        throw TiffError(TiffError::kGeneral, handle_.name() + ": Can not write strips to a tiled image");
    if (!handle_.isWritable())
        throwTiffError(TiffError::kGeneral, "%s: File not open for writing", name);
    if (!codec_) throw TiffError(TiffError::kGeneral, "Image data without a codec");
    if (stripsPerImage_ == 0)
        throwTiffError(TiffError::kGeneral, "%s: No strips per image", name);
    // flush() refuses to work without this flag, which stays set for the rest of the image's life.
    writing_ = true;
    // A missing buffer, or one under 1024 bytes, is replaced by a 64 KB one; a larger buffer left
    // from reading is reused.
    if (!codec_->rawBuffer() || codec_->rawBufferSize() < 1024) setupBuffer(nullptr, kEncodeBufferSize);
    if (!encoderReady_) {
        if (!codec_->setupEncode()) return false;
        encoderReady_ = true;
    }
    // Decoding state does not survive the buffer being used for encoding.
    current_ = strip;
    // The strip, row and empty raw state must be in place before encoding starts, because
    // flushData takes its destination from current_ and its length from the raw count.
    codec_->setRow(firstRowOf(strip, stripsPerImage_, directory_.rowsPerStrip()));
    codec_->setRawState(0, 0);
    const auto sample = static_cast<uint16_t>(strip / stripsPerImage_);
    if (!codec_->preEncode(sample)) return false;
    encodePending_ = true;
    if (codec_->encodeStrip(data, size, sample) < 0) return false;
    const bool flushed = flush();
    // The buffer no longer holds a strip that can be decoded, so the next readScanline has to load
    // its strip from the file.
    current_ = -1;
    return flushed;
}

TiffStripImage::TiffStripImage(TiffDirectory& directory, TiffIO& handle)
    : TiffImage(directory, handle, false, directory.numberOfStrips()),
      rowSize_(directory.scanlineSize()) {}

uint32_t TiffStripImage::updateRowSize() { return rowSize_ = directory().scanlineSize(); }

// Asks the directory each time, whereas rowSize() returns the value stored by the last
// updateRowSize(); the two can differ after a tag change.
uint32_t TiffStripImage::scanlineSize() const { return directory().scanlineSize(); }

TiffTileImage::TiffTileImage(TiffDirectory& directory, TiffIO& handle)
    : TiffImage(directory, handle, true, directory.numberOfTiles()),
      rowSize_(directory.vTileSize(directory.tileLength())) {}

// For tiles the "row" is a whole tile, the size of tileLength() rows, and not one scanline.
uint32_t TiffTileImage::updateRowSize() {
    return rowSize_ = directory().vTileSize(directory().tileLength());
}

uint32_t TiffTileImage::numberOfTiles() const { return directory().numberOfTiles(); }

uint32_t TiffTileImage::vTileSize(uint32_t rows) const { return directory().vTileSize(rows); }

}  // namespace brelka
