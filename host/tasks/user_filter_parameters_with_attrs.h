// The filter settings as the editor's variants and histories keep them: the 2,828-byte
// record with a name, and the snapshot bytes the undo history stores of it.
#pragma once

#include "engine/core/user_filter_parameters.h"

#include <QByteArray>
#include <QString>

namespace brelka {

struct UserFilterParametersWithAttrs {
    UserFilterParameters parameters;
    QString name;
};

// The snapshot: the record in the preset writer's memory form (header and record), then
// the name as a 64-bit byte count and its UTF-8 bytes.
QByteArray serializePresetWithAttrs(const UserFilterParametersWithAttrs& preset);
// Overwrites `preset` from a snapshot made by serializePresetWithAttrs in this process;
// answers `preset`.
UserFilterParametersWithAttrs& deserializePresetWithAttrs(UserFilterParametersWithAttrs& preset,
                                                          const QByteArray& bytes);

}  // namespace brelka
