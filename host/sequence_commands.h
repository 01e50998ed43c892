// The sequence commands: an instance's record in the host's sequence data is created at
// setup, restored at resetup, handed back at flatten, copied for the host on request and
// disposed at setdown. The handle always holds the instance's flattened record, so that
// flattening hands the same handle back.
#pragma once

#include "host/host_call.h"
#include "host/instance_record.h"

#include <span>

namespace brelka {

class PrFilterInstance;

// A new record and instance state: the default settings, the names "no profile" and the
// default settings' name, and, when the preferences say so, the default profile file. 512
// when no handle can be had.
platform::hostapi::ErrorCode sequenceSetup(HostCall& call);
// Restores the instance from the host's record when the record changed since it was last
// written or read; a damaged record restores what can be read and defaults for the rest.
// Without sequence data: sequence setup.
platform::hostapi::ErrorCode sequenceResetup(HostCall& call);
// Hands the record back and gives up the instance's reference. 512 without sequence data.
platform::hostapi::ErrorCode sequenceFlatten(HostCall& call);
// Gives up the instance's reference and disposes of the record.
platform::hostapi::ErrorCode sequenceSetdown(HostCall& call);
// A copy of the record in a new handle for the host. 512 without sequence data or when no
// handle can be had.
platform::hostapi::ErrorCode getFlattenedSequenceData(HostCall& call);

// Writes the instance's state into a whole record and remembers the record's hash. The
// caller holds the instance lock.
void storeRecord(PrFilterInstance& instance, std::span<uint8_t, kRecordSize> record);

}  // namespace brelka
