/*
 * Turns a packed blob into the bytes of a GPU program in one call: the header supplies both sizes
 * and the LZMA properties, and the decoder fills a single buffer of the stated size. Failures,
 * including a failed allocation, come back as a result with null data.
 */
#include "engine/gpu/gpu_program.h"

#include "engine/gpu/gpu_program_format.h"

#include <lzma/LzmaDec.h>

#include <cstdlib>
#include <new>

namespace brelka {
namespace {

void* lzmaAlloc(void* /*self*/, size_t size) { return std::malloc(size); }
void lzmaFree(void* /*self*/, void* address) { std::free(address); }

// Serves the decoder's working tables only; the output goes into the caller's buffer.
ISzAlloc lzmaAllocator{lzmaAlloc, lzmaFree};

}  // namespace

UnpackedGPUProgram unpackGPUProgram(std::span<const uint8_t> blob) {
    using namespace gpu_program;
    if (blob.size() < kHeaderSize) return {};
    const uint32_t unpackedSize = readUint32(blob.data() + kUnpackedSizeOffset);
    const uint32_t packedSize = readUint32(blob.data() + kPackedSizeOffset);
    // The size check above keeps this subtraction from wrapping. A 100-byte blob admits a packed
    // size up to 84; bytes beyond the packed size are ignored.
    if (packedSize > blob.size() - kHeaderSize) return {};

    UnpackedGPUProgram program;
    // The buffer holds at least one byte so that an empty program is still a result.
    program.data.reset(new (std::nothrow) uint8_t[unpackedSize > 0 ? unpackedSize : 1]);
    if (!program.data) return {};

    // Both lengths are in-out: capacity going in, bytes written or consumed coming out.
    SizeT outputLength = unpackedSize;
    SizeT inputLength = packedSize;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDecode(program.data.get(), &outputLength, blob.data() + kHeaderSize,
                                   &inputLength, blob.data() + kPropertiesOffset,
                                   static_cast<unsigned>(kPropertiesSize), LZMA_FINISH_END,
                                   &status, &lzmaAllocator);
    // Data packed without an end marker finishes with the second status, so both count.
    const bool finished = status == LZMA_STATUS_FINISHED_WITH_MARK ||
                          status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK;
    if (result != SZ_OK || !finished || outputLength != unpackedSize) return {};
    program.size = unpackedSize;
    return program;
}

}  // namespace brelka
