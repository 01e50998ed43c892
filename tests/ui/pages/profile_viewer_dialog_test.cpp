// The profile viewer over the fixture task's profiles, offscreen: the form, the Base / Tuned
// choice, the figures of a built, a generic, a mono and a clipped profile, the kept sample
// and the help shortcut.
#include "ui/pages/profile_viewer_dialog.h"

#include "engine/profile/building/profile_analysis.h"
#include "host/tasks/profile_fields.h"
#include "host/user_guide.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/widgets/controls/histogram_widget.h"
#include "ui/widgets/views/zoom_view.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QShortcut>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

// Opens the profile viewer on tasks whose current profile was built, adjusted, loaded as generic
// or stripped of its sample, and compares the labels, bars and enabled groups with figures
// computed directly from the same profile. Each test prepares the task's profile first and
// constructs the dialog afterwards, so the dialog sees the finished state. The user guide's
// location is shared by the whole process and is reset before each test. This function registers
// the compiled-in generic profiles; it is declared outside the namespace because Qt's resource
// compiler generates it at global scope.
int qInitResources_generic_profiles();

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::EditorTask;

// Rounds halves up, so 0.875 gives 87.5 + 0.5 = 88 and the text 88%. The floor already yields a
// whole number; lround just turns it into an integer, so no decimals are printed.
QString percent(double value) { return QString::number(std::lround(std::floor(100.0 * value + 0.5))) + "%"; }

class ProfileViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static local runs the registration once per process, however many tests use the
        // fixture.
        static const bool registered = (qInitResources_generic_profiles(), true);
        (void)registered;
        // Clears a guide location that an earlier test may have left behind, for instance by
        // stopping at a failed assertion.
        forgetUserGuide();
    }
    // A reference into the task, not a copy: changes made through it reach a dialog built on the
    // same task, and it is valid only as long as the task lives.
    DeviceNoiseProfile& profile(EditorTask& t) { return t.task->currentProfile().profile; }

    EditorEnvironment env_;
};

TEST_F(ProfileViewerTest, FormAndBuiltProfileFigures) {
    EditorTask t = EditorEnvironment::makeTask();
    ASSERT_TRUE(profileReady(profile(t)));
    ProfileViewerDialog dialog(nullptr, t.task.get());
    dialog.show();

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Profile Viewer"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_TRUE(dialog.metadataWidget->isHidden());
    EXPECT_EQ(dialog.noiseSampleWrapperFrame->objectName(), QStringLiteral("ProfileSampleViewFrame"));
    EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(16, 0, 16, 1));
    EXPECT_EQ(dialog.layout()->spacing(), 12);
    EXPECT_FALSE(dialog.buttonBox->centerButtons());
    EXPECT_EQ(dialog.size(), dialog.sizeHint());
    // Equal limits mean that the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

    // The fixture's profile keeps its default adjustments: the choice shows, disabled.
    EXPECT_FALSE(dialog.profileTypeWidget->isHidden());
    EXPECT_FALSE(dialog.profileTypeWidget->isEnabled());
    EXPECT_TRUE(dialog.profileTypeBaseRadioButton->isChecked());
    EXPECT_EQ(dialog.tunedProfile(), nullptr);

    const DeviceNoiseProfile& p = profile(t);
    float average, sample, freq[5], y, cb, cr;
    // Fills all the figures in one call. The chroma results arrive as Cb and then Cr, the reverse
    // of the order in which the dialog's rows show them.
    profileStatistics(p, average, sample, freq, y, cb, cr);
    EXPECT_EQ(dialog.profileQualityLabel->text(), percent(profileQuality(p)));
    EXPECT_EQ(dialog.allLevelValueLabel->text(), QString::number(average, 'f', 2));
    EXPECT_EQ(dialog.sampleLevelValueLabel->text(), QString::number(sample, 'f', 2));
    EXPECT_EQ(dialog.xLevelValueLabel->text(), QString::number(y, 'f', 2));
    // The rows cross over here: the y row shows Cr and the z row shows Cb, while the x row above
    // is luminance.
    EXPECT_EQ(dialog.yLevelValueLabel->text(), QString::number(cr, 'f', 2));
    EXPECT_EQ(dialog.zLevelValueLabel->text(), QString::number(cb, 'f', 2));
    EXPECT_EQ(dialog.lfValueLabel->text(), QString::number(freq[2], 'f', 2));
    // All ten figures share one scale, so the bars of different groups can be compared. A maximum
    // taken per group would fail the two checks below whenever the groups peak at different
    // values.
    float maximum = std::max({average, sample, y, cb, cr});
    for (float f : freq) maximum = std::max(maximum, f);
    EXPECT_FLOAT_EQ(float(dialog.hfHist->maximum()), maximum);
    EXPECT_FLOAT_EQ(float(dialog.xLevelHist->maximum()), maximum);
    EXPECT_EQ(dialog.xLevelLabel->text(), QStringLiteral("Luminance"));
    EXPECT_EQ(dialog.zLevelLabel->text(), QStringLiteral("Cb"));
    EXPECT_EQ(dialog.yLevelHist->barColor(), QColor(255, 128, 128));
    EXPECT_EQ(dialog.allLevelHist->barColor(), QColor(0, 128, 128));
    EXPECT_EQ(dialog.fineTuningLabel->text(), percent(matrixCompleteness(p.matrices)));
    EXPECT_TRUE(dialog.qualityGroupBox->isEnabled());
    EXPECT_TRUE(dialog.fineTuningGroupBox->isEnabled());
    EXPECT_EQ(dialog.clippingLabel->text(), QStringLiteral("not detected"));
    EXPECT_TRUE(dialog.uniformityYLabel->text().endsWith('%'));
    EXPECT_NE(dialog.uniformityCrLabel->text(), QStringLiteral("N/A"));

    // The kept sample is shown at 100 %.
    EXPECT_EQ(dialog.noSampleItem(), nullptr);
    EXPECT_EQ(dialog.sampleImage().width(), p.sampleWidth());
    EXPECT_EQ(dialog.noiseSampleView->currentZoomIndex(), 8);
    EXPECT_EQ(dialog.noiseSampleView->size(), QSize(326, 326));
}

TEST_F(ProfileViewerTest, AdjustedProfileSwitchesToItsTunedCopyOnce) {
    EditorTask t = EditorEnvironment::makeTask();
    profile(t).filterDefaults[1] = 2.0f;  // overall noise level twice as high
    // The profile's contents were edited directly, so a hash computed earlier would no longer
    // describe them.
    profile(t).invalidateHash();
    ProfileViewerDialog dialog(nullptr, t.task.get());
    EXPECT_TRUE(dialog.profileTypeWidget->isEnabled());
    const QString base = dialog.allLevelValueLabel->text();

    // Switching the radio button makes the tuned copy available; its statistics, not those of the
    // task's own profile, must now fill the labels.
    dialog.profileTypeActualRadioButton->setChecked(true);
    const DeviceNoiseProfile* tuned = dialog.tunedProfile();
    ASSERT_NE(tuned, nullptr);
    float average, sample, freq[5], y, cb, cr;
    profileStatistics(*tuned, average, sample, freq, y, cb, cr);
    EXPECT_EQ(dialog.allLevelValueLabel->text(), QString::number(average, 'f', 2));
    // Guards against a switch that changes nothing: without this, a tuned copy equal to the base
    // would pass the check above.
    EXPECT_NE(dialog.allLevelValueLabel->text(), base);

    dialog.profileTypeBaseRadioButton->setChecked(true);
    EXPECT_EQ(dialog.allLevelValueLabel->text(), base);
    dialog.profileTypeActualRadioButton->setChecked(true);
    // The same pointer shows that the second switch reuses the first copy instead of making
    // another.
    EXPECT_EQ(dialog.tunedProfile(), tuned);
}

TEST_F(ProfileViewerTest, GenericProfile) {
    EditorTask t = EditorEnvironment::makeTask({}, false);
    // Zero is the success result. The load has to come before the dialog, which picks its layout
    // from the kind of profile.
    ASSERT_EQ(t.task->currentProfile().loadGenericProfile(false, 0), 0);
    ASSERT_TRUE(isGenericProfile(profile(t)));
    ProfileViewerDialog dialog(nullptr, t.task.get());
    dialog.show();
    EXPECT_TRUE(dialog.profileTypeWidget->isHidden());
    // With a generic profile there is no choice to make: the radio buttons are hidden and the
    // tuned copy exists from the start, so its figures are shown without any click.
    ASSERT_NE(dialog.tunedProfile(), nullptr);
    float average, sample, freq[5], y, cb, cr;
    profileStatistics(*dialog.tunedProfile(), average, sample, freq, y, cb, cr);
    EXPECT_EQ(dialog.allLevelValueLabel->text(), QString::number(average, 'f', 2));
    EXPECT_FALSE(dialog.qualityGroupBox->isEnabled());
    EXPECT_FALSE(dialog.fineTuningGroupBox->isEnabled());
    EXPECT_EQ(dialog.fineTuningLabel->text(), QStringLiteral("n/a"));
}

TEST_F(ProfileViewerTest, MonoClipHasNoColourFigures) {
    synthetic::TaskFramesOptions options;
    options.mono = true;
    EditorTask t = EditorEnvironment::makeTask(options);
    ASSERT_TRUE(profileReady(profile(t)));
    ProfileViewerDialog dialog(nullptr, t.task.get());
    EXPECT_EQ(dialog.yLevelValueLabel->text(), QStringLiteral("N/A"));
    EXPECT_EQ(dialog.zLevelValueLabel->text(), QStringLiteral("N/A"));
    // A missing chroma figure shows as N/A in the label but as zero in the bar, which can hold
    // only a number. Luminance must still have real values, as the last two checks confirm.
    EXPECT_EQ(dialog.yLevelHist->value(), 0.0);
    EXPECT_EQ(dialog.zLevelHist->value(), 0.0);
    EXPECT_EQ(dialog.uniformityCrLabel->text(), QStringLiteral("N/A"));
    EXPECT_EQ(dialog.uniformityCbLabel->text(), QStringLiteral("N/A"));
    EXPECT_NE(dialog.uniformityYLabel->text(), QStringLiteral("N/A"));
    EXPECT_NE(dialog.xLevelValueLabel->text(), QStringLiteral("N/A"));
}

TEST_F(ProfileViewerTest, ProfileWithoutKeptSample) {
    EditorTask t = EditorEnvironment::makeTask();
    // Removes just the stored sample image; the viewer then puts a text item in its place and
    // reports an empty image of width 0.
    profile(t).clearSample();
    ProfileViewerDialog dialog(nullptr, t.task.get());
    ASSERT_NE(dialog.noSampleItem(), nullptr);
    EXPECT_EQ(dialog.noSampleItem()->toPlainText(), QStringLiteral("Not saved in profile"));
    EXPECT_EQ(dialog.sampleImage().width(), 0);
}

// Sets the first three warning flags by hand, in the order R, G, B, and reads back the sentence.
// One flag gives the singular "channel", two or three give a comma-separated list with "channels".
TEST_F(ProfileViewerTest, ClippedChannels) {
    struct Case {
        uint8_t r, g, b;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, 0, "in G channel!"},
        {1, 0, 1, "in R, B channels!"},
        {1, 1, 1, "in R, G, B channels!"},
        {0, 0, 0, "not detected"},
    };
    for (const Case& c : cases) {
        // A new task for each case keeps the flags of one case out of the next.
        EditorTask t = EditorEnvironment::makeTask();
        uint8_t* w = profile(t).noiseModel.warnings;
        w[0] = c.r, w[1] = c.g, w[2] = c.b;
        ProfileViewerDialog dialog(nullptr, t.task.get());
        EXPECT_EQ(dialog.clippingLabel->text(), QString::fromLatin1(c.text));
        const QColor colour = dialog.clippingLabel->palette().color(QPalette::WindowText);
        if (c.r + c.g + c.b > 0)
            EXPECT_EQ(colour, QColor(Qt::red));
        else
            EXPECT_EQ(colour, dialog.clippingCaptionLabel->palette().color(QPalette::WindowText));
    }
}

TEST_F(ProfileViewerTest, HelpShortcutOnlyWithTheUserGuide) {
    EditorTask t = EditorEnvironment::makeTask();
    {
        ProfileViewerDialog dialog(nullptr, t.task.get());
        EXPECT_EQ(dialog.helpShortcut(), nullptr);
    }
    QTemporaryDir folder;
    QFile guide(folder.filePath(QString::fromLatin1(kUserGuideFileName)));
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    // The file stays empty: its presence under the expected name is enough.
    guide.close();
    locateUserGuide(folder.path().toStdString());
    ASSERT_TRUE(userGuidePresent());
    ProfileViewerDialog dialog(nullptr, t.task.get());
    ASSERT_NE(dialog.helpShortcut(), nullptr);
    EXPECT_EQ(dialog.helpShortcut()->key(), QKeySequence(Qt::Key_F1));
    // Window context lets F1 work wherever the focus is inside the dialog.
    EXPECT_EQ(dialog.helpShortcut()->context(), Qt::WindowShortcut);
    // The temporary folder is deleted at the end of the test, so the stored location would point
    // to a file that is gone.
    forgetUserGuide();
}

}  // namespace
}  // namespace brelka
