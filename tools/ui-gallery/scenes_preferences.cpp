// Scenes of the common preferences dialog, one per tab (the performance tab is still empty),
// filled from the built-in preferences.
#include "tools/ui-gallery/gallery.h"

#include "app/brelka_video_options.h"
#include "app/options_gpu_layer.h"
#include "app/zt_benchmark.h"
#include "ui/dialogs/base_options_dialog.h"

#include <QCheckBox>
#include <QRadioButton>

namespace brelka::gallery {
namespace {

// The common dialog with a help answer that does nothing: the gallery has no user guide.
class GalleryOptionsDialog final : public BaseOptionsDialog {
public:
    // The benchmark is handed over before the performance panel is built. The defaults object is
    // static and shared by the dialogs made here, but its four changed fields are set again each
    // time, so every dialog is filled with the same values. The tab is chosen last, after the
    // controls are filled.
    explicit GalleryOptionsDialog(int tab) : BaseOptionsDialog(nullptr, 0) {
        setBenchmark(std::make_unique<ZtBenchmark>(1, true));
        buildPerformancePanel(performanceTab, performanceTabLayout);
        static BrelkaVideoOptions defaults(nullptr, false, false);
        defaults.defaultNoiseProfile = QStringLiteral("/Brelka Video v5 for Premiere/Profiles/Camera.dnp");
        defaults.defProfileMethod = 3;
        defaults.profileDir = QStringLiteral("/Brelka Video v5 for Premiere/Profiles");
        defaults.presetDir = QStringLiteral("/Brelka Video v5 for Premiere/Presets");
        optionsToControls(defaults);
        setControlsActive();
        optionsPageControl->setCurrentIndex(tab);
    }
    void onHelpShortcutActivated() override {}
};

std::unique_ptr<QWidget> tab(int index) { return std::make_unique<GalleryOptionsDialog>(index); }

// Two OpenCL devices, the second with an unknown free amount.
class TwoDeviceLayer final : public OptionsGpuLayer {
public:
    // The number of ids has to agree with the sum of interfaceCounts, here 0 + 2 + 0 = 2.
    std::vector<std::string> deviceIds() const override { return {"gpu-a", "gpu-b"}; }
    std::array<int, kGpuInterfaceCount> interfaceCounts() const override { return {0, 2, 0}; }
    std::string deviceName(int device) const override { return device == 0 ? "Radeon Pro 5500M" : "Radeon Pro Vega 20"; }
    void deviceMemory(int device, uint64_t& total, uint64_t& available, bool& known) const override {
        // Shifting by 20 turns mebibytes into bytes: 8192 becomes 8589934592. The cast comes
        // before the shift because that result does not fit a 32-bit int.
        total = uint64_t(device == 0 ? 8192 : 4096) << 20;
        // Device 0 reports 6144 of 8192 MiB free. Device 1 repeats its total, and known = false
        // tells the caller not to take that as a measured amount.
        available = device == 0 ? uint64_t(6144) << 20 : total;
        known = device == 0;
    }
    int findDevice(int64_t, int) const override { return kNoRegistryDevice; }
    // Accepts any selection and just remembers it, so activeSelection returns what was last
    // applied.
    bool applySelection(const GPUDeviceSelection& selection) override {
        active_ = selection;
        return true;
    }
    GPUDeviceSelection activeSelection() const override { return active_; }
    void setPinnedMemoryCap(int, int64_t) override {}
    bool metalSupported() const override { return false; }

private:
    GPUDeviceSelection active_;
};

std::unique_ptr<QWidget> twoDevices() {
    // The layer goes in before the dialog exists, because the dialog's constructor builds the
    // performance panel, and the code below relies on a check box for each of the two devices.
    std::unique_ptr<OptionsGpuLayer> previous = setOptionsGpuLayer(std::make_unique<TwoDeviceLayer>());
    auto dialog = std::make_unique<GalleryOptionsDialog>(4);
    dialog->cpuAndGpuRadio->setChecked(true);
    dialog->deviceCheckBoxes[0]->setChecked(true);
    dialog->deviceCheckBoxes[1]->setChecked(true);
    // The radio button and check boxes were changed after the constructor's own call, so the
    // enabled state and the memory hints are worked out again.
    dialog->setControlsActive();
    dialog->updateGpuMemoryHints();
    // Puts the earlier layer back for the scenes that follow. The returned TwoDeviceLayer is
    // dropped at once, so whatever needs the two devices has to run above this line.
    setOptionsGpuLayer(std::move(previous));
    return dialog;
}

// Shows the same tab, index 4, as the plain performance scene below.
const GalleryScene performanceDevices("preferences-performance-two-devices", [] { return twoDevices(); });
const GalleryScene general("preferences-general", [] { return tab(0); });
const GalleryScene defaultsTab("preferences-defaults", [] { return tab(1); });
const GalleryScene profiling("preferences-profiling", [] { return tab(2); });
const GalleryScene preview("preferences-preview", [] { return tab(3); });
const GalleryScene performance("preferences-performance", [] { return tab(4); });
// The node tab takes index 5, which moves the folders tab to 6.
const GalleryScene node("preferences-node", [] { return tab(5); });
const GalleryScene folders("preferences-folders", [] { return tab(6); });

}  // namespace
}  // namespace brelka::gallery
