// Start-up and shutdown of the application layer inside the host's process, and what it
// owns between the two: the settings stores, the environment record with the default
// folders, the GPU set-up, the resource bundles and the render hook that picks up
// preferences saved by other instances.
//
// The host glue creates the one preferences object (createApplicationOptions), then calls
// startUp(); at global setdown it calls shutDown(true) and then destroyApplicationOptions().
// The toolkit's application object is not created here.
#pragma once

#include "app/application_environment.h"
#include "app/brelka_video_options.h"

#include <QString>

#include <atomic>
#include <functional>
#include <span>

class QSettings;

namespace brelka {

// The key of the system semaphore that serialises GPU initialisation over all processes
// that run the plug-in.
inline constexpr char kGpuInitSemaphoreKey[] = "BrelkaVideo5-PR-QX init GPU";
// The longest wait for another process's GPU initialisation. When it runs out, this process
// starts without GPU devices (and says so in the error log and the GPU log).
inline constexpr int kGpuInitWaitMs = 10000;
// The semaphore's name in this process (crossProcessName of the key).
QString gpuInitSemaphoreName();
class SystemSemaphore;
// The process's object of that semaphore (made on first use, destroyed at process exit).
SystemSemaphore& gpuInitSemaphoreObject();
inline constexpr char kPreviousVersionIds[] = "BrelkaVideo4-PR-QX";

// --- the preferences object ---
// Creates the process's preferences with the application's defaults, the record shared
// between processes and the processing-skipped flag kept in this process. A second call
// answers the existing object.
BrelkaVideoOptions& createApplicationOptions(const OptionsSharingKeys& keys = OptionsSharingKeys());
void destroyApplicationOptions();
// Null before createApplicationOptions and after destroyApplicationOptions.
BrelkaVideoOptions* applicationOptions();

// The product's display title with its version and the host, as the GPU log and the
// benchmark log begin.
QString productTitle();

// --- start-up and shutdown ---
// Needs the preferences object. Failures inside are reported and start-up goes on. A call
// while started is reported and ignored.
void startUp();
// Saves the preferences, releases what startUp set up (and stops the GPU layer when
// `shutDownGpu`). Nothing happens when the layer is not started.
void shutDown(bool shutDownGpu);
bool applicationStarted();

// The environment record while started, else null.
ApplicationEnvironment* applicationEnvironment();
// The installed data folder and the default profile and preset folders; each reports
// "Assertion failed" when its folders are not known (also when not started).
QString initDir();
QString defaultProfileFolder();
QString defaultPresetFolder();

// --- the stores (valid while started) ---
// The main store: the INI file of "Ts5PR_QX_PATH", or the native user store.
QSettings* mainStore();
// Where start-up writes its counters and the preferences their device settings.
QSettings* writeStore();
// The native system store ("InitDir", "InstallID"); null in environment-folder mode.
QSettings* systemStore();
// The main store followed by the previous major version's stores.
std::span<QSettings* const> readStores();
// The main store alone, for the remembered file-dialog folders and the editor pages.
std::span<QSettings* const> dialogStore();

// --- preference re-check ---
// When another instance saved since this one last read: reloads the preferences, publishes
// them and hands them to the editor window. Without `force` nothing is reloaded while the
// toolkit's application exists (the editor window re-checks on its own).
void reloadOptions(bool force);
// The editor window's take-over of reloaded preferences, installed while it exists; answers
// the previous handler.
using OptionsChangedHandler = std::function<void(BrelkaVideoOptions&)>;
OptionsChangedHandler setOptionsChangedHandler(OptionsChangedHandler handler);
// The number of open preferences dialogs, counted by the dialog; the editor window's
// re-check waits while it is above 0.
extern std::atomic<int> openPreferencesDialogs;

}  // namespace brelka
