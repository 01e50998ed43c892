/*
 * Hashes image planes to the value their rows would give if stored back to back, whatever the
 * stride. Planes whose bytes already lie together go straight to hashBlock or hashBytes, and the
 * others are streamed row by row through a buffering hasher that ends in the shared fold and tail
 * steps. The three plane hashes are then added into one image key, which is kept clear of the
 * values 0 and 1.
 */
#include "engine/runtime/hash_plane.h"

#include "engine/runtime/hash.h"
#include "engine/runtime/hash_p.h"

#include <algorithm>
#include <cstring>

namespace brelka {
namespace {

using namespace hash_detail;

// Feeds rows into a hash without first copying them together. Bytes that do not yet fill a
// whole unit (64-byte block for A, 8-byte word for B) wait in `pending_`.
class RowHasher {
public:
    explicit RowHasher(ContentHashKind kind)
        : kind_(kind), unit_(kind == ContentHashKind::A ? 64 : 8), lanes_(laneStart()), pair_(scalarStart()) {}

    // Row ends need not meet unit ends. With 8-byte units and two 10-byte rows, the first row
    // absorbs 8 bytes and keeps 2; the second tops those up with 6, absorbs that word and keeps 4.
    void update(const unsigned char* data, size_t length) {
        if (pendingLength_ > 0) {
            const size_t take = std::min(unit_ - pendingLength_, length);
            std::memcpy(pending_ + pendingLength_, data, take);
            pendingLength_ += take;
            data += take;
            length -= take;
            if (pendingLength_ < unit_) return;
            absorb(pending_, 1);
            pendingLength_ = 0;
        }
        const size_t units = length / unit_;
        absorb(data, units);
        data += units * unit_;
        length -= units * unit_;
        std::memcpy(pending_, data, length);
        pendingLength_ = length;
    }

    uint64_t finish() const {
        const LanePair s = kind_ == ContentHashKind::A ? fold(lanes_) : pair_;
        return finishTail(s, pending_, pendingLength_);
    }

private:
    void absorb(const unsigned char* data, size_t units) {
        if (units == 0) return;
        if (kind_ == ContentHashKind::A)
            absorbBlocks(lanes_, data, units);
        else
            absorbWords(pair_, data, units);
    }

    ContentHashKind kind_;
    size_t unit_;
    Lanes lanes_;
    LanePair pair_;
    unsigned char pending_[64] = {};
    size_t pendingLength_ = 0;
};

}  // namespace

uint64_t hashPlane(const PlaneBytes& plane, ContentHashKind kind) {
    const auto hashAll = [kind](const void* data, size_t length) {
        return kind == ContentHashKind::A ? hashBlock(data, length) : hashBytes(data, length);
    };
    // An empty plane adds the hash of zero bytes to the image sum, not 0.
    if (plane.empty()) return hashAll(nullptr, 0);
    const auto rowBytes = static_cast<size_t>(plane.rowBytes());
    const auto* base = static_cast<const unsigned char*>(plane.data);
    // With a single row the stride is never stepped over, so it may hold any value.
    if (plane.strideBytes == plane.rowBytes() || plane.height == 1)
        return hashAll(base, rowBytes * static_cast<size_t>(plane.height));
    RowHasher hasher(kind);
    for (int64_t y = 0; y < plane.height; ++y) hasher.update(base + y * plane.strideBytes, rowBytes);
    return hasher.finish();
}

uint64_t combinePlaneHashes(uint64_t h0, uint64_t h1, uint64_t h2, ContentHashKind kind) {
    const uint64_t sum = h0 + h1 + h2 + 1;
    if (sum >= 2) return sum;
    return kind == ContentHashKind::A ? kContentHashStandInA : kContentHashStandInB;
}

uint64_t imageContentHash(const PlaneBytes& plane0, const PlaneBytes& plane1, const PlaneBytes& plane2,
                          ContentHashKind kind) {
    return combinePlaneHashes(hashPlane(plane0, kind), hashPlane(plane1, kind), hashPlane(plane2, kind), kind);
}

}  // namespace brelka
