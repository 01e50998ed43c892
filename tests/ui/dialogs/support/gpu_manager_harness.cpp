// The GPU layer's own test back end and manager harness, built into these tests so that the
// preferences meet a real device manager.
#include "engine/gpu/support/fake_gpu_api.cpp"
#include "engine/gpu/support/manager_harness.cpp"
