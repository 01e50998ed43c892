// What the host integration needs of the application layer that sits above it: the
// preferences object, the layer's start-up and shutdown and the few preferences that the
// commands read. The plug-in module installs the implementation before it passes the first
// command on; without one, global setup and setdown start and stop nothing and the
// preferences read as their defaults.
#pragma once

#include <cstdint>
#include <string>

namespace brelka {

// The default profile method that gives new instances the profile file of the preferences.
inline constexpr int32_t kDefaultProfileFromFile = 3;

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
};

// Installs the services (null removes them); answers the previous ones. The object must
// stay alive while it is installed.
ApplicationServices* setApplicationServices(ApplicationServices* services);
ApplicationServices* applicationServices();

}  // namespace brelka
