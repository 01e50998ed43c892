// The viewer modes and split layouts of the editor pages' viewer: their name tables, the
// component code each component view draws and the frequency image each mode needs. The
// main menu, the viewer toolbar, the pages and the editor window share them.
#pragma once

#include <QString>

namespace brelka {

// What a page's main view shows as the processed image; the base page knows only 1.
using PreviewMode = int;
inline constexpr PreviewMode kFinalResultPreview = 1;

enum ViewerMode : int {
    ModeNormal = 0,
    ChannelYCrCbLowSum = 1,
    ChannelRGB = 2,
    ChannelYCrCb = 3,
    ChannelYFreq = 4,
    ChannelCrFreq = 5,
    ChannelCbFreq = 6,
};
inline constexpr int kPageViewerModeCount = 7;

// Only meaningful when the mode is not ModeNormal.
enum ViewerLayout : int {
    Grid2x2 = 0,             // main view top left, component views 1, 2, 3 round it
    OnePlusThreeBottom = 1,  // main view on top, the three component views in a row below
    OnePlusThreeRight = 2,   // main view on the left, the three in a column on the right
};
inline constexpr int kViewerLayoutCount = 3;

// The names by mode or layout; an index outside the table gives an empty text. The short
// names are the texts of compact controls, the long names those of menus; the icon name is
// the base name of the icon file (".png" follows). Mode 0's names are the translated text
// "Normal"; the others are fixed.
QString viewerModeShortName(int mode);
QString viewerModeLongName(int mode);
QString viewerModeIconName(int mode);
QString viewerLayoutLongName(int layout);
QString viewerLayoutShortName(int layout);

// The frequency image a mode needs: 0 none, 1 to 3 the bands of Y, Cr and Cb, 4 the
// enhanced-contrast channels.
int freqImageKindForViewerMode(int mode);

// The component code that component view 1, 2 or 3 hands to its zoom view in the mode and
// layout; 0 means none.
int componentCodeFor(int mode, int layout, int viewNumber);

}  // namespace brelka
