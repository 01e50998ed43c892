// The icon widget (size, the 3-pixel click rule, context menus, placement and the disabled
// picture) and the tab widget (vetoed tab changes, corner button sizes and icon, bold tab
// bar, the centring style hint) on the offscreen platform.
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/common/hooks.h"
#include "ui/widgets/style/application_stylist.h"

#include "ui/support/golden_image.h"
#include "ui/widgets/support/themed_fixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionTabWidgetFrame>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

// Builds one mouse event by hand and delivers it with sendEvent, which runs the widget's handlers
// before it returns, so a test can check results on the next line. The event lives on the stack,
// which suits sendEvent because it takes no ownership, unlike postEvent.
void send(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button) {
    // buttons() describes the state after the event: a release leaves nothing held, while a press
    // or a move still has the button down. A move also reports no changed button, so the held one
    // is visible in buttons() alone.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, w->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// An icon given in the constructor fixes minimum and maximum size to the icon's 16x16. A widget
// with no name and one with an unknown name must behave alike: null icon, no minimum size and the
// same picture.
TEST(ZkIconWidget, SizeFromTheIconAndNothingPaintedWithout) {
    QWidget window;
    auto* help = new ZkIconWidget(&window, QStringLiteral("Help.png"));
    auto* empty = new ZkIconWidget(&window);
    auto* missing = new ZkIconWidget(&window, QStringLiteral("NoSuchIcon.png"));
    EXPECT_EQ(help->iconSize(), QSize(16, 16));
    EXPECT_EQ(help->minimumSize(), QSize(16, 16));
    EXPECT_EQ(help->maximumSize(), QSize(16, 16));
    EXPECT_EQ(help->contentsMargins(), QMargins());
    for (ZkIconWidget* none : {empty, missing}) {
        EXPECT_TRUE(none->isIconNull());
        EXPECT_EQ(none->minimumSize(), QSize(0, 0));
        // Without an icon the minimum is 0x0, so an explicit size gives the grabs below some
        // pixels to compare. The same 30x20 is checked again after an icon has been set.
        none->resize(30, 20);
    }
    window.show();
    const QImage a = empty->grab().toImage(), b = missing->grab().toImage();
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(test::compareImages(a, b).worst, 0);
    // A later icon keeps the size.
    missing->setIcon(QStringLiteral("Help.png"));
    EXPECT_FALSE(missing->isIconNull());
    EXPECT_EQ(missing->size(), QSize(30, 20));
    // Image a still holds the picture without an icon, so this shows that the icon set late is
    // really drawn, and that the comparison can tell the two states apart.
    EXPECT_NE(test::compareImages(a, missing->grab().toImage()).worst, 0);
}

// Each case presses, moves away, comes back and releases, and then compares the recorded signals.
// One list collects both signals, so their order is checked as well as their presence.
TEST(ZkIconWidget, AClickMayMoveThreePixelsButNotFour) {
    ZkIconWidget icon(nullptr, QStringLiteral("Help.png"));
    QStringList order;
    QObject::connect(&icon, &ZkIconWidget::pressed, [&](QMouseEvent*) { order << QStringLiteral("pressed"); });
    QObject::connect(&icon, &ZkIconWidget::clicked, [&] { order << QStringLiteral("clicked"); });
    const QPoint at(8, 8);
    // The limit holds for each axis separately: (3, 3) still clicks although it is about 4.2
    // pixels away in a straight line, and (-4, 2) fails through x alone. Negative offsets count by
    // their size.
    const struct {
        QPoint away;
        bool clicks;
    } cases[] = {{QPoint(0, 0), true}, {QPoint(3, 0), true}, {QPoint(0, -3), true}, {QPoint(3, 3), true},
                 {QPoint(4, 0), false}, {QPoint(0, 4), false}, {QPoint(-4, 2), false}};
    for (const auto& c : cases) {
        order.clear();
        send(&icon, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(&icon, QEvent::MouseMove, at + c.away, Qt::LeftButton);
        // The release happens exactly where the press was, so the verdict has to come from the
        // move in between. A rule that compared just press and release would wrongly report a
        // click for (4, 0).
        send(&icon, QEvent::MouseMove, at, Qt::LeftButton);  // and back
        send(&icon, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        // A press is announced at once, before it is known whether a drag will follow, so
        // "pressed" is expected in the refused cases too.
        const QStringList expected =
            c.clicks ? QStringList{QStringLiteral("pressed"), QStringLiteral("clicked")} : QStringList{QStringLiteral("pressed")};
        EXPECT_EQ(order, expected) << c.away.x() << "," << c.away.y();
    }
    // The right button: neither signal, while the context-menu event is still told.
    order.clear();
    send(&icon, QEvent::MouseButtonPress, at, Qt::RightButton);
    send(&icon, QEvent::MouseButtonRelease, at, Qt::RightButton);
    EXPECT_TRUE(order.isEmpty());
    QSignalSpy menu(&icon, &ZkIconWidget::contextMenuRequested);
    // Qt makes context-menu events from native window input, not from a press handed straight to
    // the widget, so the event is sent separately. The spy is created after the right click and
    // counts this event alone.
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, icon.mapToGlobal(at));
    QApplication::sendEvent(&icon, &context);
    EXPECT_EQ(menu.count(), 1);
}

// Runs the same click three times: without a menu, with a menu, and as a drag with the menu still
// set. Just the second may open it.
TEST(ZkIconWidget, AClickOpensItsMenuBelowTheIconAndADragDoesNot) {
    ZkIconWidget icon(nullptr, QStringLiteral("Help.png"));
    QMenu menu;
    menu.addAction(QStringLiteral("Luminance"));
    QList<QPoint> runs;
    UiHooks hooks = defaultUiHooks();
    // Running a real menu would block the test until somebody closed it. The replacement records
    // the position and returns null, as when a menu is dismissed without a choice; the other hooks
    // keep their defaults.
    hooks.runMenu = [&](QMenu* shown, const QPoint& at) -> QAction* {
        EXPECT_EQ(shown, &menu);
        runs.append(at);
        return nullptr;
    };
    ScopedUiHooks scoped(hooks);
    const QPoint at(8, 8);
    send(&icon, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(&icon, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    EXPECT_TRUE(runs.isEmpty()) << "no menu set";
    icon.setPopupMenu(&menu);
    send(&icon, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(&icon, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    // ASSERT rather than EXPECT, because the next line indexes the list and must not run when it
    // is empty.
    ASSERT_EQ(runs.size(), 1);
    // QRect::bottomLeft() lies on the last row inside the rectangle, so for the 16x16 icon the
    // expected point is (0, 15) in widget coordinates, mapped to the screen.
    EXPECT_EQ(runs[0], icon.mapToGlobal(icon.rect().bottomLeft()));
    send(&icon, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(&icon, QEvent::MouseMove, at + QPoint(6, 0), Qt::LeftButton);
    send(&icon, QEvent::MouseButtonRelease, at + QPoint(6, 0), Qt::LeftButton);
    EXPECT_EQ(runs.size(), 1);
}

// The widget as painted, and the same widget without an icon with the icon's picture for
// `mode` drawn at `at`.
void expectIconAt(ZkIconWidget* icon, QPoint at, QIcon::Mode mode, const QString& name) {
    EXPECT_EQ(icon->iconPosition(), at);
    // Grabbed before the blank widget is placed over the same geometry, so that widget can't get
    // into the picture.
    const QImage actual = test::grabImage(icon);
    // Sharing the parent and geometry gives the blank widget the same background as the real one.
    // It is a stack object with a parent, so its destructor has to run before the parent's;
    // leaving this function ensures that.
    ZkIconWidget blank(icon->parentWidget());
    blank.setGeometry(icon->geometry());
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    blank.show();
    QImage expected = test::grabImage(&blank);
    {
        // The inner block ends the painter before the image is compared; an image shouldn't be
        // read while a painter is still active on it.
        QPainter painter(&expected);
        // The pixmap is requested for the widget's window so that it matches that window's pixel
        // ratio. The handle exists once the window has been created, which is why callers show the
        // window first.
        painter.drawPixmap(at, DPICapable::createIcon(name).pixmap(icon->window()->windowHandle(), QSize(16, 16), mode));
    }
    const test::ImageDifference d = test::compareImages(expected, actual);
    EXPECT_TRUE(d.sameSize);
    EXPECT_LE(d.worst, 2) << "at " << d.worstAt.x() << "," << d.worstAt.y();
}

TEST(ZkIconWidget, PlacedByItsAlignmentAndGreyWhenDisabled) {
    QWidget window;
    auto* icon = new ZkIconWidget(&window, QStringLiteral("Help.png"));
    // Larger than the 16x16 icon, which leaves 24 spare pixels across and 14 down for the
    // alignment to share out.
    icon->setFixedSize(40, 30);
    window.resize(60, 40);
    window.show();
    // Centred by default: (40 - 16) / 2 = 12 and (30 - 16) / 2 = 7.
    expectIconAt(icon, QPoint(12, 7), QIcon::Normal, QStringLiteral("Help.png"));
    icon->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    // Right and bottom take all the spare space: 40 - 16 = 24 and 30 - 16 = 14.
    expectIconAt(icon, QPoint(24, 14), QIcon::Normal, QStringLiteral("Help.png"));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    expectIconAt(icon, QPoint(0, 0), QIcon::Normal, QStringLiteral("Help.png"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setIcon(QStringLiteral("Undo.png"));
    icon->setEnabled(false);
    expectIconAt(icon, QPoint(12, 7), QIcon::Disabled, QStringLiteral("Undo.png"));
    const QImage disabled = test::grabImage(icon);
    icon->setEnabled(true);
    // The placement check alone would also pass if the disabled and normal pictures were
    // identical, so the two states are compared with each other here.
    EXPECT_NE(test::compareImages(disabled, test::grabImage(icon)).worst, 0);
}

// A shown tab widget with three pages, built afresh by each test that needs one. addTab hands the
// labels to the tab widget, which deletes them with itself.
struct Tabs {
    ZkTabWidget tabs;
    Tabs() {
        for (const char* name : {"Simple", "Advanced", "Expert"}) tabs.addTab(new QLabel(QLatin1String(name)), QLatin1String(name));
        tabs.resize(300, 120);
        tabs.show();
    }
    // Clicks the middle of a tab through the tab bar, in the bar's own coordinates. The tab
    // rectangles come from the layout, so the constructor's resize and show have to come first.
    void clickTab(int index) {
        QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, Qt::NoModifier, tabs.tabBar()->tabRect(index).center());
    }
};

// User input asks through currentChanging before the tab changes, and a handler can refuse;
// setCurrentIndex neither asks nor obeys the veto.
TEST(ZkTabWidget, AVetoKeepsTheTabAgainstClicksAndKeysButNotAgainstCode) {
    Tabs t;
    bool veto = true;
    QList<int> asked;
    // The answer travels back through the bool reference, so the handler has to run during the
    // emit. A lambda connected without a context object is called directly, which guarantees that.
    QObject::connect(&t.tabs, &ZkTabWidget::currentChanging, [&](int index, bool& lock) {
        asked << index;
        lock = veto;
    });
    t.clickTab(1);
    EXPECT_EQ(t.tabs.currentIndex(), 0);
    EXPECT_EQ(asked, (QList<int>{1}));
    t.tabs.tabBar()->setFocus();
    QTest::keyClick(t.tabs.tabBar(), Qt::Key_Right);
    EXPECT_EQ(t.tabs.currentIndex(), 0);
    EXPECT_EQ(asked.size(), 2);
    // The veto is still on here: the jump to tab 2 succeeds, and the count staying at 2 shows that
    // the handler wasn't consulted.
    t.tabs.setCurrentIndex(2);
    EXPECT_EQ(t.tabs.currentIndex(), 2);
    EXPECT_EQ(asked.size(), 2);
    // Allowed: the click and the key move; the current tab is asked about too.
    veto = false;
    t.clickTab(1);
    EXPECT_EQ(t.tabs.currentIndex(), 1);
    t.clickTab(1);
    EXPECT_EQ(asked.last(), 1);
    QTest::keyClick(t.tabs.tabBar(), Qt::Key_Left);
    EXPECT_EQ(t.tabs.currentIndex(), 0);
    EXPECT_EQ(asked.last(), 0);
}

// An arrow key looks for the next enabled tab first and asks about that one alone. If there is
// none, no question is put and the current tab stays.
TEST(ZkTabWidget, ArrowKeysSkipDisabledTabsAndAskNobodyAtTheEnd) {
    Tabs t;
    t.tabs.setTabEnabled(2, false);
    t.tabs.setCurrentIndex(1);
    QList<int> asked;
    // This handler leaves the flag untouched and the move to tab 2 below still goes through, so a
    // change is allowed unless a handler sets the lock.
    QObject::connect(&t.tabs, &ZkTabWidget::currentChanging, [&](int index, bool&) { asked << index; });
    QTest::keyClick(t.tabs.tabBar(), Qt::Key_Right);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(t.tabs.currentIndex(), 1);
    t.tabs.setTabEnabled(2, true);
    t.tabs.setTabEnabled(1, false);
    // Set after tab 1 is disabled, because Qt moves the selection itself when the current tab is
    // disabled. The key press then starts from tab 0.
    t.tabs.setCurrentIndex(0);
    QTest::keyClick(t.tabs.tabBar(), Qt::Key_Right);
    // From tab 0 the key passes over tab 1 and asks once, about tab 2. The list also shows that
    // the setCurrentIndex calls before it asked nothing.
    EXPECT_EQ(asked, (QList<int>{2}));
    EXPECT_EQ(t.tabs.currentIndex(), 2);
    // A disabled tab's click asks nobody either.
    t.clickTab(1);
    EXPECT_EQ(asked.size(), 1);
}

using ThemedTest = test::ThemedFixture<1>;

// A tab bar whose tab height hint is `height`, through the height its style sheet gives.
bool setTabHeight(ZkTabWidget& tabs, int height) {
    // The size hint includes whatever the style and the bar add to the sheet's height, so the
    // value is searched for instead of calculated. The first match from 4 to 59 stays applied;
    // without a match the result is false and the last sheet remains.
    for (int sheet = 4; sheet < 60; ++sheet) {
        tabs.tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; }").arg(sheet));
        if (tabs.zkTabBar()->tabSizeHint(0).height() == height) return true;
    }
    return false;
}

TEST_F(ThemedTest, TheCornerButtonTakesItsSizesFromTheTabHeight) {
    // In both rows the button is 5 pixels narrower and 2 lower than its container, and at y = 2 it
    // reaches the bottom edge: 2 + 19 = 21. Going from tab height 22 to 30 adds a single pixel.
    const struct {
        int tabHeight;
        QSize container, button;
    } cases[] = {{22, QSize(25, 21), QSize(20, 19)}, {30, QSize(25, 22), QSize(20, 20)}};
    for (const auto& c : cases) {
        Tabs t;
        // The height has to be in force before the button is created, as the sizes checked below
        // belong to that moment.
        ASSERT_TRUE(setTabHeight(t.tabs, c.tabHeight)) << c.tabHeight;
        EXPECT_EQ(t.tabs.topRightButton(), nullptr);
        t.tabs.setTopRightButtonEnabled(false);  // nothing to disable yet
        QPushButton* button = t.tabs.createTopRightButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(t.tabs.cornerContainer()->size(), c.container);
        EXPECT_EQ(t.tabs.cornerContainer()->sizeHint(), c.container);
        EXPECT_EQ(button->size(), c.button);
        EXPECT_EQ(button->pos(), QPoint(0, 2));
        EXPECT_EQ(button->objectName(), QStringLiteral("navigateButton"));
        EXPECT_TRUE(button->isFlat());
        EXPECT_EQ(t.tabs.cornerWidget(Qt::TopRightCorner), t.tabs.cornerContainer());
        QSignalSpy clicked(&t.tabs, &ZkTabWidget::topRightButtonClicked);
        // Has to come before the button is disabled, since click() does nothing on a disabled
        // button.
        button->click();
        EXPECT_EQ(clicked.count(), 1);
        t.tabs.setTopRightButtonEnabled(false);
        EXPECT_FALSE(button->isEnabled());
    }
    // The themed menu picture, following the theme.
    Tabs t;
    QPushButton* button = t.tabs.createTopRightButton();
    // QIcon has no equality operator, so icons are compared by the pixels they render at one fixed
    // size.
    const auto image = [](const QIcon& icon) { return icon.pixmap(12, 12).toImage(); };
    EXPECT_EQ(image(button->icon()), image(DPICapable::createIcon(QStringLiteral("SidePanelMenuPopupButton.png"))));
    stylist_->setColorTheme(2);
    // The same button object is read again, so its icon must be replaced in place when the theme
    // changes.
    EXPECT_EQ(image(button->icon()), image(DPICapable::createIcon(QStringLiteral("SidePanelMenuPopupButtonDark.png"))));
}

TEST(ZkTabWidget, BoldTabBarAndTabSizes) {
    ZkTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("First"));
    ZkTabWidgetTabBar* bar = tabs.zkTabBar();
    EXPECT_EQ(tabs.tabBar(), bar);
    EXPECT_TRUE(bar->bold());
    EXPECT_EQ(bar->font().weight(), QFont::Bold);
    bar->setBold(false);
    EXPECT_EQ(bar->font().weight(), 50);
    // ExtraBold is heavier than Bold. It is set while bold is off, and switching bold on
    // afterwards must not pull the weight down to Bold.
    QFont heavy = bar->font();
    heavy.setWeight(QFont::ExtraBold);
    bar->setFont(heavy);
    bar->setBold(true);
    EXPECT_EQ(bar->font().weight(), QFont::ExtraBold);
    // QTabBar::tabSizeHint is protected; the using-declaration makes it callable for this
    // reference bar.
    struct PlainBar : QTabBar {
        using QTabBar::tabSizeHint;
    } plain;
    plain.setStyle(bar->style());
    plain.setFont(bar->font());
    plain.addTab(QStringLiteral("First"));
    // Style, font and text are the same on both bars, so the 2 extra pixels of height are the
    // widget's own addition.
    EXPECT_EQ(bar->tabSizeHint(0), plain.tabSizeHint(0) + QSize(0, 2));
    plain.setStyle(nullptr);
    // Properties the style sheet reads.
    EXPECT_EQ(tabs.property("borderLeft").toBool(), true);
    tabs.setBorders(false, true, true, false);
    EXPECT_EQ(tabs.property("borderLeft").toBool(), false);
    EXPECT_EQ(tabs.property("borderBottom").toBool(), false);
    tabs.setHighlightActiveTabPane(false);
    EXPECT_EQ(tabs.property("highlightActiveTabPane").toBool(), false);
    bar->setTabHighlighted(0, true);
    // The widget has just one tab, yet index 1 is accepted and marks the middle property, so
    // highlighting doesn't depend on the tab count.
    bar->setTabHighlighted(1, true);
    EXPECT_TRUE(bar->property("firstTabHighlighted").toBool());
    EXPECT_TRUE(bar->property("middleTabHighlighted").toBool());
    EXPECT_EQ(tabs.contentsMargins(), QMargins());
}

// The style set on the tab widget answers the alignment hint itself for horizontal shapes and
// leaves the others to ZkProxyStyle.
TEST(ZkTabWidget, HorizontalTabBarsAreCentredOthersKeepTheBaseAlignment) {
    ZkTabWidget tabs;
    QStyle* style = tabs.style();
    ZkProxyStyle base;
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(&tabs);
    for (QTabBar::Shape shape : {QTabBar::RoundedNorth, QTabBar::RoundedSouth, QTabBar::TriangularNorth,
                                 QTabBar::TriangularSouth}) {
        frame.shape = shape;
        EXPECT_EQ(style->styleHint(QStyle::SH_TabBar_Alignment, &frame, &tabs), int(Qt::AlignHCenter)) << shape;
    }
    for (QTabBar::Shape shape : {QTabBar::RoundedWest, QTabBar::RoundedEast, QTabBar::TriangularWest}) {
        frame.shape = shape;
        // Compared with the base style's answer and not a constant, so the test holds whatever
        // alignment the underlying style prefers.
        EXPECT_EQ(style->styleHint(QStyle::SH_TabBar_Alignment, &frame, &tabs),
                  base.styleHint(QStyle::SH_TabBar_Alignment, &frame, &tabs))
            << shape;
    }
    // Without an option there is no shape to read, so the base answer is expected and the null
    // pointer must not be dereferenced.
    EXPECT_EQ(style->styleHint(QStyle::SH_TabBar_Alignment, nullptr, &tabs),
              base.styleHint(QStyle::SH_TabBar_Alignment, nullptr, &tabs));
}

}  // namespace
}  // namespace brelka
