// OptionsDialog: the preferences dialog the editor window opens. Over the common dialog it
// adds the plug-in's rows (zoom on opening, colour theme, hints, scan type, profiling, the
// preview cache size with its estimate of playback quality), the folder captions and reset
// buttons, the render-node information of a render-farm host, the F1 help topics and the
// saving of the preferences on OK, with the cross-process conflict check.
#pragma once

#include "ui/dialogs/base_options_dialog.h"

#include <cstdint>
#include <functional>
#include <vector>

class QButtonGroup;

namespace brelka {

class BrelkaVideoOptions;
struct RenderNodeInfo;

// One step of the preview cache slider: 50 MiB.
inline constexpr int64_t kPreviewCacheStep = 52428800;

// The machine's physical memory in bytes (the engine's answer unless replaced); answers the
// previous function.
std::function<uint64_t()> setPhysicalMemorySize(std::function<uint64_t()> size);

// The render-node information of a host that hands work to render nodes.
QString renderNodeText(const std::vector<RenderNodeInfo>& nodes);

class OptionsDialog : public BaseOptionsDialog {
    Q_OBJECT

public:
    OptionsDialog(QWidget* parent, int initialPage);
    ~OptionsDialog() override;

    void controlsToOptions(BaseOptions& options) override;
    void optionsToControls(const BaseOptions& options) override;

    // The help topic of the current tab, 0 when it has none.
    int currentHelpTopic() const;

public slots:
    void maxPreviewCacheSliderChange();
    void resetProfileDirButtonClick();
    void resetPresetDirButtonClick();
    void setControlsActive() override;
    void onHelpShortcutActivated() override;
    bool okButtonClick() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* zoomGroup_;
    QButtonGroup* themeGroup_;
};

}  // namespace brelka
