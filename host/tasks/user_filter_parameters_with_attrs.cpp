/*
 * Turns a preset and its name into one byte array and back. Both directions must handle the
 * parameters first and the name second, since the name is read from wherever the preset reader
 * stops.
 */
#include "host/tasks/user_filter_parameters_with_attrs.h"

#include "engine/profile/files/kfp_file.h"
#include "host/tasks/snapshot_io_p.h"

namespace brelka {
namespace {

constexpr size_t kPresetSnapshotRoom = 1024;

}  // namespace

QByteArray serializePresetWithAttrs(const UserFilterParametersWithAttrs& preset) {
    using namespace snapshot;
    MemFile file(kPresetSnapshotRoom);
    writeFilterPreset(preset.parameters, &file);
    writeName(file, preset.name);
    return fileBytes(file);
}

UserFilterParametersWithAttrs& deserializePresetWithAttrs(UserFilterParametersWithAttrs& preset,
                                                          const QByteArray& bytes) {
    using namespace snapshot;
    // The file is positioned at its start, ready for the preset reader.
    MemFile file = fileOf(bytes);
    readFilterPreset(preset.parameters, file);
    preset.name = readName(file);
    return preset;
}

}  // namespace brelka
