/*
 * Provides a slider with a text label, a slider over a coarser integer grid with a float view, a
 * variant of it that stops at fixed positions, and a check box aligned to a label. The grid slider
 * keeps plain QSlider positions counted from zero and converts them to precise values by step and
 * minimum, so dragging, keys, wheel and setters meet in sliderChange, which reports the old and
 * new value. Its optional mark and band are placed in precise values, painted over the groove and
 * given their own tool tips. The fixed-position variant works in slider positions and turns them
 * into precise values only when it moves the handle.
 */
#include "ui/widgets/sidepanel/sliders.h"

#include "ui/widgets/controls/labels.h"
#include "ui/widgets/style/application_stylist.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using brelka::ApplicationStylist;
using brelka::EditableLabel;

// ---- LabeledSlider -------------------------------------------------------------------------

LabeledSlider::LabeledSlider(QWidget* parent, int minimum, int maximum, int value, const QString texts[],
                             const QString toolTips[], const QString labelToolTips[], QWidget* label, bool tickMarks,
                             const QString& defaultToolTip)
    : QSlider(parent), label_(label), lastValue_(QSlider::value()) {
    // Typing into an editable label drives the slider; any other kind of label is only written to.
    if (auto* editable = qobject_cast<EditableLabel*>(label)) {
        connect(editable, &EditableLabel::valueEdited, this, &LabeledSlider::setValue);
    }
    const int count = std::max(0, maximum + 1);
    texts_.resize(count);
    toolTips_.resize(count);
    labelToolTips_.resize(count);
    // The tables are indexed by slider value, while the caller's arrays start at the minimum. With
    // minimum 1 and maximum 3 there are four slots: slot 0 stays empty and texts[0] goes to slot
    // 1. Negative values get no slot, and entry() answers them with an empty string.
    for (int i = std::max(0, minimum); i < count; ++i) {
        const int source = i - minimum;
        if (texts != nullptr) texts_[i] = texts[source];
        toolTips_[i] = toolTips != nullptr ? toolTips[source] : defaultToolTip;
        labelToolTips_[i] = labelToolTips != nullptr ? labelToolTips[source] : defaultToolTip;
    }
    setPageStep(1);
    if (tickMarks) {
        setTickInterval(1);
        setTickPosition(QSlider::TicksBelow);
        setObjectName(QStringLiteral("labeledSliderWithTickmarks"));
    } else {
        setTickPosition(QSlider::NoTicks);
    }
    // The tables must be filled before this: a new range can shift the current value, and that
    // change runs sliderChange, which reads them.
    setRange(minimum, maximum);
    setValue(value);
}

QString LabeledSlider::entry(const std::vector<QString>& list, int value) {
    return value >= 0 && value < int(list.size()) ? list[value] : QString();
}

QString LabeledSlider::textFor(int value) const { return entry(texts_, value); }

// The label and tool tips are written even if the value is unchanged, so the constructor's call
// fills them when the slider already stands at the requested value. An editable label shows the
// number, a plain one the table's text.
void LabeledSlider::setValue(int value) {
    if (value != QSlider::value()) QSlider::setValue(value);
    // The label and tool tips follow the value the slider took.
    if (label_ != nullptr) {
        if (auto* text = qobject_cast<QLabel*>(label_)) {
            text->setText(qobject_cast<EditableLabel*>(label_) != nullptr ? QString::number(value) : textFor(value));
        }
        label_->setToolTip(entry(labelToolTips_, value));
    }
    setToolTip(entry(toolTips_, value));
}

// Drags and keys change the value without passing through the setValue of this class, so the label
// is refreshed from here. By now QSlider::value() is already the new value, so the comparison in
// setValue ends the recursion.
void LabeledSlider::sliderChange(SliderChange change) {
    if (change == QAbstractSlider::SliderValueChange) {
        const int newValue = QSlider::value();
        setValue(newValue);
        emit valueChanged(newValue, lastValue_);
        lastValue_ = newValue;
    }
    QSlider::sliderChange(change);
}

namespace brelka {

// ---- PreciseSlider -------------------------------------------------------------------------

PreciseSlider::PreciseSlider(QWidget* parent)
    : QSlider(parent),
      DPICapable(this),
      preciseMinimum_(minimum()),
      preciseMaximum_(maximum()),
      lastPosition_(value()) {
    // The slider takes focus through the Tab key, not through a click or the wheel.
    setFocusPolicy(Qt::TabFocus);
    updateFloatMap();
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &PreciseSlider::onStylistStyleChanged);
    }
    // The signal reports later style changes only, so the colour in force now is fetched by a
    // direct call.
    onStylistStyleChanged();
}

void PreciseSlider::onStylistStyleChanged() {
    if (const ApplicationStylist* stylist = ApplicationStylist::current()) {
        bandColour_ = stylist->colors().preciseSliderMarkColor;
        update();
    }
}

// Relies on the QSlider minimum staying 0: position 3 with step 5 and minimum 10 is the precise
// value 25.
int PreciseSlider::preciseValue() const { return value() * preciseStep_ + preciseMinimum_; }

// A value between grid points goes to the nearest one. With minimum 10, maximum 50 and step 5, 23
// gives 13 / 5 = 2.6, so position 3 and the precise value 25. The inner max keeps the bounds of
// the clamp in order, which std::clamp requires.
void PreciseSlider::setPreciseValue(int v) {
    v = std::clamp(v, preciseMinimum_, std::max(preciseMinimum_, preciseMaximum_));
    setValue(qRound(float(v - preciseMinimum_) / float(preciseStep_)));
}

// Runs a change of step or limits while holding on to the precise value. The value has to be read
// first, because the change alters the formula behind it, and the maximum set before the value is
// restored, or the old maximum could cut it off. For 0 to 100 with step 10, position 5 means 50;
// after a change to step 5 the maximum is 20 and position 10 again means 50.
template <typename Change>
void PreciseSlider::changeGrid(Change change) {
    const int kept = preciseValue();
    change();
    setMaximum((preciseMaximum_ - preciseMinimum_) / preciseStep_);
    setPreciseValue(kept);
}

// A step that is not positive or does not divide the range is ignored, which keeps the precise
// maximum exactly on the grid. The float map relates precise values to floats and does not depend
// on the step, so it is not rebuilt.
void PreciseSlider::setPreciseStep(int step) {
    if (step <= 0 || (preciseMaximum_ - preciseMinimum_) % step != 0) return;
    changeGrid([&] { preciseStep_ = step; });
}

// Ignored without notice if the new minimum lies above the maximum or leaves a range the step does
// not divide: with step 10 and maximum 100, a minimum of 5 is refused because 95 is not a multiple
// of 10. To move the range upwards past its present end, set the maximum first.
void PreciseSlider::setPreciseMinimum(int minimum) {
    if (minimum > preciseMaximum_ || (preciseMaximum_ - minimum) % preciseStep_ != 0) return;
    changeGrid([&] { preciseMinimum_ = minimum; });
    updateFloatMap();
}

// The mirror of setPreciseMinimum: to move the range below its present start, set the minimum
// first.
void PreciseSlider::setPreciseMaximum(int maximum) {
    if (maximum < preciseMinimum_ || (maximum - preciseMinimum_) % preciseStep_ != 0) return;
    changeGrid([&] { preciseMaximum_ = maximum; });
    updateFloatMap();
}

void PreciseSlider::setFloatRange(float minimum, float maximum) {
    floatMinimum_ = minimum;
    floatMaximum_ = maximum;
    updateFloatMap();
}

// Prepares the two straight-line maps between precise values and floats. For the grid 10 to 20 and
// floats 0 to 1, the scale is 0.1 and the offset -1, so 15 reads as 0.5; the inverse, 10 and 10,
// takes 0.5 back to 15. An empty range on either side gets a scale of 0 instead of a division by
// zero, and the result is then the minimum of the other side. It must run again after a change to
// any of the four limits.
void PreciseSlider::updateFloatMap() {
    const double gridRange = double(preciseMaximum_) - preciseMinimum_;
    const double floatRange = double(floatMaximum_) - floatMinimum_;
    floatScale_ = gridRange == 0 ? 0.0 : floatRange / gridRange;
    floatOffset_ = gridRange == 0 ? double(floatMinimum_) : floatMinimum_ - floatScale_ * preciseMinimum_;
    inverseScale_ = floatRange == 0 ? 0.0 : gridRange / floatRange;
    inverseOffset_ = preciseMinimum_ - floatMinimum_ * inverseScale_;
}

float PreciseSlider::floatValue() const { return float(floatScale_ * preciseValue() + floatOffset_); }

void PreciseSlider::setFloatValue(float value) {
    const double grid = value * inverseScale_ + inverseOffset_;
    // Outside the int range (a huge or non-finite float) the clamping of the grid decides.
    if (!(grid >= preciseMinimum_)) {
        setPreciseValue(preciseMinimum_);
    } else if (!(grid <= preciseMaximum_)) {
        setPreciseValue(preciseMaximum_);
    } else {
        setPreciseValue(qRound(grid));
    }
}

// Mode 0 rounds up, 1 rounds down and any other value goes to the nearest grid point, halves
// upwards. With minimum 0 and step 10, 23 becomes 30, 20 and 20. The limits are tested while the
// result is still a double, so the conversion to int only sees values within the range; NaN gives
// the minimum.
int PreciseSlider::snapToGrid(int mode, double value) const {
    const double steps = (value - preciseMinimum_) / preciseStep_;
    const double n = mode == 0 ? std::ceil(steps) : mode == 1 ? std::floor(steps) : std::floor(steps + 0.5);
    const double snapped = preciseMinimum_ + n * preciseStep_;
    if (!(snapped >= preciseMinimum_)) return preciseMinimum_;
    if (!(snapped <= preciseMaximum_)) return preciseMaximum_;
    return int(snapped);
}

// The value is clamped to the range of this moment and not again when the range changes, so set
// the range first. Any colour index other than YellowMark becomes GreenMark, which keeps it a
// valid index into markPixmaps_.
void PreciseSlider::setMark(bool visible, int value, int colourIndex, const QString& toolTip) {
    markVisible_ = visible;
    markValue_ = std::clamp(value, preciseMinimum_, std::max(preciseMinimum_, preciseMaximum_));
    markColour_ = colourIndex == YellowMark ? YellowMark : GreenMark;
    markToolTip_ = toolTip;
    setMouseTracking(visible);
    update();
}

// A gradient band does not use the value for its start; bandRect derives that from the range.
void PreciseSlider::setBand(bool visible, int value, bool gradient, const QString& toolTip) {
    bandVisible_ = visible;
    bandValue_ = std::clamp(value, preciseMinimum_, std::max(preciseMinimum_, preciseMaximum_));
    bandGradient_ = gradient;
    bandToolTip_ = toolTip;
    update();
}

void PreciseSlider::updateDPI() {
    DPICapable::updateDPI();
    markPixmaps_[YellowMark] = createPixmap(QStringLiteral("SliderMarkYellow.png"));
    markPixmaps_[GreenMark] = createPixmap(QStringLiteral("SliderMarkGreen.png"));
    update();
}

// Before the first show (a picture taken of a widget never shown) the pictures are made on
// demand for the current ratio.
const QPixmap& PreciseSlider::markPixmap() const {
    // The cache can be filled from this const method, so painting and hit tests get a picture
    // without any set-up call.
    QPixmap& pixmap = markPixmaps_[markColour_];
    if (pixmap.isNull()) {
        pixmap = createPixmap(markColour_ == YellowMark ? QStringLiteral("SliderMarkYellow.png")
                                                        : QStringLiteral("SliderMarkGreen.png"));
    }
    return pixmap;
}

// Takes a precise value, not a slider position, and gives the x of the handle's centre there.
// Without a stylist, the style's position is the handle's left edge within its travel, hence the
// added half handle length.
double PreciseSlider::valueX(int value) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    auto* self = const_cast<PreciseSlider*>(this);
    if (const ApplicationStylist* stylist = ApplicationStylist::current()) {
        return stylist->sliderTickPosition(&option, self, preciseMinimum_, preciseMaximum_, value);
    }
    QStyle* style = QApplication::style();
    const int span = style->pixelMetric(QStyle::PM_SliderSpaceAvailable, &option, this);
    return QStyle::sliderPositionFromValue(preciseMinimum_, preciseMaximum_, value, span, false) +
           0.5 * style->pixelMetric(QStyle::PM_SliderLength, &option, this);
}

QRect PreciseSlider::grooveRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

QRectF PreciseSlider::bandRect() const {
    // A gradient starts at about two thirds of the range, at 66 for 0 to 100, while a plain band
    // starts at its own value.
    const int start = bandGradient_ ? int(preciseMinimum_ + (preciseMaximum_ - preciseMinimum_) * 0.66) : bandValue_;
    const double x = valueX(start);
    const QRect groove = grooveRect();
    const int y1 = groove.top(), y2 = groove.bottom();
    // The band is a strip in the lower half of the groove, reaching to one pixel before the
    // widget's right edge. With the groove from 8 to 15, it starts at 23 / 2 + 2 = 13 and is 8 / 2
    // - 2 = 2 high.
    return QRectF(x, (y1 + y2) / 2 + 2, width() - x - 1, (y2 - y1 + 1) / 2 - 2);
}

// Sizes are divided by the pixel ratio because widget coordinates are logical: a picture 24 pixels
// wide at ratio 2 takes up 12. The mark is centred on its value, pushed inwards at the ends and
// stands on the bottom edge. In a widget narrower than the mark, the left limit wins.
QRectF PreciseSlider::markRect() const {
    const QPixmap& pixmap = markPixmap();
    const qreal r = pixmap.devicePixelRatio();
    const qreal w = pixmap.width() / r, h = pixmap.height() / r;
    const qreal left = std::max<qreal>(0, std::min<qreal>(width() - w, valueX(markValue_) - w * 0.5));
    return QRectF(left, height() - h, qRound(w), qRound(h));
}

// The tool tip area of the mark is 3 units larger than the picture to the left, right and top, cut
// to the widget, so a small mark is easier to hit.
QRectF PreciseSlider::markArea() const {
    const QPixmap& pixmap = markPixmap();
    const qreal r = pixmap.devicePixelRatio();
    const qreal w = pixmap.width() / r, h = pixmap.height() / r;
    const QRectF mark = markRect();
    const qreal left = std::max<qreal>(0, mark.left() - 3);
    const qreal right = std::min<qreal>(width(), mark.left() + w + 3);
    const qreal areaHeight = h + 3;
    const qreal top = std::max<qreal>(0, height() - areaHeight);
    return QRectF(left, top, right - left, areaHeight);
}

// The thin band answers tool tips over the whole height from the groove's top to the widget's
// bottom.
QRectF PreciseSlider::bandArea() const {
    const QRectF band = bandRect();
    const qreal top = grooveRect().top();
    return QRectF(band.left(), top, band.width(), height() - top);
}

void PreciseSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (!bandVisible_ && !markVisible_) return;
    QPainter painter(this);
    if (bandVisible_) {
        const QRectF band = bandRect();
        if (bandGradient_) {
            QLinearGradient gradient(band.topLeft(), band.topRight());
            // The clear end has the band's own colour with zero alpha, so only the opacity changes
            // along the gradient and no other hue mixes in.
            QColor clear = bandColour_;
            clear.setAlpha(0);
            gradient.setColorAt(0.0, clear);
            gradient.setColorAt(1.0, bandColour_);
            painter.fillRect(band, gradient);
        } else {
            painter.fillRect(band, bandColour_);
        }
    }
    if (markVisible_) {
        painter.drawPixmap(markRect().topLeft(), markPixmap());
        // The handle stays on top of the mark. The style sheet's slider draws the groove's
        // pages along with the handle, which would cover the mark and the band again: the
        // drawing is held to the handle's rectangle.
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_SliderHandle;
        painter.setClipRect(style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this));
        style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    }
}

void PreciseSlider::mousePressEvent(QMouseEvent* event) {
    QSlider::mousePressEvent(event);
    // Only remembers where the press began; the jump to the mark waits for a release that is also
    // on the mark, so sliding off it cancels the click.
    if (event->button() == Qt::LeftButton && markVisible_) pressedOnMark_ = markRect().contains(event->localPos());
}

void PreciseSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !pressedOnMark_) return;
    pressedOnMark_ = false;
    // Comes after the base class has handled the release, so the mark's exact value is the one
    // that stays.
    if (markVisible_ && markRect().contains(event->localPos())) setPreciseValue(markValue_);
}

// Moves by one grid position per event, however large the wheel's delta. Accepting the event even
// at the ends keeps a surrounding scroll area from scrolling.
void PreciseSlider::wheelEvent(QWheelEvent* event) {
    const int step = event->angleDelta().y() <= 0 ? -1 : 1;
    setValue(std::clamp(value() + step, minimum(), maximum()));
    event->accept();
}

void PreciseSlider::sliderChange(SliderChange change) {
    QSlider::sliderChange(change);
    if (change != QAbstractSlider::SliderValueChange) return;
    const int position = value();
    emit preciseValueChanged(preciseMinimum_ + position * preciseStep_, preciseMinimum_ + lastPosition_ * preciseStep_);
    // Updated only after the signal, whose second argument is computed from the position before
    // this change.
    lastPosition_ = position;
}

bool PreciseSlider::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && (markVisible_ || bandVisible_)) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QString text;
        // The mark is asked before the band, so it wins where their areas overlap. A point in
        // neither area, or one whose text is empty, falls through to the slider's ordinary tool
        // tip.
        if (markVisible_ && !markToolTip_.isEmpty() && markArea().contains(help->pos())) {
            text = markToolTip_;
        } else if (bandVisible_ && !bandToolTip_.isEmpty() && bandArea().contains(help->pos())) {
            text = bandToolTip_;
        }
        if (!text.isEmpty()) {
            if (QToolTip::text() != text) QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
    }
    return QSlider::event(event);
}

// ---- FixedPosSlider ------------------------------------------------------------------------

FixedPosSlider::FixedPosSlider(QWidget* parent) : PreciseSlider(parent) {
    connect(this, &QAbstractSlider::sliderMoved, this, &FixedPosSlider::onSliderMoved);
}

// The positions are slider positions, not precise values. They are sorted because intervalOf
// expects ascending neighbours. Tracking is on afterwards whatever it was before, and the handle
// is not moved to a fixed position here.
void FixedPosSlider::setPositions(const QList<int>& positions) {
    setTracking(false);
    positions_.assign(positions.begin(), positions.end());
    std::sort(positions_.begin(), positions_.end());
    setTracking(true);
}

// Gives the index of the lower end of the interval holding q, or -1 outside the positions or with
// fewer than two. A shared end belongs to the lower interval: for 0, 4, 9, q = 4 gives 0 and q = 7
// gives 1.
int FixedPosSlider::intervalOf(int q) const {
    for (size_t i = 0; i + 1 < positions_.size(); ++i) {
        if (positions_[i] <= q && q <= positions_[i + 1]) return int(i);
    }
    return -1;
}

// Needs an i from intervalOf, so that i + 1 exists. A tie goes to the upper end: 6 between 4 and 8
// picks 8.
int FixedPosSlider::nearestIndex(int q, int i) const {
    return q - positions_[i] >= positions_[i + 1] - q ? i + 1 : i;
}

// Converts the position to a precise value, which setPreciseValue turns back into a position. With
// minimum 10 and step 5, position 4 becomes 30 and lands on 4 again. A negative position ends at
// the minimum.
void FixedPosSlider::moveToIndex(int index) {
    setPreciseValue(preciseMinimum() + std::max(0, preciseStep() * positions_[index]));
}

// Steps from the nearest fixed position, not from the handle itself. With 0, 4, 9 and the handle
// at 7, the nearest is 9, so a step down goes to 4. At either end the index is held; false means
// that the handle lies in no interval.
bool FixedPosSlider::stepFromNearest(int direction) {
    const int interval = positions_.size() >= 2 ? intervalOf(value()) : -1;
    if (interval < 0) return false;
    const int index = std::clamp(nearestIndex(value(), interval) + direction, 0, int(positions_.size()) - 1);
    moveToIndex(index);
    return true;
}

// Snaps during a drag. A fixed position is its own nearest one, so a handle already snapped stays
// put.
void FixedPosSlider::onSliderMoved(int q) {
    if (positions_.size() < 2) return;
    const int interval = intervalOf(q);
    if (interval >= 0) moveToIndex(nearestIndex(q, interval));
}

void FixedPosSlider::mousePressEvent(QMouseEvent* event) {
    mousePressed_ = true;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QStyle::SubControl hit =
        style()->hitTestComplexControl(QStyle::CC_Slider, &option, event->localPos().toPoint(), this);
    if (hit == QStyle::SC_SliderGroove && !positions_.empty()) {
        // The click and the handle compared in slider positions, the unit of the fixed ones.
        const int c = QStyle::sliderValueFromPosition(minimum(), maximum(), event->localPos().toPoint().x(), width(),
                                                      false);
        const int q = value();
        int j = intervalOf(q);
        const int count = int(positions_.size());
        if (q < c) {
            // A handle resting on a fixed position is found in the interval below it, so going
            // right must skip that end. With 0, 4, 9, the handle at 4 and a click at 7, j goes
            // from 0 to 2 and the handle to 9; from 5, j is already 1 and one step is enough.
            const bool onNext = j + 1 < count && q == positions_[j + 1];
            j += onNext ? 2 : 1;
        } else if (c < q && j >= 0 && q == positions_[j]) {
            j -= 1;
        }
        if (j >= 0 && j < count) {
            // The jump replaces the base handling, so this press neither starts a drag nor counts
            // as a press on the mark.
            moveToIndex(j);
            event->accept();
            return;
        }
    }
    PreciseSlider::mousePressEvent(event);
}

void FixedPosSlider::mouseReleaseEvent(QMouseEvent* event) {
    mousePressed_ = false;
    PreciseSlider::mouseReleaseEvent(event);
}

void FixedPosSlider::wheelEvent(QWheelEvent* event) {
    if (positions_.empty()) {
        PreciseSlider::wheelEvent(event);
        return;
    }
    event->accept();
    stepFromNearest(event->angleDelta().y() <= 0 ? -1 : 1);
}

void FixedPosSlider::keyPressEvent(QKeyEvent* event) {
    int direction = 0;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_PageDown:
            direction = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_PageUp:
            direction = 1;
            break;
        default:
            break;
    }
    // Other keys, such as Home and End, keep the ordinary slider behaviour, as do all keys while
    // there are no fixed positions.
    if (positions_.empty() || direction == 0) {
        PreciseSlider::keyPressEvent(event);
        return;
    }
    if (stepFromNearest(direction)) setFocus(Qt::OtherFocusReason);
    event->accept();
}

bool FixedPosSlider::event(QEvent* event) {
    // Tool tip requests are swallowed while a mouse button is held, so no tip appears during a
    // drag.
    if (mousePressed_ && event->type() == QEvent::ToolTip) return true;
    return PreciseSlider::event(event);
}

// ---- LabeledCheckBox -----------------------------------------------------------------------

LabeledCheckBox::LabeledCheckBox(QWidget* parent, QWidget* label) : QCheckBox(parent), label_(label) {
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &LabeledCheckBox::onStylistStyleChanged);
    }
}

void LabeledCheckBox::onStylistStyleChanged() { alignToLabel(); }

void LabeledCheckBox::showEvent(QShowEvent* event) {
    QCheckBox::showEvent(event);
    alignToLabel();
}

// Centres the box on the label's preferred height, raised by 2, and leaves x alone. A label at y
// 20 with a hint of 30 and a box 16 high gives 20 + 7 - 2 = 25. It runs at each show and style
// change, as both heights can differ by then. The y values match only if both widgets share a
// parent.
void LabeledCheckBox::alignToLabel() {
    if (label_ == nullptr) return;
    move(x(), label_->y() + (label_->sizeHint().height() - height()) / 2 - 2);
}

}  // namespace brelka
