// The tuning guide: one page per run with its title, its comments' line breaks and the
// captions at the base font size, the jitter page's animation stepped by its timer slot,
// the pixmap animator, and the opener that the editor's views call.
#include "ui/dialogs/example_dialog.h"

#include "ui/common/hooks.h"
#include "ui/dialogs/animated_label.h"
#include "ui/dialogs/dialog_openers.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/views/profile_page_view.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace brelka {
namespace {

// Checks the tuning-guide dialog in three ways: built directly for a page, stepped through its
// animation slot by hand, and run modally through the interface hooks. The fixture gives a test
// its own stylist in colour theme 1. The table below drives the page test, and its order matters
// there because page 0 supplies the size that later pages are measured against. The modal tests
// queue a zero-delay callback before they open a dialog, since the opening call returns only once
// that callback has closed it.
class ExampleDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the stylist is made, so that a size inherited from the environment cannot
        // shift the 16pt the caption checks expect (a base of 13 plus 3).
        unsetenv("BRELKALAB_BASE_FONT_SIZE");
        stylist_ = std::make_unique<ApplicationStylist>(nullptr);
        stylist_->setColorTheme(1);
    }
    void TearDown() override {
        // Theme 0 is put back through the stylist, so this has to come before the stylist is
        // destroyed.
        stylist_->setColorTheme(0);
        stylist_.reset();
    }
    std::unique_ptr<ApplicationStylist> stylist_;
};

// One row per page. The names are Qt object names looked up at run time, so a rename in the form
// shows up as a failed lookup and not as a build error.
struct PageCase {
    int page;
    const char* name;
    const char* title;
    const char* topComment;
    // Newline characters in the comment's plain text, so 2 means three lines.
    int lineBreaks;
};

const PageCase kPages[] = {
    {0, "page_Profile", "Profile Check and Tuning Guide", "topCommentLabel_Profile", 2},
    {1, "page_GenericProfile", "Generic Profile Check and Tuning Guide", "topCommentLabel_GenericProfile", 2},
    {2, "page_SlowShutter", "Repeated Frames Check and Tuning Guide", "topCommentLabel_SlowShutter", 12},
    {3, "page_Spatial", "Spatial Filter Tuning Guide", "topCommentLabel_Spatial", 3},
    {4, "page_TemporalThreshold", "Noise Level Check and Tuning Guide", "topCommentLabel_TemporalThreshold", 3},
    {5, "page_LocalFlicker", "Local Flicker Check and Tuning Guide", "topCommentLabel_LocalFlicker", 6},
    {6, "page_NonUniform", "Area is not Uniform", "nonUniformLabel", 13},
    {7, "page_Clipping", "Clipping", "clippingLabel", 6},
    {8, "page_Jitter", "Jitter Reduction Guide", "topCommentLabel_Jitte", 3},
};

TEST_F(ExampleDialogTest, EachPageKeepsOnlyItselfWithItsTitleCommentsAndCaptions) {
    test::QtWarningScope warnings;
    // Filled in by page 0. A default QSize is -1 by -1, which makes the limit 1 * 2 / 3 = 0 in
    // integers, so pages 6 and 7 would fail if they came before page 0 in the table.
    QSize comparison;
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.name);
        ExampleDialog dialog(nullptr, c.page);
        EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(c.title));
        // Asserted, because the next check dereferences the first widget of the stack.
        ASSERT_EQ(dialog.stackedWidget->count(), 1);
        EXPECT_EQ(dialog.stackedWidget->widget(0)->objectName(), QString::fromLatin1(c.name));
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_TRUE(dialog.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);

        auto* top = dialog.findChild<QLabel*>(QString::fromLatin1(c.topComment));
        ASSERT_NE(top, nullptr);
        // The format matters for the count that follows: in rich text a newline character would
        // not break the line.
        EXPECT_EQ(top->textFormat(), Qt::PlainText);
        EXPECT_EQ(top->text().count(QLatin1Char('\n')), c.lineBreaks);
        EXPECT_FALSE(top->text().contains(QLatin1String("ST_EXAMPLE_DLG")));

        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            const QString text = label->text();
            EXPECT_FALSE(text.contains(QLatin1String("12pt"))) << label->objectName().toStdString();
            // The match is case-sensitive and includes the underscore, so
            // "topCommentLabel_Profile" is not caught here: its "Comment" is followed by "Label".
            if (label->objectName().contains(QLatin1String("Comment_")) && !text.isEmpty()) {
                EXPECT_EQ(label->textFormat(), Qt::RichText);
                // A hanging indent: the first line starts at 12 - 11 = 1 pixel and the lines after
                // it at 12.
                EXPECT_TRUE(text.contains(QLatin1String("margin-left: 12px; text-indent: -11px;")));
            }
        }
        // Pages 6 and 7 are left out of the caption and picture checks. For the others, mid(5)
        // drops "page_", so "page_Spatial" leads to the label "labelOptimal_Spatial".
        if (c.page != 6 && c.page != 7) {
            // The caption headings grew from the form's 12pt to the base size + 3.
            const QLabel* caption =
                dialog.findChild<QLabel*>(QStringLiteral("labelOptimal_") + QString::fromLatin1(c.name).mid(5));
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->textFormat(), Qt::RichText);
            // Both spellings of the style are accepted, with and without a space after the colon.
            EXPECT_TRUE(caption->text().contains(QLatin1String("font-size: 16pt")) ||
                        caption->text().contains(QLatin1String("font-size:16pt")));
            EXPECT_TRUE(caption->wordWrap());
            // The three example pictures come straight from the small folder.
            int pictures = 0;
            for (QLabel* label : dialog.findChildren<QLabel*>()) {
                if (!label->objectName().startsWith(QLatin1String("labelImg"))) continue;
                ++pictures;
                EXPECT_EQ(label->pixmap(Qt::ReturnByValue).size(), QSize(210, 150)) << label->objectName().toStdString();
                // A QLabel shows either a picture or a text, so the explanation has to be in the
                // tooltip.
                EXPECT_TRUE(label->text().isEmpty());
                EXPECT_FALSE(label->toolTip().isEmpty());
            }
            // The count keeps the loop above from passing when it finds no picture label at all.
            EXPECT_EQ(pictures, 3);
        }
        if (c.page == 0) comparison = dialog.size();
        if (c.page == 6 || c.page == 7) {
            // Compares areas: if page 0 were 600 by 500, the limit would be 300000 * 2 / 3 =
            // 200000 square pixels.
            EXPECT_LT(dialog.width() * dialog.height(), comparison.width() * comparison.height() * 2 / 3);
        }
        EXPECT_EQ(dialog.animationTimer() != nullptr, c.page == ExampleDialog::kJitterPage);
        if (c.page != ExampleDialog::kJitterPage) {
            // Looks at direct children only, because nested widgets may have timers of their own.
            EXPECT_TRUE(dialog.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        }
    }
}

TEST_F(ExampleDialogTest, TheSpatialPageShowsItsCommentInPlaceOfTheFormsPlaceholder) {
    ExampleDialog dialog(nullptr, 3);
    EXPECT_TRUE(dialog.topCommentLabel_Spatial->text().startsWith(
        QLatin1String("Spatial Filter Tuning helps to find the optimal values")));
    EXPECT_TRUE(dialog.topCommentLabel_Spatial->text().endsWith(QLatin1String("yet preserve details.")));
}

// The slot is called directly and no event loop runs here, so the active 200 ms timer cannot add
// steps of its own between the checks.
TEST_F(ExampleDialogTest, TheJitterPagesTimerStepsTheThreeLabelsTogetherBackAndForth) {
    ExampleDialog dialog(nullptr, ExampleDialog::kJitterPage);
    QTimer* timer = dialog.animationTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 200);
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(timer->isSingleShot());
    const AnimatedLabel* labels[] = {dialog.labelImgOriginal_Jitter, dialog.labelImgFiltered_Jitter,
                                     dialog.labelImgFiltered2_Jitter};
    const auto animator = [](const AnimatedLabel* label) {
        // The cast is not checked at run time; it relies on these three labels having been given
        // pixmap animators.
        return static_cast<const PixmapLabelAnimator*>(label->animator());
    };
    const QSize frameSize = QSize(210, 150) * dialog.devicePixelRatioF();
    for (const AnimatedLabel* label : labels) {
        ASSERT_NE(label->animator(), nullptr);
        EXPECT_EQ(animator(label)->currentIndex(), 0);
    }
    int changes = 0;
    int previous = 0;
    // From 0 the value climbs to 2, turns back to 0 and climbs again. Wrapping round instead would
    // give 0 as the third value.
    for (int expected : {1, 2, 1, 0, 1, 2}) {
        dialog.onAnimationTimerTick();
        EXPECT_EQ(dialog.animationValue(), expected);
        // Each of the six values differs from the one before it, so the count ends at 6 and a
        // label must have replaced its pixmap once per step.
        if (expected != previous) ++changes;
        previous = expected;
        for (const AnimatedLabel* label : labels) {
            EXPECT_EQ(animator(label)->currentIndex(), expected);
            EXPECT_EQ(label->animationValue().toInt(), expected);
            EXPECT_EQ(animator(label)->replacements(), changes);
            // The frames are made for the dialog's screen.
            EXPECT_EQ(label->pixmap(Qt::ReturnByValue).size(), frameSize);
        }
    }
    // The same value again replaces no pixmap.
    emit dialog.updateAnimations(QVariant(2));
    for (const AnimatedLabel* label : labels) EXPECT_EQ(animator(label)->replacements(), changes);
}

TEST(PixmapLabelAnimator, ClampsToTheLastFrameAndSkipsTheFrameItShows) {
    QLabel label;
    QList<QPixmap> frames;
    for (const Qt::GlobalColor colour : {Qt::red, Qt::green, Qt::blue}) {
        QPixmap frame(4, 4);
        frame.fill(colour);
        frames.append(frame);
    }
    PixmapLabelAnimator animator(&label, frames);
    animator.apply(QVariant(5));
    EXPECT_EQ(animator.currentIndex(), 2);
    // Copies of a QPixmap share its cache key, so equal keys show that this very frame was set,
    // without comparing pixels.
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).cacheKey(), frames[2].cacheKey());
    EXPECT_EQ(animator.replacements(), 1);
    // The value 5 was clamped to frame 2, so 2 now asks for the frame already shown. This holds
    // only if the animator compares clamped indexes and not the raw values.
    animator.apply(QVariant(2));
    EXPECT_EQ(animator.replacements(), 1);
    // A value below the first frame shows the first.
    animator.apply(QVariant(-3));
    EXPECT_EQ(animator.currentIndex(), 0);

    // The label owns its animator and does nothing without one.
    AnimatedLabel animated;
    animated.setAnimationValue(QVariant(1));
    EXPECT_FALSE(animated.animationValue().isValid());
    animated.setAnimator(std::make_unique<PixmapLabelAnimator>(&animated, frames));
    // Goes through the meta-object by name. Were the property not declared, Qt would merely store
    // a dynamic one and the frame index would not move to 1.
    animated.setProperty("animationValue", QVariant(1));
    EXPECT_EQ(static_cast<PixmapLabelAnimator*>(animated.animator())->currentIndex(), 1);
}

TEST_F(ExampleDialogTest, TheOpenerRunsTheDialogOnTheAskedPage) {
    ScopedUiHooks scope(defaultUiHooks());
    installDialogOpeners();
    for (int page : {6, 7, 8}) {
        QString title;
        // No page has this number, so a callback that never ran is noticed.
        int shownPage = -1;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ExampleDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            shownPage = dialog->page();
            // Ends the modal loop; until then the opener below does not return.
            dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        uiHooks().openExampleDialog(nullptr, page);
        EXPECT_EQ(shownPage, page);
        EXPECT_EQ(title, ExampleDialog::pageTitle(page));
    }
}

TEST_F(ExampleDialogTest, TheProfileViewsInformationIconsOpenTheirPages) {
    ScopedUiHooks scope(defaultUiHooks());
    installDialogOpeners();
    ProfilePageView view(nullptr, 1, true, false);
    for (const auto& [slot, page] : {std::pair{"onNonUniformInfoIconClicked", 6}, std::pair{"onClippingInfoIconClicked", 7}}) {
        int shownPage = -1;
        QWidget* parent = nullptr;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ExampleDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shownPage = dialog->page();
            parent = dialog->parentWidget();
            dialog->accept();
        });
        // Calls the slot by name, so it must stay known to the meta-object. View and caller share
        // a thread, so the call is direct and returns after the dialog is closed.
        ASSERT_TRUE(QMetaObject::invokeMethod(&view, slot));
        EXPECT_EQ(shownPage, page);
        EXPECT_EQ(parent, &view);
    }
}

}  // namespace
}  // namespace brelka
