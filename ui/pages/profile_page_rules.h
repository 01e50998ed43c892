// The noise-profile page's rules that need no widget: the whole area grade of a selection,
// the size texts shown while a selection is dragged, the noise-level text, the band of a
// channel mean and the Profile-menu state table. The page applies them; the tests check them
// without a window.
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>

namespace brelka {

// The area grade truncated towards zero (0 below 16 on the smaller side, 5 from 256 on).
int wholeAreaGrade(int width, int height);

// The size text for a selection whose smaller side is `smallerSide`; empty up to 15.
QString selectionSizeText(int smallerSide, bool advancedMode);

// "Noise Level: " and the level with one decimal; with `relative` the difference to the
// reference as " (%+d%%)" (the integer part of (level / reference - 1) x 100), left out when
// the reference is zero or not finite.
QString noiseLevelText(float level, bool relative, float reference);

// The rectangle that stands for "no area".
inline QRect noArea() { return QRect(QPoint(0, 0), QPoint(-1, -1)); }
inline bool isNoArea(const QRect& rect) { return rect.width() <= 0 || rect.height() <= 0; }

// The terms of the Profile-menu table.
struct ProfileMenuTerms {
    bool frameValid = false;          // F
    bool profileReady = false;        // R
    bool hasSelection = false;        // S
    int smallerSide = 0;              // m
    bool sameAsLastArea = false;      // A
    bool sameFrameAsLast = false;     // the current frame is the last operation's frame
    bool unalteredSinceLast = false;  // U
    bool lastWasMultiFrame = false;   // M
    bool advancedMode = false;
    bool generic = false;
    bool undoAvailable = false;
    bool redoAvailable = false;
};

// What the table answers for each entry.
struct ProfileMenuState {
    bool undo = false;
    bool redo = false;
    bool newLoadGeneric = false;
    bool genericChecked = false;
    bool saveAndViewer = false;
    bool autoMultiFrame = false;
    bool autoCurrentFrame = false;
    QString autoMultiFrameText;
    QString autoCurrentFrameText;
    bool fineTuningShown = false;  // T
    bool autoFineTune = false;
    bool fineTune = false;
    bool autoCompleteAndReset = false;
    bool profileCheck = false;
    bool profileCheckShown = false;
};

ProfileMenuState profileMenuState(const ProfileMenuTerms& terms);

}  // namespace brelka
