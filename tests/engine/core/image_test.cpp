// The image container: allocation and reuse, refusals while in use, size limits, copies,
// attached planes, content hashes and the use count.
#include "engine/core/image.h"

#include "engine/runtime/allocator.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/hash.h"
#include "engine/runtime/hash_plane.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace brelka {
namespace {

using testing::FatalReportRecorder;

// Fills every present plane with a pattern that differs per plane.
void fillPattern(Image& image, uint8_t seed = 1) {
    // The count is in bytes, whatever the sample type, so float planes receive arbitrary bit
    // patterns. That suits hashing and copying but not arithmetic on the samples.
    const int64_t bytes = image.planeBytes();
    for (int p = 0; p < image.colourPlaneCount(); ++p) {
        auto* d = static_cast<uint8_t*>(image.plane(p));
        // The cast wraps modulo 256: byte 37 of plane 0 with seed 1 is 260, stored as 4. The step
        // of 31 keeps planes apart, as their first bytes are 1, 32 and 63, so swapped planes
        // change the hash.
        for (int64_t i = 0; i < bytes; ++i) d[i] = static_cast<uint8_t>(i * 7 + p * 31 + seed);
    }
    if (image.fourthPlane()) std::memset(image.fourthPlane(), 0xA5, static_cast<size_t>(bytes));
    // Writing through a plane pointer does not tell the image that its content changed, so cached
    // hashes have to be dropped by hand.
    image.InvalidateHashes();
}

TEST(Image, NewImageIsEmpty) {
    Image image;
    EXPECT_FALSE(image.allocated());
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    EXPECT_EQ(image.bitDepth(), ImageBitDepth::UInt8);
    EXPECT_EQ(image.bytesPerSample(), 1);
    EXPECT_EQ(image.field(), ImageField::Whole);
    EXPECT_EQ(image.gamma(), ImageGamma::AsDelivered);
    EXPECT_EQ(image.useCount(), 0);
    // Hash 0 stands for an image without planes. FillZero uses 1, and computed hashes start at 2.
    EXPECT_EQ(image.ContentHash(), 0u);
    EXPECT_EQ(image.ContentHashB(), 0u);
    EXPECT_EQ(image.ByteSize(), 0);
    EXPECT_EQ(image.plane(0), nullptr);
}

TEST(Image, AllocatesAlignedPlanesOfEachType) {
    struct Case { ImageBitDepth depth; int64_t bytes; };
    for (const Case c : {Case{ImageBitDepth::UInt8, 1}, Case{ImageBitDepth::UInt16, 2},
                         Case{ImageBitDepth::Float, 4}}) {
        Image image;
        // The odd width shows that rows are packed: a row takes exactly 33 samples, and only the
        // start of each plane is aligned.
        ASSERT_TRUE(image.Allocate(33, 7, c.depth, false, true));
        EXPECT_EQ(image.bytesPerSample(), c.bytes);
        EXPECT_EQ(image.rowBytes(), 33 * c.bytes);
        // Three colour planes and the fourth one, so a float image takes 33 * 7 * 4 * 4 = 3696
        // bytes.
        EXPECT_EQ(image.ByteSize(), 33 * 7 * c.bytes * 4);
        for (int p = 0; p < 4; ++p) {
            ASSERT_NE(image.plane(p), nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(image.plane(p)) % kEngineBlockAlignment, 0u);
        }
        EXPECT_NE(image.plane(0), image.plane(1));
        EXPECT_NE(image.plane(1), image.plane(2));
    }
}

TEST(Image, MonoImageSharesOnePlane) {
    Image image;
    ASSERT_TRUE(image.Allocate(10, 4, ImageBitDepth::UInt16, true));
    EXPECT_EQ(image.plane(0), image.plane(1));
    EXPECT_EQ(image.plane(0), image.plane(2));
    // The shared plane counts once, 80 bytes, although three plane numbers lead to it. Adding a
    // fourth plane doubles that to 160.
    EXPECT_EQ(image.ByteSize(), 10 * 4 * 2);
    ASSERT_TRUE(image.Allocate(10, 4, ImageBitDepth::UInt16, true, true));
    EXPECT_EQ(image.ByteSize(), 2 * 10 * 4 * 2);

    // The single plane enters the hash three times.
    fillPattern(image);
    const PlaneBytes plane = packedPlane(image.plane(0), 10, 4, 2);
    EXPECT_EQ(image.ContentHash(), imageContentHash(plane, plane, plane, ContentHashKind::A));
    EXPECT_EQ(image.ContentHashB(), imageContentHash(plane, plane, plane, ContentHashKind::B));
}

// A request that is no larger than the buffers and not too much smaller reuses them. The limit of
// nine tenths is inclusive: the last step asks for 810 after 900, and 900 * 9 / 10 is exactly 810.
TEST(Image, SmallShrinksKeepTheBuffers) {
    Image image;
    ASSERT_TRUE(image.Allocate(1000, 1000, ImageBitDepth::Float, false));
    const void* first = image.plane(0);

    struct Step { int64_t width, height; bool kept; };
    const Step steps[] = {
        {950, 900, true},    // within a tenth in both directions
        {899, 900, false},   // below nine tenths of the present 950
        {899, 900, true},    // unchanged
        {900, 900, false},   // growing by one always reallocates
        {810, 810, true},    // exactly nine tenths
    };
    const void* present = first;
    for (const Step& s : steps) {
        ASSERT_TRUE(image.Allocate(s.width, s.height, ImageBitDepth::Float, false));
        EXPECT_EQ(image.width(), s.width);
        EXPECT_EQ(image.height(), s.height);
        // Only kept buffers can be checked by address, since a fresh allocation may return the
        // address that was just freed.
        if (s.kept) {
            EXPECT_EQ(image.plane(0), present) << s.width << "x" << s.height;
        }
        // Each step is judged against the buffers the previous one left, not against the first
        // allocation.
        present = image.plane(0);
    }
}

TEST(Image, LayoutChangesReallocateAndForgetHashes) {
    Image image;
    ASSERT_TRUE(image.Allocate(64, 64, ImageBitDepth::UInt8, false));
    fillPattern(image);
    const uint64_t hash = image.ContentHash();
    ASSERT_NE(hash, 0u);

    // Same layout and size: the buffers and the hash stay.
    ASSERT_TRUE(image.Allocate(64, 64, ImageBitDepth::UInt8, false));
    EXPECT_EQ(image.ContentHash(), hash);

    // A shrink keeps the buffers but the content is different.
    ASSERT_TRUE(image.Allocate(60, 60, ImageBitDepth::UInt8, false));
    // The same bytes are now read as 60 rows of 60, so the old hash would describe a picture that
    // no longer exists.
    EXPECT_NE(image.ContentHash(), hash);

    // Any change of type, mono flag, fourth plane or memory kind reallocates and drops
    // the hashes, whatever the size.
    struct Change { ImageBitDepth depth; bool mono; bool fourth; bool pinned; };
    for (const Change c : {Change{ImageBitDepth::UInt16, false, false, false},
                           Change{ImageBitDepth::UInt8, true, false, false},
                           Change{ImageBitDepth::UInt8, false, true, false},
                           Change{ImageBitDepth::UInt8, false, false, true}}) {
        // Each row of the table changes one property of this starting layout, so a failure points
        // at that property.
        Image other;
        ASSERT_TRUE(other.Allocate(64, 64, ImageBitDepth::UInt8, false));
        // A planted value shows whether the hash was dropped: if it survived the reallocation, it
        // would be read back as 77.
        other.SetContentHash(77);
        // The request for pinned memory acts on the next Allocate; pinnedAtAllocation tells what
        // the present planes were made with.
        other.SetUsePinnedMemory(c.pinned);
        ASSERT_TRUE(other.Allocate(64, 64, c.depth, c.mono, c.fourth));
        EXPECT_EQ(other.pinnedAtAllocation(), c.pinned);
        EXPECT_EQ(other.hasFourthPlane(), c.fourth);
        EXPECT_EQ(other.mono(), c.mono);
        EXPECT_EQ(other.bitDepth(), c.depth);
        // The new planes have not been filled, so their hash is unknown and can only be required
        // to differ from the planted one.
        EXPECT_NE(other.ContentHash(), 77u);
    }
}

TEST(Image, PinnedPlanesArePageAligned) {
    Image image;
    // Has to come before Allocate, which is where the kind of memory is chosen.
    image.SetUsePinnedMemory(true);
    ASSERT_TRUE(image.Allocate(100, 10, ImageBitDepth::UInt8, false, true));
    EXPECT_TRUE(image.pinnedAtAllocation());
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image.plane(p)) % kPinnedPageSize, 0u);
    }
    EXPECT_TRUE(image.Release());
}

// Size and depth are checked before the old planes are touched, so a refused request leaves the
// image as it was. The fourth case multiplies to 2^62, which still fits into 64 bits; only the
// sample size of 4 pushes it over.
TEST(Image, RefusesImpossibleSizes) {
    constexpr int64_t kHuge = std::numeric_limits<int64_t>::max() / 2;
    struct Case { int64_t width, height; ImageBitDepth depth; };
    const Case cases[] = {
        {-1, 10, ImageBitDepth::UInt8},
        {10, -1, ImageBitDepth::UInt8},
        {kHuge, 3, ImageBitDepth::UInt8},                  // width * height overflows
        {int64_t(1) << 31, int64_t(1) << 31, ImageBitDepth::Float},  // * 4 * 4 planes overflows
        {10, 10, static_cast<ImageBitDepth>(3)},
    };
    FatalReportRecorder recorder;
    for (const Case& c : cases) {
        Image image;
        ASSERT_TRUE(image.Allocate(4, 4, ImageBitDepth::UInt8, false));
        const void* plane = image.plane(0);
        // With mayFail the answer is false and nothing is reported.
        EXPECT_FALSE(image.Allocate(c.width, c.height, c.depth, false, false, true));
        EXPECT_EQ(image.plane(0), plane);
        EXPECT_TRUE(recorder.reports().empty());
        // Without it the failure is reported and thrown.
        EXPECT_THROW(image.Allocate(c.width, c.height, c.depth, false), EngineError);
        // Stops the test unless there is exactly one report, because the next line reads the first
        // entry.
        ASSERT_EQ(recorder.reports().size(), 1u);
        EXPECT_EQ(recorder.reports()[0].title, kTitleAssertion);
        // The recorder is shared by all cases, and the next one expects to start with no reports.
        recorder.clear();
    }
}

// The size is valid, so this fails in the allocation itself. By then the old planes are gone and
// the image ends empty, unlike a refused size, which leaves the old planes in place.
TEST(Image, OutOfMemoryWithMayFailEndsEmpty) {
    // 5 GB per plane: more than the system heap hands out, with no host functions installed.
    Image image;
    ASSERT_TRUE(image.Allocate(8, 8, ImageBitDepth::UInt8, false));
    const EngineMemoryCounters before = engineMemoryCounters();
    EXPECT_FALSE(image.Allocate(int64_t(5) << 30, 1, ImageBitDepth::UInt8, false, false, true));
    EXPECT_FALSE(image.allocated());
    EXPECT_EQ(image.plane(0), nullptr);
    EXPECT_EQ(image.width(), 0);
    // The 8 x 8 planes were counted before the call, so fewer live blocks afterwards show that
    // they were freed, and that no new plane was left behind.
    EXPECT_LT(engineMemoryCounters().liveBlocks, before.liveBlocks);
}

// A use count above zero protects the planes while somebody reads them. Each call that would
// replace or free them returns false and is reported, without an exception, even where mayFail is
// not set.
TEST(Image, InUseRefusesAllocateReleaseAndDiscard) {
    FatalReportRecorder recorder;
    Image image;
    ASSERT_TRUE(image.Allocate(16, 16, ImageBitDepth::UInt8, false));
    fillPattern(image);
    const void* plane = image.plane(0);
    {
        // Adds one use and takes it back at the end of the scope, after which the same Allocate
        // succeeds.
        ImageUse use(image);
        EXPECT_EQ(image.useCount(), 1);
        EXPECT_FALSE(image.Allocate(100, 100, ImageBitDepth::Float, false));
        EXPECT_FALSE(image.Release());
        EXPECT_FALSE(image.Discard());
        EXPECT_FALSE(image.AttachPlanes(nullptr, nullptr, nullptr, nullptr, 1, 1,
                                        ImageBitDepth::UInt8, true));
        Image source;
        ASSERT_TRUE(source.Allocate(3, 3, ImageBitDepth::UInt8, false));
        // The copy is refused by the Allocate it performs on the destination, which is why its
        // report carries the same id as a direct Allocate.
        EXPECT_FALSE(image.CopyFrom(source, true));
        EXPECT_EQ(image.plane(0), plane);
        EXPECT_EQ(image.width(), 16);
        EXPECT_FALSE(image.discarded());
    }
    EXPECT_EQ(image.useCount(), 0);

    const std::vector<FatalReport> reports = recorder.reports();
    // Allocate, Release, Discard, the attach (invalid planes) and the copy's Allocate.
    ASSERT_EQ(reports.size(), 5u);
    // Listed in the order of the calls above: Allocate, Release, Discard. The attach report at
    // index 3 is counted but not compared.
    const uint64_t ids[] = {0xCE0B9916u, 0xCE0B9915u, 0xCE0B9917u};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reports[i].title, kTitleAssertion);
        EXPECT_EQ(reports[i].message, "Image is still in use");
        EXPECT_EQ(reports[i].id1, ids[i]);
        EXPECT_EQ(reports[i].id2, 1u);
    }
    EXPECT_EQ(reports[4].id1, 0xCE0B9916u);

    EXPECT_TRUE(image.Allocate(100, 100, ImageBitDepth::Float, false));
}

TEST(Image, UseCountNeverGoesBelowZero) {
    FatalReportRecorder recorder;
    Image image;
    image.AddUse();
    image.AddUse();
    EXPECT_TRUE(image.RemoveUse());
    EXPECT_TRUE(image.RemoveUse());
    // One removal too many returns false and is reported; the count stays at 0, so a later AddUse
    // starts from a correct value.
    EXPECT_FALSE(image.RemoveUse());
    EXPECT_EQ(image.useCount(), 0);
    EXPECT_EQ(recorder.reports().size(), 1u);
}

// 1 is a mark set by FillZero itself, not a computed hash, so zeroed images can be recognised
// without reading their samples.
TEST(Image, FillZeroSetsBothHashesToOne) {
    Image image;
    image.FillZero();  // no planes: no effect
    EXPECT_EQ(image.ContentHash(), 0u);

    ASSERT_TRUE(image.Allocate(17, 5, ImageBitDepth::UInt16, false, true));
    fillPattern(image);
    image.FillZero();
    EXPECT_EQ(image.ContentHash(), 1u);
    EXPECT_EQ(image.ContentHashB(), 1u);
    // The fourth plane is cleared as well, although the hashes do not cover it.
    for (int p = 0; p < 4; ++p) {
        const auto* d = static_cast<const uint8_t*>(image.plane(p));
        for (int64_t i = 0; i < image.planeBytes(); ++i) ASSERT_EQ(d[i], 0) << p << " " << i;
    }

    // A computed hash of zero planes is never 1.
    EXPECT_GE(image.RecomputeContentHash(), 2u);

    Image copy;
    // The recomputation above replaced the mark with a real hash, so it is set again to see
    // whether a copy passes it on.
    image.SetContentHash(1);
    ASSERT_TRUE(copy.CopyFrom(image, true));
    EXPECT_EQ(copy.ContentHash(), 1u);
}

TEST(Image, ContentHashesFollowTheContent) {
    Image image;
    ASSERT_TRUE(image.Allocate(31, 9, ImageBitDepth::Float, false, true));
    fillPattern(image);
    const uint64_t a = image.ContentHash();
    const uint64_t b = image.ContentHashB();
    PlaneBytes planes[3];
    for (int p = 0; p < 3; ++p) planes[p] = packedPlane(image.plane(p), 31, 9, 4);
    EXPECT_EQ(a, imageContentHash(planes[0], planes[1], planes[2], ContentHashKind::A));
    EXPECT_EQ(b, imageContentHash(planes[0], planes[1], planes[2], ContentHashKind::B));
    // Both kinds run over the same three planes, so equal values would mean that the kind is
    // ignored.
    EXPECT_NE(a, b);

    // Cached until invalidated.
    static_cast<float*>(image.plane(1))[5] += 1.0f;
    // The plane has changed, but the stored hash is returned until InvalidateHashes is called.
    // Code that writes through plane pointers has to make that call.
    EXPECT_EQ(image.ContentHash(), a);
    image.InvalidateHashes();
    EXPECT_NE(image.ContentHash(), a);
    EXPECT_NE(image.ContentHashB(), b);

    // The fourth plane never enters the hash.
    const uint64_t withFourth = image.RecomputeContentHash();
    std::memset(image.fourthPlane(), 0x11, static_cast<size_t>(image.planeBytes()));
    image.InvalidateHashes();
    EXPECT_EQ(image.ContentHash(), withFourth);

    image.SetContentHash(12345);
    EXPECT_EQ(image.ContentHash(), 12345u);
    // A recomputation reads the planes and replaces whatever value was set from outside.
    EXPECT_EQ(image.RecomputeContentHash(), withFourth);
}

TEST(Image, ConcurrentHashRequestsAgree) {
    Image image;
    ASSERT_TRUE(image.Allocate(256, 256, ImageBitDepth::UInt8, false));
    fillPattern(image);
    // Computed by one thread first as the reference. The invalidation that follows makes all
    // threads start without a stored hash, so several may compute at once.
    const uint64_t expected = image.RecomputeContentHash();
    image.InvalidateHashes();
    // Sized before the threads start. Each writes only its own element, so the results need no
    // lock.
    std::vector<uint64_t> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop variable moves on while the threads run. Odd
        // threads ask for hash A, even ones for hash B.
        threads.emplace_back([&, t] { seen[t] = t % 2 ? image.ContentHash() : image.ContentHashB(); });
    }
    for (auto& t : threads) t.join();
    // Reading the results is sound only after all threads have been joined.
    for (int t = 0; t < 8; ++t) EXPECT_EQ(seen[t], t % 2 ? expected : image.ContentHashB());
}

TEST(Image, CopyFromCopiesPlanesLabelsAndHashes) {
    Image source;
    ASSERT_TRUE(source.Allocate(13, 11, ImageBitDepth::UInt16, false, true));
    fillPattern(source);
    source.LabelField(ImageField::Upper);
    source.LabelGamma(ImageGamma::Linear);
    const uint64_t hash = source.ContentHash();

    for (const bool withFourth : {true, false}) {
        Image copy;
        ASSERT_TRUE(copy.CopyFrom(source, withFourth));
        EXPECT_EQ(copy.width(), 13);
        EXPECT_EQ(copy.height(), 11);
        EXPECT_EQ(copy.bitDepth(), ImageBitDepth::UInt16);
        EXPECT_EQ(copy.hasFourthPlane(), withFourth);
        EXPECT_EQ(copy.field(), ImageField::Upper);
        EXPECT_EQ(copy.gamma(), ImageGamma::Linear);
        for (int p = 0; p < 3; ++p) {
            // The copy must own separate planes; equal content at the same address would be a
            // shared buffer.
            EXPECT_NE(copy.plane(p), source.plane(p));
            EXPECT_EQ(std::memcmp(copy.plane(p), source.plane(p), size_t(source.planeBytes())), 0);
        }
        if (withFourth) {
            EXPECT_EQ(std::memcmp(copy.fourthPlane(), source.fourthPlane(),
                                  size_t(source.planeBytes())), 0);
        }
        // The same hash is expected with and without the fourth plane, as that plane does not
        // enter it.
        EXPECT_EQ(copy.ContentHash(), hash);
    }

    // An invalid source hash stays invalid in the copy, and a self-copy changes nothing.
    source.InvalidateHashes();
    Image copy;
    ASSERT_TRUE(copy.CopyFrom(source, false));
    EXPECT_EQ(copy.ContentHash(), hash);  // computed from the copied planes
    // A copy onto itself must not release its own planes before reading them.
    EXPECT_TRUE(source.CopyFrom(source, true));
    // The stored hash was invalidated above, so this value is computed anew and confirms that the
    // samples survived the self-copy.
    EXPECT_EQ(source.ContentHash(), hash);

    // An empty source empties the destination.
    Image empty;
    ASSERT_TRUE(copy.CopyFrom(empty, true));
    EXPECT_FALSE(copy.allocated());
    EXPECT_EQ(copy.ContentHash(), 0u);
}

TEST(Image, AllocateZeroedLike) {
    Image source;
    ASSERT_TRUE(source.Allocate(9, 3, ImageBitDepth::Float, true, true));
    fillPattern(source);
    source.LabelField(ImageField::Separated);
    source.LabelGamma(ImageGamma::SquareRoot);

    Image zeroed;
    ASSERT_TRUE(zeroed.AllocateZeroedLike(source));
    EXPECT_TRUE(zeroed.mono());
    EXPECT_TRUE(zeroed.hasFourthPlane());
    EXPECT_EQ(zeroed.field(), ImageField::Separated);
    EXPECT_EQ(zeroed.gamma(), ImageGamma::SquareRoot);
    EXPECT_EQ(zeroed.ContentHash(), 1u);
    EXPECT_EQ(zeroed.ContentHashB(), 1u);
    // Index 26 is the last of the 9 x 3 samples, so the whole plane was cleared.
    EXPECT_EQ(zeroed.planeAs<float>(0)[26], 0.0f);

    Image empty;
    // Taking the layout of an empty image counts as success and gives up the planes held so far.
    ASSERT_TRUE(zeroed.AllocateZeroedLike(empty));
    EXPECT_FALSE(zeroed.allocated());
    EXPECT_EQ(zeroed.ContentHash(), 0u);
}

// Attached planes stay the caller's property. They must outlive their use by the image, which only
// drops its pointers when it grows, attaches others or is destroyed.
TEST(Image, AttachedPlanesAreNeverFreed) {
    std::vector<uint8_t> buffers[4];
    // 6 x 4 samples of two bytes, the exact size of one attached 16-bit plane.
    for (auto& b : buffers) b.assign(6 * 4 * 2, 0x33);
    const int64_t liveBefore = engineMemoryCounters().liveBlocks;
    {
        Image image;
        ASSERT_TRUE(image.AttachPlanes(buffers[0].data(), buffers[1].data(), buffers[2].data(),
                                       buffers[3].data(), 6, 4, ImageBitDepth::UInt16, false));
        EXPECT_TRUE(image.externalPlanes());
        EXPECT_TRUE(image.allocated());
        EXPECT_EQ(image.plane(3), buffers[3].data());
        // Attached planes count towards the size as owned ones do: four times 48 bytes.
        EXPECT_EQ(image.ByteSize(), 6 * 4 * 2 * 4);
        EXPECT_NE(image.ContentHash(), 0u);

        // Growing leaves the attached buffers alone and takes own planes.
        ASSERT_TRUE(image.Allocate(20, 20, ImageBitDepth::UInt16, false));
        EXPECT_FALSE(image.externalPlanes());
        EXPECT_NE(image.plane(0), buffers[0].data());

        // The image owns its 20 x 20 planes at this point, so attaching has to free them; the
        // count of live blocks after the scope would show a leak. For a mono image the first
        // pointer is enough.
        ASSERT_TRUE(image.AttachPlanes(buffers[0].data(), nullptr, nullptr, nullptr, 6, 4,
                                       ImageBitDepth::UInt16, true));
        EXPECT_EQ(image.plane(2), buffers[0].data());
    }
    EXPECT_EQ(engineMemoryCounters().liveBlocks, liveBefore);

    FatalReportRecorder recorder;
    Image image;
    // A colour image needs all three planes, so missing ones are refused. The second call fails on
    // its negative width.
    EXPECT_FALSE(image.AttachPlanes(buffers[0].data(), nullptr, nullptr, nullptr, 6, 4,
                                    ImageBitDepth::UInt16, false));
    EXPECT_FALSE(image.AttachPlanes(buffers[0].data(), nullptr, nullptr, nullptr, -6, 4,
                                    ImageBitDepth::UInt16, true));
    EXPECT_EQ(recorder.reports().size(), 2u);
}

TEST(Image, WrapPlaneMakesAMonoImageOverTheCallersRows) {
    std::vector<float> samples(5 * 3);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
    const int64_t liveBefore = engineMemoryCounters().liveBlocks;
    {
        Image image;
        // The second argument is the row stride in bytes, 5 floats of 4 bytes, and not a number of
        // samples.
        ASSERT_TRUE(image.WrapPlane(samples.data(), 5 * 4, 5, 3, ImageBitDepth::Float));
        EXPECT_TRUE(image.mono());
        EXPECT_TRUE(image.externalPlanes());
        EXPECT_EQ(image.plane(0), samples.data());
        EXPECT_EQ(image.plane(2), samples.data());
        // Row 2, column 4 of the packed rows is index 14, which holds 14, the last sample.
        EXPECT_EQ(image.planeAs<float>(0)[2 * 5 + 4], 14.0f);
        EXPECT_EQ(image.ByteSize(), 5 * 3 * 4);
    }
    EXPECT_EQ(engineMemoryCounters().liveBlocks, liveBefore) << "the caller's memory is never freed";

    // Every refusal is reported and leaves the image as it was.
    std::vector<uint8_t> bytes(64, 7);
    struct Case {
        void* plane;
        int64_t stride, width, height;
        ImageBitDepth depth;
    };
    // The stride has to equal width times sample size exactly, as the image has no notion of
    // padding: 10 and 7 bytes are both refused for a row of 8. In the last case the row size alone
    // overflows, even with no rows.
    const Case refused[] = {
        {nullptr, 8, 8, 2, ImageBitDepth::UInt8},                                      // no memory
        {bytes.data(), 10, 8, 2, ImageBitDepth::UInt8},                                // padded rows
        {bytes.data(), 7, 8, 2, ImageBitDepth::UInt8},                                 // rows overlap
        {bytes.data(), 8, 8, 2, ImageBitDepth::UInt16},                                // 16-bit rows are 16 bytes
        {bytes.data(), -8, -8, 2, ImageBitDepth::UInt8},                               // negative size
        {bytes.data(), 8, 8, 2, static_cast<ImageBitDepth>(7)},                        // unknown depth
        {bytes.data(), 0, std::numeric_limits<int64_t>::max() / 2, 0, ImageBitDepth::Float},  // overflow
    };
    FatalReportRecorder recorder;
    Image image;
    // Starting with planes of its own lets the loop see that a refused wrap neither frees nor
    // replaces them.
    ASSERT_TRUE(image.Allocate(4, 4, ImageBitDepth::UInt8, false));
    void* own = image.plane(0);
    for (const Case& c : refused) {
        EXPECT_FALSE(image.WrapPlane(c.plane, c.stride, c.width, c.height, c.depth)) << c.stride << " " << c.width;
        EXPECT_EQ(image.plane(0), own);
        EXPECT_EQ(image.width(), 4);
    }
    EXPECT_EQ(recorder.reports().size(), std::size(refused));
    // After all the refusals the same image still accepts a valid plane of 8 x 8 bytes, which
    // fills the vector exactly.
    ASSERT_TRUE(image.WrapPlane(bytes.data(), 8, 8, 8, ImageBitDepth::UInt8));
    EXPECT_EQ(image.planeAs<uint8_t>(0)[63], 7);
}

// Discard frees the samples but keeps the hash, so the content can still be identified. Release
// forgets the hash as well and goes back to 0.
TEST(Image, DiscardKeepsIdentityAndFreesPlanes) {
    Image image;
    ASSERT_TRUE(image.Allocate(40, 30, ImageBitDepth::UInt8, false, true));
    fillPattern(image);
    const uint64_t hash = image.ContentHash();
    const int64_t liveBefore = engineMemoryCounters().liveBlocks;
    ASSERT_TRUE(image.Discard());
    // Three colour planes and the fourth one, each a block of its own.
    EXPECT_EQ(engineMemoryCounters().liveBlocks, liveBefore - 4);
    EXPECT_TRUE(image.discarded());
    EXPECT_FALSE(image.allocated());
    EXPECT_EQ(image.plane(0), nullptr);
    EXPECT_EQ(image.ByteSize(), 0);
    // The hash was computed before the discard; without planes there would be nothing left to
    // compute it from.
    EXPECT_EQ(image.ContentHash(), hash);

    // Statistics leave their outputs alone on a discarded image.
    float means[3] = {-1, -1, -1};
    image.PlaneMeans(means[0], means[1], means[2]);
    EXPECT_EQ(means[0], -1.0f);

    // Planes allocated again are usable: the statistics run on them.
    ASSERT_TRUE(image.Allocate(40, 30, ImageBitDepth::UInt8, false));
    EXPECT_FALSE(image.discarded());
    // Gives the new planes known content, so a mean of 0 proves that the statistics really ran:
    // the output still held -1.
    image.FillZero();
    image.PlaneMeans(means[0], means[1], means[2]);
    EXPECT_EQ(means[0], 0.0f);

    // A copy of a discarded image is empty and discarded.
    ASSERT_TRUE(image.Discard());
    Image copy;
    // The destination begins with planes, which the copy has to free to end up discarded like its
    // source.
    ASSERT_TRUE(copy.Allocate(2, 2, ImageBitDepth::UInt8, false));
    ASSERT_TRUE(copy.CopyFrom(image, true));
    EXPECT_TRUE(copy.discarded());
    EXPECT_FALSE(copy.allocated());
}

TEST(Image, GetPixelOnTheByteScale) {
    Image image;
    ASSERT_TRUE(image.Allocate(4, 3, ImageBitDepth::UInt16, false, true));
    for (int p = 0; p < 4; ++p) {
        uint16_t* d = image.planeAs<uint16_t>(p);
        // Multiples of 257 map to whole byte levels, so sample i of plane p reads back as p * 10 +
        // i. The largest, 257 * 41 = 10537, fits into 16 bits.
        for (int i = 0; i < 12; ++i) d[i] = static_cast<uint16_t>(257 * (p * 10 + i));
    }
    uint16_t* alpha = image.planeAs<uint16_t>(Image::kFourthPlane);
    alpha[2 * 4 + 1] = 65535;
    float v[4];
    // Column 1 of row 2 is index 2 * 4 + 1 = 9, giving 9, 19 and 29. Swapped coordinates would hit
    // index 6 instead. The fourth value is the 65535 written above, or 255.
    ASSERT_TRUE(image.GetPixel(1, 2, v[0], v[1], v[2], v[3]));
    EXPECT_NEAR(v[0], 9.0f, 1e-4);
    EXPECT_NEAR(v[1], 19.0f, 1e-4);
    EXPECT_NEAR(v[2], 29.0f, 1e-4);
    EXPECT_NEAR(v[3], 255.0f, 1e-4);

    // Outside the image nothing is read or written.
    float untouched[4] = {-7, -7, -7, -7};
    // Column 4 is the first one past the width of 4, so the upper bound is exclusive.
    EXPECT_FALSE(image.GetPixel(4, 0, untouched[0], untouched[1], untouched[2], untouched[3]));
    EXPECT_FALSE(image.GetPixel(0, -1, untouched[0], untouched[1], untouched[2], untouched[3]));
    EXPECT_EQ(untouched[0], -7.0f);

    Image noAlpha;
    ASSERT_TRUE(noAlpha.Allocate(2, 2, ImageBitDepth::Float, true));
    noAlpha.FillZero();
    noAlpha.planeAs<float>(0)[3] = 12.5f;
    ASSERT_TRUE(noAlpha.GetPixel(1, 1, v[0], v[1], v[2], v[3]));
    EXPECT_EQ(v[0], 12.5f);
    EXPECT_EQ(v[2], 12.5f);
    // Without a fourth plane the alpha value is reported as 255.
    EXPECT_EQ(v[3], 255.0f);
}

// A reader that reports a picture's geometry before reading its pixels.
class HeaderOnlyImage : public Image {
public:
    using Image::DescribeWithoutPlanes;
};

// Size and type can be set while there are no planes, so width and height alone do not show that
// samples exist; allocated() does.
TEST(Image, DescribeWithoutPlanes) {
    HeaderOnlyImage image;
    EXPECT_TRUE(image.DescribeWithoutPlanes(640, 480, ImageBitDepth::UInt16, true));
    EXPECT_EQ(image.width(), 640);
    EXPECT_EQ(image.bitDepth(), ImageBitDepth::UInt16);
    EXPECT_TRUE(image.mono());
    EXPECT_FALSE(image.allocated());
    EXPECT_EQ(image.ByteSize(), 0);
    ASSERT_TRUE(image.Allocate(2, 2, ImageBitDepth::UInt8, false));
    // Refused once planes exist, since the new description would no longer match the buffers.
    EXPECT_FALSE(image.DescribeWithoutPlanes(640, 480, ImageBitDepth::UInt16, true));
}

TEST(Image, ReleaseFreesEverything) {
    const int64_t liveBefore = engineMemoryCounters().liveBlocks;
    Image image;
    ASSERT_TRUE(image.Allocate(50, 50, ImageBitDepth::Float, false, true));
    EXPECT_EQ(engineMemoryCounters().liveBlocks, liveBefore + 4);
    fillPattern(image);
    // The result is not needed; the call stores a hash so that Release has one to forget.
    image.ContentHash();
    ASSERT_TRUE(image.Release());
    EXPECT_EQ(engineMemoryCounters().liveBlocks, liveBefore);
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.ContentHash(), 0u);
    ASSERT_TRUE(image.Allocate(5, 5, ImageBitDepth::UInt8, true, false));
    // A mono image without a fourth plane is a single block, and the released image can be
    // allocated again.
    EXPECT_EQ(engineMemoryCounters().liveBlocks, liveBefore + 1);
}

}  // namespace
}  // namespace brelka
