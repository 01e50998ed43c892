/*
 * Loads, saves, replaces and edits one noise profile together with its name and sample attributes.
 * A typical edit notes the old notSaved, which the change signal carries, records the whole state
 * as an undo step, changes the profile, invalidates its hash and then announces. A load asks the
 * running thread to stop before it touches the profile, and puts the old profile back on failure.
 * Undo, redo, variant copies and comparison move whole states through currentState and applyState,
 * so a field added to one has to be added to the other.
 */
#include "host/tasks/profile_variant.h"

#include "app/application.h"
#include "engine/core/exif.h"
#include "engine/core/exif_description.h"
#include "engine/core/image_io.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/profile_texts.h"
#include "host/tasks/profile_fields.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <span>
#include <string>

namespace brelka {
namespace {

std::span<const uint8_t> byteSpan(const QByteArray& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

// "StoreNModelImage"; on by default, as in the preferences.
bool storeNoiseModelImage() {
    const BrelkaVideoOptions* options = applicationOptions();
    return options == nullptr || options->storeNModelImage;
}

}  // namespace

ProfileVariant::ProfileVariant() : QObject(nullptr) {}

// The history, the drag depth and the comparison fields stay outside the state, so restoring a
// state leaves them as they are.
DeviceNoiseProfileWithAttrs ProfileVariant::currentState() const {
    DeviceNoiseProfileWithAttrs state;
    state.profile = profile;
    state.sampleArea = sampleArea;
    state.sampleFrame = sampleFrame;
    state.sampleChecksum = sampleChecksum;
    state.sampleFlag = sampleFlag;
    state.origin = origin;
    state.notSaved = notSaved;
    state.name = name;
    return state;
}

void ProfileVariant::applyState(const DeviceNoiseProfileWithAttrs& state) {
    profile = state.profile;
    sampleArea = state.sampleArea;
    sampleFrame = state.sampleFrame;
    sampleChecksum = state.sampleChecksum;
    sampleFlag = state.sampleFlag;
    origin = state.origin;
    notSaved = state.notSaved;
    name = state.name;
}

void ProfileVariant::resetAttributes(int32_t newOrigin) {
    sampleArea = QRect();
    sampleFrame = -1;
    sampleChecksum = 0;
    sampleFlag = false;
    origin = newOrigin;
}

// Takes the state from before the change, so a caller that passes currentState() must do so ahead
// of its first edit. The later state is handed to the history by undoRedo, when the user steps
// away from it.
void ProfileVariant::recordStep(const DeviceNoiseProfileWithAttrs& before, const QString& undoText,
                                const QString& redoText) {
    history.push(before, undoText, redoText);
    emit historyChanged();
}

// The order differs from the signal's: wasNotSaved comes last here but third there. All of them
// are bool, so the compiler would not notice a swap.
void ProfileVariant::announce(bool dataChanged, bool nameChanged, bool deviceNameModeChanged, bool wasNotSaved) {
    emit profileChanged(dataChanged, nameChanged, wasNotSaved, deviceNameModeChanged, false);
}

// --- loading and saving ---

int ProfileVariant::loadProfile(const QString& path, bool alternateKind, int32_t gamma) {
    const bool wasNotSaved = notSaved;
    // Emitted before the profile is read over, so a directly connected receiver has finished by
    // the time the loader writes into it.
    emit terminateThreadRequested();
    const DeviceNoiseProfileWithAttrs before = currentState();
    bool needsRebuild = false;
    int code = int(loadDeviceNoiseProfileFile(profile, QFile::encodeName(path).constData(), needsRebuild));
    if (code == 0) {
        // A generic profile takes the caller's gamma in place of the file's; any other keeps what
        // it was stored with. This comes before the rebuild request, so the receiver finds the
        // gamma already set.
        if (isGenericProfile(profile)) profile.frameLinearGamma = gamma;
        if (needsRebuild) {
            // The task builds the model again from the stored sample, in place.
            bool rebuilt = false;
            // The receiver answers through a pointer to a local variable, so the connection has to
            // be direct or blocking: a queued one would run after the local is gone. With no
            // receiver the flag stays false and the load ends with kProfileRebuildDeclined.
            emit rebuildNoiseProfileRequested(&rebuilt);
            if (!rebuilt) code = kProfileRebuildDeclined;
        }
    }
    if (code != 0) {
        // Up to here this method has changed nothing but the profile, so putting it back is a full
        // restore. Name, attributes and history must not be touched any earlier.
        profile = before.profile;
        return code;
    }
    name = path;
    notSaved = false;
    // The loaded image is not kept in memory. The hash is invalidated after this last change to
    // the profile.
    profile.clearEmbeddedImage();
    profile.invalidateHash();
    const QString baseName = QFileInfo(path).completeBaseName();
    recordStep(before, tr("Undo Load Profile: ") + baseName, tr("Redo Load Profile: ") + baseName);
    resetAttributes(alternateKind ? 1 : 2);
    announce(true, name != before.name, true, wasNotSaved);
    return 0;
}

int ProfileVariant::loadGenericProfile(bool interlaced, int32_t gamma) {
    const bool wasNotSaved = notSaved;
    emit terminateThreadRequested();
    QFile resource(QString::fromLatin1(interlaced ? kInterlacedGenericProfile : kProgressiveGenericProfile));
    // A resource that does not open leaves the profile as it was, although the thread has already
    // been asked to stop.
    if (!resource.open(QIODevice::ReadOnly)) return 2;
    const QByteArray bytes = resource.readAll();
    const DeviceNoiseProfileWithAttrs before = currentState();
    bool needsRebuild = false;
    const int code = int(loadDeviceNoiseProfileMemory(profile, byteSpan(bytes), needsRebuild));
    if (code != 0) {
        profile = before.profile;
        return code;
    }
    notSaved = false;
    // The mark travels in the user data, so a generic profile that is saved and loaded again is
    // still recognised by loadProfile, which then sets its gamma.
    setProfileSourceType(profile, ProfileSourceType::Generic);
    recordStep(before, tr("Undo Generic Profile"), tr("Redo Generic Profile"));
    resetAttributes(2);
    name = QString::fromLatin1(kGenericProfileName);
    profile.frameLinearGamma = gamma;
    // Covers both edits made since the load, the source type and the gamma.
    profile.invalidateHash();
    announce(true, name != before.name, true, wasNotSaved);
    return 0;
}

int ProfileVariant::saveProfile(const QString& path) {
    const bool wasNotSaved = notSaved;
    // The sample is always written, so that a saved profile can be rebuilt.
    const QByteArray nativePath = QFile::encodeName(path);
    StoreResult result;
    if (storeNoiseModelImage() || profile.embeddedImage().empty()) {
        result = saveDeviceNoiseProfileFile(profile, nativePath.constData(), /*includeSample=*/true);
    } else {
        // The image is dropped from a copy, so a save never strips the profile in memory.
        DeviceNoiseProfile withoutImage = profile;
        withoutImage.clearEmbeddedImage();
        result = saveDeviceNoiseProfileFile(withoutImage, nativePath.constData(), /*includeSample=*/true);
    }
    bool nameChanged = false;
    if (result == StoreResult::Stored) {
        nameChanged = name != path;
        name = path;
        notSaved = false;
    }
    // A failed save is announced too, with nameChanged false and notSaved as it was.
    announce(false, nameChanged, false, wasNotSaved);
    return int(result);
}

bool ProfileVariant::saveNoiseModelImage(const QString& path) const {
    return profile.writeSampleToFile(QFile::encodeName(path).constData());
}

QString ProfileVariant::displayName() const {
    return profilePresent(profile) ? QFileInfo(name).fileName() : tr("no profile");
}

// --- replacing the profile ---

void ProfileVariant::newProfile() {
    const bool wasNotSaved = notSaved;
    emit terminateThreadRequested();
    // A step is recorded only when there is a profile to go back to; emptying an empty variant
    // adds nothing to the history.
    if (profilePresent(profile)) recordStep(currentState(), tr("Undo New Profile"), tr("Redo New Profile"));
    clearProfile(profile);
    const QString oldName = name;
    name = QString::fromLatin1(kClipProfileName);
    notSaved = false;
    resetAttributes(2);
    announce(true, name != oldName, true, wasNotSaved);
}

void ProfileVariant::setProfile(const DeviceNoiseProfile& newProfile, const QString& newName) {
    const bool wasNotSaved = notSaved;
    const QString oldName = name;
    profile = newProfile;
    name = newName;
    notSaved = false;
    origin = 2;
    clearHistory();
    announce(true, name != oldName, true, wasNotSaved);
}

void ProfileVariant::replaceProfile(const DeviceNoiseProfile& newProfile, bool keepSaved) {
    const bool wasNotSaved = notSaved;
    profile = newProfile;
    // With keepSaved the flag is left alone, not cleared: a variant that was already unsaved stays
    // unsaved.
    if (!keepSaved) notSaved = true;
    origin = 2;
    announce(true, false, true, wasNotSaved);
}

void ProfileVariant::nameFromImage(const Image& image, bool announceChange) {
    const bool wasNotSaved = notSaved;
    std::string device;
    // EXIF data is looked for only in an ImageIO. A plain Image, a file without EXIF data and an
    // empty device line all end in the unspecified-device text.
    const auto* file = dynamic_cast<const ImageIO*>(&image);
    if (file != nullptr && file->exif().hasData) device = deviceDescriptionText(file->exif(), ExifTextPart::Device);
    if (device.empty()) device = unspecifiedDeviceText(image);
    const QString oldName = name;
    name = QString::fromStdString(device) + QStringLiteral(".dnp");
    if (announceChange) announce(false, name != oldName, false, wasNotSaved);
}

void ProfileVariant::describeDeviceFromProfile() {
    const bool wasNotSaved = notSaved;
    const std::span<const uint8_t> cameraData = profile.embeddedImage();
    if (!cameraData.empty()) {
        ExifRecord exif;
        readExifStream(exif, cameraData.data(), cameraData.size());
        if (exif.hasData) {
            profile.setDescription(deviceDescriptionText(exif, ExifTextPart::Device));
            profile.invalidateHash();
        }
    }
    notSaved = true;
    announce(false, false, true, wasNotSaved);
}

// --- edits ---

void ProfileVariant::resetEqualizer() {
    const bool wasNotSaved = notSaved;
    recordStep(currentState(), tr("Undo Reset Equalizer"), tr("Redo Reset Equalizer"));
    // The qualified name selects the free function from profile_fields.h; without it the member of
    // the same name would be found first, and that takes no argument.
    brelka::resetEqualizer(profile);
    profile.invalidateHash();
    notSaved = true;
    origin = 2;
    announce(true, false, false, wasNotSaved);
}

void ProfileVariant::autoCompleteEqualizer() {
    const bool wasNotSaved = notSaved;
    recordStep(currentState(), tr("Undo Auto Complete"), tr("Redo Auto Complete"));
    brelka::autoCompleteEqualizer(profile);
    profile.invalidateHash();
    notSaved = true;
    origin = 2;
    announce(true, false, false, wasNotSaved);
}

// Two nested begins take the depth from 0 to 2 and record a step only at 0. Points set meanwhile
// are not announced; the first end lowers the depth to 1 and returns, the second reaches 0 and
// announces.
void ProfileVariant::beginEqualizerChange() {
    if (equalizerDepth == 0) recordStep(currentState(), tr("Undo Adjust Equalizer"), tr("Redo Adjust Equalizer"));
    ++equalizerDepth;
}

// The undo step of a point comes from beginEqualizerChange, not from here. The returned pointer
// leads into this variant's own profile, so writing through it bypasses the hash and the signal.
ProfileMatrixRow* ProfileVariant::setEqualizerPoint(int series, int index, float value, uint8_t flagA,
                                                    uint8_t flagB, uint8_t flagC) {
    ProfileMatrixRow* point = equalizerPoint(profile, series, index);
    if (point == nullptr) return nullptr;
    const bool wasNotSaved = notSaved;
    // A level set by hand is no longer a measurement: its measured data and count go back
    // to their defaults.
    const ProfileMatrixRow defaults;
    *point = defaults;
    point->level = value;
    // The page's order is not the row's: B goes to high and C to marked. Flags 1, 0, 1 therefore
    // set estimated and marked and leave high at 0.
    point->estimated = flagA;
    point->marked = flagC;
    point->high = flagB;
    profile.invalidateHash();
    if (equalizerDepth == 0) {
        notSaved = true;
        origin = 2;
        announce(true, false, false, wasNotSaved);
    }
    return point;
}

void ProfileVariant::endEqualizerChange() {
    const bool wasNotSaved = notSaved;
    profile.invalidateHash();
    // An end without a begin stops here; the depth is unsigned and would otherwise wrap round to a
    // huge value.
    if (equalizerDepth == 0) return;
    if (--equalizerDepth > 0) return;
    notSaved = true;
    origin = 2;
    announce(true, false, false, wasNotSaved);
}

void ProfileVariant::setDeviceText(const QString& text, bool description) {
    const QByteArray utf8 = text.toUtf8();
    // Text equal to the stored UTF-8 bytes is no edit: it adds no undo step and does not mark the
    // profile unsaved.
    if (utf8 == (description ? profile.description() : profile.deviceText())) return;
    const bool wasNotSaved = notSaved;
    if (description) {
        recordStep(currentState(), tr("Undo Change Device Description"), tr("Redo Change Device Description"));
        profile.setDescription({utf8.constData(), size_t(utf8.size())});
    } else {
        recordStep(currentState(), tr("Undo Change Device Name"), tr("Redo Change Device Name"));
        profile.setDeviceText({utf8.constData(), size_t(utf8.size())});
    }
    profile.invalidateHash();
    notSaved = true;
    announce(false, false, true, wasNotSaved);
}

void ProfileVariant::setDeviceName(const QString& text) { setDeviceText(text, false); }

void ProfileVariant::setDeviceDescription(const QString& text) { setDeviceText(text, true); }

// --- history and comparison ---

void ProfileVariant::pushHistory(const DeviceNoiseProfileWithAttrs& state, const QString& undoText,
                                 const QString& redoText) {
    recordStep(state, undoText, redoText);
}

void ProfileVariant::pushCurrentToHistory(const QString& undoText, const QString& redoText) {
    recordStep(currentState(), undoText, redoText);
}

// For a caller that kept only the old profile: the name and attributes are taken as they are now,
// so call this before changing them.
void ProfileVariant::pushProfileToHistory(const DeviceNoiseProfile& before, const QString& undoText,
                                          const QString& redoText) {
    DeviceNoiseProfileWithAttrs state = currentState();
    state.profile = before;
    recordStep(state, undoText, redoText);
}

void ProfileVariant::undoRedo(bool isUndo, int64_t id) {
    // With nothing to undo or redo, a single step ends without any signal. A jump by id is not
    // checked here.
    if (id == -1 && (isUndo ? history.undoStack() : history.redoStack()).empty()) return;
    const bool wasNotSaved = notSaved;
    // Copied before anything is applied, because it serves twice: the history receives it as the
    // state being left, and its name shows below whether the name changed.
    const DeviceNoiseProfileWithAttrs state = currentState();
    qDebug("Profile variant %s, profile checksum %llu", isUndo ? "undo" : "redo",
           static_cast<unsigned long long>(state.profile.contentHash()));
    if (id != -1) {
        applyState(history.goTo(id, state));
    } else {
        applyState(isUndo ? history.undo(state) : history.redo(state));
    }
    emit historyChanged();
    // A step holds a whole state, not what differed in it, so data and device name are both
    // reported as changed.
    announce(true, name != state.name, true, wasNotSaved);
}

void ProfileVariant::clearHistory() {
    history.clear();
    emit historyChanged();
}

void ProfileVariant::fillHistoryMenus(QMenu* undoMenu, QMenu* redoMenu) const {
    history.fillMenus(undoMenu, redoMenu);
}

void ProfileVariant::copyFrom(const ProfileVariant& other, int mode, bool announceChange) {
    if (&other == this) return;
    const bool wasNotSaved = notSaved;
    const QString oldName = name;
    copyNumberFrom(other, mode);
    applyState(other.currentState());
    // Mode 0, which beginCompare uses, leaves this variant's own history in place.
    if (mode == 1) history = other.history;
    if (announceChange) announce(true, name != oldName, true, wasNotSaved);
    // Sent even when announceChange is false, since that switch governs profileChanged alone.
    if (mode == 1) emit historyChanged();
}

void ProfileVariant::beginCompare(const ProfileVariant& other, bool announceChange) {
    // A second begin must not get past this point, or the snapshot would be overwritten with the
    // variant being shown and the own state lost.
    if (comparing != 0) return;
    comparing = 1;
    compareSnapshot = currentState();
    copyFrom(other, 0, announceChange);
}

void ProfileVariant::endCompare(bool announceChange) {
    if (comparing == 0) return;
    comparing = 0;
    const bool wasNotSaved = notSaved;
    const QString oldName = name;
    // Brings back name, attributes and notSaved with the profile, so edits made to the state
    // during the comparison are dropped.
    applyState(compareSnapshot);
    if (announceChange) announce(true, name != oldName, true, wasNotSaved);
}

}  // namespace brelka
