/*
 * Cuts a form with many stacked pages down to the one asked for, adapts its heading sizes and fits
 * the window to it. On the jitter page a single timer steps a shared frame number, and
 * updateAnimations sends it to the three labels, which therefore stay in step.
 */
#include "ui/dialogs/example_dialog.h"

#include "ui/common/dialog_placement.h"
#include "ui/dialogs/animated_label.h"
#include "ui/widgets/style/application_stylist.h"

#include <QLabel>
#include <QTimer>

#include <array>
#include <memory>

namespace {

// The position is the page number and also the index in the form's stack, so the orders must
// agree. A missing last entry would still compile and leave a null pointer.
constexpr std::array<const char*, ExampleDialog::kPageCount> kPageTitles = {
    "Profile Check and Tuning Guide",
    "Generic Profile Check and Tuning Guide",
    "Repeated Frames Check and Tuning Guide",
    "Spatial Filter Tuning Guide",
    "Noise Level Check and Tuning Guide",
    "Local Flicker Check and Tuning Guide",
    "Area is not Uniform",
    "Clipping",
    "Jitter Reduction Guide",
};

constexpr char kSpatialComment[] =
    "Spatial Filter Tuning helps to find the optimal values of the Spatial Filter settings using a visually\n"
    "enhanced preview (Assist Image). The preview emphasizes the unfiltered parts of the image to make\n"
    "them easier to see. Adjust the filter settings while watching the image in preview to find the settings\n"
    "that sufficiently remove noise yet preserve details.";

constexpr int kAnimationIntervalMs = 200;
// The back and forth stepping needs at least two frames; with one, the first tick would give -1.
constexpr int kAnimationFrames = 3;

}  // namespace

QString ExampleDialog::pageTitle(int page) {
    if (page < 0 || page >= kPageCount) return QString();
    return QString::fromLatin1(kPageTitles[size_t(page)]);
}

ExampleDialog::ExampleDialog(QWidget* parent, int page)
    : QDialog(brelka::dialogParent(parent)), DPICapable(this), page_(page) {
    setupUi(this);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(pageTitle(page));
    // Comes before the loop below, which may delete the label together with its page.
    topCommentLabel_Spatial->setText(QString::fromLatin1(kSpatialComment));

    // Only the asked page stays, so that the dialog's size follows it.
    for (int i = stackedWidget->count() - 1; i >= 0; --i) {
        if (i == page) continue;
        QWidget* other = stackedWidget->widget(i);
        stackedWidget->removeWidget(other);
        delete other;
    }

    // The captions' headings follow the application's base font size.
    if (const brelka::ApplicationStylist* stylist = brelka::ApplicationStylist::current()) {
        const QString size = stylist->fontSizeText(3.0);
        for (QLabel* label : findChildren<QLabel*>()) {
            if (!label->pixmap(Qt::ReturnByValue).isNull()) continue;
            QString text = label->text();
            // The size is found by its literal text, so a heading written with another size in the
            // form keeps it.
            if (!text.contains(QLatin1String("12pt"))) continue;
            text.replace(QLatin1String("12pt"), size);
            label->setText(text);
        }
    }

    // The jitter labels exist only if their page was kept. adjustSize() comes last, when texts and
    // images are in place.
    if (page == kJitterPage) setUpAnimation();
    adjustSize();
}

ExampleDialog::~ExampleDialog() {
    if (animationTimer_) animationTimer_->stop();
}

void ExampleDialog::setUpAnimation() {
    const std::array<std::pair<AnimatedLabel*, const char*>, 3> labels = {{
        {labelImgOriginal_Jitter, "Jitter_Original_%1.jpg"},
        {labelImgFiltered_Jitter, "Jitter_Filtered_%1.jpg"},
        {labelImgFiltered2_Jitter, "Jitter_Filtered2_%1.jpg"},
    }};
    for (const auto& [label, pattern] : labels) {
        QList<QPixmap> frames;
        // The number in the file name runs from 0 to 2, for example Jitter_Original_0.jpg.
        for (int i = 0; i < kAnimationFrames; ++i) frames.append(createPixmap(QString::fromLatin1(pattern).arg(i)));
        label->setAnimator(std::make_unique<brelka::PixmapLabelAnimator>(label, frames));
        connect(this, &ExampleDialog::updateAnimations, label, &AnimatedLabel::setAnimationValue);
    }
    animationValue_ = 0;
    animationStep_ = 1;
    animationTimer_ = new QTimer(this);
    animationTimer_->setInterval(kAnimationIntervalMs);
    connect(animationTimer_, &QTimer::timeout, this, &ExampleDialog::onAnimationTimerTick);
    animationTimer_->start();
}

void ExampleDialog::onAnimationTimerTick() {
    // The direction turns before the step is added, so the value stays within 0 to 2 and an end
    // frame is not shown twice: from 0 the ticks send 1, 2, 1, 0, 1.
    if (animationStep_ == -1 && animationValue_ == 0) {
        animationStep_ = 1;
    } else if (animationStep_ == 1 && animationValue_ == kAnimationFrames - 1) {
        animationStep_ = -1;
    }
    animationValue_ += animationStep_;
    emit updateAnimations(QVariant(animationValue_));
}
