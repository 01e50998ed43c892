// What the host integration needs of the application layer that sits above it: the
// preferences object, the layer's start-up and shutdown and the few preferences that the
// commands read. The plug-in module installs the implementation before it passes the first
// command on; without one, global setup and setdown start and stop nothing and the
// preferences read as their defaults.
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/image_io.h"
#include "engine/core/user_filter_parameters.h"

#include <array>
#include <cstdint>
#include <string>

namespace brelka {

// The default profile method that gives new instances the profile file of the preferences.
inline constexpr int32_t kDefaultProfileFromFile = 3;

// The editor's page to start on.
enum class EditorStartPage : int32_t { NoiseProfile = 1, FilterSettings = 2 };

// One run of the editor window on the prepared frames: what it starts from, and what the
// user applied.
struct EditorSession {
    // The 15 prepared frames (index 7 central); the editor only reads them.
    std::array<ImageIO*, 15> frames{};
    const DeviceNoiseProfile* profile = nullptr;
    std::string profileName;
    const UserFilterParameters* settings = nullptr;
    std::string presetName;
    EditorStartPage startPage = EditorStartPage::NoiseProfile;

    // Filled when the user applied; the rest is then the editor's result.
    bool applied = false;
    DeviceNoiseProfile appliedProfile;
    UserFilterParameters appliedSettings{};
    std::string appliedProfileName;
    std::string appliedPresetName;
};

class ApplicationServices {
public:
    virtual ~ApplicationServices() = default;

    // Global setup: creates the process's preferences object from the plug-in's defaults
    // and publishes it for the application layer, then starts the layer.
    virtual void createOptions() = 0;
    virtual void startUp() = 0;
    // Global setdown: stops the layer (GPU included), then destroys the preferences.
    virtual void shutDown() = 0;
    virtual void destroyOptions() = 0;

    // The user skipped processing in the host until it restarts.
    virtual bool processingSkipped() = 0;
    // How new instances get their noise profile; kDefaultProfileFromFile reads
    // defaultProfilePath().
    virtual int32_t defaultProfileMethod() = 0;
    virtual std::string defaultProfilePath() = 0;

    // ---- the dialog command's interface --------------------------------------------------
    // Each defaults to an application without an interface: nothing opens or shows, the
    // progress is never cancelled and the editor closes without applying.
    //
    // The interface application around everything the dialog shows; closed on every way
    // out of the dialog.
    virtual void openApplication() {}
    virtual void closeApplication() {}
    // The progress window while the dialog waits for frames, with the range 0..maximum.
    virtual void startProgress(int64_t maximum) { static_cast<void>(maximum); }
    virtual void setProgress(int64_t value) { static_cast<void>(value); }
    virtual bool progressCancelled() { return false; }
    virtual void closeProgress() {}
    // A modal notice with one button (UTF-8 text).
    virtual void showInformation(const std::string& text) { static_cast<void>(text); }
    // Runs the editor window modally on a new task built from the session; returns when it
    // has closed, the session filled with what the user applied.
    virtual void runEditor(EditorSession& session) { session.applied = false; }
};

// Installs the services (null removes them); answers the previous ones. The object must
// stay alive while it is installed.
ApplicationServices* setApplicationServices(ApplicationServices* services);
ApplicationServices* applicationServices();

}  // namespace brelka
