// The profile variant: loads (with and without the rebuild of an older profile), the generic
// profiles, saving with and without the embedded noise-model image, the edits with their
// undo steps and announcements, and comparison.
#include "host/tasks/profile_variant.h"

#include "app/application.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/profile_fixtures.h"
#include "engine/profile/support/sample_frames.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/support/options_scope.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

// Runs a ProfileVariant through loading, editing, undo, saving and comparison, using profile files
// that the tests write to a temporary folder. Each operation is judged by the variant's public
// fields, by the sizes and texts of its two history stacks, and by the profileChanged arguments
// that a QSignalSpy records. Operations that must change nothing are framed by keep() before and
// expectKept() after. The resource function is declared outside the namespaces, because the
// generated one has global scope, and SetUp calls it before a test can load a generic profile.
int qInitResources_generic_profiles();

namespace brelka {
namespace {

using Bytes = std::vector<uint8_t>;

// The stored content of a profile, to compare whole profiles.
Bytes contentOf(const DeviceNoiseProfile& profile) { return testing::plainBytes(profile); }

// Profiles made with different device texts have different content, so a test can tell from
// contentOf which file a variant holds.
DeviceNoiseProfile cameraProfile(const char* device, bool withEmbeddedImage = false) {
    DeviceNoiseProfile profile = testing::richProfile(true, withEmbeddedImage);
    profile.setDeviceText(device);
    // The text was changed in place, so a hash kept from before must not be taken for that of the
    // new content.
    profile.invalidateHash();
    return profile;
}

// What a loaded profile holds: the file's profile without its embedded image.
Bytes loadedContent(DeviceNoiseProfile profile) {
    // The profile came in by value, so only this copy loses its image and the caller's profile
    // stays whole.
    profile.clearEmbeddedImage();
    return contentOf(profile);
}

// The fields stand in the order of the arguments of profileChanged, because announcementAt fills
// them by position. All five are bool, so a changed order on either side would still compile and
// would only mix up the meanings.
struct Announcement {
    bool dataChanged, nameChanged, wasNotSaved, deviceNameModeChanged, bgChange;
};

// The index must be below spy.count(), so the callers check the count first.
Announcement announcementAt(const QSignalSpy& spy, int index) {
    const QList<QVariant>& args = spy.at(index);
    return {args[0].toBool(), args[1].toBool(), args[2].toBool(), args[3].toBool(), args[4].toBool()};
}

// GoogleTest creates a new fixture object for each test, so each starts with an empty folder, a
// fresh variant and an empty history.
class ProfileVariantTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the helpers can rely on a
        // usable folder.
        ASSERT_TRUE(folder.isValid());
        qInitResources_generic_profiles();
    }

    QString path(const char* fileName) const { return folder.filePath(QString::fromUtf8(fileName)); }

    // Returns the full path, which is also what the variant takes as its name after a load. The
    // check is an EXPECT because ASSERT macros can only be used in functions that return void.
    QString writeProfile(const char* fileName, const DeviceNoiseProfile& profile) {
        const QString file = path(fileName);
        // The engine takes a char path, so the name is converted to the encoding of the file
        // system. The temporary byte array lives until the call has returned, which keeps the
        // pointer valid.
        EXPECT_EQ(saveDeviceNoiseProfileFile(profile, QFile::encodeName(file).constData(), true), StoreResult::Stored);
        return file;
    }

    // Writes bytes unchecked by the profile writer, so a test can store damaged or older files.
    QString writeBytes(const char* fileName, const Bytes& bytes) {
        const QString file = path(fileName);
        // The destructor closes the file and flushes it on return, so the bytes are on disk before
        // the caller loads them.
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return file;
    }

    // A version-12 profile, with a real noise sample (which can be rebuilt) or without one.
    QString writeVersion12(const char* fileName, bool withSample) {
        testing::LegacyProfileShape shape = testing::legacyShape(12, withSample);
        if (withSample) {
            Image sample;
            sample_frames::flatNoiseImage(sample, 128, 128, 120.0f, 8.0f, 5, ImageBitDepth::UInt8);
            DeviceNoiseProfile packed;
            // The sample goes through a temporary profile so that its three planes get the layout
            // in which a profile stores them.
            EXPECT_TRUE(storeSample(packed, sample));
            shape.sampleWidth = shape.sampleHeight = 128;
            for (int p = 0; p < 3; ++p) {
                const auto plane = packed.samplePlane(p);
                // Copies the bytes, because the span points into a profile that ends with this
                // block.
                shape.planes[size_t(p)].assign(plane.begin(), plane.end());
            }
            shape.frameValues = {0, 128, 128, 0, 128, 128};
        }
        return writeBytes(fileName, testing::writeLegacyProfile(shape));
    }

    // A variant with a loaded profile, a sample area and a step in its history.
    void loadCamera(const char* fileName = "Camera.dnp") {
        // A failed ASSERT leaves only this helper and not the calling test. The load records
        // exactly one undo step, which is why tests that do one more recorded operation expect
        // two.
        ASSERT_EQ(variant.loadProfile(writeProfile(fileName, cameraProfile("Camera")), false, 0), 0);
        // These fields are set after the load, so that it cannot overwrite them, and directly, so
        // that no further step is recorded. The values differ from the defaults, so an operation
        // that resets them is noticed.
        variant.sampleArea = QRect(1, 2, 30, 40);
        variant.sampleFrame = 7;
        variant.notSaved = true;
    }

    // Everything a failed operation must leave alone.
    struct Kept {
        Bytes profile;
        DeviceNoiseProfileWithAttrs attributes;
        size_t undoSteps, redoSteps;
    };
    // The profile is kept as its stored bytes, which makes the later comparison cover the whole
    // content at once. Of the history only the stack sizes are kept.
    Kept keep() const {
        return {contentOf(variant.profile), variant.currentState(), variant.history.undoStack().size(),
                variant.history.redoStack().size()};
    }
    // Uses EXPECT throughout, so one run reports each field that was disturbed and not just the
    // first.
    void expectKept(const Kept& kept) const {
        EXPECT_EQ(contentOf(variant.profile), kept.profile);
        EXPECT_EQ(variant.name, kept.attributes.name);
        EXPECT_EQ(variant.sampleArea, kept.attributes.sampleArea);
        EXPECT_EQ(variant.sampleFrame, kept.attributes.sampleFrame);
        EXPECT_EQ(variant.origin, kept.attributes.origin);
        EXPECT_EQ(variant.notSaved, kept.attributes.notSaved);
        EXPECT_EQ(variant.history.undoStack().size(), kept.undoSteps);
        EXPECT_EQ(variant.history.redoStack().size(), kept.redoSteps);
    }

    // Declared before the variant and so destroyed after it: the folder and its files are removed
    // when the variant is already gone.
    QTemporaryDir folder;
    ProfileVariant variant;
};

TEST_F(ProfileVariantTest, ANewVariantHoldsNoProfile) {
    // The stored name and the displayed one differ here: without a profile, displayName() does not
    // return the name.
    EXPECT_EQ(variant.name, QStringLiteral("clip profile"));
    EXPECT_EQ(variant.displayName(), QStringLiteral("no profile"));
    EXPECT_FALSE(profilePresent(variant.profile));
    EXPECT_TRUE(variant.sampleArea.isNull());
    EXPECT_EQ(variant.sampleFrame, -1);
    EXPECT_EQ(variant.origin, 2);
    EXPECT_FALSE(variant.notSaved);
    // The comparison snapshot is a plain default record. It shares the origin 2 with the new
    // variant but does not have its name.
    EXPECT_EQ(variant.compareSnapshot.origin, 2);
    EXPECT_TRUE(variant.compareSnapshot.name.isEmpty());
    EXPECT_EQ(variant.equalizerDepth, 0u);
    EXPECT_EQ(variant.number, 1);
}

TEST_F(ProfileVariantTest, EveryLoadIsAStepAndUndoReturnsTheEarlierFile) {
    const DeviceNoiseProfile first = cameraProfile("First camera", true);
    const DeviceNoiseProfile second = cameraProfile("Second camera");
    const QString firstPath = writeProfile("First.v2.dnp", first);
    const QString secondPath = writeProfile("Second.dnp", second);
    // Each load has to send this request, also the one that repeats the file already loaded, hence
    // the count of 3 below.
    QSignalSpy terminate(&variant, &ProfileVariant::terminateThreadRequested);

    ASSERT_EQ(variant.loadProfile(firstPath, true, 0), 0);
    EXPECT_EQ(variant.origin, 1);
    EXPECT_TRUE(variant.profile.embeddedImage().empty()) << "a load drops the embedded image";
    // The displayed name is the file name without its folder but with its suffix. The step texts
    // below also drop the last suffix, and only that one: "First.v2.dnp" becomes "First.v2".
    EXPECT_EQ(variant.displayName(), QStringLiteral("First.v2.dnp"));
    ASSERT_EQ(variant.loadProfile(secondPath, false, 0), 0);
    // Loading the same file again is still a step of its own.
    ASSERT_EQ(variant.loadProfile(secondPath, false, 0), 0);
    EXPECT_EQ(terminate.count(), 3);
    ASSERT_EQ(variant.history.undoStack().size(), 3u);
    // Index 0 is the oldest step and back() the newest.
    EXPECT_EQ(variant.history.undoStack()[0]->undoText, QStringLiteral("Undo Load Profile: First.v2"));
    EXPECT_EQ(variant.history.undoStack()[0]->redoText, QStringLiteral("Redo Load Profile: First.v2"));

    // With -1 a single step is taken back. This one undoes the repeated load, so the variant still
    // shows the second file, and only the next undo brings back the first.
    variant.undoRedo(true, -1);
    EXPECT_EQ(variant.name, secondPath);
    EXPECT_EQ(loadedContent(variant.profile), loadedContent(second));
    variant.undoRedo(true, -1);
    EXPECT_EQ(variant.name, firstPath);
    // The first profile was written with an embedded image, so loadedContent removes it from the
    // expected side before the comparison.
    EXPECT_EQ(loadedContent(variant.profile), loadedContent(first));
    EXPECT_EQ(variant.origin, 1);
    variant.undoRedo(true, -1);
    EXPECT_EQ(variant.name, QStringLiteral("clip profile"));
    EXPECT_FALSE(profilePresent(variant.profile));
    variant.undoRedo(true, -1);  // nothing left to undo: nothing happens
    EXPECT_EQ(variant.history.redoStack().size(), 3u);
    variant.undoRedo(false, 2);  // jump forward to the state after step 2
    EXPECT_EQ(variant.name, secondPath);
    // All three steps were undone before the jump, so a target of 2 puts two of them back on the
    // undo stack.
    EXPECT_EQ(variant.history.undoStack().size(), 2u);
}

// loadProfile asks for a rebuild through a signal that carries a bool pointer, and reads the
// answer when the emission returns. The three parts cover no receiver, one that refuses and one
// that does the work.
TEST_F(ProfileVariantTest, AnOlderProfileIsTakenOnlyWhenItWasRebuilt) {
    loadCamera();
    const QString old = writeVersion12("Old.dnp", true);

    // Nobody rebuilds it: 6 and nothing changed, not even an announcement.
    {
        const Kept kept = keep();
        QSignalSpy changed(&variant, &ProfileVariant::profileChanged);
        QSignalSpy history(&variant, &ProfileVariant::historyChanged);
        EXPECT_EQ(variant.loadProfile(old, false, 0), kProfileRebuildDeclined);
        expectKept(kept);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(history.count(), 0);
    }
    // A receiver that declines.
    {
        const Kept kept = keep();
        // The connection is kept so that it can be cut again. Otherwise this receiver would also
        // answer the request in the last part and write to the same flag.
        const auto connection = QObject::connect(&variant, &ProfileVariant::rebuildNoiseProfileRequested,
                                                 [](bool* ok) { *ok = false; });
        EXPECT_EQ(variant.loadProfile(old, false, 0), kProfileRebuildDeclined);
        expectKept(kept);
        QObject::disconnect(connection);
    }
    // The task rebuilds the model from the stored sample, in place.
    UserFilterParameters settings = factoryDefaultSettings();
    // The instance keeps a pointer to the settings and one to the variant's profile. The lambda
    // below refers to these locals and stays connected for the life of the variant, so no load may
    // ask for a rebuild after this body has ended.
    FilterInstance instance;
    instance.setSettings(&settings);
    QObject::connect(&variant, &ProfileVariant::rebuildNoiseProfileRequested, [&](bool* ok) {
        // The flag starts as false, so a request that nobody answers counts as declined.
        EXPECT_FALSE(*ok);
        // While the receiver runs, the older profile already sits in the variant with its model
        // not built, and the rebuild works on it there. A refusal therefore has to bring the
        // earlier profile back, which expectKept checked above.
        EXPECT_EQ(variant.profile.noiseModel.built, 0);
        instance.setProfile(&variant.profile);
        *ok = rebuildLoadedProfile(instance) == 1;
    });
    ASSERT_EQ(variant.loadProfile(old, false, 0), 0);
    EXPECT_TRUE(profileReady(variant.profile));
    EXPECT_EQ(variant.name, old);
    // One step comes from loadCamera and one from the rebuilt load; the two declined loads added
    // none.
    EXPECT_EQ(variant.history.undoStack().size(), 2u);
}

TEST_F(ProfileVariantTest, FailedLoadsChangeNothing) {
    loadCamera();
    std::vector<uint8_t> whole = testing::plainBytes(cameraProfile("Damaged"));
    // Half of the bytes leaves a file that begins like a profile and ends too early, which gives
    // code 2 and not the 1 of a file that cannot be found.
    whole.resize(whole.size() / 2);
    const struct {
        QString file;
        int code;
    } cases[] = {
        {path("Missing.dnp"), 1},
        {writeBytes("Damaged.dnp", whole), 2},
        {writeVersion12("NoSample.dnp", false), 6},
    };
    // One loadCamera serves all cases, because each must leave the variant as it was. The last
    // case gets 6, the value of a declined rebuild; no receiver is connected in this test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const Kept kept = keep();
        QSignalSpy changed(&variant, &ProfileVariant::profileChanged);
        EXPECT_EQ(variant.loadProfile(c.file, false, 0), c.code);
        expectKept(kept);
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(ProfileVariantTest, GenericProfilesCarryTheirNameSourceTypeAndGamma) {
    const struct {
        bool interlaced;
        int32_t gamma, fieldMode;
    } cases[] = {{false, 2, 0}, {true, 1, 1}};
    for (const auto& c : cases) {
        // Loaded again in each round, so that the generic profile replaces a variant with a sample
        // area and the unsaved mark set. Both must be gone afterwards.
        loadCamera();
        ASSERT_EQ(variant.loadGenericProfile(c.interlaced, c.gamma), 0);
        EXPECT_EQ(variant.name, QStringLiteral("Generic profile.dnp"));
        EXPECT_EQ(profileSourceType(variant.profile), ProfileSourceType::Generic);
        EXPECT_EQ(variant.profile.frameLinearGamma, c.gamma);
        // The interlaced choice ends up in the field mode: false gives 0 and true gives 1.
        EXPECT_EQ(variant.profile.frameFieldMode, c.fieldMode);
        EXPECT_TRUE(profileReady(variant.profile));
        EXPECT_FALSE(variant.notSaved);
        EXPECT_TRUE(variant.sampleArea.isNull());
        EXPECT_EQ(variant.history.undoStack().back()->undoText, QStringLiteral("Undo Generic Profile"));

        // A generic profile saved and loaded again keeps its mark and takes the new gamma.
        ASSERT_EQ(variant.saveProfile(path("Generic copy.dnp")), 0);
        ASSERT_EQ(variant.loadProfile(path("Generic copy.dnp"), false, 0), 0);
        EXPECT_TRUE(isGenericProfile(variant.profile));
        // The last argument of loadProfile decides the gamma. The files were saved with 2 and 1,
        // so the 0 found here cannot come from them.
        EXPECT_EQ(variant.profile.frameLinearGamma, 0);

        // The generic mark belongs to the profile and has to go with it, or the next profile would
        // be taken for a generic one.
        variant.newProfile();
        EXPECT_EQ(profileSourceType(variant.profile), ProfileSourceType::BuiltOrLoaded);
    }
}

TEST_F(ProfileVariantTest, NewProfileRecordsAStepOnlyWhenAProfileWasPresent) {
    // The attributes are changed by hand while no profile is present. newProfile must still reset
    // them and announce it, but there is no profile worth an undo step.
    variant.name = QStringLiteral("/somewhere/Old.dnp");
    variant.sampleArea = QRect(0, 0, 10, 10);
    variant.sampleFrame = 3;
    variant.origin = 0;
    QSignalSpy changed(&variant, &ProfileVariant::profileChanged);
    variant.newProfile();
    EXPECT_TRUE(variant.history.undoStack().empty());
    EXPECT_EQ(variant.name, QStringLiteral("clip profile"));
    EXPECT_TRUE(variant.sampleArea.isNull());
    EXPECT_EQ(variant.sampleFrame, -1);
    EXPECT_EQ(variant.origin, 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(announcementAt(changed, 0).nameChanged);

    loadCamera();
    variant.newProfile();
    // The load and the new profile are one step each; the first newProfile call left the stack
    // empty.
    EXPECT_EQ(variant.history.undoStack().size(), 2u);
    EXPECT_EQ(variant.history.undoStack().back()->undoText, QStringLiteral("Undo New Profile"));
    EXPECT_FALSE(profilePresent(variant.profile));
    // The text must be gone as well, not only the state that profilePresent looks at.
    EXPECT_STREQ(variant.profile.deviceText(), "");
}

// The limits are 50 bytes for the device name and 500 for the description, counted in UTF-8. A
// character that would cross the limit is dropped whole, because half of it would be invalid text.
TEST_F(ProfileVariantTest, DeviceTextsAreCutAtWholeCharacters) {
    const std::string ascii60(60, 'n');
    // 49 ASCII bytes, then a two-byte character over bytes 50 and 51.
    const std::string split50 = std::string(49, 'a') + "\xC3\xA9" + "b";
    const std::string ascii600(600, 'd');
    // 499 letters and a two-byte character make 501 bytes. A cut at 500 would leave the first byte
    // of the character alone, so 499 bytes are stored.
    const std::string split500 = std::string(499, 'a') + "\xC3\xA9";
    const struct {
        bool description;
        std::string text, stored;
    } cases[] = {
        {false, ascii60, ascii60.substr(0, 50)},
        {false, split50, split50.substr(0, 49)},
        {false, "Camera \xE2\x80\x94 2", "Camera \xE2\x80\x94 2"},
        {true, ascii600, ascii600.substr(0, 500)},
        {true, split500, split500.substr(0, 499)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.size());
        // The cases share one variant, so the steps are counted from the start of each case. Each
        // stored text differs from the one before it in the same field; an equal one would record
        // nothing.
        const size_t steps = variant.history.undoStack().size();
        QSignalSpy changed(&variant, &ProfileVariant::profileChanged);
        const QString text = QString::fromStdString(c.text);
        c.description ? variant.setDeviceDescription(text) : variant.setDeviceName(text);
        // The expected value is a std::string, so the comparison is one of characters and not of
        // pointers.
        EXPECT_EQ(c.description ? variant.profile.description() : variant.profile.deviceText(), c.stored);
        EXPECT_FALSE(variant.profile.hashValid());
        EXPECT_TRUE(variant.notSaved);
        EXPECT_EQ(variant.history.undoStack().size(), steps + 1);
        EXPECT_EQ(variant.history.undoStack().back()->undoText, c.description
                                                                    ? QStringLiteral("Undo Change Device Description")
                                                                    : QStringLiteral("Undo Change Device Name"));
        ASSERT_EQ(changed.count(), 1);
        // A changed description is announced with the same flag as a changed name, and neither
        // counts as a change of the noise data.
        EXPECT_TRUE(announcementAt(changed, 0).deviceNameModeChanged);
        EXPECT_FALSE(announcementAt(changed, 0).dataChanged);
    }
    // The current text again: nothing recorded, nothing announced.
    const size_t steps = variant.history.undoStack().size();
    QSignalSpy changed(&variant, &ProfileVariant::profileChanged);
    // The text is compared with what is stored and not with what was once passed in, so handing
    // back the shortened text is no change.
    variant.setDeviceName(QString::fromUtf8(variant.profile.deviceText()));
    variant.setDeviceDescription(QString::fromUtf8(variant.profile.description()));
    EXPECT_EQ(variant.history.undoStack().size(), steps);
    EXPECT_EQ(changed.count(), 0);
}

// begin and end calls nest through equalizerDepth. The first begin records the undo step, and the
// end that brings the depth back to 0 sends the announcement, so all the points set in between
// count as one edit.
TEST_F(ProfileVariantTest, AnEqualizerDragIsOneStepAndOneAnnouncement) {
    loadCamera();
    // loadCamera leaves the variant marked as unsaved. Clearing the mark lets the test see that
    // the announcement reports the state before the drag and that the drag then sets the mark.
    variant.notSaved = false;
    // The reference stays usable because points are edited in place; the profile object itself is
    // never exchanged in this test.
    ProfileMatrixRow& row = variant.profile.matrices.matrices[1].rows[4];
    // The count must start above or below 0, or the check for 0 after the edit would prove
    // nothing.
    ASSERT_NE(row.count, 0);
    QSignalSpy changed(&variant, &ProfileVariant::profileChanged);
    for (int i = 0; i < 3; ++i) variant.beginEqualizerChange();
    // The three flags after the level are estimated, high and marked, in this order, as the checks
    // below and the call for row 5 show.
    ProfileMatrixRow* point = variant.setEqualizerPoint(1, 4, 2.5f, 1, 0, 1);
    ASSERT_EQ(point, &row);
    EXPECT_EQ(row.level, 2.5f);
    EXPECT_EQ(row.count, 0) << "a level set by hand is no measurement";
    EXPECT_EQ(row.weights[2], 1.0f);
    EXPECT_EQ(row.estimated, 1);
    EXPECT_EQ(row.marked, 1);
    EXPECT_EQ(row.high, 0);
    EXPECT_EQ(variant.setEqualizerPoint(1, 5, 2.0f, 0, 1, 0)->high, 1);
    // Matrices run from 0 to 2 and rows from 0 to 8. An index past either end returns null, so
    // callers must test the pointer before using it.
    EXPECT_EQ(variant.setEqualizerPoint(3, 4, 2.0f, 0, 0, 0), nullptr);
    EXPECT_EQ(variant.setEqualizerPoint(0, 9, 2.0f, 0, 0, 0), nullptr);
    // Three begins are open, so these two ends bring the depth from 3 to 1 and must stay silent.
    variant.endEqualizerChange();
    variant.endEqualizerChange();
    EXPECT_EQ(changed.count(), 0);
    variant.endEqualizerChange();
    ASSERT_EQ(changed.count(), 1);
    const Announcement a = announcementAt(changed, 0);
    EXPECT_TRUE(a.dataChanged);
    EXPECT_FALSE(a.wasNotSaved);
    EXPECT_TRUE(variant.notSaved);
    EXPECT_EQ(variant.equalizerDepth, 0u);
    EXPECT_FALSE(variant.profile.hashValid());
    // One step is the load and one the whole drag, although it was begun three times.
    ASSERT_EQ(variant.history.undoStack().size(), 2u);
    EXPECT_EQ(variant.history.undoStack().back()->undoText, QStringLiteral("Undo Adjust Equalizer"));
    variant.endEqualizerChange();  // unbalanced: nothing more
    EXPECT_EQ(changed.count(), 1);

    // A point set outside a drag announces at once.
    variant.setEqualizerPoint(2, 0, 0.5f, 0, 0, 0);
    EXPECT_EQ(changed.count(), 2);

    variant.resetEqualizer();
    const ProfileMatrixSet defaults;
    // Compares the whole set byte for byte, so counts, weights and flags must be back at their
    // defaults too, not just the levels.
    EXPECT_EQ(std::memcmp(&variant.profile.matrices, &defaults, sizeof defaults), 0);
    EXPECT_EQ(variant.history.undoStack().back()->undoText, QStringLiteral("Undo Reset Equalizer"));
    variant.undoRedo(true, -1);
    EXPECT_EQ(variant.profile.matrices.matrices[1].rows[4].level, 2.5f);
}

TEST_F(ProfileVariantTest, AutoCompletionFillsThePointsLeftOpen) {
    DeviceNoiseProfile profile;
    profile.noiseModel.built = 1;
    // The measured bands get the levels 1.2, 1.4 and 1.6 and a count above 0; the rows between and
    // around them stay open.
    for (int band : {2, 4, 6}) {
        for (auto& matrix : profile.matrices.matrices) {
            matrix.rows[band].level = 1.0f + 0.1f * float(band);
            matrix.rows[band].count = 5;
        }
    }
    variant.setProfile(profile, QStringLiteral("Measured.dnp"));
    // A point set by hand has a count of 0, as an open one has, and still must not be filled in.
    variant.setEqualizerPoint(0, 8, 0.7f, 1, 0, 0);  // set by hand
    variant.autoCompleteEqualizer();
    const ProfileMatrix& red = variant.profile.matrices.matrices[0];
    EXPECT_EQ(red.rows[8].level, 0.7f) << "a point set by hand stays";
    EXPECT_EQ(red.rows[3].estimated, 1);
    // Row 3 lies halfway between row 2 at 1.2 and row 4 at 1.4, which gives 1.3. The tolerance
    // allows for float rounding.
    EXPECT_NEAR(red.rows[3].level, 1.3f, 1e-4f);
    EXPECT_EQ(variant.history.undoStack().back()->undoText, QStringLiteral("Undo Auto Complete"));
}

TEST_F(ProfileVariantTest, ComparisonShowsTheOtherVariantAndRestoresOwnContent) {
    loadCamera("Mine.dnp");
    ProfileVariant other;
    ASSERT_EQ(other.loadGenericProfile(false, 0), 0);
    // Differs from the 7 of loadCamera, so the test can see whose attributes are shown.
    other.sampleFrame = 99;

    QSignalSpy changed(&variant, &ProfileVariant::profileChanged);
    // Ending a comparison that was never begun must not restore anything or announce it.
    variant.endCompare(true);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(variant.comparing, 0);

    const Kept kept = keep();
    variant.beginCompare(other, true);
    EXPECT_EQ(variant.comparing, 1);
    EXPECT_EQ(variant.name, other.name);
    EXPECT_EQ(variant.sampleFrame, 99);
    EXPECT_EQ(contentOf(variant.profile), contentOf(other.profile));
    EXPECT_EQ(variant.history.undoStack().size(), kept.undoSteps) << "a comparison leaves the history";
    // A second begin must not take a new snapshot: it would store the other variant's content as
    // the own one, and endCompare could no longer bring the own profile back.
    variant.beginCompare(other, true);  // already comparing: nothing
    EXPECT_EQ(changed.count(), 1);

    variant.endCompare(true);
    EXPECT_EQ(variant.comparing, 0);
    expectKept(kept);
    EXPECT_EQ(changed.count(), 2);
    // Index 1 is the announcement of endCompare; the name goes back from the generic one to that
    // of Mine.dnp.
    EXPECT_TRUE(announcementAt(changed, 1).nameChanged);

    // The full copy takes number and history too.
    other.number = 4;
    variant.copyFrom(other, 1, false);
    EXPECT_EQ(variant.number, 4);
    EXPECT_EQ(variant.history.undoStack().size(), other.history.undoStack().size());
    // Still the two announcements of the comparison: this copy is made silently.
    EXPECT_EQ(changed.count(), 2);
}

// Adds an options scope placed in the temporary folder, so that a test can change preferences for
// itself.
class ProfileSaving : public ProfileVariantTest {
protected:
    void SetUp() override {
        ProfileVariantTest::SetUp();
        // The scope needs the folder's path, so it is created only after the base SetUp has
        // checked the folder. That is why it is held in an optional.
        scope.emplace(folder.path(), "profile-variant");
        options = &scope->options();
    }
    void TearDown() override { scope.reset(); }
    std::optional<test::OptionsScope> scope;
    // Points into the scope and is therefore valid only until TearDown resets it.
    BrelkaVideoOptions* options = nullptr;
};

TEST_F(ProfileSaving, TheNoiseModelImageIsStoredOnlyWhenThePreferencesAskForIt) {
    const DeviceNoiseProfile built = cameraProfile("Built", true);
    for (const bool store : {true, false}) {
        SCOPED_TRACE(store);
        options->storeNModelImage = store;
        // Puts the image back and marks the variant as unsaved, so both rounds start alike and the
        // save has something to report.
        variant.replaceProfile(built, false);
        const QString file = path(store ? "With image.dnp" : "Without image.dnp");
        QSignalSpy changed(&variant, &ProfileVariant::profileChanged);
        ASSERT_EQ(variant.saveProfile(file), 0);
        EXPECT_EQ(variant.name, file);
        EXPECT_FALSE(variant.notSaved);
        // Leaving the image out concerns the file alone; the variant must not lose it by being
        // saved.
        EXPECT_EQ(variant.profile.embeddedImage().size(), built.embeddedImage().size()) << "the variant keeps it";
        ASSERT_EQ(changed.count(), 1);
        EXPECT_TRUE(announcementAt(changed, 0).wasNotSaved);

        QFile stored(file);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        // Guards the access to byte 6, the flags, which would be out of range in a file that is
        // too short.
        ASSERT_GT(bytes.size(), 12);
        const uint8_t flags = uint8_t(bytes[6]);
        EXPECT_NE(flags & kProfileHasSample, 0);
        EXPECT_EQ((flags & kProfileHasEmbeddedImage) != 0, store);

        DeviceNoiseProfile read;
        bool rebuild = false;
        // Read with the engine's reader, because ProfileVariant::loadProfile drops the embedded
        // image and would hide whether the file has one.
        ASSERT_EQ(loadDeviceNoiseProfileFile(read, QFile::encodeName(file).constData(), rebuild),
                  ProfileReadResult::Loaded);
        EXPECT_EQ(read.embeddedImage().size(), store ? built.embeddedImage().size() : 0u);
        EXPECT_EQ(loadedContent(read), loadedContent(built));
    }
    // A folder that does not exist: the writer's code, and nothing but the announcement.
    const QString oldName = variant.name;
    QSignalSpy changed(&variant, &ProfileVariant::profileChanged);
    EXPECT_EQ(variant.saveProfile(path("missing/Profile.dnp")), 1);
    EXPECT_EQ(variant.name, oldName);
    // A failed save still announces itself once, but the name flag stays false because the variant
    // keeps its old name.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(announcementAt(changed, 0).nameChanged);
}

TEST_F(ProfileSaving, AnnouncementsTellWhatChanged) {
    const QString camera = writeProfile("Camera.dnp", cameraProfile("Camera"));
    QSignalSpy changed(&variant, &ProfileVariant::profileChanged);
    // The order of the cases matters, since each runs on the state left by the one before.
    // wasNotSaved tells the state before the operation: setting the device name reports false
    // after a load, and the equalizer reset that follows reports true. The first undo reports a
    // new name because its step goes back from Saved.dnp to Camera.dnp.
    const struct {
        const char* operation;
        std::function<void()> run;
        bool dataChanged, nameChanged, wasNotSaved, deviceNameModeChanged;
    } cases[] = {
        {"load", [&] { variant.loadProfile(camera, false, 0); }, true, true, false, true},
        {"device name", [&] { variant.setDeviceName(QStringLiteral("Renamed")); }, false, false, false, true},
        {"equalizer", [&] { variant.resetEqualizer(); }, true, false, true, false},
        {"save", [&] { variant.saveProfile(path("Saved.dnp")); }, false, true, true, false},
        {"save again", [&] { variant.saveProfile(path("Saved.dnp")); }, false, false, false, false},
        {"point", [&] { variant.setEqualizerPoint(0, 0, 1.5f, 0, 0, 0); }, true, false, false, false},
        // Steps: 1 load, 2 device name, 3 equalizer reset; the point was set outside a drag.
        {"undo", [&] { variant.undoRedo(true, -1); }, true, true, true, true},
        {"jump back over the device name", [&] { variant.undoRedo(true, 2); }, true, false, true, true},
        {"undo the load", [&] { variant.undoRedo(true, -1); }, true, true, false, true},
        {"redo", [&] { variant.undoRedo(false, -1); }, true, true, false, true},
        {"replace", [&] { variant.replaceProfile(cameraProfile("Built"), false); }, true, false, false, true},
        {"describe", [&] { variant.describeDeviceFromProfile(); }, false, false, true, true},
        {"new", [&] { variant.newProfile(); }, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // Emptied before each run, so index 0 belongs to this operation alone.
        changed.clear();
        c.run();
        // A wrong count ends the test, since there may be no announcement to read.
        ASSERT_EQ(changed.count(), 1);
        const Announcement a = announcementAt(changed, 0);
        EXPECT_EQ(a.dataChanged, c.dataChanged);
        EXPECT_EQ(a.nameChanged, c.nameChanged);
        EXPECT_EQ(a.wasNotSaved, c.wasNotSaved);
        EXPECT_EQ(a.deviceNameModeChanged, c.deviceNameModeChanged);
        EXPECT_FALSE(a.bgChange);
    }
}

}  // namespace
}  // namespace brelka
