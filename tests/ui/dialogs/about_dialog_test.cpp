// The about box: its logo at the screen's ratio, its texts, its place without and with an
// editor window, its links and its look across style changes. Registered also at the scale
// factors 1.25 and 2 (tests/CMakeLists.txt).
#include "ui/dialogs/about_dialog.h"

#include "app/application.h"
#include "app/settings/settings_stores.h"
#include "app/settings/window_geometry.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/hooks.h"
#include "ui/common/web_links.h"
#include "ui/support/opened_urls.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/style/application_stylist.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

namespace brelka {
namespace {

// Shared ground for the about box tests: warnings are watched and opened addresses recorded for
// the whole test, and the expected centred position is computed independently of the dialog's own
// code.
class AboutBox : public ::testing::Test {
protected:
    // Where the box stands when it is centred on the primary screen's available area.
    static QPoint centredOnPrimary(const QWidget& box) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The frame's size is used, and halves are cut to whole pixels: a box 272 wide in an area
        // 1920 wide starts 824 from the area's left edge.
        const QSize size = box.frameGeometry().size();
        return {area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2};
    }

    // As a fixture member it outlives the boxes created in the test bodies, so warnings raised
    // while a box is destroyed are caught as well.
    test::QtWarningScope warnings_;
    test::OpenedUrls urls_;
    // A shorthand bound to the list inside urls_, which therefore has to be declared before it.
    std::vector<QUrl>& opened_ = urls_.urls;
};

// The application layer with its settings in a temporary folder, for the stored placement.
class StartedLayer {
public:
    StartedLayer() {
        // The variable must be set before startUp(), so that the settings go to the temporary
        // folder and not to the user's own.
        qputenv(kSettingsFolderVariable, QFile::encodeName(folder_.path()));
        OptionsSharingKeys keys;
        // The process id keeps the shared memory and semaphore names apart when several test
        // programs run at the same time.
        const QString tag = QStringLiteral("BrelkaTest-%1-about").arg(getpid());
        keys.sharedMemory = tag + QStringLiteral(".shmem");
        keys.semaphore = tag + QStringLiteral(".sema");
        createApplicationOptions(keys);
        startUp();
    }
    // Undoes the constructor in reverse. folder_ is destroyed after this body, so the settings
    // folder still exists while the layer shuts down.
    ~StartedLayer() {
        shutDown(true);
        destroyApplicationOptions();
        qunsetenv(kSettingsFolderVariable);
    }

private:
    QTemporaryDir folder_;
};

TEST_F(AboutBox, ShowsTheLogoForTheScreensRatio) {
    AboutDialog box(nullptr);
    const QPixmap logo = box.logoLabel->pixmap(Qt::ReturnByValue);
    ASSERT_FALSE(logo.isNull());
    EXPECT_TRUE(box.logoLabel->hasScaledContents());
    // A ratio above 1, 1.25 included, takes the picture with twice the pixels: 544 x 636 at ratio
    // 2 covers the same 272 x 318 as the plain one.
    if (box.devicePixelRatioF() > 1.0) {
        EXPECT_EQ(logo.size(), QSize(544, 636));
        EXPECT_EQ(logo.devicePixelRatio(), 2.0);
    } else {
        EXPECT_EQ(logo.size(), QSize(272, 318));
        EXPECT_EQ(logo.devicePixelRatio(), 1.0);
    }
    // The label's size is in logical pixels and so does not depend on which picture was chosen.
    EXPECT_EQ(box.logoLabel->size(), QSize(272, 318));
    EXPECT_EQ(box.bottomLabel->pixmap(Qt::ReturnByValue).size(), QSize(272, 2));
    EXPECT_EQ(box.width(), 272);
}

TEST_F(AboutBox, TextsComeFromTheProjectVersionAndTheWebSite) {
    AboutDialog box(nullptr);
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box.toolTip(), QStringLiteral("Build 5.6.1.0, 64-bit"));
    EXPECT_EQ(box.productNameLabel->text(), QStringLiteral("Brelka Video plug-in"));
    EXPECT_EQ(box.productVersionLabel->text(), QStringLiteral("Version: 5.6.1 (QX) (64-bit)"));
    EXPECT_EQ(box.copyrightLabel->text(), QStringLiteral("© Ostrand. All rights reserved."));
    EXPECT_EQ(box.copyrightLabel->toolTip(), webLinkSettings().webSite);
    EXPECT_EQ(box.howToUseLabel->text(), QStringLiteral("How to use Brelka Video"));
    EXPECT_EQ(box.howToUseLabel->toolTip(), QStringLiteral("Quick start guide"));
    EXPECT_EQ(box.okButton->text(), QStringLiteral("OK"));
    EXPECT_EQ(box.okButton->toolTip(), QStringLiteral("Continue"));
}

TEST(AboutBoxBuildNumber, PadsTheVersionToFourNumbers) {
    // Missing parts are filled with zeros at the end: "5.6" gains two, while a version that
    // already has four numbers stays as it is.
    EXPECT_EQ(buildNumberText(QStringLiteral("5.6.1")), QStringLiteral("5.6.1.0"));
    EXPECT_EQ(buildNumberText(QStringLiteral("5.6")), QStringLiteral("5.6.0.0"));
    EXPECT_EQ(buildNumberText(QStringLiteral("5.6.1.7")), QStringLiteral("5.6.1.7"));
}

TEST_F(AboutBox, WithoutEditorOrStoreIsCentredOnThePrimaryScreen) {
    // Guards the precondition: an editor window left behind by another test would become the box's
    // parent.
    ASSERT_EQ(currentEditorWindow(), nullptr);
    AboutDialog box(nullptr);
    EXPECT_EQ(box.pos(), centredOnPrimary(box));
    // Showing keeps the place.
    box.move(box.pos() + QPoint(7, 5));
    // The box was shifted off its centred place, so centring it again on show would be noticed.
    const QPoint moved = box.pos();
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(box.pos(), moved);
}

TEST_F(AboutBox, FollowsTheEditorsStoredPlacementOrItsOpenWindow) {
    StartedLayer layer;
    ASSERT_NE(mainStore(), nullptr);
    // Nothing stored.
    {
        AboutDialog box(nullptr);
        EXPECT_EQ(box.pos(), centredOnPrimary(box));
    }
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A placement on the screen, away from its centre, and one on no screen at all.
    for (const QRect& stored : {QRect(area.left() + 2, area.top() + 3, 200, 150), QRect(30000, 30000, 200, 150)}) {
        // A widget that is never shown; it merely carries the geometry to be stored.
        QWidget editorPlace;
        editorPlace.setGeometry(stored);
        ASSERT_TRUE(saveWindowPlacement(*mainStore(), QStringLiteral("JobWin"), editorPlace));
        AboutDialog box(nullptr);
        // Both stored rectangles lead to the same place: the box is centred on the screen's
        // available area, not on the rectangle, and one lying on no screen does not push it out of
        // view.
        EXPECT_EQ(box.pos(), centredOnPrimary(box)) << stored.x();
    }
    // A visible editor window wins over the store.
    QWidget editor;
    editor.setGeometry(area.left() + 10, area.top() + 10, 300, 200);
    editor.show();
    // Registered after show(), because the editor window counts when it is visible.
    setCurrentEditorWindow(&editor);
    {
        AboutDialog box(nullptr);
        // The box was given no parent and takes the editor window as its own.
        EXPECT_EQ(box.parentWidget(), &editor);
        EXPECT_EQ(box.pos(), centredOnPrimary(box));
    }
    // The registration is a plain pointer shared by the process, so it is cleared before editor is
    // destroyed.
    setCurrentEditorWindow(nullptr);
}

TEST_F(AboutBox, LinksOpenTheirPagesWhateverTheLabelEmits) {
    AboutDialog box(nullptr);
    box.show();
    QUrl site(webLinkSettings().webSite);
    // The expected addresses are built with the same helper as the real links, here with an empty
    // mark after the source code.
    addSourceParameter(site, QString());
    QUrl howTo(webLinkSettings().webSite + QStringLiteral("/support/how-to-use"));
    addSourceParameter(howTo, QString());

    QTest::mouseClick(box.copyrightLabel, Qt::LeftButton);
    QTest::mouseClick(box.howToUseLabel, Qt::LeftButton);
    // The signal is emitted with a foreign address and then with an empty one; the fixed pages
    // must open all the same.
    emit box.copyrightLabel->linkActivated(QStringLiteral("https://elsewhere.example"));
    emit box.howToUseLabel->linkActivated(QString());
    ASSERT_EQ(opened_.size(), 4u);
    EXPECT_EQ(opened_[0], site);
    EXPECT_EQ(opened_[1], howTo);
    EXPECT_EQ(opened_[2], site);
    EXPECT_EQ(opened_[3], howTo);
    // The box stays open, and a click on it closes nothing.
    EXPECT_TRUE(box.isVisible());
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(box.isVisible());
    box.okButton->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST_F(AboutBox, StyleChangesRepaintThePanelAndKeepTheLabelColours) {
    ApplicationStylist stylist(nullptr);
    // The theme is set before the box is built, so the colours below come from construction and
    // not from a later change.
    stylist.setColorTheme(1);
    AboutDialog box(nullptr);
    EXPECT_EQ(box.productNameLabel->styleSheet(), QStringLiteral("QLabel { color: #ffff00; }"));
    EXPECT_EQ(box.howToUseLabel->styleSheet(), QStringLiteral("QLabel { color: #00ffff; }"));
    EXPECT_EQ(box.productVersionLabel->styleSheet(), QStringLiteral("QLabel { color: #ffffff; }"));
    EXPECT_FALSE(box.okButton->styleSheet().isEmpty());

    // Fetches the palette anew at each call, since a style change replaces the texture.
    const auto panelTexture = [&box] { return box.infoWidget->palette().brush(QPalette::Active, QPalette::Window).texture(); };
    EXPECT_EQ(panelTexture().width(), box.infoWidget->width());
    EXPECT_EQ(panelTexture().height(), box.infoWidget->sizeHint().height());
    // The panel widens; the next style change scales the background to the new width.
    box.infoWidget->setFixedWidth(300);
    // Widening alone leaves the old texture in place; the style change on the next line is what
    // rescales it.
    EXPECT_NE(panelTexture().width(), 300);
    stylist.setColorTheme(2);
    EXPECT_EQ(panelTexture().width(), 300);
    // Qt keeps separate brushes for the three groups, so one left out would show the old
    // background when the window loses focus or is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(box.infoWidget->palette().brush(group, QPalette::Window).texture().width(), 300);
    }
    // The lower panel keeps the dialog's green.
    EXPECT_EQ(box.lowerWidget->palette().color(QPalette::Window), QColor(0, 118, 0));

    // The style sheet colours are looked up in the palettes once the box has been shown and its
    // events processed.
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(box.productNameLabel->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    EXPECT_EQ(box.howToUseLabel->palette().color(QPalette::WindowText), QColor(0, 255, 255));
    stylist.setColorTheme(0);
}

}  // namespace
}  // namespace brelka
