// ProfileVariant: one variant of a task's device noise profile: the profile, its name, the
// attributes that tie it to the frame sample it was built from, its undo history and the
// copy kept while another variant is shown for comparison. Every edit of the noise-profile
// page goes through it, records an undo step and announces the change with profileChanged.
//
// User-interface thread only.
#pragma once

#include "host/tasks/device_noise_profile_with_attrs.h"
#include "host/tasks/history.h"
#include "host/tasks/variant.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>

class QMenu;

namespace brelka {

class Image;
struct ProfileMatrixRow;

// The name of a variant whose profile was not loaded from, or saved to, a file.
inline constexpr char kClipProfileName[] = "clip profile";
inline constexpr char kGenericProfileName[] = "Generic profile.dnp";
inline constexpr char kProgressiveGenericProfile[] =
    ":/files/PROFILES/Generic Profiles/Generic profile (progressive).dnp";
inline constexpr char kInterlacedGenericProfile[] =
    ":/files/PROFILES/Generic Profiles/Generic profile (interlaced).dnp";
// The load result when an older profile must be rebuilt and nobody rebuilt it.
inline constexpr int kProfileRebuildDeclined = 6;

class ProfileVariant : public QObject, public Variant {
    Q_OBJECT

public:
    ProfileVariant();

    // --- loading and saving; the results are the readers' and writers' codes, 0 success ---
    // Reads a profile file. An older profile whose model must be rebuilt from its sample is
    // taken only when a receiver of rebuildNoiseProfileRequested rebuilt it (else 6). On
    // every failure profile, name, attributes and history stay as they were.
    int loadProfile(const QString& path, bool alternateKind, int32_t gamma);
    // One of the two compiled-in generic profiles; 2 when its resource cannot be opened.
    int loadGenericProfile(bool interlaced, int32_t gamma);
    // Writes the profile with its sample, and with the embedded noise-model image only when
    // the preferences ask for it ("StoreNModelImage").
    int saveProfile(const QString& path);
    bool saveNoiseModelImage(const QString& path) const;
    // The file name of `name` when a profile is present, else "no profile".
    QString displayName() const;

    // --- replacing the profile ---
    void newProfile();
    // When the editor opens for an instance: the history starts anew.
    void setProfile(const DeviceNoiseProfile& newProfile, const QString& newName);
    // A result of fine-tuning or building; the caller records the step before.
    void replaceProfile(const DeviceNoiseProfile& newProfile, bool keepSaved);
    // The image's device line (or its "Unspecified device (...)" text) and ".dnp".
    void nameFromImage(const Image& image, bool announce);
    // The device description becomes the device line of the camera data the profile keeps.
    void describeDeviceFromProfile();

    // --- edits; each records one step ---
    void resetEqualizer();
    void autoCompleteEqualizer();
    // A drag: nested begin and end calls record one step and announce once.
    void beginEqualizerChange();
    // Sets point `index` of series 0 to 2 (flags in the page's order A, B, C; a hand-set
    // point is no longer a measurement). Null, changing nothing, for another series.
    ProfileMatrixRow* setEqualizerPoint(int series, int index, float value, uint8_t flagA, uint8_t flagB,
                                        uint8_t flagC);
    void endEqualizerChange();
    void setDeviceName(const QString& text);
    void setDeviceDescription(const QString& text);

    // --- history and comparison ---
    void pushHistory(const DeviceNoiseProfileWithAttrs& state, const QString& undoText, const QString& redoText);
    void pushCurrentToHistory(const QString& undoText, const QString& redoText);
    void pushProfileToHistory(const DeviceNoiseProfile& before, const QString& undoText, const QString& redoText);
    // Undoes or redoes one step (`id` -1) or jumps to step `id`.
    void undoRedo(bool isUndo, int64_t id);
    void clearHistory();
    void fillHistoryMenus(QMenu* undoMenu, QMenu* redoMenu) const;
    // Profile, name and attributes; the full copy (mode 1) also the number and the history.
    void copyFrom(const ProfileVariant& other, int mode, bool announce);
    void beginCompare(const ProfileVariant& other, bool announce);
    void endCompare(bool announce);

    // The profile, its attributes and name as one record.
    DeviceNoiseProfileWithAttrs currentState() const;

    DeviceNoiseProfile profile;
    QString name = QString::fromLatin1(kClipProfileName);
    // Where the sample came from: the null rectangle, -1, 0 and false for none.
    QRect sampleArea;
    int64_t sampleFrame = -1;
    uint64_t sampleChecksum = 0;
    bool sampleFlag = false;
    // 0 built from a sample by the task, 1 loaded with the alternate load kind, 2 otherwise.
    int32_t origin = 2;
    bool notSaved = false;
    DeviceNoiseProfileWithAttrs compareSnapshot;
    History<DeviceNoiseProfileWithAttrs> history;
    uint32_t equalizerDepth = 0;

signals:
    void historyChanged();
    void profileChanged(bool dataChanged, bool nameChanged, bool wasNotSaved, bool deviceNameModeChanged,
                        bool bgChange);
    void terminateThreadRequested();
    void rebuildNoiseProfileRequested(bool* success);

private:
    void applyState(const DeviceNoiseProfileWithAttrs& state);
    void resetAttributes(int32_t newOrigin);
    void recordStep(const DeviceNoiseProfileWithAttrs& before, const QString& undoText, const QString& redoText);
    void announce(bool dataChanged, bool nameChanged, bool deviceNameModeChanged, bool wasNotSaved);
    // Step, text, checksum, notSaved and announce of a device-text edit.
    void setDeviceText(const QString& text, bool description);
};

}  // namespace brelka
