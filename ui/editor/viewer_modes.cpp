/*
 * Answers lookups about viewer modes and layouts from constant tables and switches, keeping no
 * state. The name functions share one bounds-checked helper and turn its result into a QString;
 * the two code functions map a mode to a small integer, with 0 for a mode they do not list. The
 * tables are indexed by enum value, so their order must follow the enums.
 */
#include "ui/editor/viewer_modes.h"

#include <QCoreApplication>

#include <array>

namespace brelka {
namespace {

// The tables of texts, fixed at build time. Entry 0 of the mode names is translated when
// it is read.
constexpr std::array<const char*, kPageViewerModeCount> kModeShortNames = {
    QT_TRANSLATE_NOOP("CommonEditorPage", "Normal"), "YCrCb +", "RGB", "YCrCb", "Y Freq", "Cr Freq", "Cb Freq"};
constexpr std::array<const char*, kPageViewerModeCount> kModeLongNames = {
    QT_TRANSLATE_NOOP("CommonEditorPage", "Normal"),
    "YCrCb + Enhanced Contrast",
    "RGB  (Red, Green, Blue)",
    "YCrCb  (Luminance, Chrominance)",
    "Y Channel Frequencies",
    "Cr Channel Frequencies",
    "Cb Channel Frequencies"};
constexpr std::array<const char*, kPageViewerModeCount> kModeIconNames = {
    "ModeNormal", "ChannelYCrCbLowSum", "ChannelRGB", "ChannelYCrCb", "ChannelYFreq", "ChannelCrFreq", "ChannelCbFreq"};
constexpr std::array<const char*, kViewerLayoutCount> kLayoutLongNames = {"2 x 2", "1+3 Bottom", "1+3 Right"};
constexpr std::array<const char*, kViewerLayoutCount> kLayoutShortNames = {"2x2", "1+3b", "1+3r"};

template <size_t N>
const char* entry(const std::array<const char*, N>& table, int index) {
    // The sign test comes before the cast, because -1 as size_t would be a huge index.
    return index >= 0 && index < int(N) ? table[size_t(index)] : nullptr;
}

// Mode 0 is looked up under the same context its table entries are marked with; another context
// would miss its translation.
QString modeName(const char* text, int mode) {
    if (text == nullptr) return QString();
    return mode == ModeNormal ? QCoreApplication::translate("CommonEditorPage", text) : QString::fromLatin1(text);
}

}  // namespace

QString viewerModeShortName(int mode) { return modeName(entry(kModeShortNames, mode), mode); }
QString viewerModeLongName(int mode) { return modeName(entry(kModeLongNames, mode), mode); }
QString viewerModeIconName(int mode) { return QString::fromLatin1(entry(kModeIconNames, mode)); }
QString viewerLayoutLongName(int layout) { return QString::fromLatin1(entry(kLayoutLongNames, layout)); }
QString viewerLayoutShortName(int layout) { return QString::fromLatin1(entry(kLayoutShortNames, layout)); }

int freqImageKindForViewerMode(int mode) {
    switch (mode) {
    case ChannelYCrCbLowSum: return 4;
    case ChannelYFreq: return 1;
    case ChannelCrFreq: return 2;
    case ChannelCbFreq: return 3;
    default: return 0;
    }
}

// Each mode owns three consecutive codes: RGB 1 to 3, YCrCb 4 to 6, the frequency modes 7 to 15,
// enhanced contrast 16 to 18. View 2 of ChannelCrFreq gives 9 + 2 = 11. In the RGB grid, views 1
// and 2 swap: 3 - 1 = 2 and 3 - 2 = 1.
int componentCodeFor(int mode, int layout, int viewNumber) {
    if (viewNumber < 1 || viewNumber > 3) return 0;
    switch (mode) {
    case ChannelYCrCbLowSum: return 15 + viewNumber;
    case ChannelRGB:
        // The 2 x 2 grid puts green top right and red bottom left.
        if (layout == Grid2x2 && viewNumber != 3) return 3 - viewNumber;
        return viewNumber;
    case ChannelYCrCb: return 3 + viewNumber;
    case ChannelYFreq: return 6 + viewNumber;
    case ChannelCrFreq: return 9 + viewNumber;
    case ChannelCbFreq: return 12 + viewNumber;
    default: return 0;
    }
}

}  // namespace brelka
