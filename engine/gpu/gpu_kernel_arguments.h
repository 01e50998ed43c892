// The argument description of a kernel, shared by the OpenCL and the Metal implementation of
// a kernel set so that the two cannot drift: per argument of the launch operation, in its
// packing order, what it is, its size, the kernel parameter it feeds and, for a buffer, the
// argument that holds its element offset. The Metal road binds by it (its argument-buffer
// index is the OpenCL parameter position) and the build writes the Metal libraries' function
// tables from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <span>
#include <string_view>

namespace brelka {

enum class GPUArgumentKind : uint32_t {
    Scalar = 0,            // 1, 2, 4 or 8 bytes copied into the argument buffer
    ElementOffset = 1,     // the element offset of a buffer argument; not bound itself
    Buffer = 2,            // read and write, at size x element offset
    ReadBuffer = 3,        // read only, at size x element offset
    ReadBufferAtZero = 4,  // read only, always at byte offset 0
};

inline constexpr int32_t kNoOffsetArgument = -1;

struct GPUKernelArgument {
    GPUArgumentKind kind = GPUArgumentKind::Scalar;
    uint64_t size = 0;    // scalar: its bytes; buffer: the element size; offset: 8
    uint32_t index = 0;   // the kernel parameter's position (the Metal argument-buffer index)
    int32_t offsetIndex = kNoOffsetArgument;  // buffer: the entry of its element offset

    constexpr bool isBuffer() const {
        return kind == GPUArgumentKind::Buffer || kind == GPUArgumentKind::ReadBuffer ||
               kind == GPUArgumentKind::ReadBufferAtZero;
    }
};

constexpr GPUKernelArgument gpuBufferArgument(uint64_t elementSize, uint32_t index, int32_t offsetEntry,
                                              GPUArgumentKind kind = GPUArgumentKind::Buffer) {
    return {kind, elementSize, index, offsetEntry};
}
constexpr GPUKernelArgument gpuOffsetArgument(uint32_t index) {
    return {GPUArgumentKind::ElementOffset, 8, index, kNoOffsetArgument};
}
constexpr GPUKernelArgument gpuScalarArgument(uint64_t size, uint32_t index) {
    return {GPUArgumentKind::Scalar, size, index, kNoOffsetArgument};
}

// A description written as text, one token per argument or run of arguments, parameters
// numbered 0, 1, 2, … in that order: "w<size>" a read-write buffer of <size>-byte elements
// followed by its element offset (two arguments), "r<size>" the same read only, "W<size>" and
// "R<size>" such a buffer without an offset argument, a bare "<size>" a scalar of that many
// bytes; "x<n>" behind a token repeats it n times. "w4 r1x2 4x3 8" is a float buffer, two byte
// buffers read only, three 4-byte scalars and an 8-byte one (10 arguments).
template <size_t N>
struct GPUArgumentText {
    char text[N]{};
    constexpr GPUArgumentText(const char (&source)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = source[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace argument_text {

struct Token {
    char kind = 0;  // 'w', 'r', 'W', 'R' or 0 for a scalar
    uint64_t size = 0;
    uint32_t repeat = 1;
    size_t end = 0;  // where the next token's search starts
};

// The token at or after `at`; a token with size 0 when none is left. Malformed text is not a
// constant expression.
constexpr Token next(std::string_view text, size_t at) {
    while (at < text.size() && text[at] == ' ') ++at;
    Token token;
    if (at == text.size()) {
        token.end = at;
        return token;
    }
    const char c = text[at];
    if (c == 'w' || c == 'r' || c == 'W' || c == 'R') {
        token.kind = c;
        ++at;
    }
    auto number = [&](uint64_t& value) {
        if (at == text.size() || text[at] < '0' || text[at] > '9') throw "a number is missing";
        value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') value = value * 10 + uint64_t(text[at++] - '0');
    };
    number(token.size);
    if (at < text.size() && text[at] == 'x') {
        ++at;
        uint64_t repeat = 0;
        number(repeat);
        token.repeat = static_cast<uint32_t>(repeat);
    }
    if (at < text.size() && text[at] != ' ') throw "tokens are separated by spaces";
    token.end = at;
    return token;
}

constexpr size_t argumentsOf(const Token& token) {
    return token.repeat * ((token.kind == 'w' || token.kind == 'r') ? 2u : 1u);
}

constexpr size_t count(std::string_view text) {
    size_t total = 0;
    for (Token token = next(text, 0); token.size != 0; token = next(text, token.end)) total += argumentsOf(token);
    return total;
}

}  // namespace argument_text

template <GPUArgumentText Text>
constexpr auto gpuArguments() {
    constexpr std::string_view text = Text.view();
    std::array<GPUKernelArgument, argument_text::count(text)> arguments{};
    uint32_t at = 0;
    for (argument_text::Token token = argument_text::next(text, 0); token.size != 0;
         token = argument_text::next(text, token.end)) {
        for (uint32_t k = 0; k < token.repeat; ++k) {
            const bool offset = token.kind == 'w' || token.kind == 'r';
            const GPUArgumentKind kind =
                (token.kind == 'w' || token.kind == 'W') ? GPUArgumentKind::Buffer : GPUArgumentKind::ReadBuffer;
            if (token.kind == 0) {
                arguments[at] = gpuScalarArgument(token.size, at);
                ++at;
            } else if (offset) {
                arguments[at] = gpuBufferArgument(token.size, at, static_cast<int32_t>(at + 1), kind);
                arguments[at + 1] = gpuOffsetArgument(at + 1);
                at += 2;
            } else {
                arguments[at] = gpuBufferArgument(token.size, at, kNoOffsetArgument, kind);
                ++at;
            }
        }
    }
    return arguments;
}

// Kinds 0 to 4 only; scalars of 1, 2, 4 or 8 bytes; every offset index -1 or naming an
// entry of kind 1; no two entries feed one parameter. Checked at compile time by each set.
constexpr bool validKernelArguments(std::span<const GPUKernelArgument> arguments) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const GPUKernelArgument& a = arguments[i];
        if (static_cast<uint32_t>(a.kind) > 4) return false;
        if (a.kind == GPUArgumentKind::Scalar && a.size != 1 && a.size != 2 && a.size != 4 && a.size != 8) {
            return false;
        }
        if (a.isBuffer() && a.size == 0) return false;
        if (a.offsetIndex != kNoOffsetArgument) {
            if (!a.isBuffer() || a.offsetIndex < 0 || static_cast<size_t>(a.offsetIndex) >= arguments.size() ||
                arguments[static_cast<size_t>(a.offsetIndex)].kind != GPUArgumentKind::ElementOffset) {
                return false;
            }
        }
        for (size_t j = 0; j < i; ++j) {
            if (arguments[j].index == a.index) return false;
        }
    }
    return true;
}

// Every slot of a set's table has a valid description (from `ofSlot`) as long as the slot's
// argument count. Checked at compile time by each set.
template <class Slots, class Describe>
constexpr bool describesEverySlot(const Slots& slots, Describe ofSlot) {
    for (const auto& slot : slots) {
        const std::span<const GPUKernelArgument> arguments = ofSlot(slot.slot);
        if (arguments.size() != slot.argumentCount || !validKernelArguments(arguments)) return false;
    }
    return true;
}

}  // namespace brelka
