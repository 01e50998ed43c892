// The plug-in module's one exported function. It installs the application layer as the
// host integration's application services (with the dialog command's interface steps) and
// passes every command on. It installs the editor window as the host's "run editor" entry and
// the editor's pages with the window's page factory, so Build and Adjust open the real
// editor on the prepared frames. As the composition
// root it also brings the GPU road's components (the OpenCL back end with its kernel sets
// and the context factory) to the GPU layer before the application starts it, and the native
// alert of its Qt application and the openers of the dialogs to the interface.
#include "app/application.h"
#include "app/dialogs/native_application.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "host/application_services.h"
#include "host/entry_point.h"
#include "module/editor_dialog.h"
#include "host/tasks/editor_runner.h"
#include "ui/dialogs/dialog_openers.h"
#include "ui/editor/filtration_task_editor_form.h"
#include "ui/pages/editor_pages.h"

#include <QByteArray>

namespace brelka {
namespace {

class ModuleApplication final : public ApplicationServices {
public:
    void createOptions() override { createApplicationOptions(); }
    void startUp() override {
        initGPUSubsystem();
        brelka::startUp();
    }
    void shutDown() override {
        brelka::shutDown(true);
        deinitGPUSubsystem();
    }
    void destroyOptions() override { destroyApplicationOptions(); }

    bool processingSkipped() override {
        BrelkaVideoOptions* options = applicationOptions();
        return options && options->processingSkipped();
    }

    int32_t defaultProfileMethod() override {
        BrelkaVideoOptions* options = applicationOptions();
        if (!options) return 0;
        OptionsAccess access(*options, false);
        return options->defProfileMethod;
    }

    std::string defaultProfilePath() override {
        BrelkaVideoOptions* options = applicationOptions();
        if (!options) return {};
        OptionsAccess access(*options, false);
        return options->defaultNoiseProfile.toLocal8Bit().toStdString();
    }

    void openApplication() override { openDialogApplication(); }
    void closeApplication() override { closeDialogApplication(); }
    void startProgress(int64_t maximum) override { startWaitProgress(maximum); }
    void setProgress(int64_t value) override { setWaitProgress(value); }
    bool progressCancelled() override { return waitProgressCancelled(); }
    void closeProgress() override { closeWaitProgress(); }
    void showInformation(const std::string& text) override { showDialogInformation(text); }
    void runEditor(EditorSession& session) override { runEditorSession(session); }
};

// The editor window becomes the host's editor; one installed before the first command (a
// test host's scripted editor) stays.
void installEditor() {
    if (runEditorFunction() == nullptr) setRunEditorFunction(&runFiltrationTaskEditor);
}

ModuleApplication& moduleApplication() {
    static ModuleApplication application;
    static const bool installed =
        (setApplicationServices(&application), installNativeAlert(), installDialogOpeners(), installEditorPages(),
         installEditor(), true);
    (void)installed;
    return application;
}

}  // namespace
}  // namespace brelka

extern "C" __attribute__((visibility("default"))) platform::hostapi::ErrorCode EntryPointFunc(
    int32_t command, platform::hostapi::InData* in_data, platform::hostapi::OutData* out_data,
    platform::hostapi::ParamDef* params[], platform::hostapi::LayerWorld* output, void* extra) {
    brelka::moduleApplication();
    return brelka::hostEntryPoint(command, in_data, out_data, params, output, extra);
}

// The exported function has the interface's type.
static_assert(std::is_same_v<decltype(&EntryPointFunc), platform::hostapi::EntryPointFunction>);
