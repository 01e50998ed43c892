// The application style sheet and the base font size: the font rules, the shapes of
// gradients and borders, the theme-dependent rules, and the sheet installed on real widgets
// of every kind it selects, without a warning from the toolkit and with its colours painted.
#include "ui/widgets/style/style_sheet.h"

#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/support/built_in_palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSlider>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brelka {
namespace {

using test::builtInPalette;

// The declarations of the first rule with exactly this selector.
QString rule(const QString& sheet, const QString& selector) {
    // Counts on one rule per line. The selector has to open the line and be followed by " {", so
    // "QLabel" does not match "QLabel#name {", and a rule for several selectors is found only by
    // its full list. Of "* {font-size: 13pt;}", 20 characters long, 20 - 3 - 1 = 16 are returned:
    // the text without selector and braces.
    const QString start = selector + QStringLiteral(" {");
    for (const QString& line : sheet.split(QLatin1Char('\n'))) {
        if (line.startsWith(start)) return line.mid(start.size(), line.size() - start.size() - 1);
    }
    // A text that no rule can hold, so a missing rule is not mistaken for an empty one.
    return QStringLiteral("<no rule>");
}

TEST(BaseFontSize, ReadsTheVariableLikeAtofWithAPointAsDecimalSeparator) {
    // Parsing stops at the first character that is no part of a number: "12,5" gives 12 and "
    // +14pt" gives 14. Zero, negative, infinite and unreadable values fall back to 13. "px" counts
    // only behind a usable number, so "large 16px" is 13 points. "11.3" is expected as a float
    // widened to double, which differs from the double 11.3 by more than EXPECT_DOUBLE_EQ allows.
    const struct {
        const char* text;  // null: the variable is not set
        double size;
        bool pixels;
    } cases[] = {
        {nullptr, 13.0, false}, {"12.5", 12.5, false}, {" +14pt", 14.0, false}, {"16px", 16.0, true},
        {"large 16px", 13.0, false}, {"0", 13.0, false}, {"-3", 13.0, false}, {"", 13.0, false},
        {"abc", 13.0, false}, {"12,5", 12.0, false}, {"inf", 13.0, false}, {"1e400", 13.0, false},
        {"11.3", double(11.3f), false},
    };
    for (const auto& c : cases) {
        const QByteArray text(c.text != nullptr ? c.text : "");
        // A null pointer stands for a variable that is not set, while an empty text is passed as a
        // pointer to an empty array. Both must give 13.
        const BaseFontSize size = parseBaseFontSize(c.text != nullptr ? &text : nullptr);
        EXPECT_DOUBLE_EQ(size.size, c.size) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(size.pixels, c.pixels) << (c.text ? c.text : "(unset)");
    }
}

TEST(BaseFontSize, PixelsAreConvertedThroughTheFontSystem) {
    QFont font;
    font.setPixelSize(16);
    // 16.7 pixels must give the same as 16: the size is cut to a whole number because QFont takes
    // pixel sizes as integers. A size already in points passes through unchanged.
    EXPECT_DOUBLE_EQ(baseFontPoints({16.7, true}), QFontInfo(font).pointSizeF());
    EXPECT_DOUBLE_EQ(baseFontPoints({12.5, false}), 12.5);
    // A converted size is written into every font rule.
    const QString sheet = buildStyleSheet(buildDarkColors(), 2, baseFontPoints({16, true}));
    EXPECT_EQ(rule(sheet, QStringLiteral("*")), QStringLiteral("font-size: ") +
                                                    fontSizeText(QFontInfo(font).pointSizeF(), 0) + QLatin1Char(';'));
}

TEST(StyleSheet, FontRulesFollowTheBaseSize) {
    // Each selector has a fixed offset to the base: 0 for "*", +1 for QMenuBar, -1 for ZkComboBox,
    // -2 for QLineEdit and -3 for QToolButton. With a base of 2 the tool button would get 2 - 3 =
    // -1, so the result is held at 0.1pt.
    const struct {
        double base;
        const char* selector;
        const char* size;
    } cases[] = {
        {13, "*", "13pt"},           {13, "QMenuBar", "14pt"},         {13, "QToolButton", "10pt"},
        {13, "ZkComboBox", "12pt"},  {13, "QLineEdit", "11pt"},        {12.5, "*", "12.5pt"},
        {12.5, "QLineEdit", "10.5pt"}, {2, "QToolButton", "0.1pt"},     {2, "CommonSidePanel QLabel#sliderBottomTitle", "0.1pt"},
    };
    for (const auto& c : cases) {
        const QString sheet = buildStyleSheet(buildDarkColors(), 2, c.base);
        EXPECT_EQ(rule(sheet, QLatin1String(c.selector)), QStringLiteral("font-size: %1;").arg(QLatin1String(c.size)))
            << c.base << " " << c.selector;
    }
    // A base of 0 leaves the font rules out altogether; the limit of 0.1pt does not come into it.
    EXPECT_FALSE(buildStyleSheet(buildDarkColors(), 2, 0).contains(QStringLiteral("font-size")));
}

TEST(StyleSheet, GradientsAndBordersOfEqualColoursArePlain) {
    EXPECT_EQ(gradientText("red", "red", false), QStringLiteral("red"));
    // The last argument turns the direction: false runs from top to bottom (y from 0 to 1), true
    // from left to right (x from 0 to 1).
    EXPECT_EQ(gradientText("a", "b", false),
              QStringLiteral("qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 a, stop: 1 b)"));
    EXPECT_EQ(gradientText("a", "b", true),
              QStringLiteral("qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 a, stop: 1 b)"));
    EXPECT_EQ(borderText("a", "a"), QStringLiteral("border: 1px solid a;"));
    // The first colour goes to the left and top edges, the second to the right and bottom.
    EXPECT_EQ(borderText("a", "b"), QStringLiteral("border-left: 1px solid a;border-top: 1px solid a;"
                                                   "border-right: 1px solid b;border-bottom: 1px solid b;"));
    EXPECT_EQ(fontSizeText(13, 0), QStringLiteral("13pt"));
    EXPECT_EQ(fontSizeText(12.5, 0), QStringLiteral("12.5pt"));
    // In the palette themes the scroll page colours are equal: a plain background.
    const QString light = buildStyleSheet(buildPaletteColors(builtInPalette()), 4, 13);
    // Both selectors stand in one rule, so the whole list is needed to find it.
    EXPECT_EQ(rule(light, QStringLiteral("QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical")),
              QStringLiteral("background: ") + buildPaletteColors(builtInPalette()).scrollPageStart + QLatin1Char(';'));
    EXPECT_EQ(rule(light, QStringLiteral(".QPushButton:enabled:!pressed")),
              QStringLiteral("border-left-color: #a9a9a9;border-top-color: #a9a9a9;"
                             "border-right-color: #a9a9a9;border-bottom-color: #a9a9a9;"));
    // The dark theme supplies the opposite case: its two edge colours differ, so the border is
    // written out side by side, with the darker colour at the left and top.
    const QString dark = buildStyleSheet(buildDarkColors(), 2, 13);
    EXPECT_EQ(rule(dark, QStringLiteral("EqualizerWidget")),
              borderText(QStringLiteral("rgb(48,48,48)"), QStringLiteral("rgb(110,110,110)")));
}

TEST(StyleSheet, ThemeDependentRules) {
    const ThemeColors dark = buildDarkColors();
    const ThemeColors light = buildPaletteColors(builtInPalette());
    const QString darkSheet = buildStyleSheet(dark, 2, 13);
    // Codes 3 and 4 both use the light images and shapes; only code 2 takes the dark branch of
    // these rules.
    for (int code : {3, 4}) {
        const QString sheet = buildStyleSheet(light, code, 13);
        EXPECT_EQ(rule(sheet, QStringLiteral("QComboBox::down-arrow:enabled")),
                  QStringLiteral("image: url(:/icons/combined/light/ComboBoxPopupButton.png);"));
        // Border and padding add up to the same in each theme: 2 + 1 = 3 and 2 + 7 = 9 pixels
        // here, 1 + 2 = 3 and 1 + 8 = 9 in the dark theme. A change to one needs the matching
        // change to the other, or the button's contents shift.
        EXPECT_EQ(rule(sheet, QStringLiteral("QPushButton:default:enabled:!pressed")),
                  QStringLiteral("border: 2px solid #8d8be4;padding: 1px 7px;"));
        EXPECT_TRUE(rule(sheet, QStringLiteral("QTabBar::tab:bottom:!selected"))
                        .contains(QStringLiteral("margin-top: 0px;border-top-color: ") + light.tabBorder + ";"));
        // The light themes show a disabled groove as an outline with nothing inside. The dark
        // theme fills it and changes just the border's colour.
        EXPECT_EQ(rule(sheet, QStringLiteral("QSlider::groove:horizontal:disabled")),
                  QStringLiteral("background: transparent;border: 1px solid ") + light.sliderDisabledBorder + ";");
    }
    EXPECT_EQ(rule(darkSheet, QStringLiteral("QComboBox::down-arrow:enabled")),
              QStringLiteral("image: url(:/icons/combined/dark/ComboBoxPopupButton.png);"));
    EXPECT_EQ(rule(darkSheet, QStringLiteral("QCheckBox::indicator:indeterminate:pressed, "
                                             "ImageTreeView::indicator:indeterminate:pressed")),
              QStringLiteral("image: url(:/icons/combined/dark/CheckBoxPartialPressed.png);"));
    EXPECT_EQ(rule(darkSheet, QStringLiteral("QPushButton:default:enabled:!pressed")),
              QStringLiteral("border: 1px solid black;padding: 2px 8px;"));
    // The rule's end is compared here, so the order of the margins and the top border is checked
    // along with their values.
    EXPECT_TRUE(rule(darkSheet, QStringLiteral("QTabBar::tab:bottom:!selected"))
                    .endsWith(QStringLiteral("margin-top: 1px;border-top-color: #484848;margin-bottom: 2px;")));
    EXPECT_EQ(rule(darkSheet, QStringLiteral("QSlider::groove:horizontal:disabled")),
              QStringLiteral("background: rgb(89,89,89);border-color: rgb(67,67,67);"));
    EXPECT_EQ(rule(darkSheet, QStringLiteral("QMenu")),
              QStringLiteral("color: #e9e9e9;background-color: rgb(58,58,58);border: 1px solid #707070;"
                             "border-radius: 5px;"));
}

TEST(StyleSheet, SectionsComeInOrderEveryPlaceholderResolvesAndEveryImageExists) {
    for (int code : {2, 3, 4}) {
        // Collects the placeholders that found no value. It has to stay empty, and the texts it
        // holds are printed on failure.
        QStringList unresolved;
        const ThemeColors colors = code == 2 ? buildDarkColors() : buildPaletteColors(builtInPalette());
        const QString sheet = buildStyleSheet(colors, code, 13, &unresolved);
        EXPECT_TRUE(unresolved.isEmpty()) << qPrintable(unresolved.join(QLatin1Char(' ')));
        // No bracket is left inside any rule's declarations.
        for (const QString& line : sheet.split(QLatin1Char('\n'))) {
            // Looks only behind the first brace, because a selector may rightly hold brackets, as
            // LinkLabel[colorsSet="2"] does.
            EXPECT_FALSE(line.section(QLatin1Char('{'), 1).contains(QLatin1Char('['))) << qPrintable(line);
        }
        EXPECT_TRUE(sheet.contains(QStringLiteral("LinkLabel[colorsSet=\"2\"] {color: ") + colors.linkSet2Color + ";}"));
        const QStringList firsts = {QStringLiteral("* {"), QStringLiteral("QDialog {"), QStringLiteral("QGroupBox {"),
                                    QStringLiteral("SidePanelGroupBox["), QStringLiteral("QTabBar {"),
                                    QStringLiteral("QLineEdit:enabled"), QStringLiteral("QLabel {color"),
                                    QStringLiteral("QCheckBox {"), QStringLiteral("QRadioButton:enabled"),
                                    QStringLiteral("QToolButton {color"), QStringLiteral("QWidget#editorWidget"),
                                    QStringLiteral("QSlider::groove:horizontal {"), QStringLiteral("EqualizerWidget"),
                                    QStringLiteral("PreviewFrame"), QStringLiteral("ProfileInfoBox"),
                                    QStringLiteral("QProgressDialog"), QStringLiteral("QScrollBar {"),
                                    QStringLiteral("QAbstractScrollArea::corner"), QStringLiteral("QMenuBar {color"),
                                    QStringLiteral("QToolTip {color")};
        // The first text opens the sheet and has no line break before it, so it is searched as it
        // is; each later one must start a line. indexOf() searches from the beginning of the
        // sheet, so a section that came too early gives a smaller position and fails. A missing
        // one gives -1 and fails too.
        int at = -1;
        for (const QString& first : firsts) {
            const int next = sheet.indexOf(at < 0 ? first : QLatin1Char('\n') + first);
            EXPECT_GT(next, at) << qPrintable(first);
            at = next;
        }
        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        int images = 0;
        // Each image is looked up in the resources, since Qt just leaves a picture out when its
        // file does not exist.
        for (auto it = url.globalMatch(sheet); it.hasNext(); ++images) {
            const QString path = it.next().captured(1);
            EXPECT_TRUE(QFile::exists(path)) << qPrintable(path);
        }
        // The sum is 30 for each code. Without it the loop would pass on a sheet that had lost its
        // images.
        EXPECT_EQ(images, 12 + 8 + 2 + 2 + 1 + 5);
    }
}

// One widget of every Qt class, object name and property the sheet selects.
std::unique_ptr<QWidget> everyStyledWidget() {
    // The dialog owns the whole tree: its layout makes each added widget a child, so the returned
    // pointer is the one thing to delete.
    auto root = std::make_unique<QDialog>();
    root->setObjectName(QStringLiteral("UpdateAvailableDialog"));
    auto* layout = new QVBoxLayout(root.get());
    // Returns the widget, so a call can go on to change it, as the disabled ones do.
    const auto add = [&](QWidget* w, const char* name = nullptr) {
        if (name != nullptr) w->setObjectName(QLatin1String(name));
        layout->addWidget(w);
        return w;
    };
    for (const char* name : {"editorWidget", "sidePanelContainerWidget", "tabsWidget", "toolbarContainerWidget",
                             "viewerToolbarWidget", "bodyWidget", "fileNameFrame"})
        add(new QWidget, name);
    for (const char* name : {"viewerFrame", "navigatorFrame", "ProfileSampleViewFrame"}) add(new QFrame, name);
    // The two frames differ in their shadow alone, which a sheet can select as a property.
    auto* raised = new QFrame;
    raised->setFrameShape(QFrame::StyledPanel);
    raised->setFrameShadow(QFrame::Raised);
    add(raised);
    auto* sunken = new QFrame;
    sunken->setFrameShape(QFrame::StyledPanel);
    sunken->setFrameShadow(QFrame::Sunken);
    add(sunken);
    add(new QTextBrowser);
    auto* group = new QGroupBox(QStringLiteral("Group"));
    // Set before any sheet is installed. Qt does not look at a property selector again when the
    // property changes later, unless the widget is polished anew.
    group->setProperty("highlighted", true);
    add(group);
    auto* disabledGroup = new QGroupBox(QStringLiteral("Disabled"));
    disabledGroup->setEnabled(false);
    add(disabledGroup);
    auto* tabs = new QTabWidget;
    tabs->addTab(new QWidget, QStringLiteral("One"));
    tabs->addTab(new QWidget, QStringLiteral("Two"));
    // Gives the tab bar a disabled tab next to the selected first one.
    tabs->setTabEnabled(1, false);
    add(tabs);
    auto* bottomTabs = new QTabWidget;
    bottomTabs->setTabPosition(QTabWidget::South);
    bottomTabs->addTab(new QWidget, QStringLiteral("One"));
    bottomTabs->addTab(new QWidget, QStringLiteral("Two"));
    add(bottomTabs);
    add(new QLineEdit(QStringLiteral("edit")));
    add(new QLineEdit)->setEnabled(false);
    add(new QPlainTextEdit);
    auto* readOnly = new QTextEdit;
    readOnly->setReadOnly(true);
    add(readOnly);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    add(combo);
    add(new QComboBox)->setEnabled(false);
    add(new QListView);
    add(new QTreeView);
    for (const char* name : {"groupBoxTitle", "groupBoxEnableLabel", "sliderBottomTitle", "profileQualityLabel"})
        add(new QLabel(QStringLiteral("label")), name);
    add(new QLabel(QStringLiteral("off")))->setEnabled(false);
    // A partly checked state needs a tristate box; it brings the indeterminate indicator rules
    // into use.
    auto* check = new QCheckBox(QStringLiteral("check"));
    check->setTristate(true);
    check->setCheckState(Qt::PartiallyChecked);
    add(check, "groupBoxCheckBox");
    add(new QCheckBox(QStringLiteral("off")))->setEnabled(false);
    add(new QRadioButton(QStringLiteral("radio")));
    auto* tool = new QToolButton;
    // Both the menu and this popup mode are needed for the button to have a separate menu part to
    // be styled.
    tool->setMenu(new QMenu(tool));
    tool->setPopupMode(QToolButton::MenuButtonPopup);
    add(tool);
    add(new QToolButton, "resetGroup");
    add(new QToolButton, "resetSetting");
    add(new QPushButton(QStringLiteral("push")));
    auto* defaultButton = new QPushButton(QStringLiteral("default"));
    defaultButton->setDefault(true);
    add(defaultButton);
    add(new QPushButton(QStringLiteral("off")))->setEnabled(false);
    add(new QPushButton(QStringLiteral(">")), "navigateButton");
    add(new QSlider(Qt::Horizontal));
    add(new QSlider(Qt::Horizontal), "labeledSliderWithTickmarks")->setEnabled(false);
    auto* progress = new QProgressBar;
    progress->setValue(40);
    add(progress);
    add(new QScrollBar(Qt::Horizontal));
    add(new QScrollBar(Qt::Vertical));
    auto* scroll = new QScrollArea;
    // With both bars always on, the scroll area also has the corner between them, which the sheet
    // styles too.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    add(scroll);
    add(new QSizeGrip(root.get()));
    auto* bar = new QMenuBar;
    QMenu* menu = bar->addMenu(QStringLiteral("Menu"));
    menu->addAction(QStringLiteral("checked"))->setCheckable(true);
    menu->addSeparator();
    menu->addMenu(QStringLiteral("sub"));
    // Set on the layout and not added to it, so the bar sits at the dialog's top edge outside the
    // margins.
    layout->setMenuBar(bar);
    return root;
}

TEST(StyleSheet, InstallsOnEveryStyledWidgetWithoutAWarningAndPaintsItsColours) {
    for (int code : {2, 3, 4}) {
        SCOPED_TRACE(code);
        // Declared before the widgets, so it is destroyed after them and covers building, styling,
        // painting and their destruction.
        test::QtWarningScope warnings;
        const ThemeColors colors = code == 2 ? buildDarkColors() : buildPaletteColors(builtInPalette());
        const std::unique_ptr<QWidget> root = everyStyledWidget();
        // The widgets exist already, so installing the sheet restyles live ones. The size is taken
        // afterwards because fonts, borders and padding change the size hint.
        qApp->setStyleSheet(buildStyleSheet(colors, code, 13));
        root->resize(root->sizeHint());
        const QImage picture = root->grab().toImage();
        EXPECT_FALSE(picture.isNull());
        // Probes: the dialog background, and a push button's face in the middle.
        const QColor background(colors.dialogBackground);
        // One pixel in from the left and bottom edges lies in the layout's margin, where no child
        // covers the dialog.
        EXPECT_EQ(QColor(picture.pixel(1, picture.height() - 2)), background);
        // The first push button added is the enabled one that was not made the default, so its
        // face shows the normal gradient.
        auto* push = root->findChildren<QPushButton*>().front();
        const QImage face = push->grab().toImage();
        const QColor middle(face.pixel(face.width() / 2, 3));
        // Near the top of the face the gradient is still close to its first colour
        // (rgb(120,120,120) in the dark theme, U in the palette themes).
        const int expectedTop = code == 2 ? 120 : QColor(colors.buttonGradientTop).red();
        // The probe is 3 pixels below the edge, so the gradient has already moved a little from
        // its first colour; hence the margin of 6.
        EXPECT_NEAR(middle.red(), expectedTop, 6);
        // Taken off while the widgets still exist, so the next code builds its widgets without a
        // sheet and no later test inherits this one.
        qApp->setStyleSheet(QString());
    }
}

}  // namespace
}  // namespace brelka
