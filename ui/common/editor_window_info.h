// What the dialogs read of the open editor window. The editor window implements this
// interface and registers itself with setCurrentEditorWindow (dialog_placement.h); the
// dialogs read it through currentEditorWindowInfo(), so that they need not link the editor.
#pragma once

#include <QString>

namespace brelka {

class Image;
struct UserFilterParameters;

// Editor modes.
inline constexpr int kBeginnerMode = 0;
inline constexpr int kAdvancedMode = 1;

// Feature flags an editor window is opened with (bits of featureFlags()).
inline constexpr int kShowScanTypeSelector = 1 << 0;
inline constexpr int kShowGammaSelector = 1 << 1;

class EditorWindowInfo {
public:
    virtual ~EditorWindowInfo() = default;

    // The current filter settings of the window's task (its current preset variant).
    virtual const UserFilterParameters& currentFilterSettings() const = 0;
    // The task's source frame; null when the task has none.
    virtual const Image* sourceFrame() const = 0;
    // The flags the window was opened with.
    virtual int featureFlags() const = 0;
    // kBeginnerMode or kAdvancedMode.
    virtual int editorMode() const = 0;
    // The viewer mode of the filter-settings page (0 to 6), its translated name and the
    // frequency-image kind it needs (0 none, 1 to 3 the bands of Y, Cr, Cb, 4 the
    // enhanced-contrast channels).
    virtual int previewViewerMode() const = 0;
    virtual QString previewViewerModeName() const = 0;
    virtual int previewFreqImageKind() const = 0;
};

// The answers without an editor window: the built-in filter settings, no source frame,
// no flags, Advanced Mode and viewer mode 0 ("Normal", kind 0).
class NoEditorWindowInfo : public EditorWindowInfo {
public:
    const UserFilterParameters& currentFilterSettings() const override;
    const Image* sourceFrame() const override { return nullptr; }
    int featureFlags() const override { return 0; }
    int editorMode() const override { return kAdvancedMode; }
    int previewViewerMode() const override { return 0; }
    QString previewViewerModeName() const override;
    int previewFreqImageKind() const override { return 0; }
};

// The registered window's answers while that window exists, else NoEditorWindowInfo's.
const EditorWindowInfo& currentEditorWindowInfo();

}  // namespace brelka
