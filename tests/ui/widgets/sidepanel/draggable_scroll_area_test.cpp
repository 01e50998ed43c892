// The draggable scroll area (passive and interactive spots, the dead zone, forwarded child
// events, scrolling and its availability signal) and the scroll buttons (arrows, the
// disabled separator in whole device pixels), with reviewed pictures of the tab widget and
// the scroll buttons in both themes.
#include "ui/widgets/sidepanel/draggable_scroll_area.h"

#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/style/application_stylist.h"

#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/support/themed_fixture.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace brelka {
namespace {

// A mouse event for `w` at its local point, as the window system would send it.
void send(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons = Qt::NoButton,
          Qt::MouseButton button = Qt::NoButton) {
    // The helper takes the held buttons before the button that changed, the reverse of
    // QMouseEvent. A press passes LeftButton twice; a release passes NoButton, then LeftButton, as
    // nothing is held any more.
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A 200 x 100 area over 200 x 400 of content: a title label, enabled controls and a
// disabled slider and a menu drawn in place.
struct Panel {
    DraggableScrollArea area;
    // Initialisers run in the order of declaration, so content exists before its children. The
    // children belong to content, and content to the area after setWidget, so destroying the area
    // frees them all.
    QWidget* content = new QWidget;
    QLabel* title = new QLabel(QStringLiteral("Group title"), content);
    QSlider* slider = new QSlider(Qt::Horizontal, content);
    ZkComboBox* combo = new ZkComboBox(content);
    QPushButton* button = new QPushButton(QStringLiteral("Reset"), content);
    EditableLabel* editable = new EditableLabel(content);
    QSlider* disabled = new QSlider(Qt::Horizontal, content);
    QMenu* menu = new QMenu(content);
    Panel() {
        content->resize(200, 400);
        int y = 10;
        // Rows start at y 10 and lie 40 apart: the title at 10, the disabled slider at 210, the
        // menu at 250. Only the first rows fit in the 100 pixels in view, so tests scroll to the
        // later ones.
        for (QWidget* w : std::initializer_list<QWidget*>{title, slider, combo, button, editable, disabled, menu}) {
            w->setGeometry(10, y, 150, 24);
            y += 40;
        }
        combo->addItem(QStringLiteral("Item"));
        editable->setRange(0, 10, 1, QChar());
        editable->setValue(3);
        disabled->setEnabled(false);
        // A QMenu is a popup window by default; as a plain widget it sits inside content.
        menu->setWindowFlags(Qt::Widget);
        menu->addAction(QStringLiteral("Entry"));
        area.setWidget(content);
        area.resize(200, 100);
        area.show();
        // Installed last, when content is in place and has all its children; the empty list
        // excludes none of them.
        area.installDragFilter({});
    }
    QPoint centre(QWidget* w) const { return w->rect().center(); }
    Qt::CursorShape cursor() const { return area.cursor().shape(); }
};

TEST(DraggableScrollArea, ADragLeavesAThreePixelDeadZoneFirst) {
    Panel p;
    p.area.verticalScrollBar()->setValue(5);
    const QPoint at = p.centre(p.title);
    // A move with no button held settles whether a drag may start here; the press then starts it.
    send(p.title, QEvent::MouseMove, at);
    EXPECT_TRUE(p.area.isDragAllowed());
    EXPECT_EQ(p.cursor(), Qt::OpenHandCursor);
    send(p.title, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(p.area.isDragging());
    EXPECT_EQ(p.cursor(), Qt::ClosedHandCursor);
    // Global positions: the title moves with the content, the pointer does not.
    const QPoint global = p.title->mapToGlobal(at);
    const auto moveTo = [&](QPoint g) {
        QMouseEvent e(QEvent::MouseMove, p.title->mapFromGlobal(g), g, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(p.title, &e);
    };
    // Three pixels down, or 3 up and 2 across, stay within the dead zone.
    moveTo(global + QPoint(0, 3));
    EXPECT_EQ(p.area.verticalScrollBar()->value(), 5);
    moveTo(global + QPoint(2, -3));
    EXPECT_EQ(p.area.verticalScrollBar()->value(), 5);
    // The fourth pixel starts the scrolling, and the whole distance from the press counts: 5 + 4 =
    // 9. Later moves are measured from the press too and not from the move before, so -1 gives 5 +
    // 1 = 6 and +2 gives 5 - 2 = 3.
    moveTo(global + QPoint(0, -4));
    EXPECT_EQ(p.area.verticalScrollBar()->value(), 9);
    // Started: every pixel counts now.
    moveTo(global + QPoint(0, -1));
    EXPECT_EQ(p.area.verticalScrollBar()->value(), 6);
    moveTo(global + QPoint(0, 2));
    EXPECT_EQ(p.area.verticalScrollBar()->value(), 3);
    QMouseEvent release(QEvent::MouseButtonRelease, p.title->mapFromGlobal(global), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p.title, &release);
    EXPECT_FALSE(p.area.isDragging());
    EXPECT_NE(p.cursor(), Qt::ClosedHandCursor);
}

TEST(DraggableScrollArea, EnabledControlsKeepTheMouseDisabledOnesShowTheOpenHand) {
    Panel p;
    for (QWidget* control : std::initializer_list<QWidget*>{p.slider, p.combo, p.button, p.editable}) {
        // Brings the control into the part in view before the events go to its centre.
        p.area.ensureWidgetVisible(control);
        send(control, QEvent::MouseMove, p.centre(control));
        EXPECT_FALSE(p.area.isDragAllowed()) << control->metaObject()->className();
        EXPECT_EQ(p.cursor(), Qt::ArrowCursor) << control->metaObject()->className();
        // The combo box would open its menu on a press.
        if (control == p.combo) continue;
        send(control, QEvent::MouseButtonPress, p.centre(control), Qt::LeftButton, Qt::LeftButton);
        EXPECT_FALSE(p.area.isDragging()) << control->metaObject()->className();
        // Ends the press, so that no control stays held down when the next one has its turn.
        send(control, QEvent::MouseButtonRelease, p.centre(control), Qt::NoButton, Qt::LeftButton);
    }
    // A disabled slider cannot use the mouse itself, so its spot counts as passive, like the
    // title.
    p.area.ensureWidgetVisible(p.disabled);
    send(p.disabled, QEvent::MouseMove, p.centre(p.disabled));
    EXPECT_TRUE(p.area.isDragAllowed());
    EXPECT_EQ(p.cursor(), Qt::OpenHandCursor);
    // Key presses on an editable label stay with the area.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    // The key event counts as handled, yet the label keeps its 3 and takes no 5.
    EXPECT_TRUE(QApplication::sendEvent(p.editable, &key));
    EXPECT_EQ(p.editable->text(), QStringLiteral("3"));
}

TEST(DraggableScrollArea, ContentThatFitsKeepsTheArrow) {
    Panel p;
    // 80 pixels of content in an area of 100 leave nothing to scroll, so neither a hover nor a
    // press over the title leads to a drag.
    p.content->resize(200, 80);
    send(p.title, QEvent::MouseMove, p.centre(p.title));
    EXPECT_FALSE(p.area.isDragAllowed());
    EXPECT_EQ(p.cursor(), Qt::ArrowCursor);
    send(p.title, QEvent::MouseButtonPress, p.centre(p.title), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(p.area.isDragging());
    EXPECT_FALSE(p.area.canScrollUp());
    EXPECT_FALSE(p.area.canScrollDown());
}

TEST(DraggableScrollArea, AMenusPressIsNotForwardedButItsMovesAre) {
    Panel p;
    p.area.verticalScrollBar()->setValue(250);
    send(p.menu, QEvent::MouseMove, p.centre(p.menu));
    EXPECT_TRUE(p.area.isDragAllowed());
    // The move before has allowed a drag, and on the title this press would start one; on the menu
    // it does not.
    send(p.menu, QEvent::MouseButtonPress, p.centre(p.menu), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(p.area.isDragging());
    send(p.menu, QEvent::MouseButtonRelease, p.centre(p.menu), Qt::NoButton, Qt::LeftButton);
}

TEST(DraggableScrollArea, ScrollingAndItsAvailability) {
    Panel p;
    QSignalSpy availability(&p.area, &DraggableScrollArea::scrollAvailabilityMayBeChanged);
    p.area.verticalScrollBar()->setValue(5);
    EXPECT_EQ(availability.count(), 1);
    EXPECT_TRUE(p.area.canScrollUp());
    // From 5 the step up ends at 0, the scroll bar's lower limit; from there a full step down is
    // 20.
    p.area.scrollUp();
    EXPECT_EQ(p.area.verticalScrollBar()->value(), 0);
    EXPECT_FALSE(p.area.canScrollUp());
    EXPECT_TRUE(p.area.canScrollDown());
    p.area.scrollDown();
    EXPECT_EQ(p.area.verticalScrollBar()->value(), 20);
    p.area.verticalScrollBar()->setValue(p.area.verticalScrollBar()->maximum());
    EXPECT_FALSE(p.area.canScrollDown());
    p.area.verticalScrollBar()->setValue(0);
    // A resized content is told once the posted event arrives.
    availability.clear();
    p.content->resize(200, 500);
    EXPECT_EQ(availability.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_GE(availability.count(), 1);
    availability.clear();
    // A visible widget gets its resize event inside resize(), so no events need processing here.
    p.area.resize(200, 120);
    EXPECT_GE(availability.count(), 1);
    auto* top = new QWidget(p.content);
    auto* bottom = new QWidget(p.content);
    top->move(0, 5);
    bottom->move(0, 50);
    EXPECT_TRUE(widgetIsAbove(top, bottom));
    EXPECT_FALSE(widgetIsAbove(bottom, top));
    EXPECT_FALSE(widgetIsAbove(top, top));
}

TEST(DraggableScrollArea, TheFilterSkipsExcludedSubtrees) {
    DraggableScrollArea area;
    auto* content = new QWidget;
    auto* excluded = new QWidget(content);
    auto* inner = new QLabel(excluded);
    auto* other = new QLabel(content);
    area.setWidget(content);
    area.installDragFilter({excluded});
    // Mouse tracking shows where the filter reached: without it Qt sends moves only while a button
    // is held, and the open hand could not appear on a hover. inner is not in the list and is
    // skipped through its parent.
    EXPECT_TRUE(content->hasMouseTracking());
    EXPECT_TRUE(other->hasMouseTracking());
    EXPECT_FALSE(excluded->hasMouseTracking());
    EXPECT_FALSE(inner->hasMouseTracking());
    EXPECT_TRUE(area.hasMouseTracking());
    EXPECT_EQ(area.focusPolicy(), Qt::StrongFocus);
}

using ThemedTest = test::ThemedFixture<1>;

TEST_F(ThemedTest, ADisabledButtonDrawsTheSeparatorInWholeDeviceRows) {
    stylist_->setColorTheme(2);
    QWidget window;
    auto* up = new ScrollButton(&window);
    up->setGeometry(0, 0, 40, 8);
    up->setSeparatorWhenDisabled(true);
    up->setSeparatorMargins(4, 4);
    up->setEnabled(false);
    window.show();
    EXPECT_EQ(up->separatorUpperColour(), stylist_->colors().lineDarkColor);
    EXPECT_EQ(up->separatorLowerColour(), stylist_->colors().lineLightColor);
    const QImage image = test::grabImage(up);
    const qreal r = image.devicePixelRatio();
    // The line starts 4 logical pixels down and each colour fills whole device rows. At a ratio of
    // 2, rows is 2 and top is 8: rows 8 and 9 have the upper colour, 10 and 11 the lower, and 7
    // and 12 lie outside the line.
    const int rows = int(std::floor(r)), top = int(4 * r);
    const auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
    // First, middle and last column of the line, which runs from 4 to 36 in the 40 wide button: 4,
    // 20 and 35 at a ratio of 1. The columns just outside, 3 and 36, are checked after the loop.
    for (int x : {int(4 * r), int(20 * r), int(36 * r) - 1}) {
        for (int row = 0; row < rows; ++row) {
            EXPECT_EQ(at(x, top + row), up->separatorUpperColour()) << x << " " << row;
            EXPECT_EQ(at(x, top + rows + row), up->separatorLowerColour()) << x << " " << row;
        }
        EXPECT_NE(at(x, top + 2 * rows), up->separatorLowerColour());
        EXPECT_NE(at(x, top - 1), up->separatorUpperColour());
    }
    EXPECT_NE(at(int(4 * r) - 1, top), up->separatorUpperColour());
    EXPECT_NE(at(int(36 * r), top), up->separatorUpperColour());
    // Without the separator a disabled button draws nothing.
    up->setSeparatorWhenDisabled(false);
    const QImage blank = test::grabImage(up);
    // The middle of the former line now matches the corner, which lay outside it before.
    EXPECT_EQ(QColor(blank.pixel(int(20 * r), top)), QColor(blank.pixel(0, 0)));
    // Restyled: the light colours.
    stylist_->setColorTheme(1);
    EXPECT_EQ(up->separatorUpperColour(), stylist_->colors().lineDarkColor);
}

TEST_F(ThemedTest, EnabledButtonsDrawTheirArrowsAndTheHoverPictures) {
    QWidget window;
    auto* down = new ScrollButton(&window);
    down->setDirection(1);
    down->setGeometry(0, 0, 40, 12);
    window.show();
    EXPECT_EQ(down->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(down->arrowIconName(), QStringLiteral("SidePanelScrollDown%1.png"));
    const QImage plain = test::grabImage(down);
    // Hover is driven by sent events, so the test need not move the real pointer.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(down, &enter);
    EXPECT_TRUE(down->isHovered());
    EXPECT_EQ(down->arrowIconName(), QStringLiteral("SidePanelScrollDownInside%1.png"));
    const QImage hovered = test::grabImage(down);
    EXPECT_NE(test::compareImages(plain, hovered).worst, 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(down, &leave);
    EXPECT_FALSE(down->isHovered());
    EXPECT_EQ(test::compareImages(plain, test::grabImage(down)).worst, 0);
    // The arrow sits in the middle: its picture's centre pixel is the button's.
    const QPixmap arrow = down->createPixmap(QStringLiteral("SidePanelScrollDown.png"));
    const qreal r = arrow.devicePixelRatio();
    // The origin is cut to whole logical pixels: an arrow 9 high in 12 would give 1.5, cut to 1.
    // It is scaled to device pixels only in the comparison.
    const QPoint origin(int((40 - arrow.width() / r) * 0.5), int((12 - arrow.height() / r) * 0.5));
    const QImage arrowImage = arrow.toImage().convertToFormat(QImage::Format_ARGB32);
    const QPoint pixel(arrowImage.width() / 2, arrowImage.height() / 2);
    // Only an opaque centre can be compared, as a translucent one would be mixed with the
    // background.
    if (qAlpha(arrowImage.pixel(pixel)) == 255) {
        EXPECT_EQ(QColor(plain.pixel(int(origin.x() * r) + pixel.x(), int(origin.y() * r) + pixel.y())),
                  QColor(arrowImage.pixel(pixel)));
    }
    down->setDirection(0);
    EXPECT_EQ(down->arrowIconName(), QStringLiteral("SidePanelScrollUp%1.png"));
}

std::unique_ptr<QWidget> tabsAndScrollButtons(bool enabled) {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(root.get());
    auto* tabs = new ZkTabWidget;
    tabs->addTab(new QLabel(QStringLiteral("Simple settings")), QStringLiteral("Simple"));
    tabs->addTab(new QWidget, QStringLiteral("Advanced"));
    tabs->createTopRightButton();
    tabs->setFixedSize(240, 80);
    layout->addWidget(tabs);
    auto* row = new QHBoxLayout;
    for (int direction : {0, 1}) {
        auto* button = new ScrollButton;
        button->setDirection(direction);
        // Without this a disabled button draws nothing, and the disabled pictures would show no
        // separator.
        button->setSeparatorWhenDisabled(true);
        button->setSeparatorMargins(4, 4);
        button->setFixedSize(60, 12);
        row->addWidget(button);
    }
    layout->addLayout(row);
    root->setEnabled(enabled);
    root->resize(root->sizeHint());
    return root;
}

TEST_F(ThemedTest, TabWidgetAndScrollButtonsMatchTheirPictures) {
    test::QtWarningScope warnings;
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        stylist_->setColorTheme(setting);
        for (bool enabled : {true, false}) {
            // Built after the theme is set, and anew for each of the four pictures; events are
            // processed before the grab so that pending layout work is done.
            const std::unique_ptr<QWidget> widget = tabsAndScrollButtons(enabled);
            widget->show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(test::matchesGolden(test::grabImage(widget.get()),
                                            QStringLiteral("widgets/tabs_and_scroll_buttons_%1%2")
                                                .arg(QLatin1String(theme), enabled ? "" : "_disabled")));
        }
    }
}

}  // namespace
}  // namespace brelka
