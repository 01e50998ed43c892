/*
 * Keeps a live instance and its flat record in the host's handle in step by a 64-bit hash of the
 * record's bytes. Setup fills the instance, writes the record and stores the hash; resetup hashes
 * the bytes it is given and reads them only when the hash differs. Both acquire the instance in
 * the list, and flatten and setdown release it. A handle created here reaches the host only when
 * its record is complete; on failure it is disposed of instead.
 */
#include "host/sequence_commands.h"

#include "engine/runtime/hash.h"
#include "engine/profile/files/default_filter_settings.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/building/profile_build.h"
#include "host/application_services.h"
#include "host/host_handle.h"
#include "host/host_suites.h"
#include "host/instance_list.h"
#include "host/instance_record.h"

#include <algorithm>
#include <cstring>

namespace brelka {

namespace api = platform::hostapi;

static_assert(kRecordSize == 63472);

void storeRecord(PrFilterInstance& instance, std::span<uint8_t, kRecordSize> record) {
    writeRecord(record, instance.profile, instance.settings, instance.profileName, instance.presetName);
    // Taken from the finished bytes, so a resetup that gets this record back unchanged finds an
    // equal hash and leaves the live instance alone.
    instance.flatChecksum = hashBytes64(record.data(), record.size());
    instance.flatChecksumKnown = true;
}

namespace {

// The state of a new instance, taken under its lock.
void resetInstance(PrFilterInstance& instance) {
    const DefaultFilterSettings defaults = defaultFilterSettings();
    instance.profile = DeviceNoiseProfile();
    instance.settings = defaults.settings;
    instance.profileName = kNoProfileName;
    instance.presetName = defaults.name;

    ApplicationServices* services = applicationServices();
    // Without services, or with another method, the instance keeps the new profile and
    // kNoProfileName set above.
    if (!services || services->defaultProfileMethod() != kDefaultProfileFromFile) return;
    const std::string path = services->defaultProfilePath();
    if (path.empty()) return;
    bool needsRebuild = false;
    if (loadDeviceNoiseProfileFile(instance.profile, path.c_str(), needsRebuild) == ProfileReadResult::Loaded) {
        instance.profileName = path;
        // An older profile comes with its sample: its noise model is built again from it, so
        // that the instance's first render filters.
        if (needsRebuild) rebuildLoadedProfile(*instance.filter);
    } else {
        // A file that was only partly usable leaves nothing behind.
        instance.profile = DeviceNoiseProfile();
    }
}

}  // namespace

api::ErrorCode sequenceSetup(HostCall& call) {
    const api::UtilCallbacks* utils = call.utils();
    api::OutData& out = call.out();
    // Cleared before anything can fail, so that an error return leaves null in the output and not
    // a handle that has been disposed of.
    if (out.sequence_data) {
        disposeHandle(utils, out.sequence_data);
        out.sequence_data = nullptr;
    }
    int64_t id = 0;
    if (const api::ErrorCode error = filterInstanceId(call, id)) return error;

    api::Handle handle = newHandle(utils, kRecordSize);
    if (!handle) return api::kErrInternalStructDamaged;
    bool stored = false;
    {
        LockedHandle locked(utils, handle, kRecordSize);
        // The size is tested first, so a handle that is too short takes no reference that would
        // have to be given back.
        PrFilterInstance* instance =
            locked.bytes().size() >= kRecordSize ? instanceList().acquire(id) : nullptr;
        if (instance) {
            const std::span<uint8_t, kRecordSize> record = locked.bytes().first<kRecordSize>();
            clearNewRecord(record);
            InstanceLockGuard guard(instance->lock, kCommandPriority);
            resetInstance(*instance);
            storeRecord(*instance, record);
            stored = true;
        }
    }
    // Reached with a short handle or without an instance; the block above has ended, so the handle
    // is no longer held by `locked` when it is disposed of.
    if (!stored) {
        disposeHandle(utils, handle);
        return api::kErrInternalStructDamaged;
    }
    out.sequence_data = handle;
    return api::kErrNone;
}

api::ErrorCode sequenceResetup(HostCall& call) {
    const api::Handle handle = call.in().sequence_data;
    if (!handle) return sequenceSetup(call);
    int64_t id = 0;
    if (const api::ErrorCode error = filterInstanceId(call, id)) return error;

    LockedHandle locked(call.utils(), handle, kRecordSize);
    if (!locked.locked()) return api::kErrInternalStructDamaged;
    // At most kRecordSize bytes count: a handle of 70,000 bytes is hashed over its first 63,472,
    // one of 1,000 bytes over all 1,000.
    const std::span<const uint8_t> stored = locked.bytes().first(std::min(locked.bytes().size(), kRecordSize));
    const uint64_t hash = hashBytes64(stored.data(), stored.size());

    // Acquired after the handle checks, so that their error returns leave no reference behind.
    PrFilterInstance* instance = instanceList().acquire(id);
    if (!instance) return api::kErrInternalStructDamaged;
    InstanceLockGuard guard(instance->lock, kCommandPriority);
    // An instance without a known hash reads the record whatever number flatChecksum holds. With
    // an equal hash the live state already matches the record, and reading it again is skipped.
    if (!instance->flatChecksumKnown || hash != instance->flatChecksum) {
        const DefaultFilterSettings defaults = defaultFilterSettings();
        readRecord(stored, instance->profile, instance->settings, instance->profileName, instance->presetName,
                   defaults.settings, defaults.name);
        // The hash of the bytes as received, even where defaults filled in for unreadable parts,
        // so the same record is not read again at the next resetup.
        instance->flatChecksum = hash;
        instance->flatChecksumKnown = true;
    }
    call.out().sequence_data = handle;
    return api::kErrNone;
}

api::ErrorCode sequenceFlatten(HostCall& call) {
    const api::Handle handle = call.in().sequence_data;
    if (!handle) return api::kErrInternalStructDamaged;
    // Set before the id lookup, so the host gets its handle back even when that lookup fails.
    call.out().sequence_data = handle;
    int64_t id = 0;
    if (const api::ErrorCode error = filterInstanceId(call, id)) return error;
    instanceList().release(id);
    return api::kErrNone;
}

api::ErrorCode sequenceSetdown(HostCall& call) {
    const api::Handle handle = call.in().sequence_data;
    api::ErrorCode result = api::kErrNone;
    if (handle) {
        int64_t id = 0;
        // A failed lookup skips the release but not the disposal below; its error is returned at
        // the end.
        result = filterInstanceId(call, id);
        // Flattened data has given up its reference already (setdown may follow flatten
        // without a resetup between them).
        if (result == api::kErrNone) instanceList().release(id, false);
        disposeHandle(call.utils(), handle);
    }
    call.out().sequence_data = nullptr;
    return result;
}

// Works on the bytes alone: the instance, its reference and its stored hash stay as they are, and
// the current handle remains with the sequence.
api::ErrorCode getFlattenedSequenceData(HostCall& call) {
    const api::UtilCallbacks* utils = call.utils();
    const api::Handle current = call.in().sequence_data;
    if (!current) return api::kErrInternalStructDamaged;
    const api::Handle copy = newHandle(utils, kRecordSize);
    if (!copy) return api::kErrInternalStructDamaged;
    bool copied = false;
    {
        LockedHandle from(utils, current, kRecordSize);
        LockedHandle to(utils, copy, kRecordSize);
        if (to.bytes().size() >= kRecordSize) {
            // A shorter source is padded: 1,000 bytes are copied and the other 62,472 set to zero.
            // With an empty source n is 0, memcpy is not called and the whole copy is zeros.
            const size_t n = std::min(from.bytes().size(), kRecordSize);
            if (n > 0) std::memcpy(to.bytes().data(), from.bytes().data(), n);
            std::fill(to.bytes().begin() + std::ptrdiff_t(n), to.bytes().begin() + kRecordSize, uint8_t{0});
            copied = true;
        }
    }
    if (!copied) {
        disposeHandle(utils, copy);
        return api::kErrInternalStructDamaged;
    }
    call.out().sequence_data = copy;
    return api::kErrNone;
}

}  // namespace brelka
