// Kernel set C's launch operations, written once for both back ends: each builds its kernel's
// argument list in the kernel's parameter order (a buffer is its handle and its element
// offset) with the back end's list builder and hands it to the back end.
//
// The back end's object derives from its kernel-set base over GPUPlaneKernelLaunches<itself,
// its list builder> and provides run(slot, groups, local, list) for a slot of
// kGPUPlaneKernelSlots.
#pragma once

#include "engine/gpu/gpu_plane_kernels.h"

#include <array>
#include <cstdint>

namespace brelka {

// Each launch is fixed here by three things: the slot number, the order of the arguments and
// whether a value goes in as real or as word. All three must agree with the kernel's entry in
// gpu_plane_kernel_arguments.h, because handles and offsets share their types and a swapped pair
// still compiles. The methods are final, so a back end can vary only the list builder and run().
// Slots 23, 29 and 34 have no launch here.
template <class Derived, class Arguments>
class GPUPlaneKernelLaunches : public GPUPlaneKernels {
public:
    // Slot 2 is described as "w4x2 4x2": two buffers, then two four-byte values. The reserved word
    // has to be passed although it looks idle, since without it n would land in its place. The
    // same holds for the reserved and r0, r1, r2 parameters below.
    void add(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo, uint32_t reserved,
             uint32_t n) final {
        self().run(2, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n));
    }
    // The first buffer has one-byte elements and the second four-byte ones ("w1 w4 4x6"), so bo
    // counts bytes while xo counts four-byte elements.
    void toBytes(const Size& g, const Size& l, Handle bytes, int64_t bo, Handle x, int64_t xo, float s, float t,
                 uint32_t r0, uint32_t r1, uint32_t r2, uint32_t n) final {
        self().run(3, g, l, Arguments().buffer(bytes, bo).buffer(x, xo).real(s).real(t).words(r0, r1, r2, n));
    }
    // Slots 4 and 15 (rowBoxMean) take identical lists, so only the slot number tells the two
    // launches apart; a mix-up would show neither at compile time nor in the argument check.
    void rowBoxMeanPass(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, uint32_t radius,
                        uint32_t width, uint32_t n) final {
        self().run(4, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, n));
    }
    // Four buffers come before the scalars, with d first. The factor k goes in as a real; passed
    // as a word it would be converted to an integer, and 0.5 would become 0.
    void scaledProductAdd(const Size& g, const Size& l, Handle d, int64_t dOff, Handle a, int64_t ao, Handle b,
                          int64_t bo, Handle c, int64_t co, float k, uint32_t reserved, uint32_t n) final {
        self().run(
            5, g, l,
            Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).real(k).words(reserved, n));
    }
    void rowMean3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, uint32_t width,
                  uint32_t height) final {
        self().run(6, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, height));
    }
    // Shares its list layout with rowBoxMeanOfAbs (slot 26): k comes before the three words in
    // both.
    void rowBoxMeanOfDeviation(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, float k,
                               uint32_t radius, uint32_t width, uint32_t n) final {
        self().run(7, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(radius, width, n));
    }
    // The coarse plane comes first and the fine one second, while the two sizes are those of the
    // fine plane. In expandAdd both the buffer order and the sizes are the other way round.
    void reduce2x2(const Size& g, const Size& l, Handle coarse, int64_t co, Handle fine, int64_t fo,
                   uint32_t fineWidth, uint32_t fineHeight, uint32_t reserved, uint32_t rows) final {
        self().run(8, g, l,
                   Arguments().buffer(coarse, co).buffer(fine, fo).words(fineWidth, fineHeight, reserved, rows));
    }
    // The last word is the height, where the row variants in slots 4 and 15 take n, so the calls
    // are not interchangeable although the types match.
    void columnBoxMean(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, uint32_t radius,
                       uint32_t width, uint32_t height) final {
        self().run(9, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, height));
    }
    // The kernel's parameter list holds a second buffer, so a handle and an offset are passed for
    // it even though this method calls it unused. The value is a float, although the elements are
    // single bytes ("w1x2 4x4").
    void fillBytes(const Size& g, const Size& l, Handle d, int64_t dOff, Handle unused, int64_t uo, float value,
                   uint32_t r0, uint32_t r1, uint32_t n) final {
        self().run(10, g, l, Arguments().buffer(d, dOff).buffer(unused, uo).real(value).words(r0, r1, n));
    }
    // Two reals and one word follow the four buffers. scaledProductAdd also has three scalars
    // there, but one real and two words, so the lists differ in type, not in length.
    void affineProductAdd(const Size& g, const Size& l, Handle d, int64_t dOff, Handle a, int64_t ao, Handle b,
                          int64_t bo, Handle c, int64_t co, float s, float t, uint32_t n) final {
        self().run(11, g, l,
                   Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).real(s).real(t).word(n));
    }
    void weightedSum3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle a, int64_t ao, Handle b,
                      int64_t bo, Handle c, int64_t co, float w0, float w1, float w2, uint32_t n) final {
        self().run(
            12, g, l,
            Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).real(w0).real(w1).real(w2).word(
                n));
    }
    // All five x buffers go in before the five records, not in pairs: ten buffers, then m and
    // three words, as "w4x10 4x4" says. Entry i of an offset array belongs to entry i of its
    // handle array.
    void vectorStatistics(const Size& g, const Size& l, const std::array<Handle, 5>& x,
                          const std::array<int64_t, 5>& xo, const std::array<Handle, 5>& records,
                          const std::array<int64_t, 5>& ro, float m, uint32_t count, uint32_t reserved,
                          uint32_t n) final {
        self().run(13, g, l, Arguments().buffers(x, xo).buffers(records, ro).real(m).words(count, reserved, n));
    }
    // The six buffers are told apart only by their position in p, so the caller has to fill the
    // array in the kernel's order.
    void attenuateByRatio3(const Size& g, const Size& l, const std::array<Handle, 6>& p,
                           const std::array<int64_t, 6>& po, float k, uint32_t n) final {
        self().run(14, g, l, Arguments().buffers(p, po).real(k).word(n));
    }
    void rowBoxMean(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, uint32_t radius,
                    uint32_t width, uint32_t n) final {
        self().run(15, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, n));
    }
    void multiply(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo, uint32_t reserved,
                  uint32_t n) final {
        self().run(16, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n));
    }
    // Takes the list of columnBoxMean plus a fourth word, rows, at the end.
    void columnBoxMeanStrips(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                             uint32_t radius, uint32_t width, uint32_t height, uint32_t rows) final {
        self().run(17, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, height, rows));
    }
    // The same list as rowMean3, with the slot alone choosing columns instead of rows. Width comes
    // before height in both.
    void columnMean3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, uint32_t width,
                     uint32_t height) final {
        self().run(18, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, height));
    }
    void linearCombination(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo, float p,
                           float q, uint32_t r0, uint32_t r1, uint32_t n) final {
        self().run(19, g, l, Arguments().buffer(a, ao).buffer(b, bo).real(p).real(q).words(r0, r1, n));
    }
    void subtract(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo, uint32_t reserved,
                  uint32_t n) final {
        self().run(20, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n));
    }
    // The builder is a named variable because the six reserved words are added in a loop. With n
    // they make the seven values of "w1x2 4x7", so n must come last.
    void copyBytes(const Size& g, const Size& l, Handle d, int64_t dOff, Handle s, int64_t so,
                   const std::array<uint32_t, 6>& reserved, uint32_t n) final {
        Arguments arguments;
        arguments.buffer(d, dOff).buffer(s, so);
        for (uint32_t r : reserved) arguments.word(r);
        self().run(21, g, l, arguments.word(n));
    }
    void max(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo, uint32_t reserved,
             uint32_t n) final {
        self().run(22, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n));
    }
    // Differs from reduce2x2 by one real in front of the words, which makes five scalars instead
    // of four. It is passed on although reserved, since it keeps the four words in their places.
    void reduce3x3(const Size& g, const Size& l, Handle coarse, int64_t co, Handle fine, int64_t fo,
                   float reservedF, uint32_t fineWidth, uint32_t fineHeight, uint32_t reserved,
                   uint32_t rows) final {
        self().run(24, g, l,
                   Arguments()
                       .buffer(coarse, co)
                       .buffer(fine, fo)
                       .real(reservedF)
                       .words(fineWidth, fineHeight, reserved, rows));
    }
    // All four scalars are words here, three of them reserved, whereas weightedSum3 has the same
    // buffer count but three reals and one word.
    void positivePartTimes(const Size& g, const Size& l, Handle d, int64_t dOff, Handle a, int64_t ao, Handle b,
                           int64_t bo, Handle c, int64_t co, uint32_t r0, uint32_t r1, uint32_t r2,
                           uint32_t n) final {
        self().run(25, g, l,
                   Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).words(r0, r1, r2, n));
    }
    void rowBoxMeanOfAbs(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, float k,
                         uint32_t radius, uint32_t width, uint32_t n) final {
        self().run(26, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(radius, width, n));
    }
    // Same list as columnBoxMean, ending in the height rather than in n.
    void rowBoxMean2D(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, uint32_t radius,
                      uint32_t width, uint32_t height) final {
        self().run(27, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, height));
    }
    // The buffers are grouped as in vectorStatistics, but all four scalars are words; there is no
    // real in front.
    void blockStatistics32(const Size& g, const Size& l, const std::array<Handle, 5>& x,
                           const std::array<int64_t, 5>& xo, const std::array<Handle, 5>& records,
                           const std::array<int64_t, 5>& ro, uint32_t count, uint32_t pitch, uint32_t blocksPerRow,
                           uint32_t blocks) final {
        self().run(28, g, l,
                   Arguments().buffers(x, xo).buffers(records, ro).words(count, pitch, blocksPerRow, blocks));
    }
    // Here b comes before a, unlike in add, multiply, subtract and max. The scalars are four reals
    // and three words, seven in all ("w4x2 4x7").
    void clampedAffineTimes(const Size& g, const Size& l, Handle b, int64_t bo, Handle a, int64_t ao, float s,
                            float t, float lo, float hi, uint32_t r0, uint32_t r1, uint32_t n) final {
        self().run(30, g, l,
                   Arguments().buffer(b, bo).buffer(a, ao).real(s).real(t).real(lo).real(hi).words(r0, r1, n));
    }
    // Width comes before pitch; both are plain words, so swapping them would compile.
    void copyRegion(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, uint32_t width,
                    uint32_t pitch, uint32_t n) final {
        self().run(31, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, pitch, n));
    }
    void scale(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, float k,
               uint32_t reserved, uint32_t n) final {
        self().run(32, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(reserved, n));
    }
    void localRms3x3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, float k,
                     uint32_t width, uint32_t height) final {
        self().run(33, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(width, height));
    }
    // One input and eight outputs make the nine buffers of "w4x9 4x10". The eight reals of m and
    // the two words make the ten scalars, and m[i] stands at the same position among the reals as
    // out[i] among the outputs.
    void rmsAboutValues(const Size& g, const Size& l, Handle x, int64_t xo, const std::array<Handle, 8>& out,
                        const std::array<int64_t, 8>& oo, const std::array<float, 8>& m, uint32_t reserved,
                        uint32_t n) final {
        Arguments arguments;
        arguments.buffer(x, xo).buffers(out, oo);
        for (float value : m) arguments.real(value);
        self().run(35, g, l, arguments.words(reserved, n));
    }
    void reciprocalOffset(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, float k,
                          uint32_t reserved, uint32_t n) final {
        self().run(36, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(reserved, n));
    }
    // The same layout as clampedAffineTimes, again with b before a; only the slot differs.
    void rampTimes(const Size& g, const Size& l, Handle b, int64_t bo, Handle a, int64_t ao, float gain,
                   float offset, float lo, float hi, uint32_t r0, uint32_t r1, uint32_t n) final {
        self().run(
            37, g, l,
            Arguments().buffer(b, bo).buffer(a, ao).real(gain).real(offset).real(lo).real(hi).words(r0, r1, n));
    }
    // One word shorter than rampTimes: a single reserved word precedes n, which gives six scalars
    // ("w4x2 4x6").
    void ramp(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, float gain, float offset,
              float lo, float hi, uint32_t reserved, uint32_t n) final {
        self().run(
            38, g, l,
            Arguments().buffer(d, dOff).buffer(x, xo).real(gain).real(offset).real(lo).real(hi).words(reserved, n));
    }
    void divideOffset(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo, float k,
                      uint32_t r0, uint32_t r1, uint32_t n) final {
        self().run(39, g, l, Arguments().buffer(a, ao).buffer(b, bo).real(k).words(r0, r1, n));
    }
    // The fine plane comes first and the sizes are those of the coarse one. The word before rows
    // carries flags, where reduce2x2 and reduce3x3 have a reserved word.
    void expandAdd(const Size& g, const Size& l, Handle fine, int64_t fo, Handle coarse, int64_t co, float k,
                   uint32_t coarseWidth, uint32_t coarseHeight, uint32_t flags, uint32_t rows) final {
        self().run(
            40, g, l,
            Arguments().buffer(fine, fo).buffer(coarse, co).real(k).words(coarseWidth, coarseHeight, flags, rows));
    }
    // Both buffers have one-byte elements ("w1x2 4x3"), so both offsets count bytes. This and
    // copyBytes and fillBytes are the launches whose two buffers are both byte-wide.
    void expandMask(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, uint32_t width,
                    uint32_t height, uint32_t flags) final {
        self().run(41, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, height, flags));
    }

private:
    // The cast is valid only if Derived is the very class that inherits from this instantiation;
    // naming another class there would be undefined behaviour. It lets run() be found at compile
    // time, without a virtual function for it.
    Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace brelka
