/*
 * Passes animation values from a label to its animator, which turns them into pixmap changes.
 */
#include "ui/dialogs/animated_label.h"

#include <algorithm>

namespace brelka {

PixmapLabelAnimator::PixmapLabelAnimator(QLabel* label, const QList<QPixmap>& frames)
    : label_(label), frames_(frames) {}

void PixmapLabelAnimator::apply(const QVariant& value) {
    if (frames_.isEmpty() || label_ == nullptr) return;
    // Values outside the list are clamped: with 4 frames, 9 gives index 3 and -2 gives index 0.
    const int index = std::clamp(value.toInt(), 0, int(frames_.size()) - 1);
    if (index == currentIndex_) return;
    label_->setPixmap(frames_.at(index));
    currentIndex_ = index;
    ++replacements_;
}

}  // namespace brelka

AnimatedLabel::AnimatedLabel(QWidget* parent) : QLabel(parent) {}

AnimatedLabel::~AnimatedLabel() = default;

void AnimatedLabel::setAnimator(std::unique_ptr<brelka::BaseLabelAnimator> animator) {
    animator_ = std::move(animator);
}

void AnimatedLabel::setAnimationValue(const QVariant& value) {
    // A value that arrives before setAnimator() is dropped, not kept for later.
    if (!animator_) return;
    animationValue_ = value;
    animator_->apply(value);
}
