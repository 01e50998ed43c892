/*
 * Exercises screen lookup, window centring, and the saving and restoring of window records, using
 * real widgets and a temporary INI store. Records are blobs of 16-bit integers. A placement has
 * five (state, x, y, width, height) under the window's name plus "_v2"; a size record has three
 * (state, width, height) under the bare name. Cases save from one widget and restore into another,
 * or plant records by hand to reach older, damaged and off-screen ones. The tests share one
 * QApplication, but each has its own store.
 */
#include "app/settings/screens.h"
#include "app/settings/settings_values.h"
#include "app/settings/window_geometry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

// Qt 5.15's offscreen platform plug-in never frees the screen it creates with the
// application; the leak checker of sanitizer builds is told so (full stacks are needed to
// see where the allocation came from). Plain builds ignore both functions.
extern "C" const char* __lsan_default_suppressions() {
    // The pattern is matched against the functions in a leak's allocation stack.
    return "leak:QGuiApplicationPrivate::createEventDispatcher\n";
}
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace brelka {
namespace {

class WindowGeometryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt allows one application object per process, so one that exists already is used as it
        // is.
        if (QApplication::instance() == nullptr) {
            // QApplication keeps references to argc and argv, so they must live as long as it
            // does; hence the statics.
            static int argc = 1;
            static char name[] = "window_geometry_test";
            static char* argv[] = {name, nullptr};
            static QApplication app(argc, argv);
        }
    }

    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        store_ = std::make_unique<QSettings>(folder_.filePath("Settings.ini"), QSettings::IniFormat);
        ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
        available_ = QGuiApplication::primaryScreen()->availableGeometry();
    }

    // The position at which centreOnScreen puts a window of this size on the primary screen.
    QPoint centredPosition(const QSize& size) const {
        // Half of the free space goes on each side. For an area 800 wide starting at 0, a window
        // 100 wide lands at x = 350.
        return {available_.left() + (available_.width() - size.width()) / 2,
                available_.top() + (available_.height() - size.height()) / 2};
    }

    template <size_t N>
    void writeRecord(const QString& key, const std::array<int16_t, N>& record) {
        // The length is in bytes: 10 for five numbers, 6 for three.
        ASSERT_TRUE(writeBlob(*store_, key, record.data(), static_cast<int>(N * 2)));
    }

    template <size_t N>
    std::array<int16_t, N> readRecord(const QString& key) {
        std::array<int16_t, N> record{};
        // readBlob answers the full stored length, so a record that is longer than expected fails
        // here as well as a shorter one.
        EXPECT_EQ(readBlob(*store_, key, record.data(), static_cast<int>(N * 2)),
                  static_cast<int>(N * 2));
        return record;
    }

    QTemporaryDir folder_;
    std::unique_ptr<QSettings> store_;
    QRect available_;
};

TEST_F(WindowGeometryTest, ScreenQueries) {
    EXPECT_EQ(screenIndexAt(available_.center()), 0);
    EXPECT_EQ(screenIndexAt(QPoint(-30000, -30000)), -1);
    EXPECT_EQ(screenIndexOfWidget(nullptr), 0);

    QWidget window;
    window.setGeometry(10, 20, 200, 100);
    QWidget child(&window);
    // The child's own position stays (5, 5), which would be on the screen if it were mistaken for
    // a global position.
    child.setGeometry(5, 5, 50, 50);
    EXPECT_EQ(screenIndexOfWidget(&child), 0);
    window.move(-20000, -20000);
    EXPECT_EQ(screenIndexOfWidget(&window), -1);
    // The child is judged in global coordinates, so it left the screen with its window.
    EXPECT_EQ(screenIndexOfWidget(&child), -1);

    centreOnScreen(&window, -1);
    // pos() includes the window frame, so the expected position is worked out from the frame size
    // and not from the client size.
    EXPECT_EQ(window.pos(), centredPosition(window.frameGeometry().size()));
    // Moves the window off centre, so that the next call has something to correct.
    window.move(0, 0);
    centreOnScreen(&window, 57);  // an unknown screen counts as the primary one
    EXPECT_EQ(window.pos(), centredPosition(window.frameGeometry().size()));
}

TEST_F(WindowGeometryTest, PlacementRoundTrip) {
    const QRect rect(40, 50, 320, 210);
    QWidget saved;
    saved.setGeometry(rect);
    ASSERT_TRUE(saveWindowPlacement(*store_, "JobWin", saved));
    const auto record = readRecord<5>("JobWin_v2");
    EXPECT_EQ(record, (std::array<int16_t, 5>{0, 40, 50, 320, 210}));

    QWidget restored;
    restoreWindowPlacement(*store_, "JobWin", restored, false);
    EXPECT_EQ(restored.geometry(), rect);
    EXPECT_FALSE(restored.isMaximized());

    // centreOnly ignores the stored geometry.
    QWidget centred;
    // The size differs from the stored 320 by 210, so a restore that took the record's size would
    // miss the expected position.
    centred.resize(100, 80);
    restoreWindowPlacement(*store_, "JobWin", centred, true);
    EXPECT_EQ(centred.pos(), centredPosition(QSize(100, 80)));
}

TEST_F(WindowGeometryTest, MaximizedWindowKeepsItsNormalGeometry) {
    const QRect rect(60, 70, 300, 200);
    QWidget saved;
    saved.setGeometry(rect);
    saved.show();
    saved.setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(saved.isMaximized());
    ASSERT_TRUE(saveWindowPlacement(*store_, "Win", saved));
    // The record holds the normal rectangle, not the maximized one, so that leaving the maximized
    // state after a restore has a size to return to. The first number, 3, differs from the 0 of a
    // normal window.
    EXPECT_EQ(readRecord<5>("Win_v2"), (std::array<int16_t, 5>{3, 60, 70, 300, 200}));

    QWidget restored;
    restoreWindowPlacement(*store_, "Win", restored, false);
    EXPECT_TRUE(restored.windowState() & Qt::WindowMaximized);
    // Leaving the maximized state brings out the normal geometry that the restore had set
    // underneath.
    restored.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(restored.geometry(), rect);
}

TEST_F(WindowGeometryTest, RecordsThatCannotBeUsedCentreTheWindow) {
    struct Case {
        const char* what;
        std::array<int16_t, 5> record;
        bool wrongLength;
    };
    for (const Case& c : {Case{"screen no longer attached", {0, 9000, 9000, 300, 200}, false},
                          Case{"wrong length", {0, 40, 50, 300, 200}, true}}) {
        // The rows share one key, so the previous record must go first.
        store_->clear();
        if (c.wrongLength) {
            // 8 bytes are four of the five numbers. The rectangle itself would fit the screen, so
            // the length is what rules the record out.
            ASSERT_TRUE(writeBlob(*store_, "Win_v2", c.record.data(), 8));
        } else {
            writeRecord("Win_v2", c.record);
        }
        QWidget widget;
        widget.resize(120, 90);
        restoreWindowPlacement(*store_, "Win", widget, false);
        EXPECT_EQ(widget.pos(), centredPosition(QSize(120, 90))) << c.what;
        // The widget keeps its own size: nothing is taken from a rejected record, not even its 300
        // by 200.
        EXPECT_EQ(widget.size(), QSize(120, 90)) << c.what;
    }
    store_->clear();
    QWidget nothingStored;
    nothingStored.resize(50, 40);
    restoreWindowPlacement(*store_, "Win", nothingStored, false);
    EXPECT_EQ(nothingStored.pos(), centredPosition(QSize(50, 40)));
}

TEST_F(WindowGeometryTest, OlderRecordAndMaximizedOnScreenFlag) {
    // An older record has the same five numbers but lies under the bare name, and is used when
    // there is no "_v2" record.
    writeRecord("Old", std::array<int16_t, 5>{0, 30, 35, 250, 150});
    QWidget older;
    restoreWindowPlacement(*store_, "Old", older, false);
    EXPECT_EQ(older.pos(), QPoint(30, 35));
    EXPECT_EQ(older.size(), QSize(250, 150));

    // A newer record wins over the older one of the same name.
    writeRecord("Old_v2", std::array<int16_t, 5>{0, 31, 36, 251, 151});
    QWidget newer;
    restoreWindowPlacement(*store_, "Old", newer, false);
    EXPECT_EQ(newer.geometry(), QRect(31, 36, 251, 151));

    // A first number of 1 restores as maximized too, like the 3 that saving wrote above.
    writeRecord("Max_v2", std::array<int16_t, 5>{1, 30, 35, 250, 150});
    QWidget maximized;
    maximized.resize(100, 60);
    restoreWindowPlacement(*store_, "Max", maximized, false);
    EXPECT_TRUE(maximized.windowState() & Qt::WindowMaximized);
}

TEST_F(WindowGeometryTest, SizeRecord) {
    QWidget saved;
    saved.setGeometry(10, 10, 222, 111);
    ASSERT_TRUE(saveWindowGeometry(*store_, "Dlg", saved));
    // The position (10, 10) is not part of this record.
    EXPECT_EQ(readRecord<3>("Dlg"), (std::array<int16_t, 3>{0, 222, 111}));

    QWidget restored;
    // With the restored size the centre is near (131, 80), on the screen, so the window stays
    // where it is.
    restored.move(20, 25);
    restoreWindowGeometry(*store_, "Dlg", restored);
    EXPECT_EQ(restored.size(), QSize(222, 111));
    EXPECT_EQ(restored.pos(), QPoint(20, 25));

    // A window whose centre lies on no screen is brought back to the primary screen.
    QWidget away;
    away.move(-20000, -20000);
    restoreWindowGeometry(*store_, "Dlg", away);
    // The expected position uses the restored size, so the size must be applied before the window
    // is centred.
    EXPECT_EQ(away.pos(), centredPosition(QSize(222, 111)));

    // No record, or one of the wrong length, changes nothing.
    QWidget untouched;
    untouched.setGeometry(5, 6, 70, 80);
    restoreWindowGeometry(*store_, "Missing", untouched);
    ASSERT_TRUE(saveWindowPlacement(*store_, "Placement", saved));  // 10 bytes, not 6
    // The full key is passed because the size functions use the name as given, without adding a
    // suffix.
    restoreWindowGeometry(*store_, "Placement_v2", untouched);
    EXPECT_EQ(untouched.geometry(), QRect(5, 6, 70, 80));

    writeRecord("MaxDlg", std::array<int16_t, 3>{1, 300, 200});
    QWidget maximized;
    restoreWindowGeometry(*store_, "MaxDlg", maximized);
    EXPECT_TRUE(maximized.windowState() & Qt::WindowMaximized);
}

}  // namespace
}  // namespace brelka
