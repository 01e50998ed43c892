// Side-panel group boxes: the disable-reason bookkeeping, checking, highlighting, content
// visibility, collapsing, header geometry and the header icon name, with reviewed pictures
// of the four kinds in both themes.
#include "ui/widgets/sidepanel/side_panel_group_box.h"

#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/style/application_stylist.h"

#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/support/themed_fixture.h"
#include "tools/ui-gallery/samples.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

// The tests drive side-panel group boxes through their public calls and signals and read back
// enabled states, geometry, icon names and pictures. Two ideas run through them: a control stays
// disabled for as long as at least one recorded reason names it, and a height change is announced
// by a signal that carries the numbers a container needs to follow it. The first tests need no
// visible window. The later ones take a themed fixture, because icon names, palette colours and
// the pictures depend on the colour theme.
constexpr int kReasonA = 0;
constexpr int kReasonB = 0;
// A reason is identified by its address, not by the value behind it. Both constants hold 0, yet
// they are separate objects and so give two distinct pointers; pointing both at one constant would
// turn the two-reason test into a repeat of the same reason.
const void* const reasonA = &kReasonA;
const void* const reasonB = &kReasonB;

// A collapsible group with a header check box, a help icon and two content controls.
struct CheckedGroup {
    // The window is declared first because the box needs it as parent. It is destroyed last and
    // deletes the box, which in turn deletes the slider, the button and the header controls.
    QWidget window;
    CollapsibleGroupBox* box = new CollapsibleGroupBox(&window, SidePanelGroupBox::HeaderCheckBox);
    // Slider and button are direct children of the box. That matters: the reason calls ignore a
    // widget that is not a direct child.
    QSlider* slider = new QSlider(Qt::Horizontal, box);
    QPushButton* button = new QPushButton(QStringLiteral("Reset"), box);
    CheckedGroup() {
        box->setTitle(QStringLiteral("Noise"));
        // The help icon exists only while help is visible, since helpIcon() gives null after help
        // is hidden again. The tests that read helpIcon()->isEnabled() depend on this call.
        box->setHelpVisible(true);
        box->resize(280, 80);
    }
};

// Follows the number of reasons on one slider. Disabling for A takes it from 0 to 1 and signals, B
// makes it 2 in silence, withdrawing A leaves 1 and the slider stays disabled, withdrawing B
// reaches 0, enables it and signals a second time.
TEST(SidePanelGroupBoxReasons, TwoReasonsNeedBothWithdrawnAndSignalOnceEachWay) {
    CheckedGroup g;
    QSignalSpy changed(g.box, &SidePanelGroupBox::controlEnableStateChanged);
    g.box->disableControl(g.slider, reasonA);
    g.box->disableControl(g.slider, reasonB);
    EXPECT_FALSE(g.slider->isEnabled());
    EXPECT_EQ(changed.count(), 1);
    g.box->enableControl(g.slider, reasonA);
    EXPECT_FALSE(g.slider->isEnabled());
    EXPECT_EQ(changed.count(), 1);
    g.box->enableControl(g.slider, reasonB);
    EXPECT_TRUE(g.slider->isEnabled());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).value<QWidget*>(), g.slider);
    // A reason never recorded, or a widget that is not a direct child, changes nothing.
    g.box->enableControl(g.slider, reasonA);
    // Has no parent, so the box does not hold it and must leave its enabled state alone.
    QSlider stranger;
    g.box->disableControl(&stranger, reasonA);
    EXPECT_TRUE(stranger.isEnabled());
    EXPECT_EQ(changed.count(), 2);
}

// Reasons behave as a set of widget and reason pairs, not as a counter. With a counter the second
// call would leave one entry behind after the single enableControl, and the button would stay
// disabled.
TEST(SidePanelGroupBoxReasons, TheSamePairTwiceIsRecordedOnce) {
    CheckedGroup g;
    g.box->disableControl(g.button, reasonA);
    g.box->disableControl(g.button, reasonA);
    EXPECT_EQ(g.box->disableReasonCount(g.button), 1);
    g.box->enableControl(g.button, reasonA);
    EXPECT_TRUE(g.button->isEnabled());
    EXPECT_FALSE(g.box->hasDisableReason(g.button));
}

TEST(SidePanelGroupBoxReasons, ADestroyedControlTakesItsReasonsWithIt) {
    CheckedGroup g;
    auto* doomed = new QSlider(g.box);
    g.box->disableControl(doomed, reasonA);
    // Kept so that the box can be asked about the control after it is gone. The lookup has to work
    // by comparing the pointer, as there is no object left to read.
    const QWidget* address = doomed;
    delete doomed;
    EXPECT_FALSE(g.box->hasDisableReason(address));
    EXPECT_EQ(g.box->disableReasonCount(address), 0);
}

// Compares the two reaches of a disable. Unchecking the header box disables the content but spares
// the header controls, or the user could not check it again. Passing true to disableContents takes
// the check box and its label along, while the help icon stays usable in both cases.
TEST(SidePanelGroupBoxReasons, UncheckingLeavesTheHeaderUsableIncludingTheHeaderDoesNot) {
    CheckedGroup g;
    QSignalSpy toggled(g.box, &SidePanelGroupBox::toggled);
    g.box->checkBox()->setChecked(false);
    // The fatal form of the check is needed here, because the next line indexes the first recorded
    // signal.
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled.at(0).at(0).toBool());
    EXPECT_FALSE(g.slider->isEnabled());
    EXPECT_FALSE(g.button->isEnabled());
    EXPECT_FALSE(g.box->isContentsEnabled());
    EXPECT_TRUE(g.box->checkBox()->isEnabled());
    EXPECT_TRUE(g.box->enableLabel()->isEnabled());
    EXPECT_FALSE(g.box->enableLabel()->useDisabledColor());
    EXPECT_TRUE(g.box->helpIcon()->isEnabled());
    // The title stays enabled but shows the disabled colour.
    EXPECT_TRUE(g.box->titleLabel()->isEnabled());
    // Enabled state and colour are separate properties of the label: the title looks greyed and
    // stops reacting to hovering, yet it still takes input.
    EXPECT_TRUE(g.box->titleLabel()->useDisabledColor());
    EXPECT_FALSE(g.box->titleLabel()->changeColorOnHover());
    g.box->checkBox()->setChecked(true);
    EXPECT_TRUE(g.slider->isEnabled());
    EXPECT_FALSE(g.box->titleLabel()->useDisabledColor());
    EXPECT_TRUE(g.box->titleLabel()->changeColorOnHover());

    // The second argument includes the header. The matching enableContents call below takes only
    // the reason, so the box itself has to restore the header controls it disabled.
    g.box->disableContents(reasonA, true);
    EXPECT_FALSE(g.box->checkBox()->isEnabled());
    EXPECT_FALSE(g.box->enableLabel()->isEnabled());
    EXPECT_TRUE(g.box->enableLabel()->useDisabledColor());
    EXPECT_TRUE(g.box->helpIcon()->isEnabled());
    EXPECT_FALSE(g.box->isHeaderControlEnabled());
    g.box->enableContents(reasonA);
    EXPECT_TRUE(g.box->checkBox()->isEnabled());
    EXPECT_TRUE(g.box->enableLabel()->isEnabled());
    EXPECT_FALSE(g.box->enableLabel()->useDisabledColor());
    EXPECT_TRUE(g.slider->isEnabled());
}

// Unchecking the outer group records a reason on the inner one, with the inner box as the widget
// and the outer box as the reason. The inner check box keeps its checked state while disabled, so
// withdrawing that one reason is enough to bring the inner content back.
TEST(SidePanelGroupBoxReasons, ANestedGroupComesBackWithTheOuterOne) {
    QWidget window;
    auto* outer = new CollapsibleGroupBox(&window, SidePanelGroupBox::HeaderCheckBox);
    auto* inner = new CollapsibleGroupBox(outer, SidePanelGroupBox::HeaderCheckBox);
    auto* innerSlider = new QSlider(inner);
    outer->setChecked(false);
    EXPECT_TRUE(inner->hasDisableReason(inner, outer));
    EXPECT_FALSE(innerSlider->isEnabled());
    EXPECT_FALSE(inner->checkBox()->isEnabled());
    EXPECT_TRUE(inner->checkBox()->isChecked());
    outer->setChecked(true);
    EXPECT_TRUE(inner->isContentsEnabled());
    EXPECT_TRUE(innerSlider->isEnabled());
    EXPECT_TRUE(inner->checkBox()->isEnabled());
}

TEST(SidePanelGroupBoxChecking, TheStateAlreadySetStillAppliesAndEmits) {
    CheckedGroup g;
    QSignalSpy toggled(g.box, &SidePanelGroupBox::toggled);
    // Disables the content with the box itself as the reason, which is the reason its own switch
    // uses. The box is already checked at this point, so a setChecked(true) that returned early on
    // an equal state would leave the slider disabled.
    g.box->disableContents(g.box, false);
    g.box->setChecked(true);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(g.slider->isEnabled());

    QWidget window;
    auto* toggle = new SidePanelGroupBox(&window, SidePanelGroupBox::HeaderToggle);
    auto* control = new QSlider(toggle);
    QSignalSpy toggleSpy(toggle, &SidePanelGroupBox::toggled);
    EXPECT_EQ(toggle->toggleButton()->size(), QSize(58, 18));
    EXPECT_FALSE(toggle->isChecked());
    // The toggle starts unchecked, so this sets the state it already has. It must still emit and
    // still disable the control.
    toggle->setChecked(false);
    EXPECT_EQ(toggleSpy.count(), 1);
    EXPECT_FALSE(control->isEnabled());
    toggle->setChecked(true);
    EXPECT_EQ(toggle->toggleButton()->state(), 1);
    EXPECT_EQ(toggleSpy.count(), 2);
    EXPECT_TRUE(control->isEnabled());
    EXPECT_TRUE(toggle->toggleButton()->isEnabled());
}

TEST(SidePanelGroupBoxChecking, ClickingTheEnableWordTogglesTheBox) {
    CheckedGroup g;
    // Emits the label's signal by hand, so the test needs neither a mouse event nor a visible
    // window.
    emit g.box->enableLabel()->linkActivated(QString());
    EXPECT_FALSE(g.box->isChecked());
    EXPECT_FALSE(g.slider->isEnabled());
    EXPECT_EQ(g.box->enableLabel()->text(), QStringLiteral("Enable"));
    EXPECT_EQ(g.box->enableLabel()->objectName(), QStringLiteral("groupBoxEnableLabel"));
    EXPECT_EQ(g.box->checkBox()->objectName(), QStringLiteral("groupBoxCheckBox"));
}

TEST(CollapsibleGroupBox, CollapsingSetsTheHeaderHeightAndExpandingRestores) {
    QWidget window;
    // Declared after the window and therefore destroyed before it. Its destructor takes it out of
    // the window's children, so the window does not try to delete a stack object.
    CollapsibleGroupBox box(&window, SidePanelGroupBox::TitleCollapses | SidePanelGroupBox::HeaderIcon);
    box.setFixedHeight(200);
    const int header = box.headerHeight();
    // The part below the header's top is at least 17 pixels high: a title hint of 15 gives
    // headerTop() + 17, a hint of 20 gives headerTop() + 20.
    EXPECT_EQ(header, box.headerTop() + std::max(box.titleLabel()->sizeHint().height(), 17));
    QSignalSpy spy(&box, &CollapsibleGroupBox::collapsedStateChanged);
    EXPECT_EQ(box.headerIconName(), QStringLiteral("GroupCollapse.png"));
    emit box.titleLabel()->linkActivated(QString());
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the new state, the old height and the new height. Collapsing reports 200
    // and then the header height; expanding reports them the other way round.
    EXPECT_EQ(spy.at(0), (QList<QVariant>{true, 200, header}));
    EXPECT_EQ(box.height(), header);
    EXPECT_EQ(box.headerIconName(), QStringLiteral("GroupExpand.png"));
    // Called while collapsed, this changes the remembered height from 200 to 210 and leaves the
    // visible height alone, as the next signal still reports the header height as the old one.
    box.addToExpandedHeight(10);
    EXPECT_TRUE(box.setCollapsed(false));
    EXPECT_EQ(spy.at(1), (QList<QVariant>{false, header, 210}));
    EXPECT_EQ(box.minimumHeight(), 210);
    EXPECT_FALSE(box.isCollapsed());
}

TEST(CollapsibleGroupBox, SetAllCollapsedIgnoresCollapsibleAndOrdersNestedGroups) {
    QWidget window;
    CollapsibleGroupBox outer(&window, SidePanelGroupBox::TitleCollapses);
    auto* inner = new CollapsibleGroupBox(&outer, SidePanelGroupBox::TitleCollapses);
    outer.setFixedHeight(300);
    inner->setFixedHeight(100);
    outer.setCollapsible(false);
    EXPECT_EQ(outer.titleLabel()->cursor().shape(), Qt::ArrowCursor);
    // False means the request was refused, because collapsing has been switched off for this box.
    EXPECT_FALSE(outer.setCollapsed(true));
    EXPECT_FALSE(outer.isCollapsed());
    QStringList order;
    QObject::connect(&outer, &CollapsibleGroupBox::collapsedStateChanged, [&] { order << "outer"; });
    QObject::connect(inner, &CollapsibleGroupBox::collapsedStateChanged, [&] { order << "inner"; });
    outer.setAllCollapsed(true);
    EXPECT_TRUE(outer.isCollapsed());
    EXPECT_TRUE(inner->isCollapsed());
    outer.setAllCollapsed(false);
    // Collapsing runs from the outer group inwards and expanding from the inner group outwards. A
    // container that adjusts its rows in response to these signals sees them in this order.
    EXPECT_EQ(order, (QStringList{"outer", "inner", "inner", "outer"}));
    EXPECT_EQ(outer.minimumHeight(), 300);
    // Without the flag nothing collapses.
    CollapsibleGroupBox fixed(&window, 0);
    fixed.setFixedHeight(50);
    // Asking for the state the box already has counts as success, even though this box cannot
    // collapse.
    EXPECT_TRUE(fixed.setCollapsed(false));
    fixed.setAllCollapsed(true);
    EXPECT_FALSE(fixed.isCollapsed());
    EXPECT_EQ(fixed.height(), 50);
}

TEST(SidePanelGroupBox, ContentVisibilityReportsTheHeightChange) {
    QWidget window;
    ContainerGroupBox box(&window);
    box.setFixedHeight(120);
    // Three calls give two signals, because the second hide changes nothing. The argument is the
    // signed change in height: -120 when the content goes away and +120 when it returns.
    QSignalSpy spy(&box, &SidePanelGroupBox::gbVisibilityChanged);
    box.setContentVisible(false);
    box.setContentVisible(false);
    box.setContentVisible(true);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), -120);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 120);
    EXPECT_EQ(box.height(), 120);
    EXPECT_EQ(box.flags(), SidePanelGroupBox::NotCollapsible);
}

using ThemedGroupTest = test::ThemedFixture<1>;

// The gear's file name is put together from parts: GearSide, then Bold for a bold title, then
// Enabled or Disabled, then Dark in theme 2. A box with the icon flag whose title collapses shows
// the collapse or expand picture instead, and a box without that flag has no icon name.
TEST_F(ThemedGroupTest, TheGearFollowsTheEnabledStateAndTheTheme) {
    QWidget window;
    CollapsibleGroupBox box(&window, SidePanelGroupBox::HeaderIcon | SidePanelGroupBox::HeaderCheckBox);
    EXPECT_EQ(box.headerIconName(), QStringLiteral("GearSideEnabled.png"));
    box.setChecked(false);
    EXPECT_EQ(box.headerIconName(), QStringLiteral("GearSideDisabled.png"));
    box.setChecked(true);
    EXPECT_EQ(box.headerIconName(), QStringLiteral("GearSideEnabled.png"));
    stylist_->setColorTheme(2);
    EXPECT_EQ(box.headerIconName(), QStringLiteral("GearSideEnabledDark.png"));
    CollapsibleGroupBox bold(&window, SidePanelGroupBox::HeaderIcon | SidePanelGroupBox::TitleBold);
    EXPECT_EQ(bold.headerIconName(), QStringLiteral("GearSideBoldEnabledDark.png"));
    EXPECT_TRUE(bold.titleLabel()->bold());
    CollapsibleGroupBox plain(&window, SidePanelGroupBox::NotCollapsible);
    EXPECT_TRUE(plain.headerIconName().isEmpty());
}

TEST_F(ThemedGroupTest, HeaderControlsSitWhereTheRulesPutThem) {
    QWidget window;
    auto* check = new CollapsibleGroupBox(&window, SidePanelGroupBox::HeaderCheckBox);
    auto* toggle = new CollapsibleGroupBox(&window, SidePanelGroupBox::HeaderToggle);
    check->setHeaderRightMargin(21);
    // Shown before the resizing below, because Qt holds back the resize events of hidden widgets
    // and the header controls would not move.
    window.show();
    const int titleHeight = check->titleLabel()->sizeHint().height();
    for (int width : {280, 260}) {
        check->resize(width, 60);
        toggle->resize(width, 60);
        EXPECT_EQ(check->headerTop(), 2);
        // With a width of 280 the check box lands at x 243 and the enable label at 193, which
        // leaves the label 50 pixels. The 58-pixel toggle starts at 201 and also ends 21 pixels
        // from the right edge.
        EXPECT_EQ(check->checkBox()->pos(),
                  QPoint(width - 21 - 16, 2 + (titleHeight - check->checkBox()->height()) / 2))
            << width;
        EXPECT_EQ(check->enableLabel()->pos(), QPoint(width - 21 - 66, 2)) << width;
        EXPECT_EQ(toggle->toggleButton()->pos(), QPoint(width - 79, 2 + (titleHeight - 18) / 2)) << width;
    }
    ContainerGroupBox container(&window);
    EXPECT_EQ(container.headerTop(), 3);
    EXPECT_EQ(container.centredTop(10), 0);
    EXPECT_EQ(container.headerControlTop(), 0);
    FlatPanelGroupBox flat(&window, SidePanelGroupBox::HeaderCheckBox);
    flat.resize(260, flat.height());
    // A child created after its parent was shown stays hidden until it is shown itself.
    flat.show();
    EXPECT_EQ(flat.headerTop(), 0);
    EXPECT_EQ(flat.titleLabel()->width(), 260);
    // This centring rounds up, unlike the one for the check box above. A title hint of 17 gives
    // (17 - 10 + 1) / 2 = 4, where plain division would give 3.
    EXPECT_EQ(flat.centredTop(10), (flat.titleLabel()->sizeHint().height() - 10 + 1) / 2);
    // The help icon follows the title text.
    check->setTitle(QStringLiteral("Temporal filter"));
    check->setHelpVisible(true);
    QSignalSpy help(check, &SidePanelGroupBox::helpRequested);
    const QFontMetrics metrics(check->titleLabel()->font());
    // The icon follows the measured text, 6 pixels after it, and not the label's right edge. The
    // label can be much wider than its title.
    EXPECT_EQ(check->helpIcon()->x(),
              check->titleLabel()->x() + metrics.horizontalAdvance(QStringLiteral("Temporal filter")) + 6);
    check->setHelpVisible(false);
    EXPECT_EQ(check->helpIcon(), nullptr);
}

TEST_F(ThemedGroupTest, AHighlightedGroupsLabelTakesTheHighlightColour) {
    QWidget window;
    CollapsibleGroupBox box(&window, 0);
    // A plain label takes its colour from the palette, while the link labels in the header switch
    // to a named colour set. The test checks both ways.
    auto* label = new QLabel(QStringLiteral("Strength"), &box);
    // Qt polishes widgets with the current style when they are first shown, so the palette is read
    // after this.
    window.show();
    const QColor highlight(stylist_->colors().highlightText);
    const QColor normal(stylist_->colors().textColor);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), normal);
    box.setHighlighted(true);
    EXPECT_TRUE(box.property("highlighted").toBool());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), highlight);
    EXPECT_EQ(box.titleLabel()->colorsSet(), LinkLabel::Highlight);
    box.setHighlighted(false);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), normal);
    EXPECT_EQ(box.titleLabel()->colorsSet(), LinkLabel::Default);

    FlatPanelGroupBox flat(&window, SidePanelGroupBox::HeaderCheckBox);
    flat.setHighlighted(true);
    EXPECT_EQ(flat.titleLabel()->colorsSet(), LinkLabel::Highlight);
    EXPECT_EQ(flat.enableLabel()->colorsSet(), LinkLabel::Highlight);
}

// One group of each kind with a few controls, collapsed or expanded, enabled or not.
std::unique_ptr<QWidget> groupKinds(bool collapsed, bool enabled) {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    // Lets a plain QWidget have its background drawn by the style; without it a style sheet
    // background would be missing from the picture.
    root->setAttribute(Qt::WA_StyledBackground);
    samples::addGroupKinds(root.get(), collapsed, enabled, false);
    // Runs after the groups are added, since the size hint depends on them.
    root->resize(root->sizeHint());
    return root;
}

TEST_F(ThemedGroupTest, GroupKindsMatchTheirPictures) {
    test::QtWarningScope warnings;
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        // Two themes, two collapse states and two enabled states give eight pictures. The theme is
        // set before the widgets are built.
        stylist_->setColorTheme(setting);
        for (bool collapsed : {false, true}) {
            for (bool enabled : {true, false}) {
                const std::unique_ptr<QWidget> widget = groupKinds(collapsed, enabled);
                widget->show();
                // Lets pending layout and paint events run before the picture is taken.
                QCoreApplication::processEvents();
                // The name gains a suffix for each state that departs from the plain one: dark,
                // collapsed and disabled gives side_panel_groups_dark_collapsed_disabled, while
                // light, expanded and enabled gives side_panel_groups_light.
                EXPECT_TRUE(test::matchesGolden(test::grabImage(widget.get()),
                                                QStringLiteral("widgets/side_panel_groups_%1%2%3")
                                                    .arg(QLatin1String(theme), collapsed ? "_collapsed" : "",
                                                         enabled ? "" : "_disabled")));
            }
        }
    }
}

}  // namespace
}  // namespace brelka
