// The tool-button family on the offscreen platform: contents that stay put when pressed, the
// menu button's wheel, right click, signals, suffix and button texts, the combo box's items,
// data and widths, the square button's mirroring and signals, the toggle button's states,
// and reviewed pictures of the buttons in both themes.
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/style/application_stylist.h"

#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/support/themed_fixture.h"
#include "ui/widgets/support/wheel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

using test::wheel;

// Codes 0-4 in exclusive group 0, "Item <code>" each.
void fill(MenuButton& button, int count = 5) {
    // Tests below use index, code and position in actions() interchangeably; that holds because
    // the codes run from 0 in the order of insertion: actions().at(3) is code 3 at index 3.
    button.actionsMenu()->addGroup(0, true);
    button.actionsMenu()->setSectionTitle(0, 0, QString());
    for (int code = 0; code < count; ++code) button.addCodedAction(nullptr, code, QStringLiteral("Item %1").arg(code));
}

TEST(ZkToolButton, ContentsDoNotMoveWhenPressed) {
    const auto render = [](QToolButton& button, bool down) {
        button.setText(QStringLiteral("Tool"));
        DPICapable::setButtonIcon(&button, QStringLiteral("Help.png"));
        button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The same background in both states, so that only the contents can differ.
        button.setStyleSheet(QStringLiteral("QToolButton { background: white; border: none; color: black; }"));
        button.resize(80, 24);
        button.setDown(down);
        return button.grab().toImage();
    };
    // Under a base style that shifts pressed contents by a pixel (the platform style here
    // shifts nothing, which would prove nothing).
    const auto shiftingBase = [](QStyle* style) {
        // Must run before render sets a style sheet: from then on style() returns Qt's own
        // style-sheet wrapper, which is no QProxyStyle, and the cast would give null. setBaseStyle
        // takes ownership of the created style.
        auto* proxy = qobject_cast<QProxyStyle*>(style);
        EXPECT_NE(proxy, nullptr);
        if (proxy != nullptr) proxy->setBaseStyle(QStyleFactory::create(QStringLiteral("Windows")));
    };
    ZkToolButton button;
    shiftingBase(button.style());
    EXPECT_EQ(button.style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal), 0);
    EXPECT_EQ(button.style()->pixelMetric(QStyle::PM_ButtonShiftVertical), 0);
    const QImage released = render(button, false);
    const QImage pressed = render(button, true);
    EXPECT_TRUE(button.isDown());
    ASSERT_TRUE(test::compareImages(released, pressed).sameSize);
    EXPECT_EQ(test::compareImages(released, pressed).worst, 0);
    // A plain tool button under the same styles moves its contents: what is avoided.
    QToolButton plain;
    ZkProxyStyle plainStyle;
    shiftingBase(&plainStyle);
    ASSERT_EQ(plainStyle.pixelMetric(QStyle::PM_ButtonShiftHorizontal), 1);
    plain.setStyle(&plainStyle);
    // The two renders may run in either order, since C++ leaves the order of arguments open; each
    // sets its own down state, so the pair of pictures is the same.
    EXPECT_NE(test::compareImages(render(plain, false), render(plain, true)).worst, 0);
    // plainStyle is declared after plain and so destroyed before it, and setStyle takes no
    // ownership; the button has to let go of the style first.
    plain.setStyle(nullptr);
}

// Each row sets up a fresh button, sends one wheel event and checks where the selection ends. A
// positive delta goes to the next index (2 to 3), a negative one to the previous (2 to 1), and
// invertWheel swaps them. At the ends the selection stays: 4 stays 4 and 0 stays 0.
TEST(MenuButton, TheWheelStepsToEnabledNeighbours) {
    const struct {
        bool invert;
        int delta;
        int start;
        // An unavailable neighbour stops the step rather than being jumped over: with 3 hidden or
        // disabled, a positive delta from 2 stays at 2 and does not reach 4.
        bool hide3, disable3;
        // The last row has delta 0 and expects 1: 0 takes the same way as a negative delta.
        int expected;
    } cases[] = {
        {false, 120, 2, false, false, 3}, {false, -120, 2, false, false, 1}, {true, 120, 2, false, false, 1},
        {true, -120, 2, false, false, 3}, {false, 120, 4, false, false, 4}, {false, -120, 0, false, false, 0},
        {false, 120, 2, true, false, 2},  {false, 120, 2, false, true, 2},   {false, 0, 2, false, false, 1},
    };
    for (const auto& c : cases) {
        MenuButton button;
        fill(button);
        // Stepping needs a group to step in; with wheelGroup left at its default, as in the off
        // button below, the wheel changes nothing.
        button.wheelGroup = 0;
        button.invertWheel = c.invert;
        button.setCurrentActionCode(c.start);
        if (c.hide3) button.setActionsVisible({{3, 0}}, false);
        if (c.disable3) button.actionsMenu()->actions().at(3)->setEnabled(false);
        QSignalSpy occurred(&button, &MenuButton::wheelEventOccurred);
        wheel(&button, c.delta);
        EXPECT_EQ(button.currentActionCode(), c.expected)
            << c.invert << " " << c.delta << " from " << c.start << " " << c.hide3 << c.disable3;
        EXPECT_EQ(occurred.count(), 1);
    }
    // Wheel stepping off, and a group without actions: only the signal, the event is taken.
    MenuButton off;
    fill(off);
    off.setCurrentActionCode(2);
    wheel(&off, 120);
    EXPECT_EQ(off.currentActionCode(), 2);
    MenuButton empty;
    empty.actionsMenu()->addGroup(0, true);
    empty.wheelGroup = 0;
    QSignalSpy occurred(&empty, &MenuButton::wheelEventOccurred);
    wheel(&empty, 120);
    EXPECT_EQ(occurred.count(), 1);
}

TEST(MenuButton, ARightReleaseOpensTheMenuWithTheButtonDown) {
    MenuButton button;
    fill(button, 3);
    button.setCurrentActionCode(0);
    button.resize(80, 24);
    button.show();
    ASSERT_EQ(button.menu(), button.actionsMenu());
    EXPECT_EQ(button.contextMenuPolicy(), Qt::PreventContextMenu);
    bool opened = false, downWhileOpen = false;
    // Closed from inside the menu's own event loop.
    QObject::connect(button.menu(), &QMenu::aboutToShow, &button, [&] {
        // aboutToShow comes before the menu is on screen, so the checks wait for a zero timer,
        // which fires once the menu is open. Without the close, the menu's loop would keep
        // processEvents below from returning.
        QTimer::singleShot(0, &button, [&] {
            opened = button.menu()->isVisible();
            downWhileOpen = button.isDown();
            button.menu()->close();
        });
    });
    QTest::mousePress(&button, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&button, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(opened);  // the menu opens from a posted event, not inside the release
    // Delivers the posted event: the menu opens, the timer closes it, and only then does this call
    // return, so the checks after it see the state once all is over.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(downWhileOpen);
    EXPECT_FALSE(button.isDown());
    EXPECT_FALSE(button.menu()->isVisible());
}

TEST(MenuButton, ChangesReportTheOldIndexThenTheCodeAndGroup) {
    MenuButton button;
    fill(button);
    // One list for both signals, because their order is under test; separate spies would not show
    // which came first.
    QStringList order;
    QObject::connect(&button, &MenuButton::currentIndexChanged, [&](int n, int o) {
        order << QStringLiteral("index %1 %2").arg(n).arg(o);
    });
    QObject::connect(&button, &MenuButton::currentChanged, [&](int code, int group) {
        // The text is read while the signal is being delivered, so the entry also proves that the
        // button shows the new text before currentChanged goes out.
        order << QStringLiteral("code %1 %2 text %3").arg(code).arg(group).arg(button.text());
    });
    button.setCurrentIndex(1);
    EXPECT_EQ(order, (QStringList{QStringLiteral("index 1 -1"), QStringLiteral("code 1 0 text Item 1")}));
    order.clear();
    button.actionsMenu()->actions().at(3)->trigger();  // chosen in the menu
    EXPECT_EQ(order, (QStringList{QStringLiteral("index 3 1"), QStringLiteral("code 3 0 text Item 3")}));
    order.clear();
    // A nonzero signalLock silences both signals but not the change itself: the text becomes Item
    // 4, and the next unlocked change reports 4 as its old index.
    button.signalLock = 1;
    button.setCurrentActionCode(4, 0);
    button.signalLock = 0;
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(button.text(), QStringLiteral("Item 4"));
    button.setCurrentIndex(0);
    EXPECT_EQ(order.first(), QStringLiteral("index 0 4"));
}

TEST(MenuButton, SuffixAndButtonTextsShowOnTheButtonOnly) {
    MenuButton button;
    button.actionsMenu()->addGroup(0, true);
    button.actionsMenu()->setSectionTitle(0, 0, QString());
    // Three texts for one entry: the menu shows Zoom 100%, the button 1:1, and the plain 100%
    // appears in neither because both have their own text. Fit gives just the plain text and so
    // shows it in both places.
    QAction* zoom = button.addCodedAction(nullptr, 0, QStringLiteral("100%"), QStringLiteral("Zoom 100%"), false, false,
                                          QStringLiteral("Help.png"), -1, -1, QStringLiteral("1:1"));
    QAction* fit = button.addCodedAction(nullptr, 1, QStringLiteral("Fit"));
    EXPECT_EQ(zoom->text(), QStringLiteral("Zoom 100%"));
    button.setCurrentActionCode(0);
    EXPECT_EQ(button.text(), QStringLiteral("1:1"));
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_EQ(button.itemText(0), QStringLiteral("1:1"));
    EXPECT_EQ(button.itemText(1), QStringLiteral("Fit"));
    EXPECT_EQ(button.itemText(7), QString());
    button.setCurrentActionCode(1);
    button.setTextSuffix(QStringLiteral(" "));
    EXPECT_EQ(button.text(), QStringLiteral("Fit "));
    EXPECT_TRUE(button.icon().isNull());
    EXPECT_EQ(fit->text(), QStringLiteral("Fit"));
    // Nothing current: the suffix alone.
    button.setCurrentActionCode(9);
    // Code 9 matches no entry. The new suffix replaces the blank one and is not added to it.
    button.setTextSuffix(QStringLiteral("!"));
    EXPECT_EQ(button.text(), QStringLiteral("!"));
    // The owner's menu replaces the button's own, which goes.
    QPointer<ActionsMenu> own = button.actionsMenu();
    ActionsMenu other;
    button.setActionsMenu(&other);
    // The QPointer is null without any event loop run in between, so the old menu is deleted at
    // once and not by a deferred delete.
    EXPECT_TRUE(own.isNull());
    EXPECT_EQ(button.menu(), &other);
    // Entries added after the menu was handed over count too, and a choice made on the menu
    // reaches the button, which keeps its ! suffix.
    other.addGroup(0, true);
    other.addCodedAction(nullptr, 5, QStringLiteral("Other"));
    QSignalSpy changed(&button, &MenuButton::currentChanged);
    other.setCurrentActionCode(5);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(button.text(), QStringLiteral("Other!"));
    button.setActionsMenu(nullptr);
    EXPECT_EQ(button.menu(), nullptr);
    EXPECT_EQ(button.currentActionCode(), ActionsMenu::kNoCode);
}

TEST(MenuButton, AConnectedClickTriggersTheCheckedEntry) {
    MenuButton button;
    fill(button, 2);
    button.setCurrentActionCode(1);
    QSignalSpy triggered(button.actionsMenu()->actions().at(1), &QAction::triggered);
    // The test makes this connection itself. The slot is found by name at run time, and a single
    // trigger after the click means the button made no second connection of its own.
    QObject::connect(&button, SIGNAL(clicked()), &button, SLOT(onClicked()));
    button.click();
    EXPECT_EQ(triggered.count(), 1);
    ActionsMenu other;
    button.setActionsMenu(nullptr);
    button.setActionsMenu(&other);
    other.addGroup(0, true);
    other.addCodedAction(nullptr, 0, QStringLiteral("Only"));
    // A checked entry is needed for the count of 0 to mean something: a click that still reached
    // onClicked would trigger this one.
    other.setCurrentActionCode(0);
    QSignalSpy otherTriggered(other.actions().at(0), &QAction::triggered);
    button.click();
    EXPECT_EQ(otherTriggered.count(), 0);  // the connection went with the removed menu
}

TEST(ZkComboBox, ItemsDataAndWidths) {
    ZkComboBox combo;
    EXPECT_EQ(combo.popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(combo.toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_FALSE(combo.currentData().isValid());
    QSignalSpy index(&combo, QOverload<int>::of(&ZkComboBox::currentIndexChanged));
    combo.addItem(QStringLiteral("A"), 1);
    combo.addItem(QStringLiteral("Bbbbbbbb"), 2);
    // Adding items selects nothing and emits nothing, unlike QComboBox, so the one signal counted
    // below comes from this call.
    combo.setCurrentIndex(1);
    EXPECT_EQ(combo.text(), QStringLiteral("Bbbbbbbb"));
    EXPECT_EQ(combo.currentData(), QVariant(2));
    ASSERT_EQ(index.count(), 1);
    EXPECT_EQ(index.at(0).at(0).toInt(), 1);
    // The wheel steps the items.
    wheel(&combo, -120);
    EXPECT_EQ(combo.currentActionCode(), 0);
    EXPECT_EQ(combo.currentData(), QVariant(1));

    combo.show();
    const QFontMetrics metrics(combo.font());
    // The widest item counts, not the current one: A is selected here, yet the room is for
    // Bbbbbbbb, plus 30. The two boxes below give the other cases: a minimum set beforehand stays
    // at 12, and no items leave the bare 30.
    EXPECT_EQ(combo.minimumWidth(), metrics.horizontalAdvance(QStringLiteral("Bbbbbbbb")) + 30);
    ZkComboBox owned;
    owned.setMinimumWidth(12);
    owned.addItem(QStringLiteral("A much longer item than twelve pixels"));
    owned.show();
    EXPECT_EQ(owned.minimumWidth(), 12);
    ZkComboBox blank;
    blank.show();
    EXPECT_EQ(blank.minimumWidth(), 30);

    combo.resize(250, 24);
    // Emitted by hand, so that the menu takes its width from the box, now 250, without being
    // opened.
    emit combo.actionsMenu()->aboutToShow();
    EXPECT_EQ(combo.actionsMenu()->minimumWidth(), 250);

    // Refilled: codes start at 0 again.
    combo.clear();
    EXPECT_EQ(combo.count(), 0);
    EXPECT_FALSE(combo.currentData().isValid());
    combo.addItem(QStringLiteral("C"), QStringLiteral("c"));
    combo.setCurrentIndex(0);
    EXPECT_EQ(combo.currentData(), QVariant(QStringLiteral("c")));
    EXPECT_EQ(combo.text(), QStringLiteral("C"));
}

TEST(SquareButton, MirrorsTheFlaggedPropertiesAndReportsPresses) {
    SquareButton button;
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QAction action(QStringLiteral("Compare"));
    action.setToolTip(QStringLiteral("Compare the variants"));
    action.setCheckable(true);
    action.setChecked(true);
    button.setMirroredAction(&action);
    EXPECT_EQ(button.text(), QStringLiteral("Compare"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Compare the variants"));
    EXPECT_TRUE(button.isCheckable());
    EXPECT_TRUE(button.isChecked());
    action.setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    // Only the text now.
    button.setMirroredAction(&action, SquareButton::MirrorText);
    // With MirrorText alone, enabling the action no longer carries over; the button stays disabled
    // from the earlier full mirroring.
    action.setEnabled(true);
    action.setText(QStringLiteral("Again"));
    EXPECT_EQ(button.text(), QStringLiteral("Again"));
    EXPECT_FALSE(button.isEnabled());

    SquareButton plain;
    plain.resize(40, 24);
    bool downAtPress = false;
    QSignalSpy released(&plain, &SquareButton::mouseReleased);
    // Read inside the signal: mousePressed goes out after the button has gone down.
    QObject::connect(&plain, &SquareButton::mousePressed, [&](QMouseEvent*) { downAtPress = plain.isDown(); });
    QTest::mouseClick(&plain, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(downAtPress);
    EXPECT_EQ(released.count(), 1);
}

using ThemedTest = test::ThemedFixture<>;

TEST_F(ThemedTest, ToggleButtonCyclesItsStatesWithThemedIcons) {
    stylist_->setColorTheme(1);
    ToggleButton toggle(nullptr, {QStringLiteral("Off"), QStringLiteral("On")});
    toggle.resize(60, 22);
    EXPECT_EQ(toggle.text(), QString());  // until the first resize event, at the show
    toggle.show();
    EXPECT_EQ(toggle.text(), QStringLiteral("Off"));
    EXPECT_EQ(toggle.toolButtonStyle(), Qt::ToolButtonTextOnly);
    QSignalSpy toggled(&toggle, QOverload<int>::of(&ToggleButton::toggled));
    // The state advances by one and wraps: 0 to 1, then 1 back to 0, and the signal carries the
    // new state.
    toggle.click();
    EXPECT_EQ(toggle.text(), QStringLiteral("On"));
    toggle.click();
    EXPECT_EQ(toggle.text(), QStringLiteral("Off"));
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_EQ(toggled.at(0).at(0).toInt(), 1);
    EXPECT_EQ(toggled.at(1).at(0).toInt(), 0);
    // setState emits as a click does, but the second call changes nothing and stays silent, so the
    // count goes from 2 to 3.
    toggle.setState(1);
    toggle.setState(1);
    EXPECT_EQ(toggled.count(), 3);
    EXPECT_EQ(toggle.text(), QStringLiteral("On"));

    ToggleButton single(nullptr, {QStringLiteral("Only")});
    QSignalSpy never(&single, QOverload<int>::of(&ToggleButton::toggled));
    single.click();
    EXPECT_EQ(never.count(), 0);

    // QIcon has no equality operator, so icons are compared by their 12 x 12 pictures.
    const auto image = [](const QIcon& icon) { return icon.pixmap(12, 12).toImage(); };
    const auto iconOf = [](const char* name) { return DPICapable::createIcon(QLatin1String(name)); };
    // The %1 is filled by theme: nothing under 1, Dark under 2, so StartTuning%1.png becomes
    // StartTuningDark.png. A theme change swaps the icon of the shown button without a click.
    ToggleButton tuning(nullptr, {QStringLiteral("Begin"), QStringLiteral("Finish")},
                        {QStringLiteral("StartTuning%1.png"), QStringLiteral("FinishTuning%1.png")});
    tuning.resize(58, 18);
    tuning.show();
    EXPECT_EQ(tuning.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(tuning.iconSize(), QSize(12, 12));
    EXPECT_EQ(image(tuning.icon()), image(iconOf("StartTuning.png")));
    stylist_->setColorTheme(2);
    EXPECT_EQ(image(tuning.icon()), image(iconOf("StartTuningDark.png")));
    tuning.click();
    EXPECT_EQ(image(tuning.icon()), image(iconOf("FinishTuningDark.png")));
    EXPECT_EQ(tuning.text(), QStringLiteral("Finish"));
}

std::unique_ptr<QWidget> buttonRow(bool enabled) {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    // The layout belongs to root and gives it the widgets added later, so the returned pointer
    // owns the whole row.
    auto* layout = new QHBoxLayout(root.get());
    auto* menu = new MenuButton;
    menu->actionsMenu()->addGroup(0, true);
    menu->actionsMenu()->setSectionTitle(0, 0, QString());
    menu->addCodedAction(nullptr, 0, QStringLiteral("Zoom"), QString(), false, false, QStringLiteral("Help.png"));
    menu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    menu->setCurrentActionCode(0);
    auto* combo = new ZkComboBox;
    combo->addItem(QStringLiteral("Medium"), 1);
    // Needed for a text to show, since adding an item does not select it.
    combo->setCurrentIndex(0);
    auto* toggle = new ToggleButton(nullptr, {QStringLiteral("Begin"), QStringLiteral("Finish")},
                                    {QStringLiteral("StartTuning%1.png"), QStringLiteral("FinishTuning%1.png")});
    toggle->setFixedSize(58, 18);
    auto* square = new SquareButton;
    square->setText(QStringLiteral("Square"));
    DPICapable::setButtonIcon(square, QStringLiteral("Help.png"));
    for (QWidget* w : std::initializer_list<QWidget*>{menu, combo, toggle, square}) layout->addWidget(w);
    root->setEnabled(enabled);
    root->resize(root->sizeHint());
    return root;
}

TEST_F(ThemedTest, ButtonsMatchTheirPictures) {
    test::QtWarningScope warnings;
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        stylist_->setColorTheme(setting);
        for (bool enabled : {true, false}) {
            // A new row for each picture, built after the theme is set, so no state carries over
            // from the one before.
            const std::unique_ptr<QWidget> widget = buttonRow(enabled);
            widget->show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(test::matchesGolden(test::grabImage(widget.get()),
                                            QStringLiteral("widgets/tool_buttons_%1%2")
                                                .arg(QLatin1String(theme), enabled ? "" : "_disabled")));
        }
    }
}

}  // namespace
}  // namespace brelka
