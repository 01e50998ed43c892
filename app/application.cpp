#include "app/application.h"

#include "app/host_info.h"
#include "app/options_gpu_layer.h"
#include "app/options_hooks.h"
#include "app/preset_installation.h"
#include "app/qt_message_handler.h"
#include "app/resource_bundles.h"
#include "app/settings/settings_stores.h"
#include "app/settings/settings_values.h"
#include "app/settings/cross_process_names.h"
#include "app/settings/system_guards.h"
#include "app/settings/system_semaphore.h"
#include "app/text_helpers.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/error_log.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/precise_timer.h"
#include "engine/runtime/render_hook.h"
#include "engine/runtime/system_info.h"
#include "engine/runtime/zk_static.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/profile/files/default_filter_settings.h"
#include "engine/profile/files/kfp_file.h"
#include "engine/profile/render/pinned_frames.h"
#include "host/user_guide.h"
#include "platform/bundle.h"
#include "ui/common/meta_types.h"
#include "ui/common/web_links.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTextCodec>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifndef BRELKA_VERSION
#define BRELKA_VERSION "0.0.0"
#endif

namespace brelka {

std::atomic<int> openPreferencesDialogs{0};

namespace {

constexpr char kProductName[] = "Brelka Video";
constexpr char kHostApplicationId[] = "PrMr";
constexpr char kProductFolder[] = "/Brelka Video v5 for Premiere";
constexpr size_t kModulePathCapacity = 1025;  // bytes, terminator included
constexpr int64_t kRecheckIntervalMs = 1000;

constexpr uint64_t kIdStartedTwice = 0x0D650120;
constexpr uint64_t kIdNoOptions = 0x0D650121;
constexpr uint64_t kIdGpuSetUp = 0x0D650122;

// The system semaphore that serialises GPU initialisation over every process running the
// plug-in; its key and count are fixed when the module loads, the object is made on first
// use (with the name's suffix of that moment) and destroyed with the other static holders
// at process exit.
class GpuInitSemaphoreHolder final : public BaseZkStatic {
public:
    constexpr GpuInitSemaphoreHolder(const char* key, int count)
        : BaseZkStatic(1000, 0x0D650130), key_(key), count_(count) {}

    void create() override { instance_ = new SystemSemaphore(crossProcessName(key_), count_); }
    void destroy() override {
        delete instance_;
        instance_ = nullptr;
    }
    SystemSemaphore& get() {
        if (state() != kLive) ZkStaticManager::global().ensure(*this);
        return *instance_;
    }

private:
    const char* key_;
    int count_;
    SystemSemaphore* instance_ = nullptr;
};

constinit GpuInitSemaphoreHolder gpuInitSemaphore{kGpuInitSemaphoreKey, 1};
// Started when the first render asks for it.
constinit ZkStatic<PreciseTimer> refreshTimer{1000, 0x0D650131};

struct ApplicationState {
    std::unique_ptr<BrelkaVideoOptions> options;
    std::atomic<bool> started{false};
    std::unique_ptr<ApplicationEnvironment> environment;
    std::vector<std::unique_ptr<QSettings>> ownedReadStores;  // main store first
    std::vector<QSettings*> readStores;
    std::unique_ptr<QSettings> systemStore;
    QSettings* mainStore = nullptr;
    QSettings* writeStore = nullptr;
    std::vector<QSettings*> dialogStore;
    std::string modulePath;
    std::mutex handlerMutex;
    OptionsChangedHandler optionsChanged;
};

ApplicationState& app() {
    static ApplicationState* state = new ApplicationState();  // outlives every holder
    return *state;
}

void reportAssertion(uint64_t id) { reportFatal(kTitleAssertion, "", nullptr, 0, id, 0); }

// The plug-in's module, or the program when the module cannot be found; empty when the
// path does not fit the buffer the store's record was made for.
std::string findModulePath() {
    std::optional<std::string> path = platform::bundleExecutablePath(platform::kPluginBundleIdentifier);
    if (!path) path = platform::mainBundleExecutablePath();
    if (!path || path->size() >= kModulePathCapacity) return {};
    return *path;
}

void openStores(ApplicationState& s) {
    MainSettingsStore main = openMainSettingsStore();
    s.mainStore = main.store.get();
    s.readStores.push_back(main.store.get());
    s.ownedReadStores.push_back(std::move(main.store));
    s.environment->fromEnvironmentFolder = main.fromEnvironmentFolder;
    if (main.fromEnvironmentFolder) return;
    for (const QString& id : QString::fromLatin1(kPreviousVersionIds).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        std::unique_ptr<QSettings> store = openUserStore(id);
        s.readStores.push_back(store.get());
        s.ownedReadStores.push_back(std::move(store));
    }
    s.systemStore = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::SystemScope,
                                                QLatin1String(kOrganisationName),
                                                QLatin1String(kApplicationName));
    s.systemStore->setFallbacksEnabled(false);
}

QString findInitDir(const ApplicationState& s) {
    if (s.environment->fromEnvironmentFolder) return settingsFolderFromEnvironment();
    QString folder = readPath(*s.systemStore, QStringLiteral("InitDir"));
    if (folder.isEmpty()) folder = readPath(*s.mainStore, QStringLiteral("InitDir"));
    return folder;
}

void setFolders(ApplicationState& s, BrelkaVideoOptions& options) {
    ApplicationEnvironment& env = *s.environment;
    env.setInitDir(findInitDir(s));

    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#ifdef __APPLE__
    const QString support = QString::fromLatin1(kSupportFolder);
#else
    // Linux has no machine-wide support folder of the user's products: the user's
    // application-data folder takes its place.
    const QString support = data;
#endif
    env.setSystemDirs(documents, data, support);

    QString profiles, presets;
    if (env.fromEnvironmentFolder) {
        profiles = env.initDir() + QStringLiteral("/Profiles");
        presets = env.initDir() + QStringLiteral("/Presets");
    } else {
        const QString product = env.documentsDir() + QLatin1String(kProductFolder);
        profiles = product + QStringLiteral("/Profiles");
        presets = product + QStringLiteral("/Presets");
    }
    env.setProfileDirs(profiles, profiles + QStringLiteral("/Generic Profiles"), presets);
    options.setDefaultFolders(QDir::toNativeSeparators(profiles), QDir::toNativeSeparators(presets));
}

void installGpuDetectionHooks() {
    GpuDetectionHooks hooks;
    hooks.openCLCheck = [](std::string* log) {
        if (log != nullptr) *log += "Looking for AMD OpenCL-capable devices...\n";
        BrelkaVideoOptions* options = applicationOptions();
        const bool allowed = options != nullptr && options->savedOpenCLSupport();
        if (!allowed && log != nullptr) {
            *log += "Brelka Video OpenCL support was disabled either manually or after a previous "
                    "failed attempt to initialize AMD OpenCL.\nIf you are using an AMD GPU and want "
                    "Brelka Video to utilize it please try to enable AMD support below in this window "
                    "or contact us at ";
            *log += webLinkSettings().supportEmail.toStdString();
            *log += " for instructions.\n";
        }
        return allowed;
    };
    hooks.openCLOff = [] {
        if (BrelkaVideoOptions* options = applicationOptions()) options->saveOpenCLSupport(false);
        return true;
    };
    hooks.openCLOn = [] {
        BrelkaVideoOptions* options = applicationOptions();
        return options != nullptr && options->saveOpenCLSupport(true);
    };
    hooks.metalCheck = [](std::string* log) {
        if (log != nullptr) *log += "Looking for AMD Metal-capable devices...\n";
        if (!isMetalAvailable(log)) return false;
        BrelkaVideoOptions* options = applicationOptions();
        const bool allowed = options != nullptr && options->savedMetalSupport();
        if (!allowed && log != nullptr) {
            *log += "Brelka Video Metal support was disabled either manually or after a previous "
                    "failed attempt to initialize Metal.\nIf you are using an Metal-compatible GPU "
                    "and want Brelka Video to utilize it please try to enable Metal support below in "
                    "this window or contact us at ";
            *log += webLinkSettings().supportEmail.toStdString();
            *log += " for instructions.\n";
        }
        return allowed;
    };
    hooks.metalOff = [] {
        if (BrelkaVideoOptions* options = applicationOptions()) options->saveMetalSupport(false);
        return true;
    };
    hooks.metalOn = [] {
        BrelkaVideoOptions* options = applicationOptions();
        return options != nullptr && options->saveMetalSupport(true);
    };
    setGpuDetectionHooks(std::move(hooks));
}


// GPU initialisation, one process of the machine at a time.
void setUpGpu(BrelkaVideoOptions& options) {
    try {
        SystemSemaphore& semaphore = gpuInitSemaphore.get();
        SemaphoreGuard guard(&semaphore, kGpuInitWaitMs);
        if (guard.timedOut()) {
            // Another process is inside its GPU set-up (hung or stopped): waiting longer could
            // hang this host too. This process renders on the CPU.
            const std::string reason =
                "GPU set-up skipped: another process has held \"" +
                semaphore.key().toStdString() + "\" for " + std::to_string(kGpuInitWaitMs / 1000) +
                " seconds. Brelka Video renders on the CPU in this process.";
            writeErrorLog(reason.c_str(), nullptr, -1);
            setUsePinnedFrames(0);
            setOptionsGpuLayer(nullptr);
            skipGpuLayer(toLocal8BitString(productTitle()), reason);
            options.initGpuApiFlags();
            return;
        }
        // The preferences must not keep using a device manager that is about to go.
        if (gpuLayerManager() != nullptr) setOptionsGpuLayer(nullptr);
        setAcceptCPUOpenCLDevices(options.savedAcceptCPUOpenCLDevices());
        setUsePinnedFrames(0);
        initGpuLayer(toLocal8BitString(productTitle()));
        GPUManager* manager = gpuLayerManager();
        if (manager) setOptionsGpuLayer(makeManagerGpuLayer(*manager));
        // Only the Metal back end pins host memory for its transfers: with Metal devices the
        // host's frames go into pinned blocks.
        setUsePinnedFrames(manager && manager->backEndDeviceCount(kGPUBackEndMetal) > 0 ? 1 : 0);
        options.initGpuApiFlags();
    } catch (const EngineError&) {
        // Already reported (the semaphore's holder was used after teardown). Start-up goes
        // on without GPU devices.
    } catch (const std::exception&) {
        reportAssertion(kIdGpuSetUp);
    }
}

void checkInstallation(ApplicationState& s, BrelkaVideoOptions& options) {
    ApplicationEnvironment& env = *s.environment;
    if (env.fromEnvironmentFolder) {
        QDir().mkpath(options.profileDir);
        QDir().mkpath(options.presetDir);
        return;
    }
    const int installed = readInt(*s.systemStore, QStringLiteral("InstallID"), -1);
    const int seen = readInt(*s.writeStore, QStringLiteral("InstallID"), -1);
    if (installed == seen) return;
    QDir().mkpath(options.profileDir);
    QDir().mkpath(options.presetDir);
    const QString installedData = env.initDir();
    const QString target = QDir::fromNativeSeparators(options.presetDir);
    // A stored PresetDir that is empty or relative names no folder of the user's: the
    // presets would land in (and old names be removed from) the file-system root or the
    // host's working folder.
    if (QDir::isAbsolutePath(target)) {
        // Without a known installation folder there is nothing to copy from.
        if (!installedData.isEmpty()) installPresets(installedData + QStringLiteral("/Presets/"), target);
        removeObsoletePresets(target);
    }
    options.lastUpdateCheckTime = 0;  // an update check is due
    // Written in any case, so that the installation is not retried for this user.
    writeInt(*s.writeStore, QStringLiteral("InstallID"), installed);
}

// The default preset file becomes the engine's default filter settings, named by its path.
bool loadDefaultPreset(const QString& path) {
    UserFilterParameters settings = kFactoryDefaultSettings;
    const std::string file = toLocal8BitString(path);
    if (loadFilterPresetFile(settings, file.c_str()) != PresetReadResult::Loaded) return false;
    setDefaultFilterSettings(settings, file);
    return true;
}

void saveOptions(BrelkaVideoOptions& options) {
    OptionsAccess access(options, true);
    if (access.granted()) options.saveToStore(hostInfo().hostKind() != 2, true);
}

// The render hook: at most once a second, look for preferences saved by other instances.
void refreshPreferences() {
    if (!app().started.load(std::memory_order_acquire)) return;
    try {
        if (!refreshTimer.get().restartIfElapsed(kRecheckIntervalMs)) return;
        reloadOptions(false);
    } catch (...) {
        // A failed re-check is retried a second later; the render goes on.
    }
}

}  // namespace

QString gpuInitSemaphoreName() { return crossProcessName(kGpuInitSemaphoreKey); }

SystemSemaphore& gpuInitSemaphoreObject() { return gpuInitSemaphore.get(); }

BrelkaVideoOptions& createApplicationOptions(const OptionsSharingKeys& keys) {
    ApplicationState& s = app();
    if (!s.options) {
        const ZtOptionsDefaults defaults = applicationOptionsDefaults();
        s.options = std::make_unique<BrelkaVideoOptions>(&defaults, false, true, keys);
    }
    return *s.options;
}

void destroyApplicationOptions() { app().options.reset(); }

BrelkaVideoOptions* applicationOptions() { return app().options.get(); }

bool applicationStarted() { return app().started.load(std::memory_order_acquire); }

void startUp() {
    ApplicationState& s = app();
    if (s.started.load()) {
        reportAssertion(kIdStartedTwice);
        return;
    }
    if (!s.options) {
        reportAssertion(kIdNoOptions);
        return;
    }
    BrelkaVideoOptions& options = *s.options;

    registerResourceBundles();
    // The plain value names of the interface's signal signatures, for queued connections.
    registerUiMetaTypes();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    qInstallMessageHandler(&ZkQtMessageHandler);
    s.modulePath = findModulePath();
    QCoreApplication::setOrganizationName(QLatin1String(kOrganisationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(kOrganisationName));
    QCoreApplication::setApplicationName(QLatin1String(kApplicationName));

    s.environment = std::make_unique<ApplicationEnvironment>();
    openStores(s);
    s.writeStore = s.mainStore;
    options.setStores(s.mainStore, s.writeStore);

    ApplicationEnvironment& env = *s.environment;
    env.startCount = readInt(*s.writeStore, QStringLiteral("StartCount"), 0) + 1;
    writeInt(*s.writeStore, QStringLiteral("StartCount"), env.startCount);
    writePath(*s.writeStore, QStringLiteral("LastBundlePath"), fromLocal8BitString(s.modulePath));

    systemInfoInit();
    setFolders(s, options);

    {
        OptionsAccess access(options, false);
        options.reloadFromStore();
    }
    options.readPlaybackDefaults();

    installGpuDetectionHooks();
    setUpGpu(options);

    s.dialogStore = {s.mainStore};
    checkInstallation(s, options);
    locateUserGuide(toLocal8BitString(env.initDir()));

    setDefaultPresetHooks(DefaultPresetHooks{&loadDefaultPreset, &resetDefaultFilterSettings});
    options.publishChanges();
    saveOptions(options);

    s.started.store(true, std::memory_order_release);
    setRenderHook(&refreshPreferences);
}

void shutDown(bool shutDownGpu) {
    ApplicationState& s = app();
    if (!s.started.load()) return;
    // No render may start a re-check of what is taken down below.
    setRenderHook(nullptr);
    s.started.store(false, std::memory_order_release);

    if (s.options) saveOptions(*s.options);
    s.dialogStore.clear();
    forgetUserGuide();
    // The detection hooks answer from the preferences, which go after shutdown.
    setGpuDetectionHooks(GpuDetectionHooks());
    if (shutDownGpu) {
        setOptionsGpuLayer(nullptr);
        setUsePinnedFrames(0);
        shutDownGpuLayer();
    }
    s.environment.reset();

    // The preferences must not keep pointers to the stores deleted here.
    if (s.options) s.options->setStores(nullptr, nullptr);
    s.readStores.clear();
    s.ownedReadStores.clear();
    s.systemStore.reset();
    s.mainStore = nullptr;
    s.writeStore = nullptr;

    qInstallMessageHandler(nullptr);
    unregisterResourceBundles();
}

ApplicationEnvironment* applicationEnvironment() { return app().environment.get(); }

QString initDir() {
    const ApplicationEnvironment* env = applicationEnvironment();
    if (env == nullptr) {
        reportAssertion(environment_check::kInitDirRead);
        return QString();
    }
    return env->initDir();
}

QString defaultProfileFolder() {
    const ApplicationEnvironment* env = applicationEnvironment();
    if (env == nullptr) {
        reportAssertion(environment_check::kDefaultProfileFolder);
        return QString();
    }
    return env->profileDir();
}

QString defaultPresetFolder() {
    const ApplicationEnvironment* env = applicationEnvironment();
    if (env == nullptr) {
        reportAssertion(environment_check::kDefaultPresetFolder);
        return QString();
    }
    return env->presetDir();
}

QSettings* mainStore() { return app().mainStore; }
QSettings* writeStore() { return app().writeStore; }
QSettings* systemStore() { return app().systemStore.get(); }
std::span<QSettings* const> readStores() { return app().readStores; }
std::span<QSettings* const> dialogStore() { return app().dialogStore; }

OptionsChangedHandler setOptionsChangedHandler(OptionsChangedHandler handler) {
    ApplicationState& s = app();
    std::lock_guard<std::mutex> lock(s.handlerMutex);
    std::swap(handler, s.optionsChanged);
    return handler;
}

void reloadOptions(bool force) {
    ApplicationState& s = app();
    BrelkaVideoOptions* options = s.options.get();
    if (options == nullptr || !s.started.load(std::memory_order_acquire)) return;
    if (options->isUpToDate()) return;
    // While the toolkit's application exists the editor window re-checks by itself.
    if (QCoreApplication::instance() != nullptr && !force) return;

    OptionsAccess access(*options, false);
    if (options->isUpToDate()) return;
    options->reloadFromStore();
    options->publishChanges();
    OptionsChangedHandler handler;
    {
        std::lock_guard<std::mutex> lock(s.handlerMutex);
        handler = s.optionsChanged;
    }
    if (handler) handler(*options);
}

QString productTitle() {
    QString host = hostInfo().hostInstanceName();
    if (host.isEmpty()) host = QString::fromLatin1(kHostApplicationId);
    return QStringLiteral("%1 %2 (host %3)")
        .arg(QString::fromLatin1(kProductName), QString::fromLatin1(BRELKA_VERSION), host);
}

}  // namespace brelka
