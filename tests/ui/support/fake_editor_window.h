// An editor window stand-in, the current editor window while it lives: the factory filter
// settings, Advanced Mode, and the source frame, feature flags and preview viewer mode its
// setup names.
//
//   test::FakeEditorWindow editor({.width = 320, .height = 240});
#pragma once

#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "ui/common/editor_window_info.h"

#include <QString>
#include <QWidget>

#include <cstdint>

namespace brelka::test {

class FakeEditorWindow : public QWidget, public EditorWindowInfo {
public:
    struct Setup {
        // The source frame: 8 bits in colour, left empty without `allocate`.
        int64_t width = 1920;
        int64_t height = 1080;
        bool allocate = true;
        bool alpha = false;
        ImageField field = ImageField::Whole;
        int featureFlags = 0;
        int viewerMode = 0;
        QString viewerModeName = QStringLiteral("Normal");
        int freqImageKind = 0;
    };

    explicit FakeEditorWindow(const Setup& setup) : setup_(setup) {
        if (setup.allocate) frame.Allocate(setup.width, setup.height, ImageBitDepth::UInt8, false, setup.alpha);
        frame.LabelField(setup.field);
        setCurrentEditorWindow(this, this);
    }
    ~FakeEditorWindow() override { setCurrentEditorWindow(nullptr); }
    FakeEditorWindow(const FakeEditorWindow&) = delete;
    FakeEditorWindow& operator=(const FakeEditorWindow&) = delete;

    const UserFilterParameters& currentFilterSettings() const override { return factoryDefaultSettings(); }
    const Image* sourceFrame() const override { return &frame; }
    int featureFlags() const override { return setup_.featureFlags; }
    int editorMode() const override { return kAdvancedMode; }
    int previewViewerMode() const override { return setup_.viewerMode; }
    QString previewViewerModeName() const override { return setup_.viewerModeName; }
    int previewFreqImageKind() const override { return setup_.freqImageKind; }

    Image frame;

private:
    Setup setup_;
};

}  // namespace brelka::test
