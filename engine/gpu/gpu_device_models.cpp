/*
 * Holds the built-in table of GPU models and searches it by device name. The lookup walks the rows
 * from the top and answers a pointer into the table itself, so a result stays valid for the whole
 * run and must not be freed. The table is constant, so lookups need no lock and no set-up call.
 */
#include "engine/gpu/gpu_device_models.h"

#include "engine/runtime/text.h"

namespace brelka {
namespace {

// Row order is part of the result, since the first match wins: a new row belongs above any other
// row whose pattern also matches its devices. In each row the architecture code divided by 100
// gives the generation, such as 1102 / 100 = 11.
constexpr GPUDeviceModel kModels[] = {
    {"HD 7950", 3, 303, 64},
    {"D700", 3, 303, 64},
    {"D500", 3, 303, 64},
    {"D300", 3, 302, 64},
    {"R5000", 3, 302, 64},
    {"Sky 500", 3, 302, 64},
    {"Sky 700", 3, 303, 64},
    {"Sky 900", 3, 303, 64},
    {"Hawaii", 4, 402, 64},
    {"Tonga", 5, 501, 64},
    {"M290", 3, 302, 64},
    {"M290X", 3, 302, 64},
    {"M295X", 5, 501, 64},
    {"M370X", 3, 301, 64},
    {"M380", 4, 401, 64},
    {"M390", 3, 302, 64},
    {"M395", 5, 501, 64},
    {"M395X", 5, 501, 64},
    {"Radeon Pro 450", 7, 702, 64},
    {"Radeon Pro 455", 7, 702, 64},
    {"Radeon Pro 460", 7, 702, 64},
    {"WX 7100", 7, 701, 64},
    {"Baffin", 7, 702, 64},
    {"Ellesmere", 7, 701, 64},
    {"Radeon Pro 555", 7, 702, 64},
    {"Radeon Pro 555X", 7, 702, 64},
    {"Radeon Pro 560", 7, 702, 64},
    {"Radeon Pro 560X", 7, 702, 64},
    {"Radeon Pro 570", 7, 702, 64},
    {"Radeon Pro 570X", 7, 702, 64},
    {"Radeon Pro 575", 7, 702, 64},
    {"Radeon Pro 575X", 7, 702, 64},
    {"Radeon Pro 580", 7, 702, 64},
    {"Radeon Pro 580X", 7, 702, 64},
    {"RX 460", 7, 702, 64},
    {"RX 470", 7, 701, 64},
    {"RX 480", 7, 701, 64},
    {"RX 560", 7, 702, 64},
    {"RX 570", 7, 701, 64},
    {"RX 580", 7, 701, 64},
    {"RX 590", 7, 701, 64},
    {"WX 5100", 7, 701, 64},
    {"Vega10", 8, 801, 64},
    {"Vega 48", 8, 801, 64},
    {"Vega 56", 8, 801, 64},
    {"Vega 64", 8, 801, 64},
    {"Vega 64X", 8, 801, 64},
    {"Vega Frontier Edition", 8, 801, 64},
    {"WX 9100", 8, 801, 64},
    {"Vega 16", 8, 803, 64},
    {"Vega 20", 8, 803, 64},
    {"Radeon VII", 8, 804, 64},
    {"Vega II", 8, 805, 64},
    {"5300M", 11, 1102, 32},
    {"5500M", 11, 1102, 32},
    {"RX 5500", 11, 1102, 32},
    {"RX 5600", 11, 1101, 32},
    {"5600M", 11, 1103, 32},
    {"RX 5700", 11, 1101, 32},
    {"GFX10", 11, 1101, 32},
    {"W5700X", 11, 1101, 32},
    {"W5700", 11, 1101, 32},
    {"W5500X", 11, 1102, 32},
    {"W5500", 11, 1102, 32},
    {"Pro 5700", 11, 1101, 32},
    {"Pro 5300", 11, 1102, 32},
    {"Pro 5500 XT", 11, 1102, 32},
    {"RX 6800 XT", 12, 1201, 32},
    {"RX 6800", 12, 1201, 32},
    {"RX 6900 XT", 12, 1201, 32},
    {"W6800", 12, 1201, 32},
    {"W6800X", 12, 1201, 32},
    {"W6900X", 12, 1201, 32},
    {"Navi21", 12, 1201, 32},
    {"RX 6600 XT", 12, 1203, 32},
    {"RX 6600", 12, 1203, 32},
};
// Ties the table to the row count given in the header, so adding or removing a row must change
// both.
static_assert(std::size(kModels) == 76);

}  // namespace

std::span<const GPUDeviceModel> gpuDeviceModels() { return kModels; }

const GPUDeviceModel* findGPUDeviceModel(const char* deviceName) {
    // Checked first so that no null pointer reaches matchesWord; a missing name counts as an
    // unknown model.
    if (!deviceName) return nullptr;
    for (const GPUDeviceModel& model : kModels) {
        if (matchesWord(deviceName, model.pattern)) return &model;
    }
    return nullptr;
}

}  // namespace brelka
