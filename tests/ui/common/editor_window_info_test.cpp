/*
 * Checks the read-only view of the current editor window through which other code asks for
 * settings, source frame and modes. A window is registered together with an optional object that
 * answers these reads, and without one the answers are fixed defaults. The tests go through
 * registering, destroying and clearing, and after each loss ask again and expect the defaults.
 */
#include "ui/common/editor_window_info.h"

#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "ui/common/dialog_placement.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

// An editor window stand-in that answers fixed values.
class FakeEditorWindow : public QWidget, public EditorWindowInfo {
public:
    // The settings and the frame are members, so the references and pointers handed out are valid
    // only while the window lives.
    FakeEditorWindow() {
        settings.temporalRadius = 4;
        frame.Allocate(64, 48, ImageBitDepth::UInt16, false);
        frame.LabelField(ImageField::Upper);
    }
    const UserFilterParameters& currentFilterSettings() const override { return settings; }
    const Image* sourceFrame() const override { return &frame; }
    int featureFlags() const override { return kShowGammaSelector; }
    int editorMode() const override { return kBeginnerMode; }
    int previewViewerMode() const override { return 5; }
    QString previewViewerModeName() const override { return QStringLiteral("Cr Channel Frequencies"); }
    int previewFreqImageKind() const override { return 2; }

    UserFilterParameters settings;
    Image frame;
};

class EditorWindowInfoTest : public ::testing::Test {
protected:
    // Registration is global; without this a window of one test could answer in the next.
    void TearDown() override { setCurrentEditorWindow(nullptr); }
};

void expectNoWindowAnswers(const EditorWindowInfo& info) {
    // Compares addresses: the answer must be the shared factory settings object itself, not an
    // equal copy.
    EXPECT_EQ(&info.currentFilterSettings(), &factoryDefaultSettings());
    EXPECT_EQ(info.sourceFrame(), nullptr);
    EXPECT_EQ(info.featureFlags(), 0);
    EXPECT_EQ(info.editorMode(), kAdvancedMode);
    EXPECT_EQ(info.previewViewerMode(), 0);
    EXPECT_EQ(info.previewViewerModeName(), QStringLiteral("Normal"));
    EXPECT_EQ(info.previewFreqImageKind(), 0);
}

TEST_F(EditorWindowInfoTest, WithoutWindowAnswersTheDefaults) {
    expectNoWindowAnswers(currentEditorWindowInfo());
    // A window registered without its reads also answers the defaults.
    QWidget plain;
    setCurrentEditorWindow(&plain);
    EXPECT_EQ(currentEditorWindow(), &plain);
    expectNoWindowAnswers(currentEditorWindowInfo());
}

TEST_F(EditorWindowInfoTest, AnswersTheRegisteredWindowUntilItGoes) {
    auto window = std::make_unique<FakeEditorWindow>();
    // The same object is passed twice because it converts to two bases: the widget whose life is
    // followed, and the interface that answers the reads.
    setCurrentEditorWindow(window.get(), window.get());
    // This reference is used only while the window lives; after the reset below the test fetches a
    // new one.
    const EditorWindowInfo& info = currentEditorWindowInfo();
    EXPECT_EQ(info.currentFilterSettings().temporalRadius, 4);
    ASSERT_NE(info.sourceFrame(), nullptr);
    EXPECT_EQ(info.sourceFrame()->width(), 64);
    EXPECT_EQ(info.sourceFrame()->field(), ImageField::Upper);
    EXPECT_EQ(info.featureFlags(), kShowGammaSelector);
    EXPECT_EQ(info.editorMode(), kBeginnerMode);
    EXPECT_EQ(info.previewViewerMode(), 5);
    EXPECT_EQ(info.previewFreqImageKind(), 2);

    // A destroyed window takes its reads along.
    window.reset();
    // Nothing unregisters the window here; its destruction alone has to clear both pointers.
    EXPECT_EQ(currentEditorWindow(), nullptr);
    expectNoWindowAnswers(currentEditorWindowInfo());

    // Clearing the pointer clears the reads, and a later plain window does not revive them.
    auto again = std::make_unique<FakeEditorWindow>();
    setCurrentEditorWindow(again.get(), again.get());
    // The window decides: with a null window the reads passed beside it are ignored, although
    // `again` is still alive.
    setCurrentEditorWindow(nullptr, again.get());
    expectNoWindowAnswers(currentEditorWindowInfo());
    QWidget plain;
    // Would answer from `again` if the reads had been kept apart from the window they came with.
    setCurrentEditorWindow(&plain);
    expectNoWindowAnswers(currentEditorWindowInfo());
}

}  // namespace
}  // namespace brelka
