// The update-available dialog: titles, its one button, the version label, the acquire
// address with the source parameter, the growth with the announcement, the rich text and
// its links, and the texts set again on a style change.
#include "ui/dialogs/update_available_dialog.h"

#include "ui/common/hooks.h"
#include "ui/common/web_links.h"
#include "ui/support/opened_urls.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/style/application_stylist.h"

#include <QAbstractTextDocumentLayout>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brelka {
namespace {

// Feeds the update dialog through setUpdateInfo and reads the result from its widgets, while the
// addresses it opens are collected in the fixture's list. Tests that measure sizes or positions
// first show the dialog and process pending events, because the layout is settled only then. The
// size limit is worked out again from the primary screen's virtual desktop and compared with what
// the dialog chose. The acquire address has a query item of its own, so a test can see that it
// survives when the source parameter is added.
const QString kAcquire = QStringLiteral("https://www.ostrand.example/buy?product=video");

class UpdateAvailable : public ::testing::Test {
protected:
    // The virtual geometry spans all screens of the desktop, not just the primary one. Each side
    // is doubled, divided by three and rounded to the nearest pixel: 1920 x 1080 gives 1280 x 720,
    // and a width of 1000 gives 667.
    static QSize twoThirdsOfTheDesktop() {
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        return {int(std::lround(std::lround(2.0 * desktop.width()) / 3.0)),
                int(std::lround(std::lround(2.0 * desktop.height()) / 3.0))};
    }

    test::QtWarningScope warnings_;
    test::OpenedUrls urls_;
    // Refers into urls_, so it must stay declared after it: members are initialized in the order
    // of their declaration.
    std::vector<QUrl>& opened_ = urls_.urls;
};

TEST_F(UpdateAvailable, TitlesButtonAndVersionLabel) {
    UpdateAvailableDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Software Update"));
    // The limit already holds after construction, before any update information is set.
    EXPECT_EQ(dialog.maximumSize(), twoThirdsOfTheDesktop());
    // The same dialog takes both kinds in turn, so the title has to change on the second call, and
    // that call must not leave a second button in the box.
    for (bool upgrade : {false, true}) {
        dialog.setUpdateInfo(QStringLiteral("5.7.0"), QStringLiteral("<p>Notes</p>"), kAcquire, upgrade);
        EXPECT_EQ(dialog.windowTitle(), upgrade ? QStringLiteral("Software Upgrade") : QStringLiteral("Software Update"));
        const QList<QAbstractButton*> buttons = dialog.buttonBox->buttons();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.front(), dialog.acquireButton());
        EXPECT_EQ(buttons.front()->text(), QStringLiteral("Purchase"));
        // A button with the action role makes the box emit neither accepted nor rejected, so a
        // click does not close the dialog through the box.
        EXPECT_EQ(dialog.buttonBox->buttonRole(buttons.front()), QDialogButtonBox::ActionRole);
        // With autoDefault on, Enter in the dialog could press the button and open the browser
        // unasked.
        EXPECT_FALSE(dialog.acquireButton()->autoDefault());
    }
    EXPECT_EQ(dialog.updateTextLabel->text(),
              QStringLiteral("A new version of Brelka Video is available:\nBrelka Video 5.7.0"));
    // Plain text keeps the line break as written and shows any markup in a version string
    // literally.
    EXPECT_EQ(dialog.updateTextLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.doNotShowAganCheckBox->text(), QStringLiteral("Do not show this message again"));
    EXPECT_FALSE(dialog.doNotShowAganCheckBox->isChecked());
}

TEST_F(UpdateAvailable, TheButtonOpensTheAddressEachTimeAndTheDialogStays) {
    UpdateAvailableDialog dialog(nullptr);
    dialog.setUpdateInfo(QStringLiteral("5.7.0"), QStringLiteral("<p>Notes</p>"), kAcquire, false);
    dialog.show();
    QTest::mouseClick(dialog.acquireButton(), Qt::LeftButton);
    // The second click shows that the first one neither disabled the button nor used up the
    // address.
    QTest::mouseClick(dialog.acquireButton(), Qt::LeftButton);
    ASSERT_EQ(opened_.size(), 2u);
    QUrl expected(kAcquire);
    addSourceParameter(expected, QStringLiteral("a"));
    for (const QUrl& url : opened_) {
        EXPECT_EQ(url, expected);
        // The list must hold exactly one value, so the parameter is not added again on the second
        // click. The value is the configured source code followed by "a".
        EXPECT_EQ(QUrlQuery(url).allQueryItemValues(QStringLiteral("s")),
                  QStringList{webLinkSettings().sourceCode + QStringLiteral("a")});
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("product")), QStringLiteral("video"));
    }
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(UpdateAvailable, GrowsWithTheAnnouncementUpToTwoThirdsOfTheDesktop) {
    UpdateAvailableDialog shortOne(nullptr);
    shortOne.setUpdateInfo(QStringLiteral("5.7.0"), QStringLiteral("<p>Faster filtering.</p>"), kAcquire, false);
    shortOne.show();
    QCoreApplication::processEvents();
    // Growth can be seen only if there is room between the dialog's minimum height and the limit.
    // Where the minimum already reaches two thirds of the desktop, short and long notes would end
    // at the same height.
    if (shortOne.minimumSizeHint().height() >= twoThirdsOfTheDesktop().height()) {
        GTEST_SKIP() << "the offscreen desktop is too small for growth at this scale";
    }
    const QSize small = shortOne.size();
    EXPECT_LT(small.height(), twoThirdsOfTheDesktop().height());
    EXPECT_GE(small.width(), small.height());

    QString notes;
    // Enough paragraphs to pass the limit on ordinary desktops: with a height of 1080 the limit is
    // 720, which 200 paragraphs exceed at 4 pixels each.
    for (int i = 0; i < 200; ++i) notes += QStringLiteral("<p>Item %1: an improvement of the filter.</p>").arg(i);
    UpdateAvailableDialog longOne(nullptr);
    longOne.setUpdateInfo(QStringLiteral("5.7.0"), notes, kAcquire, false);
    longOne.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(longOne.height(), twoThirdsOfTheDesktop().height());
    // (The header's minimum width may exceed a small desktop's share.)
    EXPECT_LE(longOne.width(), std::max(twoThirdsOfTheDesktop().width(), longOne.minimumSizeHint().width()));
    EXPECT_GT(longOne.height(), small.height());
    // Beyond that the text scrolls.
    EXPECT_GT(longOne.releaseNotesText->verticalScrollBar()->maximum(), 0);
}

TEST_F(UpdateAvailable, AnnouncementIsRichTextAndItsLinksGoToTheBrowser) {
    UpdateAvailableDialog dialog(nullptr);
    const QString notes = QStringLiteral(
        "<p><b>Bold news</b> and <a href=\"https://www.ostrand.example/notes\">the notes</a></p>");
    dialog.setUpdateInfo(QStringLiteral("5.7.0"), notes, kAcquire, false);
    dialog.show();
    QCoreApplication::processEvents();
    QTextDocument* document = dialog.releaseNotesText->document();
    EXPECT_EQ(document->toPlainText(), QStringLiteral("Bold news and the notes"));

    // The bold run and the link are formatted as written.
    QTextCursor cursor(document);
    // A cursor's charFormat describes the character before its position, so position 2 reads the
    // "o" of "Bold".
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    const int linkAt = document->toPlainText().indexOf(QStringLiteral("notes"));
    // "notes" starts at index 18 of "Bold news and the notes", so the cursor stands at 20, well
    // inside the link and away from its edges.
    cursor.setPosition(linkAt + 2);
    EXPECT_TRUE(cursor.charFormat().isAnchor());
    EXPECT_EQ(cursor.charFormat().anchorHref(), QStringLiteral("https://www.ostrand.example/notes"));

    const QString before = document->toHtml();
    const QRect linkRect = dialog.releaseNotesText->cursorRect(cursor);
    QWidget* viewport = dialog.releaseNotesText->viewport();
    // cursorRect is given in viewport coordinates, so the click has to go to the viewport and not
    // to the text widget around it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, linkRect.center());
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_.front(), QUrl(QStringLiteral("https://www.ostrand.example/notes")));
    // A text browser can follow a link by loading it as its own document. The unchanged HTML and
    // the empty source show that the announcement stayed in place.
    EXPECT_EQ(document->toHtml(), before);
    EXPECT_TRUE(dialog.releaseNotesText->source().isEmpty());
}

TEST_F(UpdateAvailable, TheIconFollowsTheRatio) {
    UpdateAvailableDialog dialog(nullptr);
    dialog.setUpdateInfo(QStringLiteral("5.7.0"), QStringLiteral("<p>Notes</p>"), kAcquire, false);
    dialog.show();
    QCoreApplication::processEvents();
    const QPixmap icon = dialog.iconLabel->pixmap(Qt::ReturnByValue);
    EXPECT_EQ(dialog.iconLabel->size(), QSize(64, 64));
    // The label keeps 64 x 64 logical pixels while the pixmap follows the screen: at a ratio of 2
    // it has 128 x 128 pixels and reports 2. At 1 or below it reports 1.
    EXPECT_EQ(icon.size(), QSize(64, 64) * dialog.devicePixelRatioF());
    EXPECT_EQ(icon.devicePixelRatio(), dialog.devicePixelRatioF() > 1.0 ? dialog.devicePixelRatioF() : 1.0);
}

TEST_F(UpdateAvailable, AStyleChangeSetsTheTextsAgain) {
    // Declared before the dialog, so it is destroyed after it.
    ApplicationStylist stylist(nullptr);
    UpdateAvailableDialog dialog(nullptr);
    // The upgrade flag is set so that the title restored later must come from the remembered
    // information and not from the title the dialog is built with.
    dialog.setUpdateInfo(QStringLiteral("5.7.0"), QStringLiteral("<p>Notes</p>"), kAcquire, true);
    // The texts are overwritten by hand first; otherwise they would look right even if the style
    // change did nothing.
    dialog.updateTextLabel->setText(QStringLiteral("changed"));
    dialog.setWindowTitle(QStringLiteral("changed"));
    dialog.acquireButton()->setText(QStringLiteral("changed"));
    stylist.setColorTheme(1);
    EXPECT_EQ(dialog.updateTextLabel->text(),
              QStringLiteral("A new version of Brelka Video is available:\nBrelka Video 5.7.0"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Software Upgrade"));
    EXPECT_EQ(dialog.acquireButton()->text(), QStringLiteral("Purchase"));
    EXPECT_EQ(dialog.releaseNotesText->toPlainText(), QStringLiteral("Notes"));
    // Puts the first theme back, so tests that run later in this process do not inherit the
    // change.
    stylist.setColorTheme(0);
}

}  // namespace
}  // namespace brelka
