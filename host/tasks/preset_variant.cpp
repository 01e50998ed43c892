/*
 * Keeps a working copy of the filter settings beside the reference it is measured against, and
 * reports differences between the two. The operations that announce take isChanged before they
 * touch anything, alter the members, then hand the earlier answer to announce, which compares it
 * with the new state and emits one presetChanged. Taking that answer later would hide a flip of
 * the changed flag. History steps store parameters and name but no reference, so undoRedo has to
 * rebuild the reference from the name.
 */
#include "host/tasks/preset_variant.h"

#include "app/application.h"
#include "engine/profile/files/default_filter_settings.h"
#include "engine/profile/files/kfp_file.h"
#include "engine/runtime/hash.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace brelka {
namespace {

// The description texts are compared over all but their last byte.
constexpr size_t kComparedDescriptionBytes = kSettingsDescriptionSize - 1;

// The defaults in force: the factory record or the custom default preset, as the
// preferences set them.
UserFilterParameters defaultsInForce() { return defaultFilterSettings().settings; }

// The checksum of all 2,828 bytes.
uint64_t rawChecksum(const UserFilterParameters& parameters) { return hashBlock(&parameters, sizeof parameters); }

QString defaultText() { return QString::fromLatin1(kDefaultPresetName); }

}  // namespace

void clampSpatialQualityMode(UserFilterParameters& parameters) {
    if (parameters.spatialQualityMode > kMaxEditorSpatialQualityMode) {
        parameters.spatialQualityMode = kMaxEditorSpatialQualityMode;
    }
}

PresetVariant::PresetVariant() : QObject(nullptr), current(defaultsInForce()) {
    // Clamped before the copy, so both start out equal and a new variant counts as unchanged.
    clampSpatialQualityMode(current);
    reference = current;
    setName(defaultPresetName());
}

QString PresetVariant::defaultPresetName() {
    const BrelkaVideoOptions* options = applicationOptions();
    if (options != nullptr && options->defPresetMethod == 1 && !options->defaultPreset.isEmpty()) {
        return options->defaultPreset;
    }
    return defaultText();
}

bool PresetVariant::isDefaultName(const QString& name) {
    // This name counts as a default whatever the preferences say, so with a default preset file
    // set there are two default names.
    if (name == defaultText()) return true;
    const BrelkaVideoOptions* options = applicationOptions();
    return options != nullptr && options->defPresetMethod == 1 && name == options->defaultPreset;
}

bool PresetVariant::isChanged() const {
    // Either difference is enough. The text comparison ends at the terminator, so leftover bytes
    // behind it do not matter.
    return presetContentHash(current) != presetContentHash(reference) ||
           std::strncmp(current.description, reference.description, kComparedDescriptionBytes) != 0;
}

void PresetVariant::announce(bool dataChanged, const QString& oldName, bool loadedFromFile, bool wasChanged) {
    if (dataChanged) {
        // Both copies are clamped, and before isChanged runs below: a loaded mode 3 becomes 1 on
        // both sides, while lowering it in one alone would look like an edit by the user.
        clampSpatialQualityMode(current);
        clampSpatialQualityMode(reference);
    }
    // A default name counts as changed even when it is the same, because its display text depends
    // on the preferences. A variant with such a name therefore emits on every call.
    const bool nameChanged = name != oldName || isDefaultName(name);
    const bool changedFlagChanged = wasChanged != isChanged();
    if (dataChanged || loadedFromFile || nameChanged || changedFlagChanged) {
        emit presetChanged(dataChanged, nameChanged, loadedFromFile, changedFlagChanged);
    }
}

void PresetVariant::setName(const QString& newName) {
    if (newName == name && !isDefaultName(name)) return;
    const bool wasChanged = isChanged();
    const QString oldName = name;
    name = newName;
    announce(false, oldName, false, wasChanged);
}

QString PresetVariant::displayName() const {
    // Cuts the folder and the last suffix: presets/My.v2.kfp gives My.v2.
    const QString baseName = QFileInfo(name).completeBaseName();
    if (name != defaultText() && isDefaultName(name)) return QStringLiteral("default (") + baseName + QStringLiteral(")");
    return baseName;
}

QString PresetVariant::descriptionName() const { return isChanged() ? tr("custom preset") : displayName(); }

int PresetVariant::savePreset(const QString& path) {
    const bool wasChanged = isChanged();
    const StoreResult result = saveFilterPresetFile(current, QFile::encodeName(path).constData());
    if (result != StoreResult::Stored) return int(result);
    // The saved settings become the yardstick. After an edit wasChanged is true and isChanged now
    // answers false, so the flag change is announced although the data stayed the same.
    reference = current;
    const QString oldName = name;
    name = path;
    announce(false, oldName, false, wasChanged);
    return 0;
}

int PresetVariant::loadPreset(const QString& path) {
    const bool wasChanged = isChanged();
    // The file is read into a copy, so a failed read leaves current alone, and whatever the reader
    // does not fill keeps its present value.
    UserFilterParameters loaded = current;
    const PresetReadResult result = loadFilterPresetFile(loaded, QFile::encodeName(path).constData());
    if (result != PresetReadResult::Loaded) return int(result);
    // Loading a preset equal to the current settings adds no undo step. The push comes before
    // current and name are replaced, since the step must hold the old pair.
    if (!filterPresetsEqual(loaded, current)) {
        const QString baseName = QFileInfo(path).completeBaseName();
        history.push({current, name}, tr("Undo Load Preset: ") + baseName, tr("Redo Load Preset: ") + baseName);
        emit historyChanged();
    }
    current = loaded;
    const QString oldName = name;
    name = path;
    reference = current;
    announce(true, oldName, true, wasChanged);
    return 0;
}

void PresetVariant::pushHistory(const UserFilterParameters& before, const QString& undoText,
                                const QString& redoText) {
    // The step pairs the settings with the name held now, so a rename belongs after this call.
    history.push({before, name}, undoText, redoText);
    emit historyChanged();
}

void PresetVariant::setPreset(const UserFilterParameters& parameters, const QString& newName) {
    const bool wasChanged = isChanged();
    const QString oldName = name;
    reference = parameters;
    current = reference;
    name = newName;
    history.clear();
    emit historyChanged();
    announce(true, oldName, false, wasChanged);
}

void PresetVariant::setCurrent(const UserFilterParameters& parameters, bool silent) {
    const bool wasChanged = isChanged();
    current = parameters;
    // The reference is untouched, so the new settings may count as changed. A silent call also
    // skips the clamp in announce; a higher quality mode stays until data is next announced.
    if (!silent) announce(true, name, false, wasChanged);
}

void PresetVariant::reset(bool alsoReference) {
    const bool wasChanged = isChanged();
    const int32_t panelTab = current.currentPanelTab;
    current = defaultsInForce();
    current.currentPanelTab = panelTab;
    // Without this the defaults are compared with the old reference and can show as an edit.
    if (alsoReference) reference = current;
    // Emits a presetChanged of its own for the name, with dataChanged false; the call below
    // follows with the data, so receivers hear twice.
    setName(defaultPresetName());
    announce(true, name, false, wasChanged);
}

void PresetVariant::undoRedo(bool isUndo, int64_t id) {
    // Covers single steps on an empty stack. An unknown id gets the current state back from goTo,
    // and the signals below still go out.
    if (id == -1 && (isUndo ? history.undoStack() : history.redoStack()).empty()) return;
    const bool wasChanged = isChanged();
    const UserFilterParametersWithAttrs state{current, name};
    const UserFilterParametersWithAttrs result =
        id != -1 ? history.goTo(id, state) : isUndo ? history.undo(state) : history.redo(state);
    // Fields local to the editor keep their present values, so undoing a filter edit does not
    // rearrange the panels.
    assignKeepingLocalFields(current, result.parameters);
    name = result.name;
    if (name != state.name) {
        // "default" names the factory settings; a file is read again, and when that fails
        // the defaults in force stand in.
        if (name == defaultText()) {
            // The factory record is used here because the defaults in force may be a custom
            // preset.
            reference = kFactoryDefaultSettings;
        } else if (loadFilterPresetFile(reference, QFile::encodeName(name).constData()) != PresetReadResult::Loaded) {
            // Overwrites whatever the failed read left in the reference; the undone settings
            // themselves stay in place.
            reference = defaultsInForce();
        }
    }
    announce(true, state.name, false, wasChanged);
    emit historyChanged();
}

void PresetVariant::fillHistoryMenus(QMenu* undoMenu, QMenu* redoMenu) const {
    history.fillMenus(undoMenu, redoMenu);
}

void PresetVariant::copyFrom(const PresetVariant& other, int mode, bool loadedFlag, bool announceChange) {
    if (&other == this) return;
    const bool wasChanged = isChanged();
    const QString oldName = name;
    // Raw bytes are compared, so a difference in a panel field counts as changed data here.
    const uint64_t checksumBefore = rawChecksum(current);
    copyNumberFrom(other, mode);
    // The reference remains this variant's own, so isChanged then measures the copied settings
    // against it.
    current = other.current;
    name = other.name;
    if (mode == 1) history = other.history;
    if (announceChange) {
        announce(rawChecksum(current) != checksumBefore, oldName, loadedFlag, wasChanged);
        if (mode == 1) emit historyChanged();
    }
}

void PresetVariant::beginCompare(const PresetVariant& other) {
    // A second begin would overwrite the snapshot with the compared settings and lose this
    // variant's own.
    if (comparing != 0) return;
    comparing = 1;
    const bool wasChanged = isChanged();
    compareSnapshot = {current, name};
    assignKeepingLocalFields(current, other.current);
    name = other.name;
    current.currentPanelTab = compareSnapshot.parameters.currentPanelTab;
    announce(true, name, false, wasChanged);
}

void PresetVariant::endCompare() {
    if (comparing == 0) return;
    comparing = 0;
    const bool wasChanged = isChanged();
    // A tab chosen during the comparison survives, while other changes made to current meanwhile
    // are dropped with the next assignment.
    const int32_t panelTab = current.currentPanelTab;
    current = compareSnapshot.parameters;
    current.currentPanelTab = panelTab;
    name = compareSnapshot.name;
    announce(true, name, false, wasChanged);
}

void PresetVariant::copyNonPresetFields(const PresetVariant& other) {
    // This variant's preset fields with the other's panel states, then its panel tab.
    UserFilterParameters merged = other.current;
    // Starts from the other's record and puts this variant's preset fields over it. Nothing is
    // announced.
    assignKeepingLocalFields(merged, current);
    merged.currentPanelTab = other.current.currentPanelTab;
    current = merged;
}

}  // namespace brelka
