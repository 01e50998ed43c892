// The sliders and the check box of the settings panels.
//
// PreciseSlider: slider positions p = 0 ... n stand for grid values v = minimum + p x step
// and, through a linear map, for float values f = k x v + b. It may show a coloured mark on
// its bottom edge at a chosen value (a click on the mark moves the slider there) and a band
// under the groove from a chosen value to the right end, each with a tool tip.
// FixedPosSlider: a precise slider that snaps to a sorted list of allowed positions.
// LabeledSlider: one text and tool tip per value, shown in a companion label.
// LabeledCheckBox: a check box that keeps itself vertically centred on its label.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QCheckBox>
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSlider>
#include <QString>

#include <array>
#include <vector>

// In the global namespace: the style sheet selects it by its class name (see labels.h).
class LabeledSlider : public QSlider {
    Q_OBJECT

public:
    // `texts`, `toolTips` and `labelToolTips` hold maximum - minimum + 1 entries, the first for
    // the minimum; a null tool-tip array stands for `defaultToolTip` everywhere, a null text
    // array for empty texts. An EditableLabel as `label` shows the number and edits the value.
    LabeledSlider(QWidget* parent, int minimum, int maximum, int value, const QString texts[],
                  const QString toolTips[], const QString labelToolTips[], QWidget* label, bool tickMarks,
                  const QString& defaultToolTip = QString());

    // The text of a value; empty outside 0 ... maximum and below the minimum.
    QString textFor(int value) const;
    QWidget* label() const { return label_; }

signals:
    void valueChanged(int newValue, int oldValue);

public slots:
    void setValue(int value);

protected:
    void sliderChange(SliderChange change) override;

private:
    static QString entry(const std::vector<QString>& list, int value);

    std::vector<QString> texts_;
    std::vector<QString> toolTips_;
    std::vector<QString> labelToolTips_;
    // Not owned; forgotten when it goes first.
    QPointer<QWidget> label_;
    int lastValue_;
};

namespace brelka {

using ::LabeledSlider;

class PreciseSlider : public QSlider, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    enum MarkColour : quint8 { YellowMark = 0, GreenMark = 1 };

    explicit PreciseSlider(QWidget* parent = nullptr);

    int preciseValue() const;
    // Clamped to the grid range and rounded to the nearest position.
    void setPreciseValue(int value);
    // Grid changes keep the grid value as near as the new grid allows. Each is ignored
    // unless the range stays a whole number of steps (and the step is positive, the minimum
    // not above the maximum).
    void setPreciseStep(int step);
    void setPreciseMinimum(int minimum);
    void setPreciseMaximum(int maximum);
    int preciseStep() const { return preciseStep_; }
    int preciseMinimum() const { return preciseMinimum_; }
    int preciseMaximum() const { return preciseMaximum_; }

    void setFloatRange(float minimum, float maximum);
    float floatValue() const;
    void setFloatValue(float value);

    // The grid value of v rounded up (mode 0), down (mode 1) or to the nearest (other
    // modes), within the grid range.
    int snapToGrid(int mode, double value) const;

    // The mark sits on the bottom edge at `value` (clamped to the grid range); the mouse is
    // tracked while it shows.
    void setMark(bool visible, int value, int colourIndex, const QString& toolTip);
    // The band runs under the groove from `value` (or, as a gradient, from 66 % of the grid
    // range) to the right end.
    void setBand(bool visible, int value, bool gradient, const QString& toolTip);

    bool markVisible() const { return markVisible_; }
    int markValue() const { return markValue_; }
    bool bandVisible() const { return bandVisible_; }
    int bandValue() const { return bandValue_; }
    int markColour() const { return markColour_; }
    const QString& markToolTip() const { return markToolTip_; }
    bool bandGradient() const { return bandGradient_; }
    const QString& bandToolTip() const { return bandToolTip_; }
    QColor bandColour() const { return bandColour_; }

    // Geometry, in widget coordinates: the handle centre of a grid value, the mark picture,
    // the band, and the tool-tip areas of the mark and the band.
    double valueX(int value) const;
    QRectF markRect() const;
    QRectF bandRect() const;
    QRectF markArea() const;
    QRectF bandArea() const;

    void updateDPI() override;

signals:
    void preciseValueChanged(int newValue, int oldValue);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;

private slots:
    void onStylistStyleChanged();

private:
    // Keeps the grid value across a change of step, minimum or maximum.
    template <typename Change>
    void changeGrid(Change change);
    void updateFloatMap();
    const QPixmap& markPixmap() const;
    QRect grooveRect() const;

    int preciseStep_ = 1;
    int preciseMinimum_;
    int preciseMaximum_;
    float floatMinimum_ = 0.0f;
    float floatMaximum_ = 1.0f;
    double floatScale_ = 0;
    double floatOffset_ = 0;
    double inverseScale_ = 0;
    double inverseOffset_ = 0;
    int lastPosition_;
    int markValue_ = 0;
    bool markVisible_ = false;
    quint8 markColour_ = GreenMark;
    mutable std::array<QPixmap, 2> markPixmaps_;
    QString markToolTip_;
    bool pressedOnMark_ = false;
    int bandValue_ = 0;
    bool bandVisible_ = false;
    bool bandGradient_ = false;
    QColor bandColour_;
    QString bandToolTip_;
};

class FixedPosSlider : public PreciseSlider {
    Q_OBJECT

public:
    explicit FixedPosSlider(QWidget* parent = nullptr);

    // Slider positions the slider may stop at; kept sorted.
    void setPositions(const QList<int>& positions);
    const std::vector<int>& positions() const { return positions_; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onSliderMoved(int value);

private:
    // The first i with P[i] <= q <= P[i + 1], or -1.
    int intervalOf(int position) const;
    // The index of the fixed position nearest to q inside interval i (ties go up).
    int nearestIndex(int position, int interval) const;
    void moveToIndex(int index);
    // From the nearest fixed position, one step in `direction`; false when q lies outside
    // every interval or there are fewer than two positions.
    bool stepFromNearest(int direction);

    std::vector<int> positions_;
    bool mousePressed_ = false;
};

class LabeledCheckBox : public QCheckBox {
    Q_OBJECT

public:
    LabeledCheckBox(QWidget* parent, QWidget* label);

    // The companion label; null once it is gone.
    QWidget* label() const { return label_; }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onStylistStyleChanged();

private:
    void alignToLabel();

    QPointer<QWidget> label_;
};

}  // namespace brelka
