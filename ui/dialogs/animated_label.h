// AnimatedLabel: a label that owns at most one label animator and hands it every animation
// value it receives. BaseLabelAnimator shows a label's state for a value; PixmapLabelAnimator
// shows one of a list of frames, replacing the label's pixmap only when the frame changes.
// Only the example dialog uses them.
#pragma once

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QVariant>

#include <memory>

namespace brelka {

class BaseLabelAnimator {
public:
    virtual ~BaseLabelAnimator() = default;
    // Makes the label show its state for the value.
    virtual void apply(const QVariant& value) = 0;
};

class PixmapLabelAnimator : public BaseLabelAnimator {
public:
    // The label is driven, not owned; it needs at least one frame to show.
    PixmapLabelAnimator(QLabel* label, const QList<QPixmap>& frames);

    // The value as an integer, at most the last frame's index.
    void apply(const QVariant& value) override;

    int currentIndex() const { return currentIndex_; }
    // How often the label's pixmap was replaced.
    int replacements() const { return replacements_; }

private:
    QLabel* label_;
    QList<QPixmap> frames_;
    int currentIndex_ = 0;
    int replacements_ = 0;
};

}  // namespace brelka

// In the global namespace: the form names it as its custom widget class.
class AnimatedLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QVariant animationValue READ animationValue WRITE setAnimationValue)

public:
    explicit AnimatedLabel(QWidget* parent = nullptr);
    ~AnimatedLabel() override;

    // Takes the animator over; a previous one is destroyed.
    void setAnimator(std::unique_ptr<brelka::BaseLabelAnimator> animator);
    brelka::BaseLabelAnimator* animator() const { return animator_.get(); }
    QVariant animationValue() const { return animationValue_; }

public slots:
    // Stores the value and hands it to the animator; nothing happens while there is none.
    void setAnimationValue(const QVariant& value);

private:
    std::unique_ptr<brelka::BaseLabelAnimator> animator_;
    QVariant animationValue_;
};

namespace brelka {
using ::AnimatedLabel;
}  // namespace brelka
