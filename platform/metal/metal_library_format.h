// The library image of the Metal stand-in: OpenCL C source, build options and a function
// table that gives, per kernel, the layout of its argument buffer at index 0. Written by
// build-time tools (writeLibraryImage) and read by the stand-in when it makes a library from
// data. The byte layout is described in docs/metal_library_format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::metal {

inline constexpr char kLibraryImageMagic[8] = {'B', 'R', 'M', 'T', 'L', 'L', 'I', 'B'};
inline constexpr uint32_t kLibraryImageVersion = 1;

// Limits a reader enforces, so a damaged length never asks for absurd memory.
inline constexpr uint32_t kMaxLibrarySourceBytes = 16u << 20;
inline constexpr uint32_t kMaxLibraryOptionsBytes = 4096;
inline constexpr uint32_t kMaxLibraryFunctions = 4096;
inline constexpr uint32_t kMaxFunctionNameBytes = 255;
inline constexpr uint32_t kMaxFunctionMembers = 256;

// The options every library's program is built with, before the image's own: OpenCL C 1.2,
// nothing that relaxes float accuracy, and the argument information that functions are
// checked with.
inline constexpr const char* kLibraryBuildOptions = "-cl-std=CL1.2 -cl-kernel-arg-info";

// No parameter receives the buffer's element offset.
inline constexpr int32_t kNoOffsetParameter = -1;

struct ArgumentMember {
    enum class Kind : uint8_t { Constant = 0, Buffer = 1 };

    // The position of the kernel parameter it feeds: the buffer pointer or the constant.
    uint32_t index = 0;
    Kind kind = Kind::Constant;
    // Constant: 1, 2, 4 or 8 bytes. Buffer: the element size in bytes.
    uint32_t size = 0;
    // Buffer only: the parameter (a 64-bit integer) that receives the element offset.
    int32_t offsetParameter = kNoOffsetParameter;

    friend bool operator==(const ArgumentMember&, const ArgumentMember&) = default;
};

struct FunctionLayout {
    std::string name;  // the OpenCL kernel's name
    std::vector<ArgumentMember> members;

    friend bool operator==(const FunctionLayout&, const FunctionLayout&) = default;
};

struct LibraryImage {
    std::string source;
    std::string options;
    std::vector<FunctionLayout> functions;

    friend bool operator==(const LibraryImage&, const LibraryImage&) = default;
};

std::vector<uint8_t> writeLibraryImage(const LibraryImage& image);

// Reads an image with bounds checks; nullopt with the reason in `error` for a truncated,
// oversized or inconsistent image (unknown kinds, constant sizes other than 1, 2, 4 or 8, a
// member index repeated within a function, a name repeated within the table).
std::optional<LibraryImage> readLibraryImage(std::span<const uint8_t> data, std::string* error);

}  // namespace platform::metal
