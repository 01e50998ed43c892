// Control functions of the recording test module (besides its entry function). Tests open
// the module themselves with dlopen, so its state survives the host's load and unload, set
// its behaviour before a session and read what it recorded afterwards.
#pragma once

extern "C" {

// Clears the record and sets the behaviour: "key=value" pairs separated by spaces, e.g.
// "radius=2 sleep_ms=5". Unknown keys are ignored.
//   radius=N            neighbours checked out on each side of the current time (default 1)
//   sleep_ms=N          each render sleeps this long
//   wait_concurrency=N  each render waits (at most 2 s) until N renders are in flight
//   seq_size=N          bytes of sequence data (default 1000)
//   keep_suite=1        render does not release the pixel-format suite
//   no_checkin=1        render does not check in its neighbour frames
//   write_outside=1     render writes one byte beyond its output layer's last row
//   write_input=1       render writes into its input layer
//   free_foreign=1      global setdown frees a block the host never handed out
//   double_dispose=1    sequence setdown disposes its handle twice
//   own_handle_copy=1   get-flattened answers the instance's own handle
//   throw_render=1      render throws an exception out of the entry function
using RecordingModuleResetFunction = void (*)(const char* config);
// The record: one line per event, "event key=value ...". Valid until the next reset.
using RecordingModuleLogFunction = const char* (*)();
}
