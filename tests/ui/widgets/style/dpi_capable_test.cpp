// The DPI mix-in over the test-only icons of tests/ui/widgets/support (TestUndo.png with
// its disabled and large files, TestInfo.png without a disabled file, TestSmallOnly.png
// without a large file, the 17 x 17 TestOdd.png, TestCaps.PNG, ":/test/TestOutside.png").
// The ratio cases run in the ctest entries at the scale factors 1, 1.5 and 2.
#include "ui/widgets/style/dpi_capable.h"
#include "ui/widgets/style/dpi_capable_p.h"

#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace brelka {

// A widget and a dialog that mix the part in and count its updates.
class CountingWidget : public QWidget, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // QWidget is the first base, so the widget part is already constructed when its pointer is
    // handed to the mix-in.
    explicit CountingWidget(QWidget* parent = nullptr) : QWidget(parent), DPICapable(this) {}
    // Calls the mix-in's own update first, so the count goes up after the icons have been dealt
    // with and overriding the function does not switch the work off.
    void updateDPI() override {
        DPICapable::updateDPI();
        ++updates;
    }
    int updates = 0;
};

class CountingDialog : public QDialog, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // Built like the widget above, but the tests below expect a dialog to follow screen
    // notifications, which a plain widget does not.
    explicit CountingDialog(QWidget* parent = nullptr) : QDialog(parent), DPICapable(this) {}
    void updateDPI() override {
        DPICapable::updateDPI();
        ++updates;
    }
    int updates = 0;
};

namespace {

QSize sz(int w, int h) { return QSize(w, h); }

// Converted to one format because QImage's comparison treats images of different formats as
// different, even with the same pixels.
QImage image(const QString& path) { return QImage(path).convertToFormat(QImage::Format_ARGB32); }

// The icon's image of exactly this pixel size, as an ARGB32 image. High-DPI pixmaps are off
// meanwhile, or the icon would answer the image for the screen's ratio.
QImage iconImage(const QIcon& icon, QSize size, QIcon::Mode mode) {
    // The attribute is global to the application. It is set back to true, not to its former value,
    // so the tests count on it being on.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, false);
    const QImage result = icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    return result;
}

// Scaling may round a little differently from one path to another, so a worst difference of 2 is
// accepted; images of different size do not match at all.
bool closeTo(const QImage& a, const QImage& b) {
    const test::ImageDifference difference = test::compareImages(a, b);
    return difference.sameSize && difference.worst <= 2;
}

TEST(CreateIcon, EmptyOrMissingNameGivesANullIcon) {
    for (const char* name : {"", "NoSuchIcon.png", "TestOutside.png"}) {
        // Starts at a size that no call would give, so the check proves that the output is written
        // for a failed lookup too. TestOutside.png does exist as a resource, but not among the
        // small icons, so its bare name is not found.
        QSize size(5, 5);
        EXPECT_TRUE(DPICapable::createIcon(QLatin1String(name), &size).isNull()) << name;
        EXPECT_EQ(size, sz(-1, -1)) << name;
    }
    // The button gets the null icon (its icon size (-1, -1) reads back as the style's).
    QPushButton button;
    // The button has an icon beforehand, so a null icon afterwards shows that it was replaced and
    // not left alone.
    button.setIcon(QIcon(QStringLiteral(":/icons/small/TestUndo.png")));
    DPICapable::setButtonIcon(&button, QStringLiteral("NoSuchIcon.png"));
    EXPECT_TRUE(button.icon().isNull());
}

TEST(CreateIcon, WithDisabledFileHoldsThreeImagesPerMode) {
    QSize size;
    const QIcon icon = DPICapable::createIcon(QStringLiteral("TestUndo.png"), &size);
    EXPECT_EQ(size, sz(16, 16));
    // The three images are the small file, the small file with a transparent border of 2 pixels on
    // each side (16 + 4 = 20) and the large file.
    const QList<QSize> expected{sz(16, 16), sz(20, 20), sz(32, 32)};
    EXPECT_EQ(icon.availableSizes(QIcon::Normal, QIcon::Off), expected);
    EXPECT_EQ(icon.availableSizes(QIcon::Disabled, QIcon::Off), expected);
    // Only the Normal and Disabled modes in the Off state get images; for the others QIcon falls
    // back to what it has.
    EXPECT_TRUE(icon.availableSizes(QIcon::Normal, QIcon::On).isEmpty());
    EXPECT_TRUE(icon.availableSizes(QIcon::Active, QIcon::Off).isEmpty());

    EXPECT_EQ(iconImage(icon, sz(16, 16), QIcon::Normal), image(QStringLiteral(":/icons/small/TestUndo.png")));
    EXPECT_EQ(iconImage(icon, sz(32, 32), QIcon::Normal), image(QStringLiteral(":/icons/large/TestUndo.png")));
    EXPECT_EQ(iconImage(icon, sz(16, 16), QIcon::Disabled),
              image(QStringLiteral(":/icons/small/TestUndoDisabled.png")));
    EXPECT_EQ(iconImage(icon, sz(32, 32), QIcon::Disabled),
              image(QStringLiteral(":/icons/large/TestUndoDisabled.png")));
    // Cutting 16 x 16 pixels out at (2, 2) must give back the small disabled file, so the border
    // was added without scaling the picture.
    const QImage padded = iconImage(icon, sz(20, 20), QIcon::Disabled);
    EXPECT_EQ(padded.copy(2, 2, 16, 16), image(QStringLiteral(":/icons/small/TestUndoDisabled.png")));

    QPushButton button;
    DPICapable::setButtonIcon(&button, QStringLiteral("TestUndo.png"));
    // The button's icon size is the logical size that createIcon() reports, not the size of the
    // largest image.
    EXPECT_EQ(button.iconSize(), sz(16, 16));
    EXPECT_EQ(button.icon().availableSizes(QIcon::Normal, QIcon::Off), expected);
}

TEST(CreateIcon, WithoutDisabledFileHasNoDisabledImages) {
    const QIcon info = DPICapable::createIcon(QStringLiteral("TestInfo.png"));
    EXPECT_EQ(info.availableSizes(QIcon::Normal, QIcon::Off).size(), 3);
    EXPECT_TRUE(info.availableSizes(QIcon::Disabled, QIcon::Off).isEmpty());
    // A name that does not end in ".png" has no disabled variant, although
    // "TestCapsDisabled.png" exists.
    const QIcon caps = DPICapable::createIcon(QStringLiteral("TestCaps.PNG"));
    EXPECT_EQ(caps.availableSizes(QIcon::Normal, QIcon::Off).size(), 3);
    EXPECT_TRUE(caps.availableSizes(QIcon::Disabled, QIcon::Off).isEmpty());
}

TEST(CreateIcon, SmallOnlyNameIsDoubledSmoothly) {
    // With no large file the 32 x 32 image is made from the small one, so the icon still holds a
    // size for ratio 2.
    const QIcon icon = DPICapable::createIcon(QStringLiteral("TestSmallOnly.png"));
    ASSERT_TRUE(icon.availableSizes(QIcon::Normal, QIcon::Off).contains(sz(32, 32)));
    const QImage small = image(QStringLiteral(":/icons/small/TestSmallOnly.png"));
    const QImage large = iconImage(icon, sz(32, 32), QIcon::Normal);
    EXPECT_EQ(large, small.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32));
    // Smooth, not a pixel copy: the white diagonal blends into its neighbours.
    EXPECT_NE(large, small.scaled(32, 32).convertToFormat(QImage::Format_ARGB32));
}

TEST(PaddedCopy, SixteenAndSeventeenPixels) {
    for (const char* name : {"TestUndo.png", "TestOdd.png"}) {
        const QPixmap source(QStringLiteral(":/icons/small/") + QLatin1String(name));
        const QPixmap padded = detail::paddedCopy(source);
        // The border is 2 pixels on each side whatever the size: 16 + 4 = 20 and 17 + 4 = 21. For
        // 17 pixels that is not the same as multiplying by 1.25, which gives 21.25.
        const int side = source.width() == 16 ? 20 : 21;
        EXPECT_EQ(padded.size(), sz(side, side)) << name;
        // The ratio is fixed at 1.25, so the 20 pixel copy of a 16 pixel icon still measures 20 /
        // 1.25 = 16 logical pixels.
        EXPECT_EQ(padded.devicePixelRatio(), 1.25);
        const QImage result = padded.toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(result.copy(2, 2, source.width(), source.height()),
                  source.toImage().convertToFormat(QImage::Format_ARGB32))
            << name;
        // Two opposite corners of the border must be fully transparent, which also shows that the
        // copy was cleared before the source was drawn into it.
        EXPECT_EQ(qAlpha(result.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(result.pixel(side - 1, side - 1)), 0);
    }
}

TEST(CreatePixmap, FollowsTheWidgetsRatio) {
    CountingWidget widget;
    const qreal ratio = widget.devicePixelRatioF();
    EXPECT_TRUE(widget.createPixmap(QString()).isNull());
    const QPixmap pixmap = widget.createPixmap(QStringLiteral("TestUndo.png"));
    // At ratio 1 the small file is used pixel for pixel and can be compared exactly. The rest of
    // the test is for larger ratios, where the large file is scaled.
    if (ratio <= 1.0) {
        EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32),
                  image(QStringLiteral(":/icons/small/TestUndo.png")));
        EXPECT_EQ(pixmap.devicePixelRatio(), 1.0);
        return;
    }
    // 16 logical pixels become 24 at ratio 1.5 and 32 at 2. The pixmap carries the ratio, so it is
    // still laid out as 16 x 16.
    const int side = qRound(16 * ratio);
    EXPECT_EQ(pixmap.size(), sz(side, side));
    EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
    EXPECT_TRUE(closeTo(pixmap.toImage().convertToFormat(QImage::Format_ARGB32),
                        image(QStringLiteral(":/icons/large/TestUndo.png"))
                            .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // Without a large file the small image is scaled.
    const QPixmap small = widget.createPixmap(QStringLiteral("TestSmallOnly.png"));
    EXPECT_EQ(small.size(), sz(side, side));
}

TEST(DPICapable, AnswersTheMetaObjectCastAndTheCursor) {
    CountingWidget widget;
    // The mix-in is the second base, so its address differs from the widget's. The inner cast
    // moves the pointer to that part before it becomes void*; without it the comparison would use
    // the widget's own address.
    EXPECT_EQ(widget.qt_metacast("DPICapable"), static_cast<void*>(static_cast<DPICapable*>(&widget)));
    EXPECT_EQ(qobject_cast<DPICapable*>(&widget), static_cast<DPICapable*>(&widget));
    EXPECT_EQ(widget.createCursor(Qt::OpenHandCursor).shape(), Qt::OpenHandCursor);
}

TEST(DPICapable, FirstShowUpdatesOnceAndTheFilterLeaves) {
    test::QtWarningScope warnings;
    CountingWidget widget;
    EXPECT_FALSE(widget.isShown());
    widget.show();
    EXPECT_TRUE(widget.isShown());
    EXPECT_TRUE(widget.iconsUpdated());
    EXPECT_EQ(widget.updates, 1);
    // Hiding and showing again must not update a second time: the work is tied to the first show,
    // and the event filter is gone after it.
    widget.hide();
    widget.show();
    EXPECT_EQ(widget.updates, 1);
}

TEST(DPICapable, FormIconsAreRebuiltAtTheFirstShow) {
    test::QtWarningScope warnings;
    CountingWidget window;
    auto* layout = new QVBoxLayout(&window);
    // An icon from a file answers no name: the property names it.
    auto* named = new QPushButton(QStringLiteral("undo"));
    named->setIcon(QIcon(QStringLiteral(":/icons/small/TestUndo.png")));
    // A full path below the small icons works as well as the bare names used further down.
    setIconFileName(named, QStringLiteral(":/icons/small/TestUndo.png"));
    // A file outside the small icons keeps its icon.
    auto* outside = new QPushButton(QStringLiteral("outside"));
    outside->setIcon(QIcon(QStringLiteral(":/test/TestOutside.png")));
    setIconFileName(outside, QStringLiteral(":/test/TestOutside.png"));
    // Without a name nothing happens.
    auto* unnamed = new QPushButton(QStringLiteral("unnamed"));
    unnamed->setIcon(QIcon(QStringLiteral(":/icons/small/TestInfo.png")));
    auto* tabs = new QTabWidget;
    auto* page = new QWidget;
    tabs->addTab(page, QIcon(QStringLiteral(":/icons/small/TestInfo.png")), QStringLiteral("page"));
    // The icon belongs to the tab but the name is set on the page, so the walk has to find the
    // page's index and replace the icon there.
    setIconFileName(page, QStringLiteral("TestInfo.png"));
    auto* menuButton = new QToolButton;
    // The menu is not in the layout. The walk reaches it as a child of the tool button, and the
    // action through the menu.
    auto* menu = new QMenu(menuButton);
    menu->setIcon(QIcon(QStringLiteral(":/icons/small/TestInfo.png")));
    setIconFileName(menu, QStringLiteral("TestInfo.png"));
    QAction* action = menu->addAction(QIcon(QStringLiteral(":/icons/small/TestUndo.png")), QStringLiteral("act"));
    setIconFileName(action, QStringLiteral("TestUndo.png"));
    for (QWidget* w : {static_cast<QWidget*>(named), static_cast<QWidget*>(outside),
                       static_cast<QWidget*>(unnamed), static_cast<QWidget*>(tabs),
                       static_cast<QWidget*>(menuButton)}) {
        layout->addWidget(w);
    }
    // Before the show each button holds just the one image of its file, so a count of 3 afterwards
    // can only come from a rebuild.
    for (QObject* o : {static_cast<QObject*>(named), static_cast<QObject*>(unnamed),
                       static_cast<QObject*>(outside)}) {
        ASSERT_EQ(static_cast<QPushButton*>(o)->icon().availableSizes().size(), 1);
    }
    window.show();

    EXPECT_EQ(named->icon().availableSizes(QIcon::Normal, QIcon::Off).size(), 3);
    // TestUndo.png has a disabled file, so the rebuilt icon holds the three disabled images too.
    EXPECT_EQ(named->icon().availableSizes(QIcon::Disabled, QIcon::Off).size(), 3);
    EXPECT_EQ(outside->icon().availableSizes().size(), 1);
    EXPECT_FALSE(outside->icon().isNull());
    EXPECT_EQ(unnamed->icon().availableSizes().size(), 1);
    EXPECT_EQ(tabs->tabIcon(0).availableSizes().size(), 3);
    EXPECT_EQ(menu->icon().availableSizes().size(), 3);
    EXPECT_EQ(action->icon().availableSizes(QIcon::Normal, QIcon::Off).size(), 3);
}

TEST(DPICapable, NestedUnshownPartsAndButtonBoxesAreNotWalked) {
    CountingWidget window;
    auto* nested = new CountingWidget(&window);
    auto* inner = new QPushButton(nested);
    inner->setIcon(QIcon(QStringLiteral(":/icons/small/TestUndo.png")));
    setIconFileName(inner, QStringLiteral("TestUndo.png"));
    // The box's button has a name and an icon like any other. Its count stays at 1 below because
    // the walk leaves button boxes out.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, &window);
    QPushButton* boxButton = box->button(QDialogButtonBox::Ok);
    boxButton->setIcon(QIcon(QStringLiteral(":/icons/small/TestUndo.png")));
    setIconFileName(boxButton, QStringLiteral("TestUndo.png"));
    // Hidden, so the nested part is not shown with the window.
    nested->setVisible(false);
    window.show();
    EXPECT_EQ(window.updates, 1);
    EXPECT_FALSE(nested->isShown());
    EXPECT_EQ(nested->updates, 0);
    EXPECT_EQ(inner->icon().availableSizes().size(), 1);
    EXPECT_EQ(boxButton->icon().availableSizes().size(), 1);

    // Shown later, the nested part rebuilds its own tree.
    nested->setVisible(true);
    // Its own first show updates the nested part once, and its button is rebuilt then. The
    // window's earlier walk left both untouched.
    EXPECT_EQ(nested->updates, 1);
    EXPECT_EQ(inner->icon().availableSizes().size(), 3);
    // A later walk of the window lets the shown nested part refresh.
    window.updateDPI();
    EXPECT_EQ(nested->updates, 2);
}

TEST(DPICapable, ScreenNotificationsActOnARatioChangeOnly) {
    CountingDialog dialog;
    dialog.move(40, 30);
    dialog.show();
    // The position is read below, so the window has to be on screen first; a window system may
    // still move it while it is being shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.updates, 1);
    const QPoint position = dialog.pos();
    QScreen* screen = QGuiApplication::primaryScreen();
    // The first notification acts (the last ratio starts at 0) and leaves the window where
    // it was; a second with the ratio unchanged does nothing.
    emit screen->logicalDotsPerInchChanged(screen->logicalDotsPerInch());
    EXPECT_EQ(dialog.updates, 2);
    EXPECT_EQ(dialog.pos(), position);
    emit screen->physicalDotsPerInchChanged(screen->physicalDotsPerInch());
    EXPECT_EQ(dialog.updates, 2);

    // Plain widgets do not listen to screens.
    CountingWidget plain;
    plain.show();
    emit screen->logicalDotsPerInchChanged(screen->logicalDotsPerInch());
    EXPECT_EQ(plain.updates, 1);
}

TEST(DPICapable, WindowScreenChangesActWithoutTheNudge) {
    CountingDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A widget gets its native window when it is shown, so the handle is fetched after show().
    QWindow* window = dialog.windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint position = dialog.pos();
    emit window->screenChanged(window->screen());
    EXPECT_EQ(dialog.updates, 2);
    EXPECT_EQ(dialog.pos(), position);
    // The first signal stored the ratio, so the same screen reported again changes nothing and the
    // count stays at 2.
    emit window->screenChanged(window->screen());
    EXPECT_EQ(dialog.updates, 2);
}

TEST(DPICapable, DestroyedPartsLeaveTheScreensAlone) {
    QScreen* screen = QGuiApplication::primaryScreen();
    {
        CountingDialog dialog;
        dialog.show();
    }
    // Would call into a destroyed dialog if a connection were left.
    emit screen->logicalDotsPerInchChanged(screen->logicalDotsPerInch());
    // There is no value to compare; reaching this line without a crash is the check.
    SUCCEED();
}

TEST(DPICapable, ToolButtonPicture) {
    test::QtWarningScope warnings;
    QToolButton button;
    DPICapable::setButtonIcon(&button, QStringLiteral("TestUndo.png"));
    button.resize(28, 28);
    const QImage picture = test::grabImage(&button);
    EXPECT_TRUE(test::matchesGolden(picture, QStringLiteral("widgets/dpi_tool_button")));
    // Probe off the icon's diagonal: the small image's blue at ratio 1, the large one's at 2.
    const qreal ratio = picture.devicePixelRatio();
    // The logical point (8, 16) is (8, 16) in the picture at ratio 1 and (16, 32) at ratio 2.
    const QPoint probe(qRound(8 * ratio), qRound(16 * ratio));
    // Exact colours are checked where a file is drawn unscaled. At other ratios, such as 1.5,
    // scaling may blend them, and the picture comparison above has to do.
    if (ratio == 1.0) {
        EXPECT_EQ(QColor(picture.pixel(probe)), QColor(30, 90, 200));
    } else if (ratio == 2.0) {
        EXPECT_EQ(QColor(picture.pixel(probe)), QColor(20, 60, 160));
    }
}

}  // namespace
}  // namespace brelka

#include "dpi_capable_test.moc"
