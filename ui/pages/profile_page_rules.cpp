/*
 * Maps sizes, levels and flags to texts and menu states, keeping no state between calls.
 * ProfilePage::menuTerms() gathers the flags, profileMenuState() combines them, and the menu bar
 * and the context menu both read the result. The size texts and the table share limits on the
 * smaller side: 16 opens fine tuning, 32 opens building.
 */
#include "ui/pages/profile_page_rules.h"

#include "engine/profile/building/sample_area.h"

#include <QCoreApplication>

#include <cmath>

namespace brelka {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ProfilePage", text); }

}  // namespace

int wholeAreaGrade(int width, int height) { return int(sizeClassPosition(width, height)); }

QString selectionSizeText(int m, bool advanced) {
    if (m <= 15) return QString();
    if (m <= 31) return advanced ? tr("Size: Fine-tuning only") : tr("Size: Too small to profile");
    if (m <= 63) return advanced ? tr("Size: Small (High Freq)") : tr("Size: Small");
    if (m <= 127) return advanced ? tr("Size: Small (Mid Freq)") : tr("Size: Small");
    if (m <= 191) return advanced ? tr("Size: Good (Low Freq)") : tr("Size: Good");
    if (m <= 319) return advanced ? tr("Size: Good (Very Low Freq)") : tr("Size: Good");
    if (m <= 511) return advanced ? tr("Size: Good (Ultra Low Freq)") : tr("Size: Good");
    return advanced ? tr("Size: Best (Ultra Low Freq)") : tr("Size: Best");
}

QString noiseLevelText(float level, bool relative, float reference) {
    QString text = tr("Noise Level: ") + QString::number(double(level), 'f', 1);
    if (relative && reference != 0.0f && std::isfinite(reference)) {
        // Level 3 against reference 2 gives 50 and the text " (+50%)". The cast drops the
        // fraction, so 12.9 shows as +12.
        const double percent = (double(level) / double(reference) - 1.0) * 100.0;
        // An integer part that does not fit says nothing useful: it is left out as well.
        if (std::isfinite(percent) && std::fabs(percent) < 2.0e9) {
            text += QString::asprintf(" (%+d%%)", int(percent));
        }
    }
    return text;
}

ProfileMenuState profileMenuState(const ProfileMenuTerms& t) {
    ProfileMenuState s;
    const bool f = t.frameValid;
    const bool fr = f && t.profileReady;
    // The same place means the same rectangle on the same frame; either one alone does not count.
    const bool a = t.hasSelection && t.sameAsLastArea && t.sameFrameAsLast;
    const bool u = t.unalteredSinceLast;
    // Without a selection nothing is too small, since the build then picks its own area.
    const bool small = t.hasSelection && t.smallerSide < 32;
    s.undo = f && t.undoAvailable;
    s.redo = f && t.redoAvailable;
    s.newLoadGeneric = f;
    s.genericChecked = t.generic;
    s.saveAndViewer = fr;
    // Repeating an unaltered build on the same place is blocked, but a current-frame result still
    // allows a multi-frame build.
    s.autoMultiFrame = f && !small && !(a && u && t.lastWasMultiFrame);
    s.autoCurrentFrame = f && !small && !(a && u);
    const QString verb = t.hasSelection ? tr("Build") : tr("Auto");
    s.autoMultiFrameText = tr("%1 Profile (Most N&oisy Frame)").arg(verb);
    s.autoCurrentFrameText = tr("%1 Profile (&Current Frame)").arg(verb);
    s.fineTuningShown = t.advancedMode && fr && !t.generic;
    s.autoFineTune = fr && !(t.sameFrameAsLast && u);
    s.fineTune = fr && t.hasSelection && t.smallerSide >= 16 && !(a && u);
    s.autoCompleteAndReset = fr;
    s.profileCheck = fr;
    s.profileCheckShown = fr && !t.generic;
    return s;
}

}  // namespace brelka
