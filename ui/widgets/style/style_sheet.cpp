/*
 * Turns a set of theme colours into the text of a Qt style sheet. The rules lie in constant tables
 * whose declarations hold bracketed placeholders; a writer walks each table, replaces the
 * placeholders with theme values, gradients, borders or the icon folder, and appends the finished
 * rule to one string. buildStyleSheet runs the tables in a fixed order, because Qt lets the later
 * of two equally specific rules win. Font sizes take a separate path: a size text is parsed,
 * converted to points if it was given in pixels, and then shifted by a delta for each selector.
 * Placeholders that can't be resolved stay in the sheet as written and are reported to the
 * caller's list.
 */
#include "ui/widgets/style/style_sheet.h"

#include <QFont>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace brelka {

// Null, empty or non-numeric text, zero and negative sizes all give the default-constructed
// result. For example "12.5px" gives size 12.5 with pixels set, while "12" and "12pt" both give 12
// with pixels left at its default or false.
BaseFontSize parseBaseFontSize(const QByteArray* text) {
    BaseFontSize result;
    if (text == nullptr) return result;
    // Like atof: leading white space, an optional sign, the longest number; but always with
    // "." as the decimal point, whatever the host's locale.
    const char* begin = text->constData();
    // The range is bounded by the array's size, so the parser never depends on a terminating zero.
    const char* end = begin + text->size();
    while (begin != end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r'))) ++begin;
    // from_chars accepts a minus sign but no plus sign, so a plus has to be skipped by hand.
    if (begin != end && *begin == '+') ++begin;
    double value = 0.0;
    // Text without a number and a number outside the range of double both report an error. Either
    // way the value becomes 0 and fails the check for a positive size below. Text after the number
    // is no error, which is what lets "12px" read as 12.
    if (std::from_chars(begin, end, value, std::chars_format::general).ec != std::errc()) value = 0.0;
    // The checks run on the narrowed value, since a valid double may still not be a usable float:
    // 1e-60 narrows to 0 and is refused by the first test. That test is written as a negated
    // "greater than" so that it also catches NaN, which from_chars can return for the text "nan".
    const float narrowed = float(value);
    // A size that is no finite number would make every rule unusable: it is ignored too.
    if (!(narrowed > 0.0f) || !std::isfinite(narrowed)) return result;
    result.size = narrowed;
    // The unit may stand anywhere in the text, with or without a space before it, but the match is
    // case-sensitive. Any other unit counts as points.
    result.pixels = text->contains("px");
    return result;
}

// Gives the size in points, the unit of the sheet's font rules. Point sizes pass through
// unchanged. Pixel sizes are converted by way of the application's default font, so a
// QGuiApplication must exist by then.
double baseFontPoints(const BaseFontSize& size) {
    if (!size.pixels) return size.size;
    QFont font;
    // The fraction is cut off, so 12.5 pixels are set as 12. The lower bound of 1 is for sizes
    // below one pixel: 0.5 would become 0, and QFont ignores a pixel size of 0 with a warning.
    font.setPixelSize(std::max(1, int(size.size)));
    // QFontInfo describes the font that was actually matched, so it can answer in points; the
    // QFont itself reports -1 for its point size once a pixel size is set.
    return QFontInfo(font).pointSizeF();
}

// The lower limit keeps the size positive when a small base meets a negative delta: 9 with -3
// gives "6pt", but 2 with -3 gives "0.1pt" rather than a negative size that would make the rule
// invalid. A plain %1 formats with a decimal point in every locale, as a style sheet needs.
QString fontSizeText(double baseFontSize, double delta) {
    return QStringLiteral("%1pt").arg(std::max(baseFontSize + delta, 0.1), 0, 'g', -1);
}

// Two equal texts collapse to the plain colour, so a flat theme gets no gradients. The comparison
// is textual: two spellings of the same colour still produce a gradient. The result has no closing
// semicolon, so the declaration around the placeholder must supply it.
QString gradientText(const QString& a, const QString& b, bool horizontal) {
    if (a == b) return a;
    return (horizontal ? QStringLiteral("qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 ")
                       : QStringLiteral("qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 ")) +
           a + QStringLiteral(", stop: 1 ") + b + QStringLiteral(")");
}

// Colour a goes to the left and top edges, b to the right and bottom. A light a with a dark b
// looks raised, and the swapped order looks sunken. Unlike gradientText, the result is a list of
// complete declarations with its own final semicolon, so the tables write nothing after a
// [border:a:b] placeholder.
QString borderText(const QString& a, const QString& b) {
    if (a == b) return QStringLiteral("border: 1px solid ") + a + QLatin1Char(';');
    return QStringLiteral("border-left: 1px solid ") + a + QStringLiteral(";border-top: 1px solid ") + a +
           QStringLiteral(";border-right: 1px solid ") + b + QStringLiteral(";border-bottom: 1px solid ") + b +
           QLatin1Char(';');
}

namespace {

// One rule of the sheet: the selector and its declarations. Placeholders in declarations:
// [field] a theme field, [folder] the icon folder, [gradient:a:b] and [gradient-h:a:b]
// gradients, [border:a:b] a border, [edges:a:b] the four edge colours (a left and top, b
// right and bottom), [defaultButtonPadding] the default button's padding. A rule with a
// choice takes `alternative` instead of `declarations` when the choice holds.
enum class Choice { None, DarkTheme, DisabledColorOnly };

// The pointers refer to string literals, so the tables can be constexpr and need no clean-up. A
// rule whose choice is not None must also give an alternative, because the writer uses it without
// checking for null.
struct Rule {
    const char* selector;
    const char* declarations;
    Choice choice = Choice::None;
    const char* alternative = nullptr;
};

// The delta is in points and is added to the base size, so one changed base scales the whole
// interface while the steps between widgets stay the same.
struct FontRule {
    const char* selector;
    int delta;
};

// "*" sets the base size for everything, and the more specific selectors below it override that. A
// type selector also matches subclasses. Where a widget fits several rules of equal weight the
// lower one wins, so a new exception belongs below the general rule it refines.
constexpr FontRule kFonts[] = {
    {"*", 0},
    {"QLabel", 0},
    {"CommonSidePanel QLabel, FiltrationQueueForm QLabel", -2},
    {"CommonSidePanel QLabel#sliderBottomTitle", -3},
    {"QLineEdit", -2},
    {"QPlainTextEdit", -2},
    {"QTableView, QTableView *", -2},
    {"QTreeView, QTreeView *", -2},
    {"QToolTip", -2},
    {"QMenuBar", 1},
    {"QMenu, QMenu QLabel", 0},
    {"SidePanelScrollArea QMenu, ViewerToolbar QMenu, ViewerToolbar QMenu QLabel", -2},
    {"QToolButton", -3},
    {"SquareButton", 0},
    {"MenuButton", -2},
    {"ZkComboBox", -1},
    {"CommonSidePanel ZkComboBox", -2},
    {"CommonToolbar QAbstractButton", 0},
    {"CommonSidePanel QTabBar", -2},
    {"AboutDialog QLabel", -2},
    {"AbstractSaveOptionsDialog QLabel", -2},
    {"AddTasksErrorDialog QPlainTextEdit", 0},
    {"AddTasksDialog QLabel, AddTasksDialog QCheckBox, AddTasksDialog QRadioButton, AddTasksDialog ZkComboBox", -2},
    {"BatchProfilerDialog QLabel, BatchProfilerDialog QRadioButton", -2},
    {"CalibrationTargetDialog QPlainTextEdit", 0},
    {"DetectBestParametersDialog QCheckBox", -2},
    {"ExampleDialog QLabel", 0},
    {"GetFileListProgressDialog QLabel", 0},
    {"GPUDetectionLogDialog QPlainTextEdit", 0},
    {"PresetInfoDialog QPlainTextEdit", 0},
    {"PluginDisabledDialog QLabel", 0},
    {"ProfileConverterDialog QLabel", -2},
    {"ProfileViewerDialog QLabel, ProfileViewerDialog FlatGroupBox", -2},
    {"ProfileViewerDialog QLabel#profileQualityLabel", 0},
    {"SmartProfileOptionsDialog QLabel, SmartProfileOptionsDialog QRadioButton", -2},
    {"ViewerToolbar QLabel", -2},
};

// Frames are recognised by the values of their frameShadow and frameShape properties, so a form
// gets the panel look by setting up its frame and needs no object name. The light colour comes
// first in these borders, which makes the panels look raised.
constexpr Rule kDialogs[] = {
    {"QDialog", "background: [dialogBackground];"},
    {"QDialog QFrame[frameShadow=\"32\"][frameShape=\"2\"]",
     "background: [panelBackground];[border:frameLightColor:frameShadowColor]"},
    {"QFrame#navigatorFrame", "background: [panelBackground];[border:frameLightColor:frameShadowColor]"},
    {"QDialog#UpdateAvailableDialog QTextBrowser", "background: [panelBackground];"},
};

// The title is positioned in the box's margin, so margin-top reserves the space it occupies and
// padding-top keeps the contents clear of it. These two values and the title's font size have to
// be changed together.
constexpr Rule kGroupBoxes[] = {
    {"QGroupBox",
     "background: transparent;border: 1px solid [frameLineColor];padding-top: 10px;margin-top: 9px;"
     "border-radius: 5px;padding-bottom: 3px;"},
    {"QGroupBox:enabled", "color: [textColor];"},
    {"QGroupBox:disabled", "color: [disabledTextColor];"},
    {"QGroupBox::title",
     "subcontrol-origin: margin;subcontrol-position: top center;padding-left: 3px;padding-right: 3px;top: 0px;"},
    {"FlatGroupBox", "color: [textColor];"},
};

// The colours depend on the dynamic property "highlighted" and reach only direct children of the
// box. Qt does not re-evaluate property selectors by itself, so code that changes the property
// must have the style recomputed. The :disabled rules are needed because the general
// "QLabel:!enabled" rule is less specific than the highlighted one and would lose to it.
constexpr Rule kSidePanelGroupBoxes[] = {
    {"SidePanelGroupBox[highlighted=\"true\"] > QLabel,SidePanelGroupBox[highlighted=\"true\"] > QAbstractButton",
     "color: [highlightText];"},
    {"SidePanelGroupBox[highlighted=\"true\"] > QLabel:disabled,"
     "SidePanelGroupBox[highlighted=\"true\"] > QAbstractButton:disabled",
     "color: [highlightDisabledText];"},
    {"SidePanelGroupBox[highlighted=\"false\"] > QLabel,SidePanelGroupBox[highlighted=\"false\"] > QAbstractButton",
     "color: [textColor];"},
    {"SidePanelGroupBox[highlighted=\"false\"] > QLabel:disabled,"
     "SidePanelGroupBox[highlighted=\"false\"] > QAbstractButton:disabled",
     "color: [disabledTextColor];"},
};

// The pane is shifted by one pixel towards the tab bar, so that a selected top tab, which has no
// bottom border, merges with it. Tabs other than the first drop their left border, as the
// neighbour's right border already draws that line. For unselected bottom tabs the dark theme
// takes the alternative, with a one-pixel top margin and a top border in the tab's own background
// colour. The false border properties of ZkTabWidget remove single pane edges.
constexpr Rule kTabs[] = {
    {"QTabBar", "qproperty-drawBase: 0;"},
    {"ZkTabWidgetTabBar[bold=\"true\"]", "font-weight: bold;"},
    {"ZkTabWidgetTabBar[firstTabHighlighted=\"true\"]::tab:top:selected:first,"
     "ZkTabWidgetTabBar[middleTabHighlighted=\"true\"]::tab:top:selected:!first:!last",
     "color: [highlightText];"},
    {"QTabWidget::pane:top, QTabWidget::pane:bottom",
     "background: [tabSelectedBackground];border: 1px solid [tabPaneBorder];min-width: 8ex;"},
    {"ZkTabWidget[highlightActiveTabPane=\"false\"]::pane:top, "
     "ZkTabWidget[highlightActiveTabPane=\"false\"]::pane:bottom",
     "background: [panelBackground];"},
    {"QTabWidget::pane:top", "top: -1px;"},
    {"QTabWidget::pane:bottom", "bottom: -1px;"},
    {"ZkTabWidget[borderLeft=\"false\"]::pane:top", "border-left: 0;"},
    {"ZkTabWidget[borderLeft=\"false\"]::tab-bar", "left: 4px;"},
    {"ZkTabWidget[borderTop=\"false\"]::pane:top", "border-top: 0;"},
    {"ZkTabWidget[borderRight=\"false\"]::pane:top", "border-right: 0;"},
    {"ZkTabWidget[borderBottom=\"false\"]::pane:top", "border-bottom: 0;"},
    {"QTabBar::tab:top, QTabBar::tab:bottom", "padding: 2px 6px;"},
    {"QTabBar::tab:top:selected",
     "background: [tabSelectedBackground];color: [textColor];border: 1px solid [tabPaneBorder];"
     "border-bottom-width: 0px;"},
    {"QTabBar::tab:bottom:selected",
     "background: [tabSelectedBackground];color: [textColor];border: 1px solid [tabPaneBorder];"
     "border-top-width: 1px;"},
    {"QTabBar::tab:top:!selected",
     "background: [tabBackground];color: [tabTextColor]; border: 1px solid [tabBorder];"
     "border-bottom-color: [tabBackground];margin-top: 2px;margin-bottom: 1px;"},
    {"QTabBar::tab:bottom:!selected",
     "background: [tabBackground];color: [tabTextColor]; border: 1px solid [tabBorder];"
     "margin-top: 0px;border-top-color: [tabBorder];margin-bottom: 2px;",
     Choice::DarkTheme,
     "background: [tabBackground];color: [tabTextColor]; border: 1px solid [tabBorder];"
     "margin-top: 1px;border-top-color: [tabBackground];margin-bottom: 2px;"},
    {"QTabBar::tab:top:!selected:!first, QTabBar::tab:bottom:!selected:!first", "border-left-width: 0px;"},
    {"QTabBar::tab:top:!enabled, QTabBar::tab:bottom:!enabled", "color: [tabDisabledText];"},
};

// The shadow colour comes first in these borders, so the fields look sunken, the reverse of the
// dialog panels. Read-only text fields lose their background but keep the border. The arrow images
// name their theme folder through [folder], so every file used here must exist in both the light
// and the dark folder.
constexpr Rule kEdits[] = {
    {"QLineEdit:enabled, QPlainTextEdit:enabled, QTextEdit:enabled",
     "color: [editTextColor];background: [editBackground]; [border:frameShadowColor:frameLightColor]"},
    {"QLineEdit:!enabled, QPlainTextEdit:!enabled, QTextEdit:!enabled",
     "color: [editDisabledText];background: transparent; [border:frameShadowColor:frameLightColor]"},
    {"QTextEdit:enabled[readOnly=\"true\"], QPlainTextEdit:enabled[readOnly=\"true\"]", "background: transparent;"},
    {"QWidget#fileNameFrame", "[border:frameShadowColor:frameLightColor]"},
    {"QComboBox", "[border:frameShadowColor:frameLightColor] border-radius: 3px;padding-left: 3px;padding-right: 3px;"},
    {"QComboBox:enabled", "background: [editBackground];color: [editTextColor];"},
    {"QComboBox:disabled", "background: [panelBackground];color: [editDisabledText];"},
    {"QComboBox::drop-down",
     "subcontrol-origin: padding;subcontrol-position: top right;width: 15px;"
     "background: [gradient:comboArrowTop:comboArrowBottom];border-left-width: 1px;"
     "border-left-color: [frameShadowColor];border-left-style: solid;border-radius: 0;"},
    {"QComboBox::down-arrow", "width: 9px;height: 5px;"},
    {"QComboBox::down-arrow:enabled", "image: url(:/icons/combined/[folder]ComboBoxPopupButton.png);"},
    {"QComboBox::down-arrow:!enabled", "image: url(:/icons/combined/[folder]ComboBoxPopupButtonDisabled.png);"},
    {"QComboBox QListView",
     "color: [editTextColor];border: 1px solid [frameLineColor];background: [editBackground];"
     "selection-background-color: [listSelectionBackground];border-radius: 0;min-width: 60px;min-height: 36px;"},
    {"QComboBox QListView::item", "min-height: 18px;"},
    {"QComboBox QListView::item:selected", "background: [listSelectionBackground];outline: none;"},
};

// LinkLabel picks its colours by the colorsSet property. Sets 0 to 2 have a hover colour, which
// needs changeColorOnHover true and useDisabledColor false; sets 3 and 4 have none. Sets 1 to 3
// turn to their disabled colour either through useDisabledColor or when the widget is disabled.
// The group title rules repeat one background for the enabled and the disabled state, so the title
// strip looks the same in both.
constexpr Rule kLabels[] = {
    {"QLabel", "color: [textColor];"},
    {"FlatPanelGroupBox > QLabel#groupBoxTitle:enabled", "background: [groupTitleBackground];"},
    {"FlatPanelGroupBox > QLabel#groupBoxTitle:!enabled", "background: [groupTitleBackground];"},
    {"FlatPanelGroupBox > QLabel#groupBoxEnableLabel:enabled", "background: [groupTitleBackground];"},
    {"FlatPanelGroupBox > QLabel#groupBoxEnableLabel:!enabled", "background: [groupTitleBackground];"},
    {"QLabel:!enabled", "color: [disabledTextColor];"},
    {"PercentLabel:enabled", "background: [percentLabelBackground];"},
    {"PercentLabel:!enabled", "color: [disabledTextColor];background: [percentLabelBackground];"},
    {"QFrame[frameShadow=\"48\"][frameShape=\"2\"]", "[border:frameShadowColor:frameLightColor]"},
    {"LinkLabel[bold=\"true\"]", "font-weight: bold;"},
    {"LinkLabel[colorsSet=\"0\"]", "color: [textColor];"},
    {"LinkLabel[colorsSet=\"0\"][useDisabledColor=\"true\"]", "color: [disabledTextColor];"},
    {"LinkLabel[colorsSet=\"0\"][useDisabledColor=\"false\"][changeColorOnHover=\"true\"]:hover",
     "color: [linkHoverColor];"},
    {"LinkLabel[colorsSet=\"1\"]", "color: [linkSet1Color];"},
    {"LinkLabel[colorsSet=\"1\"][useDisabledColor=\"true\"], LinkLabel[colorsSet=\"1\"]:!enabled",
     "color: [linkSet1Disabled];"},
    {"LinkLabel[colorsSet=\"1\"][useDisabledColor=\"false\"][changeColorOnHover=\"true\"]:hover",
     "color: [linkHoverColor];"},
    {"LinkLabel[colorsSet=\"2\"]", "color: [linkSet2Color];"},
    {"LinkLabel[colorsSet=\"2\"][useDisabledColor=\"true\"], LinkLabel[colorsSet=\"2\"]:!enabled",
     "color: [linkSet2Disabled];"},
    {"LinkLabel[colorsSet=\"2\"][useDisabledColor=\"false\"][changeColorOnHover=\"true\"]:hover",
     "color: [linkHoverColor];"},
    {"LinkLabel[colorsSet=\"3\"]", "color: [highlightText];"},
    {"LinkLabel[colorsSet=\"3\"][useDisabledColor=\"true\"], LinkLabel[colorsSet=\"3\"]:!enabled",
     "color: [highlightDisabledText];"},
    {"LinkLabel[colorsSet=\"4\"]",
     "color: [linkSet4Color];background: [linkSet4Background];margin-left: 1px;margin-right: 1px;"},
};

// Only text, background and indicator size are set here; the images come from the indicator table,
// which buildStyleSheet writes right after this one. The height in em lets the indicator grow with
// the font, while its width stays fixed.
constexpr Rule kCheckBoxes[] = {
    {"QCheckBox", "background: transparent;"},
    {"QCheckBox:enabled", "color: [textColor];"},
    {"QCheckBox:!enabled", "color: [disabledTextColor];"},
    {"FlatPanelGroupBox > QCheckBox#groupBoxCheckBox:enabled", "background: [groupTitleBackground];"},
    {"FlatPanelGroupBox > QCheckBox#groupBoxCheckBox:!enabled", "background: [groupTitleBackground];"},
    {"QCheckBox::indicator", "width: 14px;height: 1.25em;"},
};

// The check-box indicator states and the image each takes.
constexpr const char* kCheckBoxIndicators[][2] = {
    {"unchecked", "Unchecked"},
    {"unchecked:hover", "UncheckedHover"},
    {"unchecked:disabled", "UncheckedDisabled"},
    {"unchecked:pressed", "UncheckedPressed"},
    {"checked", "Checked"},
    {"checked:hover", "CheckedHover"},
    {"checked:disabled", "CheckedDisabled"},
    {"checked:pressed", "CheckedPressed"},
    {"indeterminate", "Partial"},
    {"indeterminate:hover", "PartialHover"},
    {"indeterminate:disabled", "PartialDisabled"},
    {"indeterminate:pressed", "PartialPressed"},
};

// The states are kept apart with :!hover and :disabled so that a single image applies. The pressed
// rules add one more condition to the hover rules and therefore win over them. They also require
// hover: a button held down while the pointer has left it shows its normal image again.
constexpr Rule kRadioButtons[] = {
    {"QRadioButton:enabled", "color: [textColor];"},
    {"QRadioButton:!enabled", "color: [disabledTextColor];"},
    {"QRadioButton::indicator", "width: 14px;height: 1.25em;"},
    {"QRadioButton::indicator:unchecked:disabled",
     "image: url(:/icons/combined/[folder]RadioButtonUncheckedDisabled.png);"},
    {"QRadioButton::indicator:unchecked:enabled:!hover", "image: url(:/icons/combined/[folder]RadioButtonUnchecked.png);"},
    {"QRadioButton::indicator:unchecked:enabled:hover",
     "image: url(:/icons/combined/[folder]RadioButtonUncheckedHover.png);"},
    {"QRadioButton::indicator:unchecked:enabled:hover:pressed",
     "image: url(:/icons/combined/[folder]RadioButtonUncheckedPressed.png);"},
    {"QRadioButton::indicator:checked:disabled", "image: url(:/icons/combined/[folder]RadioButtonCheckedDisabled.png);"},
    {"QRadioButton::indicator:checked:enabled:!hover", "image: url(:/icons/combined/[folder]RadioButtonChecked.png);"},
    {"QRadioButton::indicator:checked:enabled:hover", "image: url(:/icons/combined/[folder]RadioButtonCheckedHover.png);"},
    {"QRadioButton::indicator:checked:enabled:hover:pressed",
     "image: url(:/icons/combined/[folder]RadioButtonCheckedPressed.png);"},
};

// The base rules set a border without a colour, and the [edges:a:b] rules then colour it for each
// state, so an edges rule has no effect without that border. ".QPushButton" matches only the exact
// class, which leaves subclasses alone, whereas "QPushButton:default" includes them. The uneven
// padding of a pressed button moves its text by about a pixel to the right and down. Reset and
// navigate buttons stay flat until they are hovered or pressed.
constexpr Rule kButtons[] = {
    {"QToolButton", "color: [textColor];border: 1px solid;border-radius: 2px;"},
    {"QToolButton:!enabled", "color: [buttonDisabledText];"},
    {"QToolButton:enabled:pressed, QToolButton:enabled:checked", "padding: 0px;"},
    {"QToolButton:enabled:!pressed:!checked,QToolButton#resetGroup:!pressed:hover:enabled,"
     "QToolButton#resetSetting:!pressed:hover",
     "[edges:buttonBorderLight:buttonBorderDark]"},
    {"QToolButton:enabled:pressed, QToolButton:enabled:checked", "[edges:pressedBorderLight:pressedBorderDark]"},
    {"QToolButton:!enabled:!pressed", "[edges:disabledBorderLight:disabledBorderDark]"},
    {"QToolButton:!enabled:pressed", "[edges:disabledPressedBorderLight:disabledPressedBorderDark]"},
    {"QToolButton:!pressed:!checked:!hover", "background: [gradient:buttonGradientTop:buttonGradientBottom];"},
    {"QToolButton:enabled:pressed:!hover, QToolButton:enabled:checked:!hover",
     "background: [gradient:pressedGradientTop:pressedGradientBottom];"},
    {"QToolButton:enabled:!pressed:!checked:hover", "background: [gradient:hoverGradientTop:hoverGradientBottom];"},
    {"QToolButton:enabled:pressed:hover, QToolButton:enabled:checked:hover",
     "background: [gradient:pressedHoverGradientTop:pressedHoverGradientBottom];"},
    {"QToolButton#resetGroup:!pressed:!hover, QToolButton#resetSetting:!pressed:!hover",
     "border: 0;background: transparent;"},
    {"QToolButton::menu-indicator",
     "subcontrol-origin: content;subcontrol-position: bottom right;width: 8px;height: 8px;"},
    {"QToolButton::menu-indicator:enabled", "image: url(:/icons/combined/[folder]PopupDropdownArrow.png);"},
    {"QToolButton::menu-indicator:!enabled", "image: url(:/icons/combined/[folder]PopupDropdownArrowDisabled.png);"},
    {"ZkToolButton:pressed, ZkToolButton:checked",
     "background: [gradient:toolButtonCheckedTop:toolButtonCheckedBottom];"},
    {"SquareButton", "border-radius: 3px;"},
    {".QPushButton",
     "border: 1px solid;border-radius: 3px;padding: 2px 8px;min-width: 64px;min-height: 16px;max-height: 16px;"},
    {".QPushButton:enabled", "color: [textColor];"},
    {".QPushButton:!enabled", "color: [buttonDisabledText];"},
    {".QPushButton:pressed", "padding: 2px 0px 0px 2px;"},
    {".QPushButton:!enabled:!pressed", "[edges:disabledBorderLight:disabledBorderDark]"},
    {".QPushButton:!enabled:pressed", "[edges:disabledPressedBorderLight:disabledPressedBorderDark]"},
    {".QPushButton:enabled:!pressed", "[edges:buttonBorderLight:buttonBorderDark]"},
    {".QPushButton:enabled:pressed", "[edges:pressedBorderLight:pressedBorderDark]"},
    {".QPushButton:!hover:!pressed", "background: [gradient:buttonGradientTop:buttonGradientBottom];"},
    {".QPushButton:!hover:pressed", "background: [gradient:pressedGradientTop:pressedGradientBottom];"},
    {".QPushButton:hover:!pressed", "background: [gradient:hoverGradientTop:hoverGradientBottom];"},
    {".QPushButton:hover:pressed", "background: [gradient:pressedHoverGradientTop:pressedHoverGradientBottom];"},
    {"QPushButton:default:enabled:!pressed",
     "border: [defaultButtonBorderWidth]px solid [defaultButtonBorder];padding: [defaultButtonPadding];"},
    {"QAbstractButton#navigateButton", "min-width: 20px; max-width: 20px;padding: 0px;"},
    {"QAbstractButton#navigateButton:!hover:!pressed", "background: transparent;border: none;border-radius: 0px;"},
    {"QAbstractButton#navigateButton:hover:!pressed",
     "border: 1px solid;border-radius: 3px; [edges:buttonBorderLight:buttonBorderDark] "
     "background: [gradient:hoverGradientTop:hoverGradientBottom];"},
    {"QAbstractButton#navigateButton:pressed",
     "border: 1px solid;border-radius: 3px; [edges:pressedBorderLight:pressedBorderDark]"},
};

// Apart from the size grip these rules match object names, so renaming such a widget in its form
// silently removes its background or border.
constexpr Rule kContainers[] = {
    {"QWidget#editorWidget", "background: solid [panelBackground];"},
    {"QWidget#sidePanelContainerWidget", "background: solid [panelBackground];"},
    {"QWidget#tabsWidget", "background: solid [tabsWidgetBackground];"},
    {"QWidget#toolbarContainerWidget", "background: solid [panelBackground];"},
    {"QWidget#viewerToolbarWidget", "background: solid [panelBackground];border: 1px solid [frameLineColor];"},
    {"QWidget#bodyWidget", "background: solid [panelBackground];"},
    {"QFrame#viewerFrame", "border: none;"},
    {"QSizeGrip", "image: url(:/icons/combined/[folder]SizeGrip.png);width: 16px;height: 16px;"},
};

// The handle's negative margin lets it reach 4 pixels above and below the 8-pixel groove, 16
// pixels in total, and the groove's own margin leaves room for that. The two page rules apply only
// to enabled sliders, so a disabled one shows a uniform groove. With the DisabledColorOnly choice
// the disabled groove changes just its border colour and keeps the inset line of the general
// groove rule; otherwise it gets a solid line.
constexpr Rule kSliders[] = {
    {"QSlider::groove:horizontal", "border: 1px inset [sliderGrooveBorder];height: 8px;margin: 8px 0;"},
    {"LabeledSlider#labeledSliderWithTickmarks::groove:horizontal", "margin-top: 0;"},
    {"QSlider::sub-page:horizontal:enabled",
     "background: [sliderSubPage];border: 1px inset [sliderGrooveBorder];margin: 8px 0;"},
    {"QSlider::add-page:horizontal:enabled",
     "background: [sliderAddPage];border: 1px inset [sliderGrooveBorder];margin: 8px 0;"},
    {"QSlider::groove:horizontal:disabled", "background: [sliderDisabledGroove];border: 1px solid [sliderDisabledBorder];",
     Choice::DisabledColorOnly, "background: [sliderDisabledGroove];border-color: [sliderDisabledBorder];"},
    {"QSlider::handle:horizontal",
     "background: [gradient:sliderHandleTop:sliderHandleBottom];border: 1px solid [sliderGrooveBorder];"
     "border-radius: 3px;width: 8px;margin: -4px 0;"},
    {"QSlider::handle:horizontal:disabled", "background: [sliderDisabledHandle];border-color: [sliderDisabledBorder];"},
};

// The equalizer gets a sunken two-colour border, the preview frames a plain single line.
constexpr Rule kEqualizerToProfileInfo[] = {
    {"EqualizerWidget", "[border:frameShadowColor:frameLightColor]"},
    {"PreviewFrame, QFrame#ProfileSampleViewFrame", "border: 1px solid [frameLineColor];"},
    {"ProfileInfoBox", "color: [textColor];"},
};

// The right margin is reserved only while the text is visible, so a bar without text uses its full
// width.
constexpr Rule kProgressBars[] = {
    {"QProgressDialog QProgressBar", "margin-bottom: 6px;"},
    {"QProgressBar", "color: [textColor];background: [progressBackground];border: 1px solid [progressBorder];"},
    {"QProgressBar[textVisible=\"true\"]", "text-align: right;margin-right: 40px;"},
    {"QProgressBar:chunk", "background: [gradient:progressChunkTop:progressChunkBottom];border: none;"},
};

// The bars have no arrow buttons: the line controls shrink to zero width or height, and without
// these rules they would take up space at the ends. Gradients run across the bar, so horizontal
// bars use [gradient] and vertical ones [gradient-h]. The minimum length of 16 pixels keeps the
// handle easy to grab when the content is very long.
constexpr Rule kScrollBars[] = {
    {"QScrollBar", "border: none;background: [scrollBarBackground];"},
    {"QScrollBar:horizontal", "margin: 0px 0px;"},
    {"QScrollBar:vertical", "margin: 0px 0px;"},
    {"QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal",
     "background: [gradient:scrollPageStart:scrollPageEnd];"},
    {"QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical",
     "background: [gradient-h:scrollPageStart:scrollPageEnd];"},
    {"QScrollBar::handle", "border: 1px solid [scrollHandleBorder];border-radius: 3px;"},
    {"QScrollBar::handle:horizontal", "background: [gradient:scrollHandleStart:scrollHandleEnd];min-width: 16px;"},
    {"QScrollBar::handle:vertical", "background: [gradient-h:scrollHandleStart:scrollHandleEnd];min-height: 16px;"},
    {"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal, QScrollBar::add-line:vertical, "
     "QScrollBar::sub-line:vertical",
     "border: none;subcontrol-origin: margin;"},
    {"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal", "width: 0px;"},
    {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", "height: 0px;"},
    {"QScrollBar::sub-line:horizontal", "subcontrol-position: left;"},
    {"QScrollBar::add-line:horizontal", "subcontrol-position: right;"},
    {"QScrollBar::sub-line:vertical", "subcontrol-position: top;"},
    {"QScrollBar::add-line:vertical", "subcontrol-position: bottom;"},
    {"QScrollBar:left-arrow:horizontal, QScrollBar::right-arrow:horizontal, QScrollBar:up-arrow:vertical, "
     "QScrollBar:down-arrow:vertical",
     "width: 0px;height: 0px;border: none;"},
};

// The corner is the square between a horizontal and a vertical scroll bar, which the scroll bar
// rules do not cover.
constexpr Rule kCorner[] = {
    {"QAbstractScrollArea::corner", "background: [cornerBackground];"},
};

// The text of selected items is a fixed white, so the selection background of every theme has to
// be dark enough for it. Unchecked icons get a transparent one-pixel border that matches the
// visible one of checked icons, so icons do not shift when toggled. In the border-radius the unit
// stands outside the placeholder, so the field must expand to a bare number.
constexpr Rule kMenus[] = {
    {"QMenuBar", "color: [menuTextColor];background-color: [menuBackground];"},
    {"QMenuBar::item", "background: transparent;"},
    {"QMenuBar::item:selected", "color: white;background: [menuSelectionBackground];"},
    {"QMenuBar::item:disabled", "color: [disabledTextColor];"},
    {"QMenu",
     "color: [menuTextColor];background-color: [menuBackground];border: 1px solid [frameLineColor];"
     "border-radius: [menuRadius]px;"},
    {"QMenu::item", "padding-left: 5px;padding-top: 4px;padding-right: 5px;padding-bottom: 4px;"},
    {"QMenu::item:selected", "color: white;background-color: [menuSelectionBackground];"},
    {"QMenu::item:disabled", "color: [disabledTextColor];"},
    {"QMenu::icon", "position: absolute;padding: 1px;left: 2px;"},
    {"QMenu::icon:checked",
     "background: [gradient:checkedIconTop:checkedIconBottom];border-left: 1px solid [checkedIconBorderLight];"
     "border-top: 1px solid [checkedIconBorderLight];border-right: 1px solid [checkedIconBorderDark];"
     "border-bottom: 1px solid [checkedIconBorderDark];"},
    {"QMenu::icon:checked:!enabled", "background: transparent;"},
    {"QMenu::icon:!checked", "border: 1px solid transparent;"},
    {"QMenu::indicator", "position: absolute;left: 3px;width: 20px;height: 13px;"},
    {"QMenu::separator", "height: 1px;background: [frameLineColor];margin-left: 3px;margin-right: 3px;"},
    {"QMenu::indicator:checked:!selected", "image: url(:/icons/combined/[folder]MenuChecked.png);"},
    {"QMenu::indicator:checked:selected", "image: url(:/icons/combined/[folder]MenuCheckedSelected.png);"},
    {"QMenu::right-arrow:!selected:enabled", "image: url(:/icons/combined/[folder]MenuExpand.png);margin-right: 3px;"},
    {"QMenu::right-arrow:!selected:!enabled",
     "image: url(:/icons/combined/[folder]MenuExpandDisabled.png);margin-right: 3px;"},
    {"QMenu::right-arrow:selected", "image: url(:/icons/combined/[folder]MenuExpandSelected.png);margin-right: 3px;"},
};

// Only the colours are set here; the font size of tool tips comes from the font table.
constexpr Rule kToolTips[] = {
    {"QToolTip", "color: [toolTipText];background: [toolTipBackground];"},
};

// Collects the sheet for one build: create it, call section and write in the order the rules
// should have, then take the text with finish. It keeps a reference to the colours and the raw
// list pointer, so both must outlive it.
class SheetWriter {
public:
    // Theme code 2 selects the dark variant, and any other value the light one. The list may be
    // null when the caller does not care about unresolved placeholders.
    SheetWriter(const ThemeColors& colors, int themeCode, QStringList* unresolved)
        : colors_(colors), dark_(themeCode == 2), unresolved_(unresolved), out_(&text_) {}

    // Taking the table as an array reference deduces its length, so a table can gain or lose rows
    // without a count to update.
    template <std::size_t N>
    void section(const Rule (&rules)[N]) {
        for (const Rule& rule : rules) {
            // A rule without a choice fails both tests and uses its normal declarations. The two
            // conditions are independent: one depends on the theme code, the other on a flag among
            // the colours.
            const bool alternative = (rule.choice == Choice::DarkTheme && dark_) ||
                                     (rule.choice == Choice::DisabledColorOnly && colors_.sliderDisabledColorOnly);
            // Only the declarations are resolved. Selectors use square brackets for property tests
            // such as [bold="true"], so they are passed on as they are.
            write(QLatin1String(rule.selector),
                  resolve(QLatin1String(alternative ? rule.alternative : rule.declarations)));
        }
    }

    // Writes one rule per line, without touching placeholders; the caller must have resolved them.
    void write(const QString& selector, const QString& declarations) {
        out_ << selector << " {" << declarations << "}\n";
    }

    // Copies the text between placeholders and puts each value in its place. With textColor
    // "#202020", "color: [textColor];" yields the 7 characters "color: ", then the value, then the
    // rest from position 18, ";". Inserted values are not scanned again, so a value containing
    // brackets is kept literally.
    QString resolve(const QString& declarations) const {
        // The groups are the name and an optional pair of arguments. The pair is all or nothing:
        // "[border:a]" does not match, stays in the text and is not reported either. The hyphen is
        // allowed in the name for gradient-h, but not in arguments. Being static, the pattern is
        // compiled once for all rules.
        static const QRegularExpression placeholder(QStringLiteral("\\[([A-Za-z][A-Za-z0-9-]*)(?::([A-Za-z0-9]+):([A-Za-z0-9]+))?\\]"));
        QString result;
        int last = 0;
        for (auto it = placeholder.globalMatch(declarations); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            result += declarations.mid(last, m.capturedStart() - last);
            last = m.capturedEnd();
            QString value;
            if (expand(m.captured(1), m.captured(2), m.captured(3), &value)) {
                result += value;
            } else {
                // Keeping the placeholder makes the gap visible in the finished sheet. The list
                // gets one entry per occurrence, so the same name may appear in it several times.
                result += m.captured(0);
                if (unresolved_ != nullptr) unresolved_->append(m.captured(0));
            }
        }
        // Adds what follows the last placeholder; without any placeholder, last is still 0 and
        // this is the whole text.
        return result + declarations.mid(last);
    }

    // The stream is flushed first, so that the returned text holds everything written so far.
    QString finish() {
        out_.flush();
        return text_;
    }

    // The trailing slash belongs to the value, because the tables and the check-box loop put the
    // file name directly behind it, as in "dark/SizeGrip.png".
    QString folder() const { return dark_ ? QStringLiteral("dark/") : QStringLiteral("light/"); }

private:
    // The result decides whether a placeholder counts as resolved: false leads resolve to keep the
    // original text.
    bool field(const QString& name, QString* value) const { return themeColorText(colors_, name, value); }

    // Finds the value of a single placeholder; a and b are both empty when it has no arguments. A
    // false result means an unknown name or field.
    bool expand(const QString& name, const QString& a, const QString& b, QString* value) const {
        // The pattern demands both arguments or neither, so testing the first one is enough.
        if (a.isEmpty()) {
            // The computed names are compared before the theme fields, so a theme field with one
            // of these names could not be reached.
            if (name == QLatin1String("folder")) {
                *value = folder();
                return true;
            }
            if (name == QLatin1String("defaultButtonPadding")) {
                // Padding shrinks by as much as the border grows, so a default button keeps the
                // size of an ordinary one, whose 1px border and "2px 8px" padding add up to 3 and
                // 9. A width of 2 gives "1px 7px", again 3 and 9. At a width of 3 the vertical
                // padding is used up.
                const int width = colors_.defaultButtonBorderWidth;
                *value = QStringLiteral("%1px %2px").arg(3 - width).arg(9 - width);
                return true;
            }
            return field(name, value);
        }
        QString first, second;
        // Both fields must exist; if one is missing the whole placeholder stays unresolved, rather
        // than giving a gradient or border with an empty colour.
        if (!field(a, &first) || !field(b, &second)) return false;
        // The edges form sets only colours, for widgets whose border style and width come from
        // another rule. Like the border form it brings its own semicolons, while the gradients are
        // mere values.
        if (name == QLatin1String("gradient")) *value = gradientText(first, second, false);
        else if (name == QLatin1String("gradient-h")) *value = gradientText(first, second, true);
        else if (name == QLatin1String("border")) *value = borderText(first, second);
        else if (name == QLatin1String("edges"))
            *value = QStringLiteral("border-left-color: %1;border-top-color: %1;border-right-color: %2;"
                                    "border-bottom-color: %2;")
                         .arg(first, second);
        else return false;
        return true;
    }

    const ThemeColors& colors_;
    bool dark_;
    QStringList* unresolved_;
    // Must stay declared before the stream: members are initialised in declaration order and the
    // stream receives this string's address. The reverse order of destruction also lets the string
    // outlive the stream.
    QString text_;
    QTextStream out_;
};

}  // namespace

// Builds the complete sheet for one theme. Unresolved placeholders are appended to the given list,
// which is not cleared first, and a null list is allowed.
QString buildStyleSheet(const ThemeColors& colors, int themeCode, double baseFontSize, QStringList* unresolved) {
    SheetWriter sheet(colors, themeCode, unresolved);
    // A base size of 0 or less leaves out every font rule, so widgets keep the fonts they would
    // have without the sheet.
    if (baseFontSize > 0) {
        for (const FontRule& rule : kFonts) {
            sheet.write(QLatin1String(rule.selector),
                        QStringLiteral("font-size: ") + fontSizeText(baseFontSize, rule.delta) + QLatin1Char(';'));
        }
    }
    // The order of the sections is part of the result: between equally specific rules in different
    // tables, the later table wins. Moving a section can therefore change the look although no
    // rule has changed.
    sheet.section(kDialogs);
    sheet.section(kGroupBoxes);
    sheet.section(kSidePanelGroupBoxes);
    sheet.section(kTabs);
    sheet.section(kEdits);
    sheet.section(kLabels);
    sheet.section(kCheckBoxes);
    // Each state yields one rule shared by check boxes and the indicators of ImageTreeView:
    // "unchecked:hover" becomes a rule for both selectors with the image
    // CheckBoxUncheckedHover.png. The rules bypass resolve, so the folder is inserted directly.
    // Within each group the pressed state comes after the hover state; both are equally specific
    // and both match while the mouse button is held on the box, so the order makes the pressed
    // image win.
    for (const auto& indicator : kCheckBoxIndicators) {
        sheet.write(QStringLiteral("QCheckBox::indicator:%1, ImageTreeView::indicator:%1").arg(QLatin1String(indicator[0])),
                    QStringLiteral("image: url(:/icons/combined/") + sheet.folder() + QStringLiteral("CheckBox") +
                        QLatin1String(indicator[1]) + QStringLiteral(".png);"));
    }
    sheet.section(kRadioButtons);
    sheet.section(kButtons);
    sheet.section(kContainers);
    sheet.section(kSliders);
    sheet.section(kEqualizerToProfileInfo);
    sheet.section(kProgressBars);
    sheet.section(kScrollBars);
    sheet.section(kCorner);
    sheet.section(kMenus);
    sheet.section(kToolTips);
    return sheet.finish();
}

}  // namespace brelka
