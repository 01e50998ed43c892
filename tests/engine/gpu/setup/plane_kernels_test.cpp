// Kernel set C on the machine's OpenCL device against the engine's CPU kernels, on the OpenCL
// road and on the Metal road: every kernel over a table of plane sizes and offsets, the
// launchers' dimensions and codes, the argument counts of the launch operations, and launch
// failures.
#include "engine/filter/planes/line_set.h"
#include "engine/filter/planes/plane_resample.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_plane_launchers.h"
#include "engine/gpu/metal/gpu_plane_kernels_metal.h"
#include "engine/gpu/opencl/gpu_plane_kernels_opencl.h"
#include "engine/kernels/kernel_table.h"
#include "platform/opencl/opencl_fault_injector.h"
#include "support/fatal_report_recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace brelka {
namespace {

using platform::opencl::OpenCLEntry;
using platform::opencl::OpenCLFaultInjector;

// Each test builds seeded random planes, computes the expected result through this reference table
// or the pyramid functions, runs the matching launcher on device copies, then downloads and
// compares. The fixture carries that path: upload puts a plane between sentinel margins, download
// waits for the device and checks the margin behind the result, and expectClose applies the
// tolerance chosen for the operation. One static session is shared by successive tests and
// replaced when the road changes, while device buffers belong to a single test. The launcher tests
// look at group counts and slots instead, which PlaneLaunchRecorder collects through the launch
// observer as long as it is in scope.
const KernelTable& cpu() { return referenceKernelTable(); }

// Distance in units in the last place between two floats of the same sign.
int64_t ulps(float a, float b) {
    // Covers +0 against -0 and equal infinities before any bits are looked at.
    if (a == b) return 0;
    // Two NaNs count as equal whatever their payloads. A NaN on one side only gives the largest
    // distance, so no finite tolerance accepts it.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
    auto ordered = [](float v) {
        // Negative floats have bit patterns that grow as the value falls, so they are mirrored
        // below zero to make the integers follow the float order. For example 1.0f is 0x3F800000
        // and the next float 0x3F800001, a distance of 1, while -0.0f maps to 0 just like +0.0f.
        const int32_t bits = std::bit_cast<int32_t>(v);
        return bits < 0 ? int64_t{INT32_MIN} - bits : int64_t{bits};
    };
    // The subtraction is done in 64 bits because two mapped values of opposite sign can lie
    // further apart than an int32_t can hold.
    return std::llabs(ordered(a) - ordered(b));
}

// The same arguments give the same plane on every run, so a failing element can be reproduced.
// Tests give a, b and c different seeds so that swapped operands show up in the result.
std::vector<float> randomPlane(size_t n, float lo, float hi, uint32_t seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> value(lo, hi);
    std::vector<float> plane(n);
    for (float& v : plane) v = value(engine);
    return plane;
}

// groups is the number of work-groups per dimension and local the number of work-items in one
// group, so their product is the number of items launched, which may exceed the plane's size.
struct LaunchRecord {
    int slot;
    GPULaunchSize groups;
    GPULaunchSize local;
};

class PlaneLaunchRecorder {
public:
    PlaneLaunchRecorder() {
        // The observer holds this, so the recorder has to stay at its address while it is
        // installed. The call hands back the observer that was there before.
        previous_ = setGPUPlaneLaunchObserver([this](int slot, const GPULaunchSize& g, const GPULaunchSize& l) {
            launches.push_back({slot, g, l});
        });
    }
    // Puts the earlier observer back before the launches vector is destroyed, so no later launch
    // writes into a dead recorder. Recorders that overlap must therefore end in the reverse order
    // of their creation.
    ~PlaneLaunchRecorder() { setGPUPlaneLaunchObserver(std::move(previous_)); }
    std::vector<LaunchRecord> launches;

private:
    GPULaunchObserver previous_;
};

// Returns a copy of the error so that the caller can check its fields after the handler has ended.
// An exception of another type is not caught here and passes through to the test framework.
GPUError caught(const std::function<void()>& action) {
    try {
        action();
    } catch (const GPUError& error) {
        return error;
    }
    // ADD_FAILURE does not leave the function, so the caller goes on with a default GPUError and
    // its own checks still run.
    ADD_FAILURE() << "no GPUError";
    return GPUError{};
}

// The plane sizes of the kernel conventions: 1-wide and 1-high planes, small odd planes, a
// 37 x 23 plane; every plane sits at a non-zero offset in its buffer.
struct PlaneSize {
    // offset counts elements, not bytes, and is handed to upload as it stands.
    int64_t width, height, offset;
};
// With the largest radius used below, 5, the window is 11 wide, so in all but the 37 x 23 plane it
// is wider than at least one side and edge handling decides much of the result.
constexpr PlaneSize kPlaneSizes[] = {{1, 1, 3}, {1, 9, 5}, {9, 1, 2}, {3, 2, 7}, {37, 23, 13}};

// Every test runs on the OpenCL road and on the Metal road (the Metal kernel sets on a
// stand-in Metal device over the same OpenCL device), with one session per road.
class PlaneKernelsOnPoCL : public ::testing::TestWithParam<test::GPURoad> {
protected:
    // Runs once after the last test of a suite. Clearing the pointer matters because it is static
    // and the OpenCL-only suite inherits it: its first SetUp then sees null and opens a session of
    // its own.
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        // A session serves a single road, so a test for the other road first deletes it. At most
        // one session exists at a time.
        if (session_ && session_->road() != GetParam()) {
            delete session_;
            session_ = nullptr;
        }
        if (!session_) session_ = new test::PoCLSession(GetParam());
        // A session that is not ready is kept, so the following tests of the same road skip
        // without trying to open it again. TearDown still runs after a skip, but with buffers_
        // empty it does not touch the API.
        if (!session_->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    }
    void TearDown() override {
        // Frees what upload allocated, by handle. A test may therefore change the offset or
        // element size in its own GPUBuffer without upsetting the release.
        for (GPUBufferHandle buffer : buffers_) api().freeGPU(buffer);
        buffers_.clear();
    }

    GPUApi& api() { return session_->api(); }
    const GPUKernelLimits& limits() { return *session_->manager().currentKernelLimits(); }

    // A device copy of `values` at `offset` elements into a buffer with a sentinel margin.
    template <class T>
    GPUBuffer upload(const std::vector<T>& values, int64_t offset) {
        // The buffer holds the offset, the values and 8 more elements, all preset to T(-7), which
        // is 249 for bytes. Six floats at offset 5 make 19 elements: 0 to 4 and 11 to 18 keep the
        // sentinel, 5 to 10 take the values.
        std::vector<T> padded(values.size() + static_cast<size_t>(offset) + 8, T(-7));
        std::copy(values.begin(), values.end(), padded.begin() + offset);
        GPUBufferHandle buffer = api().mallocGPU(padded.size() * sizeof(T));
        // From here on the fixture owns the buffer; the GPUBuffer returned to the test is only a
        // view of it.
        buffers_.push_back(buffer);
        api().memcpyHtoD(padded.data(), buffer, 0, padded.size() * sizeof(T));
        // padded is a local vector, so the copy has to be finished before this function returns.
        api().synchronize();
        // The element size is stored as a power of two: 4-byte floats give 2, single bytes give 0.
        // countr_zero yields the logarithm because sizeof(T) is a power of two for the types used
        // here.
        return GPUBuffer{buffer, offset, static_cast<uint8_t>(std::countr_zero(sizeof(T)))};
    }
    template <class T>
    GPUBuffer zeros(size_t n, int64_t offset) {
        // Only the n payload elements are zero. The margins still carry the sentinel, so a
        // destination made here can be checked by download.
        return upload(std::vector<T>(n, T(0)), offset);
    }
    // The n elements at the buffer's offset; the margin after them must be untouched.
    template <class T>
    std::vector<T> download(const GPUBuffer& buffer, size_t n) {
        // Rebuilds the size upload gave the buffer, so n must be the element count that was
        // uploaded. With a smaller n the margin check would read payload elements and report them
        // as overwritten.
        const size_t total = n + static_cast<size_t>(buffer.elementOffset) + 8;
        std::vector<T> all(total);
        // Lets the launches finish before the buffer is read. The second synchronize does the same
        // for the read itself, before the host looks at the vector.
        api().synchronize();
        api().memcpyDtoH(buffer.buffer, 0, all.data(), total * sizeof(T));
        api().synchronize();
        for (size_t i = n + static_cast<size_t>(buffer.elementOffset); i < total; ++i) {
            // EXPECT rather than ASSERT, since this function returns a value and a fatal assertion
            // needs a void function.
            EXPECT_EQ(all[i], T(-7)) << "written past the end at " << i;
        }
        return std::vector<T>(all.begin() + buffer.elementOffset, all.begin() + buffer.elementOffset + n);
    }

    // Static because the framework builds a new fixture object for each test, while the session is
    // meant to outlive them.
    static test::PoCLSession* session_;
    std::vector<GPUBufferHandle> buffers_;
    // A new recorder for each test, so fatal reports are counted from zero. The tests of refused
    // launches read it.
    brelka::testing::FatalReportRecorder fatal_;
};
test::PoCLSession* PlaneKernelsOnPoCL::session_ = nullptr;

// The returned word becomes the end of the test's name, as in Road/PlaneKernelsOnPoCL.X/Metal. The
// framework accepts only letters, digits and underscores there, and the names must differ between
// the parameters.
std::string roadName(const ::testing::TestParamInfo<test::GPURoad>& info) {
    return info.param == test::GPURoad::Metal ? "Metal" : "OpenCL";
}

// The tests of the OpenCL kernel objects themselves (argument counts, injected OpenCL
// failures) run on the OpenCL road only.
class PlaneKernelsOnOpenCLOnly : public PlaneKernelsOnPoCL {};

INSTANTIATE_TEST_SUITE_P(Road, PlaneKernelsOnPoCL, ::testing::Values(test::GPURoad::OpenCL, test::GPURoad::Metal),
                         roadName);
// A single road is enough here because these tests ask for OpenCL kernel handles or make OpenCL
// entry points fail.
INSTANTIATE_TEST_SUITE_P(Road, PlaneKernelsOnOpenCLOnly, ::testing::Values(test::GPURoad::OpenCL), roadName);

// How a device result is compared with its CPU twin; the worst error is reported.
enum class Match { Exact, Ulps4, Relative1e5 };

// scale is used by Relative1e5 alone and should be the size of the terms, not of the result. With
// scale 16 an absolute error of up to 1.6e-4 passes, even where the expected value is close to 0.
void expectClose(const std::vector<float>& device, const std::vector<float>& expected, Match match,
                 float scale, const std::string& what) {
    // Ends only this function when the sizes differ, which keeps the loop from reading past the
    // shorter vector; the calling test carries on.
    ASSERT_EQ(device.size(), expected.size()) << what;
    double worst = 0.0;
    size_t worstAt = 0;
    for (size_t i = 0; i < device.size(); ++i) {
        double error = 0.0;
        bool ok = true;
        switch (match) {
            case Match::Exact:
                // Comparing bits tells +0 from -0, which the ulps distance does not.
                ok = std::bit_cast<uint32_t>(device[i]) == std::bit_cast<uint32_t>(expected[i]) ||
                     (std::isnan(device[i]) && std::isnan(expected[i]));
                error = ok ? 0.0 : 1.0;
                break;
            case Match::Ulps4:
                error = static_cast<double>(ulps(device[i], expected[i]));
                ok = error <= 4.0;
                break;
            case Match::Relative1e5:
                // The difference is taken in double so that it is not rounded again, and the lower
                // bound of 1e-30 prevents a division by zero for an all-zero plane. A NaN on
                // either side makes the error NaN, the comparison with 1e-5 is then false and the
                // element fails.
                error = std::fabs(double(device[i]) - expected[i]) / std::max(1e-30, double(scale));
                ok = error <= 1e-5;
                break;
        }
        if (error > worst) {
            worst = error;
            worstAt = i;
        }
        // Stops at the first bad element, so a wrong plane gives one message instead of hundreds.
        // The worst error is recorded only when all elements pass, and a repeated label keeps the
        // value recorded last.
        if (!ok) {
            ADD_FAILURE() << what << ": element " << i << " device " << device[i] << " CPU " << expected[i];
            return;
        }
    }
    ::testing::Test::RecordProperty(what, std::to_string(worst));
    (void)worstAt;
}

// ---- element-wise family ----

struct CompositeCase {
    const char* name;
    GPUPlaneOperation operation;
    GPUPlaneScalars scalars;
    Match match;
    // The CPU twin: a (in, out) and b.
    std::function<void(std::vector<float>& a, const std::vector<float>& b, const GPUPlaneScalars& k)> cpu;
};

std::vector<CompositeCase> compositeCases() {
    const int64_t unused = 0;
    (void)unused;
    // The scalars are listed in the order p, q, r, s, and those left out are zero. Linear
    // combination is judged by relative error because its terms can cancel: a = 2.4 and b = 1 give
    // 1.5 - 1.5, where a tiny rounding difference is many ulps wide.
    return {
        {"add", GPUPlaneOperation::Add, {}, Match::Exact,
         [](auto& a, const auto& b, auto&) { cpu().AddPlanes(a.data(), b.data(), a.data(), std::ssize(a)); }},
        {"subtract", GPUPlaneOperation::Subtract, {}, Match::Exact,
         [](auto& a, const auto& b, auto&) { cpu().SubtractPlanes(a.data(), b.data(), a.data(), std::ssize(a)); }},
        {"multiply", GPUPlaneOperation::Multiply, {}, Match::Exact,
         [](auto& a, const auto& b, auto&) { cpu().MultiplyPlanes(a.data(), b.data(), a.data(), std::ssize(a)); }},
        {"max", GPUPlaneOperation::Max, {}, Match::Exact,
         [](auto& a, const auto& b, auto&) { cpu().MaxPlanes(a.data(), b.data(), a.data(), std::ssize(a)); }},
        {"scale", GPUPlaneOperation::Scale, {-1.75f}, Match::Exact,
         [](auto& a, const auto& b, auto& k) { cpu().ScalePlane(b.data(), a.data(), std::ssize(a), k.p); }},
        {"reciprocal", GPUPlaneOperation::ReciprocalOffset, {3.5f}, Match::Ulps4,
         [](auto& a, const auto& b, auto& k) { cpu().ReciprocalOffsetPlane(b.data(), a.data(), std::ssize(a), k.p); }},
        {"divide", GPUPlaneOperation::DivideOffset, {4.25f}, Match::Ulps4,
         [](auto& a, const auto& b, auto& k) { cpu().DivideOffsetPlanes(a.data(), b.data(), a.data(), std::ssize(a), k.p); }},
        {"combination", GPUPlaneOperation::LinearCombination, {0.625f, -1.5f}, Match::Relative1e5,
         [](auto& a, const auto& b, auto& k) { cpu().LinearCombination2(a.data(), b.data(), a.data(), std::ssize(a), k.p, k.q); }},
        {"ramp", GPUPlaneOperation::Ramp, {-1.0f, 2.0f, 1.0f, 0.0f}, Match::Ulps4,
         [](auto& a, const auto& b, auto& k) { cpu().RampPlane(b.data(), a.data(), std::ssize(a), k.p, k.q, k.r, k.s); }},
        {"ramp widened", GPUPlaneOperation::Ramp, {1.0f, 1.0f, 0.0f, 8.0f}, Match::Ulps4,
         [](auto& a, const auto& b, auto& k) { cpu().RampPlane(b.data(), a.data(), std::ssize(a), k.p, k.q, k.r, k.s); }},
        {"ramp times", GPUPlaneOperation::RampTimes, {0.5f, 3.0f, 0.25f, 2.0f}, Match::Ulps4,
         [](auto& a, const auto& b, auto& k) { cpu().RampTimesPlane(b.data(), a.data(), a.data(), std::ssize(a), k.p, k.q, k.r, k.s); }},
        {"clamped affine", GPUPlaneOperation::ClampedAffineTimes, {2.0f, 0.5f, -1.0f, 3.0f}, Match::Ulps4,
         [](auto& a, const auto& b, auto& k) { cpu().ClampedAffineTimes(b.data(), a.data(), a.data(), std::ssize(a), k.p, k.q, k.r, k.s); }},
    };
}

TEST_P(PlaneKernelsOnPoCL, ElementwiseFamilyMatchesTheScalarCPUPath) {
    const uint64_t l = limits().entry(GPUKernelLimits::kPlaneCompositeEntry);
    // l and l + 1 lie on both sides of the composite's limit entry, so a full group and a launch
    // with one element beyond it are both covered. 1 and 7 are far smaller, and 851 is the size of
    // the 37 x 23 plane.
    const int64_t counts[] = {1, 7, static_cast<int64_t>(l), static_cast<int64_t>(l) + 1, 37 * 23};
    for (const CompositeCase& c : compositeCases()) {
        for (const int64_t n : counts) {
            const std::string what = std::string(c.name) + " n=" + std::to_string(n);
            std::vector<float> a = randomPlane(static_cast<size_t>(n), -4.0f, 4.0f, 11);
            const std::vector<float> b = randomPlane(static_cast<size_t>(n), -2.0f, 3.0f, 12);
            // a has to be uploaded before the CPU twin runs below, because that call turns a into
            // the expected result.
            const GPUBuffer da = upload(a, 5), db = upload(b, 3);
            // da is the destination and, for the operations with two operands, also the first one;
            // db is only read.
            launchPlaneComposite(c.operation, da, db, static_cast<uint64_t>(n), c.scalars);
            GPUPlaneScalars k = c.scalars;
            c.cpu(a, b, k);
            // Compound results are compared against the size of their terms.
            expectClose(download<float>(da, a.size()), a, c.match, 16.0f, what);
        }
    }
}

TEST_P(PlaneKernelsOnPoCL, BytesConversionCopyAndFillMatchTheCPU) {
    for (const int64_t n : {int64_t{1}, int64_t{6}, int64_t{851}}) {
        SCOPED_TRACE(n);
        std::vector<float> x = randomPlane(static_cast<size_t>(n), -40.0f, 300.0f, 21);
        // Placed at index 0 so that every length has it, including n = 1, where the plane is
        // nothing but this NaN. The other values reach below 0 and above 255.
        x[0] = std::nanf("");
        const GPUBuffer dx = upload(x, 3);
        const GPUBuffer bytes = zeros<uint8_t>(static_cast<size_t>(n), 5);
        launchPlaneComposite(GPUPlaneOperation::ToBytes, bytes, dx, static_cast<uint64_t>(n), {0.75f, 12.5f});
        std::vector<uint8_t> expected(static_cast<size_t>(n));
        cpu().FloatAffineToBytes(x.data(), expected.data(), n, 0.75f, 12.5f);
        EXPECT_EQ(download<uint8_t>(bytes, expected.size()), expected);
        // Fixes the CPU's own answer. Together with the comparison above it makes the device give
        // 0 as well, rather than both sides merely agreeing on some byte.
        EXPECT_EQ(expected[0], 0);  // NaN becomes 0

        // Copy and fill of bytes at odd byte offsets; the fill ends with the pattern's first
        // bytes.
        std::vector<uint8_t> source(static_cast<size_t>(n));
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 3);
        // Offsets 1 and 3 are not multiples of 4 and differ from each other, so neither side
        // starts on a word and the two are not aligned alike.
        const GPUBuffer from = upload(source, 1), to = zeros<uint8_t>(source.size(), 3);
        launchPlaneComposite(GPUPlaneOperation::CopyBytes, to, from, static_cast<uint64_t>(n));
        EXPECT_EQ(download<uint8_t>(to, source.size()), source);
        // Scalars travel as floats, so the four pattern bytes are passed as the bits of one. This
        // pattern is an ordinary finite number, not a NaN whose bits might change on the way.
        const float pattern = std::bit_cast<float>(0x11223344u);
        // The fill goes over the bytes just copied, so an element it missed would still hold its
        // old value. For n = 6 a little-endian host expects 44 33 22 11 44 33: one whole word and
        // the first two bytes of the next.
        launchPlaneComposite(GPUPlaneOperation::FillBytes, to, to, static_cast<uint64_t>(n), {pattern});
        std::vector<uint8_t> filled(source.size());
        const uint32_t word = 0x11223344u;
        cpu().FillWords(filled.data(), &word, n);
        EXPECT_EQ(download<uint8_t>(to, filled.size()), filled);
    }
    // The default composite copies floats.
    const std::vector<float> x = randomPlane(300, -1.0f, 1.0f, 22);
    const GPUBuffer dx = upload(x, 4), dy = zeros<float>(x.size(), 9);
    launchPlaneCompositeDefault(dy, dx, x.size());
    EXPECT_EQ(download<float>(dy, x.size()), x);
}

// ---- neighbourhood kernels ----

// The CPU's box means with zero outside: along every row, then down every column.
std::vector<float> cpuRowBox(const std::vector<float>& x, int64_t w, int64_t h, int r,
                             EdgePolicy edge = EdgePolicy::Zero) {
    // Each row is a call of its own starting at y * w, so a window at the end of one row never
    // takes in the start of the next. The result goes to a separate plane, which leaves x intact
    // for further expectations.
    std::vector<float> out(x.size());
    for (int64_t y = 0; y < h; ++y) cpu().RowBoxMean(x.data() + y * w, out.data() + y * w, w, r, edge);
    return out;
}
std::vector<float> cpuColumnBox(const std::vector<float>& x, int64_t w, int64_t h, int r,
                                EdgePolicy edge = EdgePolicy::Zero) {
    std::vector<float> out(x.size());
    // Column c starts at element c and advances by w, so the call gets the width as its stride and
    // h as its length.
    for (int64_t c = 0; c < w; ++c) cpu().ColumnBoxMean1(x.data() + c, out.data() + c, w, h, r, edge);
    return out;
}
// Takes the plane by value, so the caller's copy stays unchanged and can serve several
// expectations.
std::vector<float> mapped(std::vector<float> x, const std::function<float(float)>& f) {
    for (float& v : x) v = f(v);
    return x;
}
// The largest magnitude, used as the scale of relative comparisons; an empty plane gives 0.
float largest(const std::vector<float>& x) {
    float m = 0.0f;
    for (float v : x) m = std::max(m, std::fabs(v));
    return m;
}

TEST_P(PlaneKernelsOnPoCL, BoxMeansMatchTheCPUWithZeroOutside) {
    for (const PlaneSize& size : kPlaneSizes) {
        const int64_t w = size.width, h = size.height, n = w * h;
        for (const int r : {1, 2, 5}) {
            const std::string what = std::to_string(w) + "x" + std::to_string(h) + " r" + std::to_string(r);
            const std::vector<float> x = randomPlane(static_cast<size_t>(n), 0.5f, 2.0f, 31);
            // One source, one destination and one scratch buffer serve all launches of this size
            // and radius. dx must stay unchanged throughout, and each result is downloaded before
            // the next launch writes to d.
            const GPUBuffer dx = upload(x, size.offset);
            const GPUBuffer d = zeros<float>(static_cast<size_t>(n), 3);
            const GPUBuffer scratch = zeros<float>(static_cast<size_t>(n), 1);
            const std::vector<float> rows = cpuRowBox(x, w, h, r), columns = cpuColumnBox(x, w, h, r);
            const float s = largest(x);

            launchPlaneKernelMode0(d, dx, w, h, r);
            expectClose(download<float>(d, x.size()), rows, Match::Relative1e5, s, "rows " + what);
            launchPlaneKernelMode1(d, dx, w, h, r);
            expectClose(download<float>(d, x.size()), columns, Match::Relative1e5, s, "columns " + what);
            launchPlaneKernel17(d, dx, w, h, r);
            expectClose(download<float>(d, x.size()), columns, Match::Relative1e5, s, "strips " + what);
            // The arguments are ordered differently here: the element count of the whole plane,
            // then the radius, then the row width.
            launchPlaneKernel15(d, dx, n, r, w);
            expectClose(download<float>(d, x.size()), rows, Match::Relative1e5, s, "row pass " + what);

            launchPlaneSequence15(d, dx, scratch, w, h, r);
            expectClose(download<float>(d, x.size()), cpuColumnBox(rows, w, h, r), Match::Relative1e5, s,
                        "box " + what);
            const std::vector<float> squares = mapped(x, [](float v) { return v * v; });
            launchPlaneSequence4(d, dx, scratch, w, h, r);
            // The root brings the result back to the unit of x, so s remains the right scale.
            // max(v, 0) keeps the CPU side from taking the root of a mean that rounding has pushed
            // just below zero.
            expectClose(download<float>(d, x.size()),
                        mapped(cpuColumnBox(cpuRowBox(squares, w, h, r), w, h, r),
                               [](float v) { return std::sqrt(std::max(v, 0.0f)); }),
                        Match::Relative1e5, s, "local RMS " + what);
            // With replicated edges, as the SAD stage's local RMS has them.
            constexpr EdgePolicy kRep = EdgePolicy::Replicate;
            // The last argument switches the launcher from zeros outside the plane to repeated
            // edge values. The CPU side must use Replicate in both passes to match.
            launchPlaneSequence15(d, dx, scratch, w, h, r, true);
            expectClose(download<float>(d, x.size()), cpuColumnBox(cpuRowBox(x, w, h, r, kRep), w, h, r, kRep),
                        Match::Relative1e5, s, "replicated box " + what);
            launchPlaneSequence4(d, dx, scratch, w, h, r, true);
            expectClose(download<float>(d, x.size()),
                        mapped(cpuColumnBox(cpuRowBox(squares, w, h, r, kRep), w, h, r, kRep),
                               [](float v) { return std::sqrt(std::max(v, 0.0f)); }),
                        Match::Relative1e5, s, "replicated local RMS " + what);
            const std::vector<float> deviations = mapped(x, [](float v) { return (v - 1.25f) * (v - 1.25f); });
            // 1.25 is the middle of the value range 0.5 to 2. No root is taken here, so the result
            // is in squared units and is compared against s * s.
            launchPlaneSequence7(d, dx, scratch, w, h, r, 1.25f);
            expectClose(download<float>(d, x.size()), cpuColumnBox(cpuRowBox(deviations, w, h, r), w, h, r),
                        Match::Relative1e5, s * s, "deviation " + what);
            // The factor is applied to the magnitude and keeps its sign, so the expected means are
            // negative: a value of 2 contributes -1.
            const std::vector<float> scaled = mapped(x, [](float v) { return -0.5f * std::fabs(v); });
            launchPlaneSequence26(d, dx, scratch, w, h, r, -0.5f);
            expectClose(download<float>(d, x.size()), cpuColumnBox(cpuRowBox(scaled, w, h, r), w, h, r),
                        Match::Relative1e5, s, "absolute " + what);
        }
        // The 3 x 3 local RMS: squares, row and column means of radius 1, root, times |k|.
        const std::vector<float> x = randomPlane(static_cast<size_t>(n), -2.0f, 2.0f, 32);
        const GPUBuffer dx = upload(x, size.offset), d = zeros<float>(static_cast<size_t>(n), 2);
        // Step 1 with mode 3. The factor is negative on purpose of the expectation below: its sign
        // must not survive, so the expected root is multiplied by 2 and the scale doubled too.
        launchPlaneKernelByMode(d, dx, w, h, 1, 3, -2.0f);
        std::vector<float> expected =
            cpuColumnBox(cpuRowBox(mapped(x, [](float v) { return v * v; }), w, h, 1), w, h, 1);
        for (float& v : expected) v = 2.0f * std::sqrt(std::max(v, 0.0f));
        expectClose(download<float>(d, x.size()), expected, Match::Relative1e5, 2.0f * largest(x), "local RMS");
    }
}

// ---- pyramid resampling ----

TEST_P(PlaneKernelsOnPoCL, ReductionsAndExpansionsMatchTheCPUPyramid) {
    const PlaneSize sizes[] = {{1, 1, 3}, {2, 2, 1}, {3, 5, 6}, {9, 4, 2}, {37, 23, 13}};
    for (const PlaneSize& size : sizes) {
        // Halving rounds down: 37 x 23 becomes 18 x 11, and 1 x 1 becomes 0 x 0.
        const int64_t w = size.width, h = size.height, cw = w / 2, ch = h / 2;
        const std::string what = std::to_string(w) + "x" + std::to_string(h);
        const std::vector<float> fine = randomPlane(static_cast<size_t>(w * h), -1.0f, 1.0f, 41);
        const GPUBuffer df = upload(fine, size.offset);
        // A 1 x 1 plane has no coarse elements, and the minimum of 1 avoids an empty buffer. The
        // single element is then zero on both sides unless something is written to it.
        const size_t coarseCount = static_cast<size_t>(std::max<int64_t>(cw * ch, 1));
        const GPUBuffer dc = zeros<float>(coarseCount, 4);

        // 2 x 2 decimation: the same bits as the CPU.
        std::vector<float> coarse(coarseCount);
        decimateRows(fine.data(), coarse.data(), w, h);
        launchPlaneKernelByType(dc, df, w, h, 0, 1);
        expectClose(download<float>(dc, coarseCount), coarse, Match::Exact, 1.0f,
                    "decimate " + what);

        // The reduction with its 3 x 3 mean.
        LineSet set;
        // The line set is built for this width and height, so each size needs its own.
        buildLineSet(set, w, h, 0.0f);
        std::vector<float> scratch(static_cast<size_t>(w * h));
        std::vector<float> reduced(coarseCount);
        reducePlane(set, fine.data(), reduced.data(), scratch.data());
        launchPlaneKernelByType(dc, df, w, h, 0, 3);
        // The launch above also runs for an empty coarse plane; only the comparison is left out,
        // as there is nothing to compare.
        if (cw * ch > 0) {
            expectClose(download<float>(dc, coarseCount), reduced, Match::Relative1e5, 1.0f, "reduce " + what);
        }

        // fine + k expand(coarse), with the extra column and row of odd sizes.
        if (cw > 0 && ch > 0) {
            // Bit 0 asks for an extra column and bit 1 for an extra row. For 37 x 23 both are set,
            // since 2 * 18 + 1 = 37 and 2 * 11 + 1 = 23.
            const uint32_t flags = (w & 1 ? 1u : 0u) | (h & 1 ? 2u : 0u);
            std::vector<float> expanded(static_cast<size_t>(w * h));
            expandPlane(coarse.data(), expanded.data(), cw, ch, w & 1, h & 1);
            for (const float k : {1.0f, -1.0f, 0.5f}) {
                // The launch adds to what its destination holds, so each k starts from a new copy
                // of fine; reusing the buffer would add up the terms of all three.
                const GPUBuffer out = upload(fine, 7);
                // Uploaded again from the decimated plane because dc now holds the reduced one,
                // whereas the expected expansion was computed from coarse.
                const GPUBuffer source = upload(coarse, 2);
                launchPlaneKernel40(out, source, cw, ch, flags, k);
                std::vector<float> expected = fine;
                for (size_t i = 0; i < expected.size(); ++i) expected[i] = expected[i] + k * expanded[i];
                expectClose(download<float>(out, expected.size()), expected, Match::Relative1e5, 2.0f,
                            "expand " + what);
            }
            // k = -1 is the band of the level.
            std::vector<float> band(static_cast<size_t>(w * h));
            splitBand(coarse.data(), fine.data(), band.data(), cw, ch, w & 1, h & 1);
            const GPUBuffer out = upload(fine, 1), source = upload(coarse, 2);
            launchPlaneKernel40(out, source, cw, ch, flags, -1.0f);
            expectClose(download<float>(out, band.size()), band, Match::Relative1e5, 2.0f, "band " + what);
        }

        // The mask expansion and the region copy: the same bytes and floats as the CPU.
        std::vector<uint8_t> mask(static_cast<size_t>(w * h));
        // The product wraps at 256, so element 7 is 260 - 256 = 4. As 37 is odd, 256 consecutive
        // elements take 256 different values, and an element fetched from the wrong place nearly
        // always shows.
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(i * 37 + 1);
        for (const uint32_t flags : {0u, 1u, 2u, 3u}) {
            // The same flag bits as above, tried here for every plane size: 3 x 5 with flags 3
            // gives 7 x 11.
            const int64_t ow = 2 * w + (flags & 1), oh = 2 * h + (flags >> 1);
            std::vector<uint8_t> expected(static_cast<size_t>(ow * oh));
            expandMask(mask.data(), expected.data(), w, h, flags & 1, flags & 2);
            const GPUBuffer source = upload(mask, 3), out = zeros<uint8_t>(expected.size(), 5);
            launchPlaneKernel41(out, source, w, h, flags);
            EXPECT_EQ(download<uint8_t>(out, expected.size()), expected) << what << " flags " << flags;
            // The float form of a weight map (set B) expands the same way.
            const std::vector<float> values(mask.begin(), mask.end());
            const GPUBuffer floatSource = upload(values, 3), floatOut = zeros<float>(expected.size(), 6);
            launchFilterKernel39(floatOut, floatSource, static_cast<uint32_t>(w), static_cast<uint32_t>(h), flags);
            EXPECT_EQ(download<float>(floatOut, expected.size()), std::vector<float>(expected.begin(), expected.end()))
                << what << " float map, flags " << flags;
        }
        // The region is one column narrower than the plane, so a width of 1 would leave nothing to
        // copy.
        if (w > 1) {
            const int64_t rw = w - 1;
            const GPUBuffer out = zeros<float>(static_cast<size_t>(rw * h), 2);
            // The last argument is the source's row length, while the output is packed at rw. For
            // the 3 x 5 plane, output elements 2 and 3 come from source elements 3 and 4.
            launchPlaneKernel31(out, df, rw, h, w);
            std::vector<float> expected;
            for (int64_t y = 0; y < h; ++y)
                for (int64_t c = 0; c < rw; ++c) expected.push_back(fine[static_cast<size_t>(y * w + c)]);
            EXPECT_EQ(download<float>(out, expected.size()), expected) << what;
        }
    }
}

// ---- four-buffer passes ----

TEST_P(PlaneKernelsOnPoCL, FourPlanePassesMatchTheScalarCPUPath) {
    const uint64_t l = limits().entry(35);
    // The last length is one beyond the limit entry, so a launch cut by that entry needs more than
    // one group.
    for (const int64_t n : {int64_t{1}, int64_t{13}, static_cast<int64_t>(l) + 1}) {
        const std::string what = "n=" + std::to_string(n);
        const size_t count = static_cast<size_t>(n);
        const std::vector<float> a = randomPlane(count, -3.0f, 3.0f, 51), b = randomPlane(count, -2.0f, 2.0f, 52),
                                 c = randomPlane(count, -1.0f, 1.0f, 53);
        // The destination is separate from the three sources, so a, b and c stay valid for all
        // four passes below. Each buffer has an offset of its own, which exposes a launcher that
        // hands one plane another's offset.
        const GPUBuffer da = upload(a, 1), db = upload(b, 2), dc = upload(c, 3), d = zeros<float>(count, 4);
        std::vector<float> expected(count);

        launchPlaneKernel5(d, da, db, dc, n, 1.5f);
        cpu().ScaledProductAddPlanes(a.data(), b.data(), c.data(), expected.data(), n, 1.5f);
        expectClose(download<float>(d, count), expected, Match::Relative1e5, 16.0f, "scaled product " + what);
        launchPlaneKernel11(d, da, db, dc, n, 0.5f, -0.25f);
        cpu().AffineProductAddPlanes(a.data(), b.data(), c.data(), expected.data(), n, 0.5f, -0.25f);
        expectClose(download<float>(d, count), expected, Match::Relative1e5, 16.0f, "affine product " + what);
        launchPlaneKernel12(d, da, db, dc, n, 0.299f, 0.587f, 0.114f);
        cpu().WeightedSum3(a.data(), b.data(), c.data(), expected.data(), n, 0.299f, 0.587f, 0.114f);
        expectClose(download<float>(d, count), expected, Match::Relative1e5, 4.0f, "weighted sum " + what);
        launchPlaneKernel25(d, da, db, dc, n);
        cpu().PositivePartTimes(a.data(), b.data(), c.data(), expected.data(), n);
        expectClose(download<float>(d, count), expected, Match::Ulps4, 1.0f, "positive part " + what);

        // Three planes attenuated in place.
        std::array<GPUBuffer, 6> planes = {upload(a, 1), upload(b, 2), upload(c, 3),
                                           upload(a, 4), upload(b, 5), upload(c, 6)};
        launchPlaneKernel14(planes, n, 0.75f);
        // Repeats the pairs in the order of the planes above, so pair p is found at planes[2 * p]
        // and planes[2 * p + 1].
        const std::vector<float>* pairs[3][2] = {{&a, &b}, {&c, &a}, {&b, &c}};
        for (int p = 0; p < 3; ++p) {
            cpu().AttenuateByRatio(pairs[p][0]->data(), pairs[p][1]->data(), expected.data(), n, 0.75f);
            expectClose(download<float>(planes[static_cast<size_t>(2 * p)], count), expected, Match::Ulps4, 1.0f,
                        "attenuate " + what);
        }
    }
}

// ---- reductions ----

TEST_P(PlaneKernelsOnPoCL, ReductionsMatchDoubleAccumulation) {
    const uint64_t l = limits().entry(37);
    const int64_t counts[] = {1, 7, static_cast<int64_t>(l), static_cast<int64_t>(l) + 1, 5000};
    for (const int64_t n : counts) {
        SCOPED_TRACE(n);
        const size_t count = static_cast<size_t>(n);
        // The second vector has mixed signs, so its sum largely cancels. The third lies wholly
        // above 100, so a minimum that wrongly started from 0 would be seen at once.
        std::array<std::vector<float>, 3> vectors = {randomPlane(count, 0.0f, 10.0f, 61),
                                                     randomPlane(count, -5.0f, 5.0f, 62),
                                                     randomPlane(count, 100.0f, 101.0f, 63)};
        // The launcher takes five slots per array. Here three are filled, the rest stay default,
        // and the count of 3 passed below says how many are in use.
        std::array<GPUBuffer, 5> x{}, records{};
        for (size_t k = 0; k < 3; ++k) {
            x[k] = upload(vectors[k], static_cast<int64_t>(k + 1));
            records[k] = zeros<float>(4, static_cast<int64_t>(2 * k + 1));
        }
        launchPlaneKernel13(x, records, 3, count, 1.5f);
        for (size_t k = 0; k < 3; ++k) {
            const std::vector<float>& v = vectors[k];
            double sum = 0.0, squares = 0.0, magnitude = 0.0;
            for (float value : v) {
                sum += value;
                squares += (double(value) - 1.5) * (double(value) - 1.5);
                magnitude += std::fabs(value);
            }
            // Each record has four floats: mean, RMS deviation about 1.5, minimum and maximum. The
            // first two are rounded sums and get a tolerance; the extremes are elements of the
            // plane and must match exactly.
            const std::vector<float> record = download<float>(records[k], 4);
            // The tolerance follows the mean magnitude rather than the mean, which may be close to
            // 0 for the vector with mixed signs.
            EXPECT_NEAR(record[0], cpu().MeanPlane(v.data(), n, nullptr), 1e-6 * magnitude / n);
            EXPECT_NEAR(record[1], cpu().RmsDeviation(v.data(), n, 1.5f, nullptr), 1e-6 * std::sqrt(squares / n) + 1e-30);
            float lo = 0.0f, hi = 0.0f;
            cpu().MinMaxPlane(v.data(), n, &lo, &hi);
            EXPECT_EQ(record[2], lo);
            EXPECT_EQ(record[3], hi);
            EXPECT_NEAR(record[0], sum / n, 1e-6 * magnitude / n);
        }

        // RMS deviations about eight values in one launch.
        const std::array<float, 8> m = {0.0f, 1.0f, -1.0f, 2.5f, 5.0f, 7.5f, 10.0f, -3.0f};
        std::array<GPUBuffer, 8> out{};
        // Every output is a single float in its own buffer at offsets 0 to 7, so a result written
        // to the wrong place lands in a margin or in another value's slot.
        for (size_t j = 0; j < 8; ++j) out[j] = zeros<float>(1, static_cast<int64_t>(j));
        launchPlaneKernel35(x[0], out, count, m);
        for (size_t j = 0; j < 8; ++j) {
            const float expected = cpu().RmsDeviation(vectors[0].data(), n, m[j], nullptr);
            EXPECT_NEAR(download<float>(out[j], 1)[0], expected, 1e-6 * expected) << j;
        }
    }
}

TEST_P(PlaneKernelsOnPoCL, BlockStatisticsMatchTheCPU) {
    // Two planes of 3 x 2 blocks with a pitch wider than the blocks.
    const uint32_t blocksPerRow = 3, blockRows = 2, pitch = 32 * blocksPerRow + 5;
    const size_t blocks = blocksPerRow * blockRows;
    std::array<GPUBuffer, 5> planes{}, records{};
    std::array<std::vector<float>, 2> values;
    std::vector<float> means(4 * blocks);
    // The first of a block's four floats is an input: the value its deviation is taken about. It
    // differs from block to block, from 0 to 1.25, so that mixed-up records are noticed.
    for (size_t b = 0; b < blocks; ++b) means[4 * b] = 0.25f * static_cast<float>(b);
    for (size_t k = 0; k < 2; ++k) {
        values[k] = randomPlane(pitch * 32 * blockRows, -1.0f, 2.0f, static_cast<uint32_t>(71 + k));
        planes[k] = upload(values[k], static_cast<int64_t>(k + 2));
        records[k] = upload(means, static_cast<int64_t>(3 * k + 1));
    }
    launchPlaneKernel28(planes, records, 2, blocks, pitch, blocksPerRow);
    for (size_t k = 0; k < 2; ++k) {
        const std::vector<float> record = download<float>(records[k], 4 * blocks);
        for (size_t b = 0; b < blocks; ++b) {
            // Blocks are numbered along the rows. Block 4 is in row 1, column 1, and starts at
            // element 32 * 101 + 32 = 3264.
            const float* block = values[k].data() + (b / blocksPerRow) * 32 * pitch + (b % blocksPerRow) * 32;
            double sum = 0.0, magnitude = 0.0;
            for (int y = 0; y < 32; ++y)
                for (int c = 0; c < 32; ++c) {
                    sum += block[y * pitch + c];
                    magnitude += std::fabs(block[y * pitch + c]);
                }
            const float m = means[4 * b];
            // The kernel reads this element and must leave it as it was; the sum goes to the next
            // one and the deviation to the one after.
            EXPECT_EQ(record[4 * b], m);
            EXPECT_NEAR(record[4 * b + 1], sum, 1e-6 * magnitude) << k << " " << b;
            // The CPU function takes its pitch in bytes, 101 * 4 = 404, while the launcher above
            // takes it in elements.
            const float deviation = cpu().BlockRmsDeviation32(block, pitch * 4, m);
            EXPECT_NEAR(record[4 * b + 2], deviation, 1e-5 * deviation) << k << " " << b;
        }
    }
}

// ---- launchers ----

// The launchers reach the road's own set C: the OpenCL leaf of PoCL's variant, or the
// wavefront-64 Metal leaf with its limits from the Metal pipelines (tuning class 1).
TEST_P(PlaneKernelsOnPoCL, TheLaunchersRunOnTheRoadsKernelSet) {
    GPUPlaneKernels* set = &planeKernelSets().current("test");
    if (GetParam() == test::GPURoad::Metal) {
        EXPECT_NE(dynamic_cast<GPUPlaneKernelsMetalWf64*>(set), nullptr);
        EXPECT_EQ(limits().backEnd, kGPUBackEndMetal);
        EXPECT_EQ(limits().tuningClass, 1);
    } else {
        EXPECT_NE(dynamic_cast<GPUPlaneKernelsOpenCLAddr64Wf64*>(set), nullptr);
        EXPECT_EQ(limits().backEnd, kGPUBackEndOpenCL);
    }
    // position() is the index among the existing kernels, not the slot number: some slot numbers
    // have no kernel, so the two run apart.
    for (const GPUPlaneKernelSlot& slot : kGPUPlaneKernelSlots) EXPECT_GT(set->workGroupSizes()[slot.position()], 0u);
}

TEST_P(PlaneKernelsOnPoCL, LaunchDimensionsFollowTheLimitEntries) {
    const GPUKernelLimits& l = limits();
    EXPECT_LE(l.entry(28), 128u);
    EXPECT_EQ(l.entry(29), 16u);
    EXPECT_EQ(l.entry(30), 0u);
    EXPECT_LE(l.entry(32), 512u);
    for (const int e : {31, 33, 35, 36, 37, 38, 39}) {
        // A limit above 1 is also what makes the composite - 1 launch below a launch of at least
        // one element.
        EXPECT_GT(l.entry(e), 1u) << e;
        EXPECT_LE(l.entry(e), 256u) << e;
    }
    const uint64_t composite = l.entry(33), stepOne = l.entry(31), step = l.entry(32), strip = l.entry(28);
    // The largest of three launches: one element past the composite limit, two rows of step + 1,
    // and 17 rows of strip + 1.
    const size_t big = static_cast<size_t>(std::max({composite + 1, 2 * (step + 1), 17 * (strip + 1)}));
    const GPUBuffer a = zeros<float>(big, 0), b = zeros<float>(big, 0);
    // Created after the buffers, so the list starts with the first launch below and its indices
    // follow the order of the calls.
    PlaneLaunchRecorder recorder;
    launchPlaneComposite(GPUPlaneOperation::Add, a, b, composite - 1);
    launchPlaneComposite(GPUPlaneOperation::Add, a, b, composite + 1);
    launchPlaneKernelByMode(a, b, 5, 3, 1, 0);
    launchPlaneKernelByMode(a, b, stepOne + 1, 2, 1, 1);
    launchPlaneKernelByMode(a, b, 5, 3, 3, 0);   // t raised to (6 + 5 + 1) / 2 = 6
    launchPlaneKernelByMode(a, b, step + 1, 2, 3, 1);
    launchPlaneKernelByType(a, b, strip + 1, 17, 2, 0);
    ASSERT_EQ(recorder.launches.size(), 7u);
    const auto& r = recorder.launches;
    EXPECT_EQ(r[0].slot, 2);
    EXPECT_EQ(r[0].groups, (GPULaunchSize{1, 1, 1}));
    // Below the limit the group shrinks to the element count. One element above it the group stays
    // at the limit and a second one is added, as the next record shows.
    EXPECT_EQ(r[0].local, (GPULaunchSize{static_cast<int32_t>(composite - 1), 1, 1}));
    EXPECT_EQ(r[1].groups, (GPULaunchSize{2, 1, 1}));
    EXPECT_EQ(r[1].local, (GPULaunchSize{static_cast<int32_t>(composite), 1, 1}));
    EXPECT_EQ(r[2].slot, 6);
    // In the row pass the plane's rows are counted as groups in y, so 5 x 3 makes three groups of
    // 5 items.
    EXPECT_EQ(r[2].groups, (GPULaunchSize{1, 3, 1}));
    EXPECT_EQ(r[2].local, (GPULaunchSize{5, 1, 1}));
    EXPECT_EQ(r[3].slot, 18);
    EXPECT_EQ(r[3].groups, (GPULaunchSize{2, 2, 1}));
    EXPECT_EQ(r[3].local.x, static_cast<int32_t>(stepOne));
    EXPECT_EQ(r[4].slot, 27);
    EXPECT_EQ(r[4].groups, (GPULaunchSize{1, 3, 1}));
    EXPECT_EQ(r[4].local, (GPULaunchSize{6, 1, 1}));
    EXPECT_EQ(r[5].slot, 9);
    // Only a small step is raised: 5 gives (6 + 5 + 1) >> 1 = 6, whereas 16 gives 11 and stays 16.
    const int32_t raised = static_cast<int32_t>(std::max<uint64_t>(step, (6 + step + 1) >> 1));
    EXPECT_EQ(r[5].local.x, raised);
    // A division rounded up: the width step + 1 needs two groups when the step was not raised, as
    // in (17 + 15) / 16 = 2, but one after raising 5 to 6, as in (6 + 5) / 6 = 1.
    EXPECT_EQ(r[5].groups.x, static_cast<int32_t>((step + 1 + raised - 1) / raised));
    EXPECT_EQ(r[6].slot, 17);
    EXPECT_EQ(r[6].groups, (GPULaunchSize{2, 2, 1}));  // 17 rows in strips of 16
    EXPECT_EQ(r[6].local.x, static_cast<int32_t>(strip));
}

TEST_P(PlaneKernelsOnPoCL, CodesSelectTheirSlotsAndUnknownCodesLaunchNothing) {
    const GPUBuffer a = zeros<float>(64, 0), b = zeros<float>(64, 0);
    PlaneLaunchRecorder recorder;
    for (int type = 0; type < 4; ++type) launchPlaneKernelByType(a, b, 4, 4, 0, type);
    launchPlaneKernelByMode(a, b, 4, 4, 1, 0);
    launchPlaneKernelByMode(a, b, 4, 4, 1, 1);
    launchPlaneKernelByMode(a, b, 4, 4, 1, 3, 1.0f);
    launchPlaneKernelByMode(a, b, 4, 4, 2, 0);
    launchPlaneKernelByMode(a, b, 4, 4, 2, 1);
    std::vector<int> slots;
    for (const LaunchRecord& record : recorder.launches) slots.push_back(record.slot);
    // The first four are types 0 to 3, the next three are step 1 with modes 0, 1 and 3, and the
    // last two are a larger step with modes 0 and 1. Only the choice of slot matters here, so the
    // planes' contents are not read.
    EXPECT_EQ(slots, (std::vector<int>{17, 8, 40, 24, 6, 18, 33, 27, 9}));

    // Mode 3 is a valid code with step 1, so its entry here shows that step and mode are checked
    // together.
    const std::map<std::string, std::function<void()>> unknown = {
        {"type -1", [&] { launchPlaneKernelByType(a, b, 4, 4, 0, -1); }},
        {"type 4", [&] { launchPlaneKernelByType(a, b, 4, 4, 0, 4); }},
        {"mode 2", [&] { launchPlaneKernelByMode(a, b, 4, 4, 1, 2); }},
        {"mode 3 step 2", [&] { launchPlaneKernelByMode(a, b, 4, 4, 2, 3); }},
        {"operation 14", [&] { launchPlaneComposite(static_cast<GPUPlaneOperation>(14), a, b, 4); }},
    };
    for (const auto& [name, launch] : unknown) {
        const GPUError error = caught(launch);
        EXPECT_EQ(error.kind, static_cast<int32_t>(GPUErrorKind::InitModuleFailed)) << name;
        // A refused code must both throw and leave exactly one fatal report. Taking the reports
        // afterwards empties the recorder, so the next code is counted from zero again.
        EXPECT_EQ(fatal_.reports().size(), 1u) << name;
        fatal_.take();
    }
    // The count is the same as before the refused calls, so each of them was turned down before
    // the observer heard of a launch.
    EXPECT_EQ(recorder.launches.size(), slots.size());
}

// The argument counts of the launch operations, slot by slot (slots 23, 29 and 34 have no
// kernel), as the set's definition gives them, checked against the programs' kernels.
TEST_P(PlaneKernelsOnOpenCLOnly, LaunchOperationsHaveTheSetsArgumentCounts) {
    const std::map<int, int> expected = {
        {2, 6},   {3, 10},  {4, 7},   {5, 11},  {6, 6},   {7, 8},   {8, 8},   {9, 7},   {10, 8},  {11, 11},
        {12, 12}, {13, 24}, {14, 14}, {15, 7},  {16, 6},  {17, 8},  {18, 6},  {19, 9},  {20, 6},  {21, 11},
        {22, 6},  {24, 9},  {25, 12}, {26, 8},  {27, 7},  {28, 24}, {30, 11}, {31, 7},  {32, 7},  {33, 7},
        {35, 28}, {36, 7},  {37, 11}, {38, 10}, {39, 8},  {40, 9},  {41, 7}};
    // Equal sizes, together with the lookup by slot in the loop, tie the two tables to each other:
    // a slot absent from the map makes at() throw and fails the test. The 37 entries are slots 2
    // to 41 without the three gaps.
    ASSERT_EQ(kGPUPlaneKernelSlots.size(), expected.size());
    for (const int missing : {23, 29, 34}) EXPECT_EQ(gpuPlaneKernelSlot(missing), nullptr);
    const auto* set = dynamic_cast<const GPUPlaneKernelsOpenCL*>(&planeKernelSets().current("test"));
    ASSERT_NE(set, nullptr);
    EXPECT_NE(dynamic_cast<const GPUPlaneKernelsOpenCLAddr64Wf64*>(set), nullptr);
    const platform::opencl::OpenCLFunctions& cl = *platform::opencl::openCLFunctions();
    for (const GPUPlaneKernelSlot& slot : kGPUPlaneKernelSlots) {
        SCOPED_TRACE(slot.slot);
        EXPECT_EQ(slot.argumentCount, expected.at(slot.slot));
        EXPECT_EQ(std::strlen(slot.operation), 10u);
        cl_uint arguments = 0;
        ASSERT_EQ(cl.clGetKernelInfo(set->kernel(slot.position()), CL_KERNEL_NUM_ARGS, sizeof arguments,
                                     &arguments, nullptr),
                  CL_SUCCESS);
        // The count comes from the built kernel itself, so the table and the program cannot drift
        // apart unnoticed. A wrong count would otherwise only appear as an error when arguments
        // are set or the kernel is launched.
        EXPECT_EQ(arguments, slot.argumentCount);
        EXPECT_GT(set->workGroupSizes()[slot.position()], 0u);
    }
}

TEST_P(PlaneKernelsOnOpenCLOnly, ALaunchFailureNamesTheOperation) {
    // The buffers are made before the injector, so the injected failures meet the launches and not
    // the preparation.
    const GPUBuffer a = zeros<float>(16, 0), b = zeros<float>(16, 0);
    OpenCLFaultInjector injector(*platform::opencl::openCLFunctions());
    injector.failCall(OpenCLEntry::clEnqueueNDRangeKernel, CL_OUT_OF_RESOURCES);
    const GPUError add = caught([&] { launchPlaneComposite(GPUPlaneOperation::Add, a, b, 16); });
    EXPECT_EQ(add.code, CL_OUT_OF_RESOURCES);
    EXPECT_STREQ(add.detail, "E");
    EXPECT_STREQ(add.operation, "vKOGZTZe5T");
    injector.failCall(OpenCLEntry::clSetKernelArg, CL_INVALID_ARG_VALUE, 3);
    const GPUError strips = caught([&] { launchPlaneKernel17(a, b, 4, 4, 1); });
    // OpenCL numbers kernel arguments from 0, so index 2 is the third argument.
    EXPECT_STREQ(strips.detail, "A2");
    EXPECT_STREQ(strips.operation, "vun9cOG4Wz");
    // The one call is the failed launch of the first half. The second launch stopped while setting
    // its arguments and never got as far as the enqueue.
    EXPECT_EQ(injector.calls(OpenCLEntry::clEnqueueNDRangeKernel), 1);
}

TEST_P(PlaneKernelsOnPoCL, MisalignedFloatPlanesAreRefused) {
    GPUBuffer a = zeros<float>(16, 0);
    const GPUBuffer b = zeros<float>(16, 0);
    // With an element size of one byte the offset counts bytes, so the plane begins 2 bytes into
    // the buffer, which is not a multiple of a float's 4.
    a.log2ElementSize = 0;
    a.elementOffset = 2;  // two bytes in
    PlaneLaunchRecorder recorder;
    const GPUError error = caught([&] { launchPlaneComposite(GPUPlaneOperation::Add, a, b, 4); });
    EXPECT_EQ(error.kind, static_cast<int32_t>(GPUErrorKind::InitModuleFailed));
    // The refusal has to come before the launch is announced, so the recorder must have seen
    // nothing.
    EXPECT_TRUE(recorder.launches.empty());
    fatal_.take();
}

}  // namespace
}  // namespace brelka
