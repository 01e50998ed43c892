// brelka-metal-library: writes one Metal library image of a kernel family.
//
//   brelka-metal-library --family <name> --wavefront <32|64> <program>... <output>
//
// The image holds the family's OpenCL program text behind the prologue of the 64-bit
// program variant of that wavefront width, and the function table built from the family's
// argument descriptions: per kernel its name and, per buffer and scalar argument, the
// kernel parameter it feeds (a buffer's element offset goes to the parameter of its offset
// entry). The output is packed afterwards with brelka-gpu-pack.
#include "engine/gpu/gpu_filter_kernel_arguments.h"
#include "engine/gpu/gpu_filter_kernels.h"
#include "engine/gpu/gpu_plane_kernel_arguments.h"
#include "engine/gpu/gpu_plane_kernels.h"
#include "engine/gpu/gpu_sad_kernel_arguments.h"
#include "engine/gpu/gpu_sad_kernels.h"
#include "engine/gpu/gpu_support_kernel_arguments.h"
#include "engine/gpu/gpu_support_kernels.h"
#include "platform/metal/metal_library_format.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace {

using brelka::GPUArgumentKind;
using brelka::GPUKernelArgument;
using platform::metal::ArgumentMember;
using platform::metal::FunctionLayout;

// Owns nothing: the name and the argument list are views of the family's tables, which must
// outlive this object.
struct FamilyKernel {
    const char* name;
    std::span<const GPUKernelArgument> arguments;
};

// Lists the kernels in the order of the family's slot table, which becomes the order of the
// image's function table. An unknown family gives an empty list, and main() takes that as the
// error.
std::vector<FamilyKernel> familyKernels(const std::string& family) {
    std::vector<FamilyKernel> kernels;
    if (family == "filter") {
        for (const brelka::GPUFilterKernelSlot& slot : brelka::kGPUFilterKernelSlots) {
            kernels.push_back({slot.kernelName, brelka::filter_arguments::ofSlot(slot.slot)});
        }
    } else if (family == "plane") {
        for (const brelka::GPUPlaneKernelSlot& slot : brelka::kGPUPlaneKernelSlots) {
            kernels.push_back({slot.kernelName, brelka::plane_arguments::ofSlot(slot.slot)});
        }
    } else if (family == "support") {
        for (const brelka::GPUSupportKernelSlot& slot : brelka::kGPUSupportKernelSlots) {
            kernels.push_back({slot.kernelName, brelka::support_arguments::ofSlot(slot.slot)});
        }
    } else if (family == "sad") {
        for (const brelka::GPUSADKernelSlot& slot : brelka::kGPUSADKernelSlots) {
            kernels.push_back({slot.kernelName, brelka::sad_arguments::ofSlot(slot.slot)});
        }
    }
    return kernels;
}

// Turns one kernel's argument descriptions into its entry of the function table. Element offsets
// get no member of their own, so a position in layout.members need not match the position in
// kernel.arguments.
FunctionLayout layoutOf(const FamilyKernel& kernel) {
    FunctionLayout layout;
    layout.name = kernel.name;
    for (const GPUKernelArgument& argument : kernel.arguments) {
        ArgumentMember member;
        member.index = argument.index;
        member.size = static_cast<uint32_t>(argument.size);
        if (argument.kind == GPUArgumentKind::Scalar) {
            member.kind = ArgumentMember::Kind::Constant;
        } else if (argument.isBuffer()) {
            member.kind = ArgumentMember::Kind::Buffer;
            // offsetIndex is a position in the kernel's argument list, not a parameter number, so
            // it is looked up there. With offsetIndex 3 and an entry 3 whose index is 7, the
            // offset goes to parameter 7. A negative value means the buffer has no offset, and the
            // member keeps its default.
            if (argument.offsetIndex >= 0) {
                member.offsetParameter =
                    static_cast<int32_t>(kernel.arguments[static_cast<size_t>(argument.offsetIndex)].index);
            }
        } else {
            continue;  // an element offset feeds its buffer's offset parameter
        }
        layout.members.push_back(member);
    }
    return layout;
}

// Binary mode keeps the program text byte for byte. An empty file counts as read and gives an
// empty text.
bool readFile(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int usage() {
    std::fprintf(stderr, "usage: brelka-metal-library --family <name> --wavefront <32|64> <program>... <output>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Seven is the least: the tool's name, two options with their values, one program and the
    // output. The options have fixed places, and the count is tested first so that argv[1] and
    // argv[3] exist.
    if (argc < 7 || std::strcmp(argv[1], "--family") != 0 || std::strcmp(argv[3], "--wavefront") != 0) {
        return usage();
    }
    const std::string family = argv[2];
    const std::string wavefront = argv[4];
    if (wavefront != "32" && wavefront != "64") return usage();
    const std::vector<FamilyKernel> kernels = familyKernels(family);
    if (kernels.empty()) {
        std::fprintf(stderr, "brelka-metal-library: unknown family '%s'\n", family.c_str());
        return 2;
    }
    platform::metal::LibraryImage image;
    image.source = "#define BRELKA_ADDRESS_BITS 64\n#define BRELKA_WAVEFRONT_WIDTH " + wavefront + "\n#line 1\n";
    // The programs are the arguments from the sixth up to the one before last. They are joined in
    // the given order with nothing in between, so a file that others build on must come earlier,
    // and a file without a final newline would run into the next one.
    for (int i = 5; i < argc - 1; ++i) {
        std::string part;
        if (!readFile(argv[i], part)) {
            std::fprintf(stderr, "brelka-metal-library: cannot read %s\n", argv[i]);
            return 1;
        }
        image.source += part;
    }
    for (const FamilyKernel& kernel : kernels) image.functions.push_back(layoutOf(kernel));
    const std::vector<uint8_t> bytes = platform::metal::writeLibraryImage(image);
    std::string error;
    // The finished bytes are parsed once more before anything is written, so an image the reader
    // refuses never reaches the disk.
    if (!platform::metal::readLibraryImage(bytes, &error)) {
        std::fprintf(stderr, "brelka-metal-library: the image of '%s' does not read back: %s\n", family.c_str(),
                     error.c_str());
        return 1;
    }
    const std::string output = argv[argc - 1];
    // The image is written beside its target and renamed at the end, so a failed write leaves an
    // existing output untouched. Being in the same folder keeps the rename within one file system.
    const std::string temporary = output + ".tmp";
    {
        // The stream lives in its own block so that it is closed, and its buffer written out,
        // before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "brelka-metal-library: cannot write %s\n", output.c_str());
            return 1;
        }
    }
    return std::rename(temporary.c_str(), output.c_str()) == 0 ? 0 : 1;
}
