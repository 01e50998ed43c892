// The functions the OpenCL road's test module exports beside the entry function.
#pragma once

#include <cstddef>

// Copies the module's device-check report (the GPU layer's detection log) into `buffer`
// (at most size - 1 bytes, terminated); answers the report's full length.
using RoadDetectionLogFunction = size_t (*)(char* buffer, size_t size);
// Arms the hold: the next device launch of a filter kernel in the module waits, its render
// holding the lease of its devices, until roadReleaseHold (or a minute has passed).
using RoadArmHoldFunction = void (*)();
// Waits up to `seconds` for a launch to reach the armed hold; answers whether one did.
using RoadWaitUntilHeldFunction = bool (*)(int seconds);
// Lets the held launch go on and disarms the hold.
using RoadReleaseHoldFunction = void (*)();
