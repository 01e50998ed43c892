// The defaults that the preferences fall back to when a key is absent: the base record used
// by the preferences themselves and the plug-in's record, which adds the playback gamma.
#pragma once

#include <cstdint>

namespace brelka {

struct BaseOptionsDefaults {
    int32_t colorTheme = 1;        // 0 light, 1 dark, 2 follow the system
    int64_t memoryPercent = 80;    // default share of each GPU device's memory
    int64_t deviceId = -1;         // native id of the device chosen automatically, -1 none
    int32_t deviceInterface = 3;   // its interface (0 CUDA, 1 OpenCL, 2 Metal), 3 none
    bool useOnlyGpu = false;       // default use-only-GPU flag of the automatic choice
};

struct ZtOptionsDefaults : BaseOptionsDefaults {
    int32_t gamma = 0;
};

// The values the application passes when it creates its preferences.
inline ZtOptionsDefaults applicationOptionsDefaults() {
    ZtOptionsDefaults defaults;
    defaults.colorTheme = 1;
    defaults.memoryPercent = 50;
    defaults.deviceId = -1;
    defaults.deviceInterface = 3;
    defaults.useOnlyGpu = false;
    defaults.gamma = 0;
    return defaults;
}

}  // namespace brelka
