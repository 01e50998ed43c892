// The GPU layer's own test back end and context factory, built into these tests so that the
// filtering jobs meet a real device manager with devices whose set-up can fail.
#include "engine/gpu/support/fake_gpu_api.cpp"
#include "engine/gpu/support/manager_harness.cpp"
