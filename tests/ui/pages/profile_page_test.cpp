// The noise-profile page in the test editor window over the fixture task: the size checks
// and their messages before building and fine-tuning, the most-noisy-frame choice, the
// selection texts, the automatic profile end to end (found area, clipped area, no area),
// the fine-tuning undo entries, the profile files and the Profile-menu rules.
#include "ui/pages/profile_page.h"

#include "app/remembered_folders.h"
#include "engine/core/image.h"
#include "engine/profile/filter_instance.h"
#include "host/tasks/profile_fields.h"
#include "ui/common/hooks.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/pages/profile_page_rules.h"
#include "ui/widgets/views/profile_page_view.h"
#include "ui/widgets/views/view_labels.h"
#include "tools/uiauto/ui_automation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::TestEditorWindow;
using uiauto::MessageBoxAnswer;

// The page tests compare this text as a whole, blank line included, so any rewording of the page's
// message has to be made here as well.
const QString kTooSmall = QStringLiteral(
    "Too small area to build a noise profile.\n\nThe selected area should be at least 32x32 pixels large.");
const QString kFineTuneTooSmall =
    QStringLiteral("Too small area for fine-tuning.\n\nThe selected area should be at least 16x16 pixels large.");

// Fills every channel of the frame's rectangle with a value (the frame's content changes).
void fillRect(Image& frame, int channel, const QRect& r, uint8_t value) {
    // Samples are addressed as single bytes in tightly packed rows: the sample at x = 3, y = 2 of
    // a 400-wide frame is plane[803].
    auto* plane = static_cast<uint8_t*>(frame.plane(channel));
    // QRect's right() and bottom() are inclusive (left + width - 1), hence the <= in both loops.
    // Nothing is clipped here, so the rectangle must lie inside the frame.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) plane[y * frame.width() + x] = value;
    // The samples were written through a raw pointer, so hashes taken earlier have to be dropped
    // explicitly or they would go on describing the old content.
    frame.InvalidateHashes();
}

// Two channels clipped over the whole frame: the search keeps no area of it.
void clipTwoChannels(Image& frame) {
    const QRect all(0, 0, int(frame.width()), int(frame.height()));
    // 255 is the top of the 8-bit range, which is what makes the two channels count as clipped.
    // Any further channel keeps its content.
    fillRect(frame, 0, all, 255);
    fillRect(frame, 1, all, 255);
}

// Frames of the fixture clip with a few options changed.
synthetic::TaskFramesOptions clip(int64_t width = synthetic::TaskFrames::kWidth,
                                  int64_t height = synthetic::TaskFrames::kHeight, bool buildProfile = true) {
    synthetic::TaskFramesOptions options;
    options.width = width;
    options.height = height;
    options.buildProfile = buildProfile;
    return options;
}

// Holds one window, one page and one task per test. A test normally calls start(); when the task
// needs preparing before the page sees it, the test fills task_ itself and then calls
// attachPage(). GoogleTest builds a new fixture for each test, so nothing carries over.
class ProfilePageTest : public ::testing::Test {
protected:
    // Passing false for readyProfile gives a task whose profile is not ready yet, which the tests
    // of the automatic profile need in order to see one appear.
    void start(const synthetic::TaskFramesOptions& options = {}, bool readyProfile = true) {
        task_ = EditorEnvironment::makeTask(options, readyProfile);
        attachPage();
    }
    // Needs task_ to be filled. The ASSERT macros return from this function only, so after a
    // failure here the calling test still runs on.
    void attachPage() {
        page_ = new ProfilePage;
        // The fixture never deletes page_; as the central widget it belongs to the window and goes
        // with it.
        window_.setCentralWidget(page_);
        window_.setPage(page_, kProfilePage);
        ASSERT_TRUE(page_->attachToEditor(&window_, kProfilePage));
        window_.setTask(task_.task.get());
        // A shown window of a fixed size gives the view a real viewport, which the context-menu
        // test needs for mapping image points to pointer positions.
        window_.resize(1000, 700);
        window_.show();
        view_ = page_->view();
        ASSERT_NE(view_, nullptr);
    }
    // Runs before the members are destroyed, so a job still going after a failed assertion is
    // stopped while the window, the page and the task all exist. The check covers a test that
    // ended before it had a task.
    void TearDown() override {
        if (task_.task) task_.task->stopThread(true);
    }
    ZkTask& task() { return *task_.task; }
    // Asks the task anew on each call, so a test keeps no reference to a profile variant across
    // steps that might change the current one.
    ProfileVariant& variant() { return task().currentProfile(); }
    // Waits until the task's job has ended and its finish slot ran.
    bool waitForJob() {
        // A cleared thread pointer is the sign that the job is over. Tests wrap the call in
        // ASSERT_TRUE so that a timeout ends them before they read half-finished results.
        return uiauto::waitFor([&] { return task().thread() == nullptr; }, 60000);
    }
    MainMenu* menu() { return window_.mainMenu(); }
    // Records the success of every finished build.
    void recordBuilds() {
        // Call this after the task exists and before the build starts, as earlier builds are not
        // recorded. With window_ as the context object, Qt drops the connection when the window
        // goes.
        QObject::connect(&task(), &ZkTask::finishedBuildProfile, &window_,
                         [this](ZkTask*, Bool success, ProfileSourceType) { builds_->push_back(success); });
    }
    QString undoText() {
        // The back of the stack is the newest entry, the one the next undo takes. An empty history
        // gives an empty string.
        return variant().history.undoStack().empty() ? QString() : variant().history.undoStack().back()->undoText;
    }

    // Members are destroyed in reverse order, so the environment outlives both the window and the
    // task. Keep it first.
    EditorEnvironment env_;
    TestEditorWindow window_;
    test::EditorTask task_;
    ProfilePage* page_ = nullptr;
    ProfilePageView* view_ = nullptr;
    // Gets one entry per finished build. Comparing the whole vector with {true} therefore checks
    // two things: exactly one build finished, and it succeeded.
    std::shared_ptr<std::vector<bool>> builds_ = std::make_shared<std::vector<bool>>();
};

// ---- rules without a window ---------------------------------------------------------------------------

TEST(ProfilePageRules, SizeTextsByTheSmallerSideInBothModes) {
    struct Case {
        int side;
        const char* advanced;
        const char* beginner;
    };
    // The pairs 15/16 and 511/512 pin both sides of a limit; the rows between them check one value
    // in each range. Beginner mode merges the three frequency steps of "Good" (191, 319, 511) into
    // one text.
    const Case cases[] = {{15, "", ""},
                          {16, "Size: Fine-tuning only", "Size: Too small to profile"},
                          {63, "Size: Small (High Freq)", "Size: Small"},
                          {127, "Size: Small (Mid Freq)", "Size: Small"},
                          {191, "Size: Good (Low Freq)", "Size: Good"},
                          {319, "Size: Good (Very Low Freq)", "Size: Good"},
                          {511, "Size: Good (Ultra Low Freq)", "Size: Good"},
                          {512, "Size: Best (Ultra Low Freq)", "Size: Best"}};
    for (const Case& c : cases) {
        // The side is printed on failure because the loop would otherwise not tell which row was
        // wrong.
        EXPECT_EQ(selectionSizeText(c.side, true), QString::fromLatin1(c.advanced)) << c.side;
        EXPECT_EQ(selectionSizeText(c.side, false), QString::fromLatin1(c.beginner)) << c.side;
    }
}

// The percentage is the change against the reference: 5.0 over 4.0 is 1.25, so +25%, and 3.0 over
// 4.0 is 0.75, so -25%.
TEST(ProfilePageRules, NoiseLevelTextAndItsPercentage) {
    // The flag alone suppresses the percentage, even with a usable reference of 4.0. The level is
    // shown with one decimal, so 5.04 reads 5.0.
    EXPECT_EQ(noiseLevelText(5.04f, false, 4.0f), QStringLiteral("Noise Level: 5.0"));
    EXPECT_EQ(noiseLevelText(5.0f, true, 4.0f), QStringLiteral("Noise Level: 5.0 (+25%)"));
    // The integer part, towards zero.
    EXPECT_EQ(noiseLevelText(3.0f, true, 4.0f), QStringLiteral("Noise Level: 3.0 (-25%)"));
    // No change still carries a plus sign.
    EXPECT_EQ(noiseLevelText(4.0f, true, 4.0f), QStringLiteral("Noise Level: 4.0 (+0%)"));
    // A reference that gives no number leaves the percentage out.
    EXPECT_EQ(noiseLevelText(4.0f, true, 0.0f), QStringLiteral("Noise Level: 4.0"));
    EXPECT_EQ(noiseLevelText(4.0f, true, std::numeric_limits<float>::quiet_NaN()), QStringLiteral("Noise Level: 4.0"));
    // Worked out as 4 / infinity - 1 this would be a finite -100%, so a test of the result alone
    // might let it through.
    EXPECT_EQ(noiseLevelText(4.0f, true, std::numeric_limits<float>::infinity()), QStringLiteral("Noise Level: 4.0"));
}

TEST(ProfilePageRules, MenuTableWithoutAFrameAndAfterAnUnalteredBuild) {
    // The profile is marked ready and the mode advanced, so neither of them can be the reason why
    // the entries below are off.
    ProfileMenuTerms none;
    none.profileReady = true;
    none.advancedMode = true;
    const ProfileMenuState off = profileMenuState(none);
    EXPECT_FALSE(off.undo || off.redo || off.newLoadGeneric || off.saveAndViewer || off.autoMultiFrame ||
                 off.autoCurrentFrame || off.autoFineTune || off.fineTune || off.autoCompleteAndReset ||
                 off.profileCheck);
    EXPECT_EQ(off.autoMultiFrameText, QStringLiteral("Auto Profile (Most N&oisy Frame)"));
    EXPECT_EQ(off.autoCurrentFrameText, QStringLiteral("Auto Profile (&Current Frame)"));

    // Describes a 100-pixel selection on the same area and frame as the last build, with the
    // profile untouched since. Building again would repeat that build, so the current-frame entry
    // must be off. Having a selection also changes its text from "Auto Profile" to "Build
    // Profile".
    ProfileMenuTerms built = none;
    built.frameValid = true;
    built.hasSelection = true;
    built.smallerSide = 100;
    built.sameAsLastArea = true;
    built.sameFrameAsLast = true;
    built.unalteredSinceLast = true;
    const ProfileMenuState s = profileMenuState(built);
    EXPECT_EQ(s.autoCurrentFrameText, QStringLiteral("Build Profile (&Current Frame)"));
    EXPECT_FALSE(s.autoCurrentFrame);
    EXPECT_TRUE(s.autoMultiFrame);  // the last build was not a multi-frame one
    EXPECT_FALSE(s.fineTune);
    EXPECT_FALSE(s.autoFineTune);
    // From here the terms are changed one at a time and build on each other, so each flipped entry
    // can be traced to the single field set just before it.
    built.lastWasMultiFrame = true;
    EXPECT_FALSE(profileMenuState(built).autoMultiFrame);
    built.unalteredSinceLast = false;
    EXPECT_TRUE(profileMenuState(built).autoCurrentFrame);
    EXPECT_TRUE(profileMenuState(built).fineTune);
    // Small selections refuse building; fine-tuning needs 16.
    built.smallerSide = 20;
    EXPECT_FALSE(profileMenuState(built).autoCurrentFrame);
    EXPECT_TRUE(profileMenuState(built).fineTune);
    built.smallerSide = 15;
    EXPECT_FALSE(profileMenuState(built).fineTune);
}

// ---- size checks --------------------------------------------------------------------------------------

TEST_F(ProfilePageTest, SizeChecksBeforeBuilding) {
    // The frame has to be larger than the selections below, some of which are 200 pixels high.
    start(clip(400, 300));
    // The small-area question depends on this option, so it is set explicitly instead of relying
    // on the default.
    env_.options().showProfilingWarnings = true;
    // A visible earlier report, so that the reset to an empty name and -1 can be told from a
    // report that was never set.
    window_.setLastOperation(QStringLiteral("X"), 5);
    {
        // Only the width is below 32; the height of 200 shows that the smaller side decides.
        view_->setSelectionRect(QRect(10, 10, 31, 200));
        // The answer object must exist before the page is called: the box opens inside the call,
        // and the next line already expects it to have been answered.
        MessageBoxAnswer ok(QStringLiteral("OK"));
        page_->autoBuildProfileWithCurrentFrame();
        ASSERT_TRUE(ok.answered());
        EXPECT_EQ(ok.text(), QStringLiteral("Error"));
        EXPECT_EQ(ok.informativeText(), kTooSmall);
        EXPECT_EQ(task().thread(), nullptr);
        EXPECT_EQ(window_.lastOperation, QString());
        EXPECT_EQ(window_.lastOperationValue, -1);
    }
    {
        // The small-area question; cancelling it clears the report and starts nothing.
        window_.setLastOperation(QStringLiteral("X"), 5);
        // A width of 32 passes the hard limit but stays below the recommended 128, so the page
        // asks instead of refusing.
        view_->setSelectionRect(QRect(10, 10, 32, 200));
        MessageBoxAnswer cancel(QStringLiteral("Cancel"));
        page_->autoBuildProfileWithCurrentFrame();
        ASSERT_TRUE(cancel.answered());
        EXPECT_EQ(cancel.text(), QStringLiteral("Confirm"));
        EXPECT_TRUE(cancel.informativeText().contains(QStringLiteral("The recommended size is 128x128 (or more) pixels.")));
        EXPECT_EQ(task().thread(), nullptr);
        EXPECT_EQ(window_.lastOperation, QString());
        EXPECT_EQ(window_.lastOperationValue, -1);
    }
    {
        view_->setSelectionRect(QRect(20, 20, 128, 128));
        // No box is expected here. The object is only there to notice one and to keep the test
        // from hanging on it.
        MessageBoxAnswer none(QStringLiteral("OK"));
        page_->autoBuildProfileWithCurrentFrame();
        EXPECT_FALSE(none.answered());
        ASSERT_NE(task().thread(), nullptr);
        EXPECT_EQ(int(task().thread()->jobKind()), int(ZqThread::BuildProfileAndFineTune));
        // The area is already known while the job is still running, before any result is in.
        EXPECT_EQ(page_->buildArea(), QRect(20, 20, 128, 128));
        // The job has to end before the next block, which starts a build of its own.
        ASSERT_TRUE(waitForJob());
    }
    {
        // Without warnings a small area builds at once.
        env_.options().showProfilingWarnings = false;
        // At 40 pixels this selection would raise the question with warnings on. The prepared
        // answer is Cancel, so a question that did appear would also stop the build and fail the
        // thread check.
        view_->setSelectionRect(QRect(20, 20, 40, 40));
        MessageBoxAnswer none(QStringLiteral("Cancel"));
        page_->autoBuildProfileWithCurrentFrame();
        EXPECT_FALSE(none.answered());
        EXPECT_NE(task().thread(), nullptr);
        ASSERT_TRUE(waitForJob());
    }
}

TEST_F(ProfilePageTest, FineTuningNeedsSixteenPixels) {
    start();
    // Exactly the smallest size that is accepted. It is below the 32 pixels needed for building,
    // so the two limits must stay separate.
    view_->setSelectionRect(QRect(40, 40, 16, 16));
    page_->fineTune();
    EXPECT_NE(task().thread(), nullptr);
    ASSERT_TRUE(waitForJob());

    // One pixel too narrow, with a height of 200 that cannot make up for it.
    view_->setSelectionRect(QRect(40, 10, 15, 200));
    MessageBoxAnswer ok(QStringLiteral("OK"));
    page_->fineTune();
    ASSERT_TRUE(ok.answered());
    EXPECT_EQ(ok.text(), QStringLiteral("Error"));
    EXPECT_EQ(ok.informativeText(), kFineTuneTooSmall);
    EXPECT_EQ(task().thread(), nullptr);
}

TEST_F(ProfilePageTest, AFrameTooSmallForTheSearchStartsNothing) {
    // The height of 1000 is ample, so the width of 63 alone is what stops the search. There is no
    // selection, which is why the page has to search at all.
    start(clip(63, 1000, false), false);
    MessageBoxAnswer ok(QStringLiteral("OK"));
    page_->autoBuildProfileWithMultiFrames();
    ASSERT_TRUE(ok.answered());
    EXPECT_EQ(ok.text(), QStringLiteral("Information"));
    EXPECT_TRUE(ok.informativeText().startsWith(QStringLiteral("Frame size is too small to find a uniform area")));
    EXPECT_EQ(task().thread(), nullptr);
}

TEST_F(ProfilePageTest, MostNoisyFrameBecomesTheWorkingFrameOrTheFrameStays) {
    // Equal noise in every frame: the engine names none, the frame stays.
    start();
    // With a selection in place the build uses this area, so the test is about the choice of frame
    // and not about the search for an area.
    view_->setSelectionRect(QRect(56, 0, 192, 192));
    ASSERT_EQ(task().workingImageIndex(), ZkTask::kCentralFrame);
    page_->autoBuildProfileWithMultiFrames();
    // Checked straight after the call and before waiting: the frame is chosen while the call runs,
    // not when the job finishes.
    EXPECT_EQ(task().workingImageIndex(), ZkTask::kCentralFrame);
    ASSERT_NE(task().thread(), nullptr);
    ASSERT_TRUE(waitForJob());
}

TEST_F(ProfilePageTest, MostNoisyFrameIsChosenAmongTheElevenFrames) {
    synthetic::TaskFramesOptions options = clip();
    // Index 10 is the last of the slots 0 to 10, so a comparison that stopped one frame early
    // would miss it.
    options.noisiestSlot = 10;
    start(options);
    view_->setSelectionRect(QRect(56, 0, 192, 192));
    page_->autoBuildProfileWithMultiFrames();
    EXPECT_EQ(task().workingImageIndex(), 10);
    ASSERT_TRUE(waitForJob());
}

// ---- selection texts ---------------------------------------------------------------------------------

TEST_F(ProfilePageTest, NoiseLevelTextHiddenForNarrowSelectionsAndWithoutPercentageWhileBuilding) {
    start();
    // The same outline object is reused for every selection, so the pointer stays good through the
    // changes below.
    HintGraphicsItem* outline = view_->selectionOutline();
    view_->setSelectionRect(QRect(30, 30, 15, 100));
    EXPECT_FALSE(outline->upperTextShown());
    // The text is hidden at 15 pixels, yet the selection is still measured and a first band is
    // marked.
    EXPECT_EQ(page_->markedBands()[0] >= 0, true);

    view_->setSelectionRect(QRect(30, 30, 100, 100));
    ASSERT_TRUE(outline->upperTextShown());
    EXPECT_TRUE(outline->upperCaption().startsWith(QStringLiteral("Noise Level: ")));
    EXPECT_TRUE(outline->upperCaption().contains(QLatin1Char('%')));

    // While a profile job runs the percentage is left out.
    view_->setSelectionRect(QRect(20, 20, 200, 200));
    env_.options().showProfilingWarnings = false;
    page_->autoBuildProfileWithCurrentFrame();
    // The caption check below means something only while the job runs, so this has to hold first.
    ASSERT_TRUE(task().isProfileJobRunning());
    // A new selection makes the page write the caption again, this time during the job.
    view_->setSelectionRect(QRect(30, 30, 100, 100));
    EXPECT_TRUE(outline->upperCaption().startsWith(QStringLiteral("Noise Level: ")));
    EXPECT_FALSE(outline->upperCaption().contains(QLatin1Char('%')));
    ASSERT_TRUE(waitForJob());

    // Removing the selection forgets the marked bands.
    QSignalSpy changed(page_, &ProfilePage::eqMeasurementsChanged);
    // Clearing must announce the change exactly once and set all three bands back to -1, the value
    // for no band.
    view_->clearSelection();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(page_->markedBands(), (std::array<int, 3>{-1, -1, -1}));
    EXPECT_FALSE(page_->selectionMeasurement().done);
}

TEST_F(ProfilePageTest, SizeTextWhileDragging) {
    start();
    HintGraphicsItem* outline = view_->selectionOutline();
    view_->setSelectionRect(QRect(0, 0, 100, 100));
    // Emitting the signal with true stands in for a drag in progress. Setting the rectangle from
    // code brings up the noise level instead of the size.
    emit view_->selectionChanged(true);
    EXPECT_EQ(outline->upperCaption(), QStringLiteral("Size: Small (Mid Freq)"));
    window_.setEditorMode(kBeginnerMode);
    // The signal is repeated so that the caption is written anew in the new mode: a side of 100
    // loses its "(Mid Freq)" part.
    emit view_->selectionChanged(true);
    EXPECT_EQ(outline->upperCaption(), QStringLiteral("Size: Small"));
}

// ---- automatic profile end to end ---------------------------------------------------------------------

TEST_F(ProfilePageTest, AutoProfileFindsTheFlatRegion) {
    start({}, false);
    ASSERT_FALSE(profileReady(variant().profile));
    recordBuilds();
    // With no selection and no ready profile, the page has to find an area by itself.
    page_->autoBuildProfileWithMultiFrames();
    ASSERT_NE(task().thread(), nullptr);
    ASSERT_TRUE(waitForJob());
    EXPECT_EQ(*builds_, std::vector<bool>{true});
    EXPECT_TRUE(profileReady(variant().profile));
    EXPECT_EQ(undoText(), QStringLiteral("Undo Auto Profile"));
    EXPECT_EQ(window_.lastOperation, QStringLiteral("AP"));
    EXPECT_GE(window_.lastOperationValue, 0);
    // The selection lies on the found area inside the flat region, and the marker with it.
    ASSERT_TRUE(view_->hasSelection());
    const synthetic::FrameRegion flat = task_.frames->flatRegion();
    const QRect flatRect(int(flat.left), int(flat.top), int(flat.width), int(flat.height));
    // Containment is checked and not equality, because the search may settle on an area smaller
    // than the flat region.
    EXPECT_TRUE(flatRect.contains(view_->selectionRect())) << view_->selectionRect().x();
    EXPECT_EQ(page_->buildArea(), view_->selectionRect());
    // The variant remembers both the area and the frame the profile came from; the marker checked
    // below depends on them.
    EXPECT_EQ(variant().sampleArea, view_->selectionRect());
    EXPECT_EQ(variant().sampleFrame, task().workingImageIndex());
    // The marker shows once the selection no longer covers it, drawn as on this frame.
    view_->clearSelection();
    EXPECT_TRUE(view_->mainSampleOutline()->isVisible());
    EXPECT_EQ(view_->currentMainSamplePen().style(), Qt::SolidLine);
}

TEST_F(ProfilePageTest, AutoProfileWithoutAUsableRegion) {
    start(clip(synthetic::TaskFrames::kWidth, synthetic::TaskFrames::kHeight, false), false);
    // Every frame is clipped, so the result does not depend on which one the page works on.
    for (ImageIO* frame : task_.frames->frames) clipTwoChannels(*frame);
    // This box appears when the job finishes, not inside the call that starts it, so the answer
    // object must stay alive through waitForJob().
    MessageBoxAnswer ok(QStringLiteral("OK"));
    page_->autoBuildProfileWithCurrentFrame();
    ASSERT_TRUE(waitForJob());
    ASSERT_TRUE(ok.answered());
    EXPECT_TRUE(ok.informativeText().startsWith(QStringLiteral("Brelka Video cannot automatically find a uniform area.")))
        << ok.informativeText().toStdString();
    EXPECT_FALSE(profileReady(variant().profile));
}

TEST_F(ProfilePageTest, ClippedFlatRegionAsksAndCancelLeavesEverything) {
    start(clip(synthetic::TaskFrames::kWidth, synthetic::TaskFrames::kHeight, false), false);
    const synthetic::FrameRegion flat = task_.frames->flatRegion();
    // Only channel 0 is clipped here. One clipped channel still leaves an area to offer, so the
    // page asks; with two clipped channels the test above gets no area and a plain message.
    for (ImageIO* frame : task_.frames->frames)
        fillRect(*frame, 0, QRect(int(flat.left), int(flat.top), int(flat.width), int(flat.height)), 255);
    // Taken before the build, because cancelling must not add an undo entry.
    const size_t history = variant().history.undoStack().size();
    recordBuilds();
    MessageBoxAnswer cancel(QStringLiteral("Cancel"));
    page_->autoBuildProfileWithCurrentFrame();
    ASSERT_TRUE(waitForJob());
    ASSERT_TRUE(cancel.answered());
    EXPECT_TRUE(cancel.informativeText().startsWith(
        QStringLiteral("Brelka Video cannot automatically find a large uniform area.")))
        << cancel.informativeText().toStdString();
    EXPECT_FALSE(profileReady(variant().profile));
    EXPECT_EQ(variant().history.undoStack().size(), history);
    EXPECT_TRUE(isNoArea(page_->buildArea()));
    // The job itself counts as successful, since it did find an area. The refusal comes
    // afterwards, from the user's answer, so a successful build signal does not prove that the
    // profile changed.
    EXPECT_EQ(*builds_, std::vector<bool>{true});
}

TEST_F(ProfilePageTest, FineTuningMakesItsUndoEntries) {
    start();
    page_->autoFineTune();
    ASSERT_TRUE(waitForJob());
    EXPECT_EQ(undoText(), QStringLiteral("Undo Auto Fine-Tune"));
    EXPECT_EQ(window_.lastOperation, QStringLiteral("AFT"));
    // Kept as the reference: the manual fine-tune must move away from this hash, and a single undo
    // must bring exactly this content back.
    const uint64_t afterAuto = FilterInstance::profileContentHash(variant().profile);

    view_->setSelectionRect(QRect(30, 30, 100, 100));
    page_->fineTune();
    ASSERT_TRUE(waitForJob());
    EXPECT_EQ(undoText(), QStringLiteral("Undo Manual Fine-Tune"));
    EXPECT_EQ(window_.lastOperation, QStringLiteral("FT"));
    EXPECT_NE(FilterInstance::profileContentHash(variant().profile), afterAuto);
    page_->undo();
    EXPECT_EQ(FilterInstance::profileContentHash(variant().profile), afterAuto);
}

TEST_F(ProfilePageTest, StartUpEventRunsThePendingWork) {
    // Automatic profiling pending: the page shows itself and builds from the current frame.
    task_ = EditorEnvironment::makeTask(clip(), false);
    // The flags have to be set before attachPage(), as the page looks for pending work when it
    // gets its task. That is why this test does not use start(). The first flag asks for the
    // automatic profile, the second for a fine-tune.
    task().setBackgroundFlags(true, false);
    attachPage();
    // Waits for the report and not for the thread to end: before the posted event is delivered
    // there is no thread either, so waitForJob() would return at once.
    ASSERT_TRUE(uiauto::waitFor([&] { return window_.lastOperation == QStringLiteral("AP"); }, 60000));
    EXPECT_EQ(window_.shownPages, QList<int>({kProfilePage}));
    EXPECT_TRUE(profileReady(variant().profile));
    EXPECT_EQ(undoText(), QStringLiteral("Undo Auto Profile"));
    // The event is posted once: a later task change starts nothing.
    task().setBackgroundFlags(false, true);
    // Taking the task away and giving it back is a real task change with a fine-tune pending,
    // which would start a job if the event were posted again.
    window_.setTask(nullptr);
    window_.setTask(task_.task.get());
    // Delivers whatever has been posted, so the check below is not passed merely because an event
    // is still in the queue.
    QCoreApplication::processEvents();
    EXPECT_EQ(task().thread(), nullptr);
}

TEST_F(ProfilePageTest, StartUpEventRunsAPendingFineTune) {
    task_ = EditorEnvironment::makeTask(clip(), true);
    task().setBackgroundFlags(false, true);
    attachPage();
    ASSERT_TRUE(uiauto::waitFor([&] { return window_.lastOperation == QStringLiteral("AFT"); }, 60000));
    // Unlike the pending automatic profile, a pending fine-tune works without bringing the page to
    // the front.
    EXPECT_TRUE(window_.shownPages.isEmpty());
    EXPECT_EQ(undoText(), QStringLiteral("Undo Auto Fine-Tune"));
}

// ---- files and menus ----------------------------------------------------------------------------------

TEST_F(ProfilePageTest, CurrentFrameEntryFollowsTheProfileChecksum) {
    start();
    env_.options().showProfilingWarnings = false;
    view_->setSelectionRect(QRect(30, 30, 150, 150));
    page_->autoBuildProfileWithCurrentFrame();
    ASSERT_TRUE(waitForJob());
    // The menu is refreshed by hand so that the checks read the state after the build.
    window_.updateControlsState();
    EXPECT_FALSE(menu()->autoProfileCurrentFrameAction->isEnabled());
    EXPECT_EQ(menu()->autoProfileCurrentFrameAction->text(), QStringLiteral("Build Profile (&Current Frame)"));
    // One equalizer point changed: the checksum differs from the build's.
    variant().beginEqualizerChange();
    // The change is enclosed in a begin and end pair, the way an edit of the equalizer is made,
    // and must be closed before the menu is refreshed.
    variant().setEqualizerPoint(1, 4, 1.5f, 1, 0, 0);
    variant().endEqualizerChange();
    window_.updateControlsState();
    EXPECT_TRUE(menu()->autoProfileCurrentFrameAction->isEnabled());
}

TEST_F(ProfilePageTest, WithoutAValidFrameEveryEntryIsDisabled) {
    synthetic::TaskFramesOptions options = clip();
    options.placeholders = {7};
    // The profile is ready by default, so a missing profile cannot be what disables the entries.
    start(options);
    window_.updateControlsState();
    // The casts give every element the same type, without which the braced list could not be
    // deduced.
    for (QAction* action : {static_cast<QAction*>(menu()->profileUndoAction), static_cast<QAction*>(menu()->profileRedoAction),
                            static_cast<QAction*>(menu()->newProfileAction), static_cast<QAction*>(menu()->loadProfileAction),
                            static_cast<QAction*>(menu()->genericProfileAction), static_cast<QAction*>(menu()->saveProfileAction),
                            static_cast<QAction*>(menu()->profileViewerAction),
                            static_cast<QAction*>(menu()->autoProfileMultiFrameAction),
                            static_cast<QAction*>(menu()->autoProfileCurrentFrameAction),
                            static_cast<QAction*>(menu()->profileCheckAction)}) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    // With no selection the entries carry the "Auto Profile" wording, even while they are
    // disabled.
    EXPECT_EQ(menu()->autoProfileMultiFrameAction->text(), QStringLiteral("Auto Profile (Most N&oisy Frame)"));
    EXPECT_EQ(menu()->autoProfileCurrentFrameAction->text(), QStringLiteral("Auto Profile (&Current Frame)"));
}

TEST_F(ProfilePageTest, GenericProfileToggles) {
    start({}, false);
    page_->toggleGenericProfile();
    ASSERT_TRUE(isGenericProfile(variant().profile));
    EXPECT_EQ(page_->previewMode(), ProfilePage::kProfileCheckPreview);
    EXPECT_EQ(undoText(), QStringLiteral("Undo Generic Profile"));
    // The second toggle does not undo the first. It makes a new, empty profile with its own undo
    // entry, and the preview returns to the original picture.
    page_->toggleGenericProfile();
    EXPECT_FALSE(profileReady(variant().profile));
    EXPECT_EQ(undoText(), QStringLiteral("Undo New Profile"));
    EXPECT_EQ(page_->previewMode(), ProfilePage::kShowOriginalPreview);
}

TEST_F(ProfilePageTest, ContextMenuByThePointersPlace) {
    start();
    // A side of 20 lies between the limits of 16 and 32, so fine-tuning is offered and both build
    // entries are refused.
    view_->setSelectionRect(QRect(20, 20, 20, 20));
    QStringList texts;
    QList<bool> enabled;
    UiHooks hooks = defaultUiHooks();
    // Replaces showing the menu, which would wait for a user. The lists are cleared first because
    // the same hook serves both requests below.
    hooks.runMenu = [&](QMenu* menu, const QPoint&) -> QAction* {
        texts.clear();
        enabled.clear();
        for (QAction* action : menu->actions()) {
            texts.append(action->text());
            enabled.append(action->isEnabled());
        }
        QAction* first = menu->actions().first();
        // The first menu starts with a disabled entry, so nothing is triggered there; the second
        // one's only entry is enabled and makes the selection that is checked at the end.
        if (first->isEnabled()) first->trigger();
        return first;
    };
    // Declared after the lists that the hook captures by reference, so it is destroyed before
    // them.
    ScopedUiHooks scoped(hooks);
    // Over the selection: the build entries, refused for a 20-pixel selection, and fine-tuning.
    emit view_->customContextMenuRequested(view_->mapFromScene(QPointF(30, 30)));
    EXPECT_EQ(texts, QStringList({QStringLiteral("Build Profile (Most N&oisy Frame)"),
                                  QStringLiteral("Build Profile (&Current Frame)"),
                                  QStringLiteral("&Manual Fine-Tune")}));
    EXPECT_EQ(enabled, QList<bool>({false, false, true}));
    // Over the image outside the selection: one entry that puts a 192 x 192 selection there.
    const QPoint outside = view_->mapFromScene(QPointF(200, 120));
    QMouseEvent move(QEvent::MouseMove, outside, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The page goes by the zone under the pointer, which the view learns from mouse moves. The
    // move must therefore be sent before the menu is requested; sendEvent() delivers it at once.
    QCoreApplication::sendEvent(view_->viewport(), &move);
    ASSERT_EQ(view_->currentHoverZone(), int(ZoomSelectView::kZoneOutside));
    emit view_->customContextMenuRequested(outside);
    EXPECT_EQ(texts, QStringList({QStringLiteral("&Select Area Here\tDouble Click")}));
    EXPECT_EQ(view_->selectionRect().size(), QSize(192, 192));
}

// Adds file dialogs that answer themselves. The hooks capture this object, so scoped_ stays the
// last member and is destroyed before the folder and the lists they use.
class ProfilePageFilesTest : public ProfilePageTest {
protected:
    // Answers the file dialogs with a name in the temporary folder and keeps what was asked.
    void answerDialogs(const QString& name) {
        UiHooks hooks = defaultUiHooks();
        hooks.saveFileName = [this, name](const FileDialogRequest& request) {
            requests.append(request.folder);
            captions.append(request.caption);
            // An empty name means the dialog accepts the path it was offered, which lets a test
            // check the suggestion itself.
            return name.isEmpty() ? request.folder : folder_.filePath(name);
        };
        hooks.openFileName = [this, name](const FileDialogRequest& request) {
            requests.append(request.folder);
            captions.append(request.caption);
            return folder_.filePath(name);
        };
        scoped_ = std::make_unique<ScopedUiHooks>(hooks);
    }
    QTemporaryDir folder_;
    QStringList requests;
    QStringList captions;
    std::unique_ptr<ScopedUiHooks> scoped_;
};

TEST_F(ProfilePageFilesTest, SavedProfileLoadsBackEqual) {
    start();
    const uint64_t original = FilterInstance::profileContentHash(variant().profile);
    answerDialogs(QStringLiteral("Camera.DNP"));
    page_->saveProfile();
    // The upper-case extension counts as the right one: the name is kept and no second ".dnp" is
    // added.
    ASSERT_TRUE(QFileInfo::exists(folder_.filePath(QStringLiteral("Camera.DNP"))));
    EXPECT_EQ(captions.last(), QStringLiteral("Save Device Noise Profile As"));
    // The profile is emptied first, otherwise the equal hash after loading would prove nothing.
    page_->newProfile();
    ASSERT_FALSE(profileReady(variant().profile));
    page_->loadProfile();
    EXPECT_EQ(captions.last(), QStringLiteral("Load Device Noise Profile"));
    ASSERT_TRUE(profileReady(variant().profile));
    EXPECT_EQ(FilterInstance::profileContentHash(variant().profile), original);
    EXPECT_TRUE(undoText().startsWith(QStringLiteral("Undo Load Profile: ")));
}

TEST_F(ProfilePageFilesTest, ExtensionRuleAndLoadError) {
    start();
    // A foreign extension is kept as part of the name and the right one is added behind it:
    // noise.txt becomes noise.txt.dnp.
    answerDialogs(QStringLiteral("noise.txt"));
    page_->saveProfile();
    EXPECT_TRUE(QFileInfo::exists(folder_.filePath(QStringLiteral("noise.txt.dnp"))));
    // A file that is no profile: the information box, nothing changes.
    QFile bad(folder_.filePath(QStringLiteral("bad.dnp")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a profile");
    // Closing writes the buffered bytes to disk before the page reads the file.
    bad.close();
    const uint64_t before = FilterInstance::profileContentHash(variant().profile);
    MessageBoxAnswer ok(QStringLiteral("OK"));
    page_->loadProfile(folder_.filePath(QStringLiteral("bad.dnp")));
    ASSERT_TRUE(ok.answered());
    EXPECT_EQ(ok.text(), QStringLiteral("Information"));
    EXPECT_EQ(FilterInstance::profileContentHash(variant().profile), before);
}

TEST_F(ProfilePageFilesTest, ExifWithTheSpecialName) {
    start();
    // These bytes are no real image. They have to come back exactly as stored, so saving must copy
    // them without decoding.
    const QByteArray kept("camera data of the frame");
    ASSERT_TRUE(variant().profile.setEmbeddedImage(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kept.data()), size_t(kept.size()))));
    answerDialogs(QString());
    // The dialog is answered with the suggested path.
    rememberProfileSaveFolder(folder_.path());
    page_->saveProfileEXIFToFile(true);
    // Guards the calls to last() below, which must not be made on an empty list.
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(QFileInfo(requests.last()).fileName(), QStringLiteral("2291477921"));
    EXPECT_EQ(captions.last(), QStringLiteral("Save EXIF From Device Noise Profile As"));
    // The suggested name has no extension; ".dnp.tif" is added when the file is written.
    QFile written(folder_.filePath(QStringLiteral("2291477921.dnp.tif")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kept);
}

}  // namespace
}  // namespace brelka
