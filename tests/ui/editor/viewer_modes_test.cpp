/*
 * Checks the lookup functions that turn a viewer mode or layout index into its texts, its
 * frequency image kind and the component codes of its three views. The tests walk small tables
 * that hold the expected result beside the input. An index outside the known range must give an
 * empty string or 0, so callers can pass one without a check of their own.
 */
#include "ui/editor/viewer_modes.h"

#include <gtest/gtest.h>

#include <array>

namespace brelka {
namespace {

TEST(ViewerModes, NameTablesByModeAndLayout) {
    const char* shortNames[] = {"Normal", "YCrCb +", "RGB", "YCrCb", "Y Freq", "Cr Freq", "Cb Freq"};
    const char* longNames[] = {"Normal",
                               "YCrCb + Enhanced Contrast",
                               "RGB  (Red, Green, Blue)",
                               "YCrCb  (Luminance, Chrominance)",
                               "Y Channel Frequencies",
                               "Cr Channel Frequencies",
                               "Cb Channel Frequencies"};
    // The position in each of the three arrays is the mode number, so a new mode needs an entry in
    // all of them, or the loop below reads past their end.
    const char* iconNames[] = {"ModeNormal",   "ChannelYCrCbLowSum", "ChannelRGB",   "ChannelYCrCb",
                               "ChannelYFreq", "ChannelCrFreq",      "ChannelCbFreq"};
    for (int mode = 0; mode < kPageViewerModeCount; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(viewerModeShortName(mode), QString::fromLatin1(shortNames[mode]));
        EXPECT_EQ(viewerModeLongName(mode), QString::fromLatin1(longNames[mode]));
        EXPECT_EQ(viewerModeIconName(mode), QString::fromLatin1(iconNames[mode]));
    }
    const char* layoutLong[] = {"2 x 2", "1+3 Bottom", "1+3 Right"};
    const char* layoutShort[] = {"2x2", "1+3b", "1+3r"};
    for (int layout = 0; layout < kViewerLayoutCount; ++layout) {
        EXPECT_EQ(viewerLayoutLongName(layout), QString::fromLatin1(layoutLong[layout]));
        EXPECT_EQ(viewerLayoutShortName(layout), QString::fromLatin1(layoutShort[layout]));
    }
    // Outside the tables: no text.
    for (int outside : {-1, kPageViewerModeCount}) {
        EXPECT_TRUE(viewerModeShortName(outside).isEmpty());
        EXPECT_TRUE(viewerModeLongName(outside).isEmpty());
        EXPECT_TRUE(viewerModeIconName(outside).isEmpty());
    }
    EXPECT_TRUE(viewerLayoutLongName(kViewerLayoutCount).isEmpty());
    EXPECT_TRUE(viewerLayoutShortName(-1).isEmpty());
}

TEST(ViewerModes, FrequencyImageKindOfEachMode) {
    // The two arrays run in parallel, with -1 and 7 as the values just outside the modes. Kinds do
    // not follow mode order: mode 2 gives 4, while modes 4, 5 and 6 give 1, 2 and 3.
    const std::array<int, 9> modes = {-1, 0, 1, 2, 3, 4, 5, 6, 7};
    const std::array<int, 9> kinds = {0, 0, 4, 0, 0, 1, 2, 3, 0};
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(freqImageKindForViewerMode(modes[i]), kinds[i]) << "mode " << modes[i];
    }
}

TEST(ViewerModes, ComponentCodesOfTheThreeViews) {
    struct Case {
        int mode;
        int layout;
        std::array<int, 3> codes;
    };
    const Case cases[] = {
        {1, 0, {16, 17, 18}}, {1, 2, {16, 17, 18}},
        // RGB: the 2 x 2 grid swaps the first two views, the 1+3 layouts keep the order.
        {2, 0, {2, 1, 3}},    {2, 1, {1, 2, 3}},    {2, 2, {1, 2, 3}},
        {3, 0, {4, 5, 6}},    {4, 1, {7, 8, 9}},    {5, 2, {10, 11, 12}}, {6, 0, {13, 14, 15}},
        {0, 1, {0, 0, 0}},    {7, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (int view = 1; view <= 3; ++view) {
            // Views count from 1 and the array from 0, so view 3 is compared with codes[2].
            EXPECT_EQ(componentCodeFor(c.mode, c.layout, view), c.codes[size_t(view - 1)])
                << "mode " << c.mode << " layout " << c.layout << " view " << view;
        }
    }
    // Only views 1 to 3 are component views.
    EXPECT_EQ(componentCodeFor(3, 1, 0), 0);
    // Mode 3 has codes for views 1 to 3, so the 0 here comes from the view number alone.
    EXPECT_EQ(componentCodeFor(3, 1, 4), 0);
}

}  // namespace
}  // namespace brelka
