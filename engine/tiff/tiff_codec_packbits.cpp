// The PackBits scheme of TIFF 6.0: literal runs of 1 to 128 bytes and replicate runs of
// 2 to 128 bytes, each row coded on its own.
#include "engine/tiff/tiff_codec.h"
#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_image.h"

#include <algorithm>
#include <cstring>

namespace brelka {

namespace {

// The encoder keeps the open literal run (at most 130 bytes) when it flushes; a buffer of
// this size always leaves room to go on.
constexpr int64_t kMinEncodeBuffer = 256;

}  // namespace

bool TiffCodecPackBits::preEncode(uint16_t) {
    // encodeChunk() returns -1 while this size is 0, so this call has to come before a strip or
    // tile is encoded.
    rowSize_ = static_cast<int32_t>(image_->isTiled() ? directory_->tileRowSize()
                                                      : directory_->scanlineSize());
    return true;
}

// Each packet starts with a signed header: 0 to 127 copies the next header + 1 bytes, -127 to -1
// repeats the next byte 1 - header times, and -128 is skipped. For example, FE AA 02 80 00 2A
// gives AA AA AA 80 00 2A.
int TiffCodecPackBits::decodeBytes(uint8_t* out, int64_t wanted) {
    const uint8_t* in = rawBuffer_ + rawPosition_;
    int64_t remaining = rawCount_;
    auto requireRowRoom = [&](int64_t n) {
        // Checked before each write, so a run never goes past the output still wanted. For a strip
        // or a tile that is the whole request, not a single row.
        if (n > wanted)
            throwTiffError(TiffError::kGeneral, "PackBitsDecode: Run crosses the end of scanline %lld",
                           static_cast<long long>(row_));
    };
    while (remaining > 0 && wanted > 0) {
        const auto header = static_cast<int8_t>(*in++);
        --remaining;
        if (header >= 0) {
            const int64_t n = int64_t{header} + 1;
            if (n > remaining) notEnoughData("PackBitsDecode");
            requireRowRoom(n);
            std::memcpy(out, in, static_cast<size_t>(n));
            out += n;
            in += n;
            remaining -= n;
            wanted -= n;
        } else if (header != -128) {
            const int64_t n = 1 - int64_t{header};
            if (remaining < 1) notEnoughData("PackBitsDecode");
            requireRowRoom(n);
            std::memset(out, *in++, static_cast<size_t>(n));
            --remaining;
            out += n;
            wanted -= n;
        }
    }
    // Stored before the final check, so the state shows what was consumed even when that check
    // throws. Input beyond the wanted bytes stays for the next call.
    rawPosition_ = in - rawBuffer_;
    rawCount_ = remaining;
    if (wanted > 0) notEnoughData("PackBitsDecode");
    return 1;
}

int TiffCodecPackBits::encodeBytes(const uint8_t* data, int64_t n) {
    if (!rawBuffer_ || rawBufferSize_ < kMinEncodeBuffer || n < 0) return -1;
    enum class State { Base, Literal, Run, LiteralRun };
    // The state tells what the last packet was: Base has nothing that can grow, Literal has an
    // open literal run whose count byte is at lastLiteral, Run follows a replicate run, and
    // LiteralRun follows a replicate run written right after an open literal. It starts afresh in
    // each call, so packets never span two rows.
    State state = State::Base;
    uint8_t* op = rawBuffer_ + rawPosition_;
    uint8_t* const end = rawBuffer_ + rawBufferSize_;
    uint8_t* lastLiteral = nullptr;

    // Writes a replicate run of up to 128 bytes and takes them off `run`; answers whether
    // bytes of the run are left for another round.
    auto writeRun = [&op](int64_t& run, uint8_t b) {
        // The count byte is 1 - now, so 2 copies give 0xFF and 128 give 0x81. A run of 129 becomes
        // one packet of 128, and the byte left over is coded as a literal.
        const int64_t now = std::min<int64_t>(run, 128);
        *op++ = static_cast<uint8_t>(1 - now);
        *op++ = b;
        run -= now;
        return run > 0;
    };

    while (n > 0) {
        const uint8_t b = *data++;
        --n;
        int64_t run = 1;
        while (n > 0 && *data == b) {
            ++run;
            ++data;
            --n;
        }
        for (;;) {
            // A round below writes at most two bytes, so room for them is ensured before each one.
            if (op + 2 >= end) {
                uint8_t* const start = rawBuffer_ + rawPosition_;
                if (state == State::Literal || state == State::LiteralRun) {
                    // The count byte of the open literal may still change, so only the bytes
                    // before it are flushed. The literal, with the run behind it in LiteralRun,
                    // then moves to the new write position and lastLiteral follows it.
                    const int64_t slop = op - lastLiteral;
                    rawCount_ += lastLiteral - start;
                    if (!image_->flush()) return -1;
                    op = rawBuffer_ + rawPosition_;
                    std::memmove(op, lastLiteral, static_cast<size_t>(slop));
                    lastLiteral = op;
                    op += slop;
                } else {
                    rawCount_ += op - start;
                    if (!image_->flush()) return -1;
                    op = rawBuffer_ + rawPosition_;
                }
            }
            bool again = false;
            switch (state) {
                case State::Base:
                case State::Run:
                    if (run > 1) {
                        state = State::Run;
                        again = writeRun(run, b);
                    } else {
                        lastLiteral = op;
                        *op++ = 0;
                        *op++ = b;
                        state = State::Literal;
                    }
                    break;
                case State::Literal:
                    if (run > 1) {
                        state = State::LiteralRun;
                        again = writeRun(run, b);
                    } else {
                        // The count byte holds the length minus 1, so 127 means the full 128 bytes
                        // and the next single byte must open a new literal.
                        if (++*lastLiteral == 127) state = State::Base;
                        *op++ = b;
                    }
                    break;
                case State::LiteralRun:
                    // A two-byte run right after a literal joins the literal when the next
                    // byte is a literal too: literal-run-literal becomes one literal.
                    if (run == 1 && op[-2] == 0xFF && *lastLiteral < 126) {
                        *lastLiteral = static_cast<uint8_t>(*lastLiteral + 2);
                        // For A B B C the buffer holds 00 A FF B when C arrives. The merge makes
                        // it 02 A B B, and C then extends it to 03 A B B C, five bytes instead of
                        // six.
                        state = *lastLiteral == 127 ? State::Base : State::Literal;
                        // The run's count byte is overwritten with its value, which turns the
                        // two-byte packet into two literal bytes in place.
                        op[-2] = op[-1];
                    } else {
                        state = State::Run;
                    }
                    // This state has written nothing for b yet, so another round codes it under
                    // the new state.
                    again = true;
                    break;
            }
            if (!again) break;
        }
    }
    // rawPosition_ still marks where this call, or the last flush, left off, so the difference is
    // what has not been counted; it must be taken before the position moves.
    rawCount_ += op - (rawBuffer_ + rawPosition_);
    rawPosition_ = op - rawBuffer_;
    return 1;
}

int TiffCodecPackBits::encodeChunk(const uint8_t* data, int64_t n) {
    if (rowSize_ <= 0) return -1;
    while (n > 0) {
        // With rows of 100 bytes, 250 bytes are coded as 100, 100 and 50.
        const int64_t chunk = std::min<int64_t>(rowSize_, n);
        if (encodeBytes(data, chunk) < 0) return -1;
        data += chunk;
        n -= chunk;
    }
    return 1;
}

}  // namespace brelka
