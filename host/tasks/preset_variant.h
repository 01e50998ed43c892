// PresetVariant: one variant of a task's filter settings: the current parameters, the
// reference parameters they were loaded, saved or set as (to tell whether the user changed
// them), the preset's name, its undo history and the copy kept while another variant is
// shown for comparison. The filter-settings page and the variant manager change the
// settings only through it; it announces every change with presetChanged.
//
// User-interface thread only.
#pragma once

#include "engine/core/user_filter_parameters.h"
#include "host/tasks/history.h"
#include "host/tasks/user_filter_parameters_with_attrs.h"
#include "host/tasks/variant.h"

#include <QObject>
#include <QString>

#include <cstdint>

class QMenu;

namespace brelka {

// The name of the factory settings.
inline constexpr char kDefaultPresetName[] = "default";
// The quality modes the editor offers go up to this; a higher mode is brought down to it.
inline constexpr int32_t kMaxEditorSpatialQualityMode = 1;

class PresetVariant : public QObject, public Variant {
    Q_OBJECT

public:
    // The defaults in force, named after the default preset.
    PresetVariant();

    // "default", or the preferences' default preset file when "DefPresetMethod" is 1 and
    // "DefaultPreset" is not empty.
    static QString defaultPresetName();
    // "default", or the default preset file under "DefPresetMethod" 1.
    static bool isDefaultName(const QString& name);

    // True when the settings that filter, or the description, differ from the reference.
    bool isChanged() const;

    // Renames; the same name again announces only for a default name.
    void setName(const QString& newName);
    // The file's base name; "default (My)" for a default preset file My.kfp.
    QString displayName() const;
    // "custom preset" when changed, else displayName.
    QString descriptionName() const;

    // The preset reader's and writer's codes, 0 success; a failure changes nothing.
    int savePreset(const QString& path);
    int loadPreset(const QString& path);

    // Records `before` with the current name; the pages call it before every edit.
    void pushHistory(const UserFilterParameters& before, const QString& undoText, const QString& redoText);
    // When the editor opens for an instance: the history starts anew.
    void setPreset(const UserFilterParameters& parameters, const QString& newName);
    void setCurrent(const UserFilterParameters& parameters, bool silent);
    // The defaults in force, keeping the current panel tab; named after the default preset.
    void reset(bool alsoReference);
    // Undoes or redoes one step (`id` -1) or jumps to step `id`.
    void undoRedo(bool isUndo, int64_t id);
    void fillHistoryMenus(QMenu* undoMenu, QMenu* redoMenu) const;
    // The other variant's parameters and name; the full copy (mode 1) also its number and
    // history.
    void copyFrom(const PresetVariant& other, int mode, bool loadedFlag, bool announce);
    void beginCompare(const PresetVariant& other);
    void endCompare();
    // The fields that belong to the editor, not to the preset (the panel tab and the panel
    // states), from the other variant.
    void copyNonPresetFields(const PresetVariant& other);

    UserFilterParameters current;
    UserFilterParameters reference;
    QString name;
    UserFilterParametersWithAttrs compareSnapshot;
    History<UserFilterParametersWithAttrs> history;

signals:
    void presetChanged(bool dataChanged, bool nameChanged, bool loadedFromFile, bool changedFlagChanged);
    void historyChanged();

private:
    void announce(bool dataChanged, const QString& oldName, bool loadedFromFile, bool wasChanged);
};

// Brings a spatial quality mode above what the editor offers down to it.
void clampSpatialQualityMode(UserFilterParameters& parameters);

}  // namespace brelka
