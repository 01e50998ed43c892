/*
 * Turns mouse and wheel input into label text, signals and repaints for a family of QLabel
 * subclasses. The editable label keeps its current number in its own text: setValue writes it
 * through valueText, and the wheel and click handlers parse it back. A left release opens a child
 * line edit over the label, the validator filters the typing, and onEditingFinished writes the
 * result back and reports a change. The link label stores style properties and re-polishes itself
 * so that the style sheet sees them, while the percentage label paints its bar before the text.
 */
#include "ui/widgets/controls/labels.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace brelka {

int parseLabelInteger(const QString& text, bool* ok) {
    bool parsed = false;
    const int value = text.toInt(&parsed, 10);  // QString parses in the C locale
    if (ok != nullptr) *ok = parsed;
    return parsed ? value : 0;
}

// ---- DoubleClickableLabel ----------------------------------------------------------------

DoubleClickableLabel::DoubleClickableLabel(QWidget* parent) : QLabel(parent), DPICapable(this) {}

// Forgetting the icon name stops a later updateDPI from replacing this pixmap with the old icon.
// The copy in pixmap_ is the base from which the hover variants are made.
void DoubleClickableLabel::setPixmap(const QPixmap& pixmap) {
    iconName_.clear();
    pixmap_ = pixmap;
    QLabel::setPixmap(pixmap);
}

void DoubleClickableLabel::setIconName(const QString& iconName) {
    iconName_ = iconName;
    pixmap_ = iconName.isEmpty() ? QPixmap() : createPixmap(iconName);
    QLabel::setPixmap(pixmap_);
}

// QWidget's setEnabled is not virtual, so a call through a QWidget pointer bypasses this one and
// leaves the cursor unchanged.
void DoubleClickableLabel::setEnabled(bool isEnabled) {
    if (isEnabled) setCursor(enabledCursor_);
    else unsetCursor();
    QLabel::setEnabled(isEnabled);
}

// Only an icon set by name can be made again here; a pixmap given directly stays as it is.
void DoubleClickableLabel::updateDPI() {
    DPICapable::updateDPI();
    if (!iconName_.isEmpty()) {
        pixmap_ = createPixmap(iconName_);
        QLabel::setPixmap(pixmap_);
    }
}

void DoubleClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (!clickMode_) {
        QLabel::mousePressEvent(event);
        return;
    }
    emit pressed(event);
    event->accept();
}

void DoubleClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!clickMode_) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    emit released(event);
    event->accept();
    // popup() does not wait for a choice, so the handler returns while the menu is open. Receivers
    // of released have already run, unless their connection is queued.
    if (menu_ != nullptr) menu_->popup(mapToGlobal(event->pos()));
}

// Unlike the other gestures, this one is reported outside click mode too.
void DoubleClickableLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked(event);
    event->accept();
}

void DoubleClickableLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (clickMode_) emit contextMenuRequested(event);
}

// Derives the shown pixmap from pixmap_ and leaves that base untouched, so leaving the label can
// bring back the normal look. Calling this class's own setPixmap here would clear the icon name
// and overwrite the base.
void DoubleClickableLabel::showHoverPixmap(QIcon::Mode mode) {
    if (!clickMode_ || !hoverHighlight_ || !isEnabled() || pixmap_.isNull()) return;
    const qreal ratio = pixmap_.devicePixelRatio();
    // QIcon takes a size in logical pixels: a 32-pixel pixmap with ratio 2 is requested as 16.
    const QSize logical(qRound(pixmap_.width() / ratio), qRound(pixmap_.height() / ratio));
    QLabel::setPixmap(QIcon(pixmap_).pixmap(logical, mode, QIcon::Off));
}

void DoubleClickableLabel::enterEvent(QEvent* event) {
    showHoverPixmap(QIcon::Selected);
    QLabel::enterEvent(event);
}

void DoubleClickableLabel::leaveEvent(QEvent* event) {
    showHoverPixmap(QIcon::Normal);
    QLabel::leaveEvent(event);
}

// ---- EditableLabel ------------------------------------------------------------------------

EditableLabel::Edit::Edit(EditableLabel* label) : QLineEdit(label), label_(label) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// Steps the number in the editor along the grid that starts at the minimum. With minimum 0,
// maximum 12 and step 5, a wheel-up takes 7 to 10, and the next one computes 15 and is clamped to
// 12. The label and valueEdited are untouched until the edit finishes.
void EditableLabel::Edit::wheelEvent(QWheelEvent* event) {
    event->accept();
    QString t = text();
    const QChar suffix = label_->suffix();
    const bool hadSuffix = !suffix.isNull() && t.endsWith(suffix);
    // Taken before the text is rewritten, so that a typed plus sign can be put back on a result
    // that is not negative.
    const QChar first = t.isEmpty() ? QChar() : t.front();
    if (hadSuffix) t.chop(1);
    const int current = (t == QLatin1String("+") || t == QLatin1String("-")) ? 0 : parseLabelInteger(t);
    const int min = label_->minimum(), step = label_->step();
    const int delta = event->angleDelta().y() > 0 ? 1 : -1;
    // std::clamp requires its lower bound not to exceed the upper one; the inner max keeps that
    // true even for a maximum below the minimum.
    const int next = std::clamp(min + step * ((current - min) / step + delta), min, std::max(min, label_->maximum()));
    if (next == current) return;
    QString shown = QString::number(next);
    if (first == QLatin1Char('+') && next >= 0) shown.prepend(QLatin1Char('+'));
    if (hadSuffix) shown.append(suffix);
    setText(shown);
}

EditableLabel::Validator::Validator(EditableLabel* label) : QValidator(label), label_(label) {}

// Separates unfinished numbers from hopeless ones by asking whether further digits could reach the
// range. More digits only move a number away from zero. In 10 to 200, "5" is Intermediate and
// "300" Invalid; in -50 to -10, "-5" is Intermediate and "-60" Invalid.
QValidator::State EditableLabel::Validator::validate(QString& input, int&) const {
    if (input.isEmpty()) return Intermediate;
    if (input == QLatin1String("-") && label_->minimum() < 0) return Intermediate;
    if (input == QLatin1String("+")) return Intermediate;
    QString number = input;
    if (!label_->suffix().isNull() && number.endsWith(label_->suffix())) number.chop(1);
    bool ok = false;
    const int value = parseLabelInteger(number, &ok);
    if (!ok) return Invalid;
    if (value < 0 && label_->minimum() >= 0) return Invalid;
    if (value >= label_->minimum() && value <= label_->maximum()) return Acceptable;
    if (value < label_->minimum()) return value >= 0 ? Intermediate : Invalid;
    return value >= 0 ? Invalid : Intermediate;
}

// QLineEdit calls this when an edit ends on text that is not acceptable. It restores the number
// held when the editor opened, so onEditingFinished then finds no change and emits nothing.
void EditableLabel::Validator::fixup(QString& input) const {
    input = QString::number(label_->value_);
    if (!label_->suffix().isNull()) input.append(label_->suffix());
}

EditableLabel::EditableLabel(QWidget* parent)
    : QLabel(parent), DPICapable(this), edit_(new Edit(this)), validator_(new Validator(this)) {
    // The label is the Qt parent of both editor and validator and deletes them. The editor stays
    // hidden until a left click opens it.
    edit_->hide();
    edit_->setValidator(validator_);
    connect(edit_, &QLineEdit::editingFinished, this, &EditableLabel::onEditingFinished);
}

void EditableLabel::setRange(int minimum, int maximum, int step, QChar suffix) {
    minimum_ = minimum;
    maximum_ = maximum;
    // setValue and both wheel handlers divide by the step, so it must never be zero.
    step_ = std::max(step, 1);
    suffix_ = suffix;
}

// Also builds the reverse map that turns a special text back into its number when the editor
// opens. Texts should be distinct: of two values sharing one, only one can be found again.
void EditableLabel::setValueTexts(const QHash<int, QString>& valueTexts) {
    valueTexts_ = valueTexts;
    textValues_.clear();
    for (auto it = valueTexts.begin(); it != valueTexts.end(); ++it) textValues_.insert(it.value(), it.key());
}

// The shifts are added to the editor's left and right edges, so a positive left value narrows it
// and a positive right value widens it.
void EditableLabel::setEditShifts(int left, int right) {
    editLeftShift_ = left;
    editRightShift_ = right;
}

// With minimum -50 and suffix '%', 5 gives "+5%" and -5 gives "-5%". A special text is returned as
// it is, without sign or suffix.
QString EditableLabel::valueText(int value) const {
    const auto fixed = valueTexts_.find(value);
    if (fixed != valueTexts_.end()) return fixed.value();
    QString text = QString::number(value);
    if (!suffix_.isNull()) text.append(suffix_);
    if (minimum_ < 0 && value >= 0) text.prepend(QLatin1Char('+'));
    return text;
}

QString EditableLabel::withoutSuffix(const QString& text) const {
    if (!suffix_.isNull() && text.endsWith(suffix_)) return text.left(text.size() - 1);
    return text;
}

// With minimum 0 and step 5, 7 is 1.4 steps and shows 5, while 8 is 1.6 steps and shows 10. value_
// is not touched here; it changes when the editor opens.
void EditableLabel::setValue(int value) {
    const float steps = float(value - minimum_) / float(step_);
    const int k = int(std::round(steps));  // half away from zero
    setText(valueText(minimum_ + k * step_));
}

void EditableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) event->accept();
    else QLabel::mousePressEvent(event);
}

void EditableLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) event->accept();
    else QLabel::mouseDoubleClickEvent(event);
}

void EditableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Releasing outside the label cancels the click.
    if (!rect().contains(event->pos())) return;
    QRect geometry = rect();
    // Centres the editor at its preferred height. For a label 31 high and a hint of 20, e is 11:
    // the top moves down 5 and the bottom up 6, leaving exactly 20. A lower label gives the editor
    // its full height.
    const int e = geometry.height() - edit_->sizeHint().height();
    if (e > 0) {
        geometry.setTop(geometry.top() + e / 2);
        geometry.setBottom(geometry.bottom() - (e - e / 2));
    }
    geometry.setLeft(geometry.left() + editLeftShift_);
    geometry.setRight(geometry.right() + editRightShift_);
    edit_->setGeometry(geometry);
    QString shown = text();
    // Special texts are looked up first because they need not contain a number; other texts lose
    // their suffix and plus sign for editing.
    const auto mapped = textValues_.find(shown);
    if (mapped != textValues_.end()) {
        shown = QString::number(mapped.value());
    } else {
        shown = withoutSuffix(shown);
        if (shown.startsWith(QLatin1Char('+'))) shown.remove(0, 1);
    }
    // Kept as the reference for onEditingFinished, which compares against it, and for the
    // validator's fixup.
    value_ = parseLabelInteger(shown);
    edit_->setText(shown);
    edit_->show();
    edit_->selectAll();
    edit_->setFocus(Qt::OtherFocusReason);
}

void EditableLabel::onEditingFinished() {
    if (edit_->isHidden()) return;  // a focus loss after the edit already finished
    const int number = parseLabelInteger(withoutSuffix(edit_->text()));
    setValue(number);
    edit_->hide();
    // Runs after the label text is updated and the editor hidden, so receivers see the finished
    // state. Closing the editor with its number unchanged emits nothing.
    if (number != value_) emit valueEdited(number);
}

void EditableLabel::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int value = parseLabelInteger(withoutSuffix(text()));
    // n is the offset from the minimum, already on the step grid. A step that would leave the
    // range is dropped, not clamped: with minimum 0, maximum 12 and step 5, a wheel-up at 10 gives
    // 15 and does nothing.
    const int n = step_ * ((value - minimum_) / step_ + (event->angleDelta().y() > 0 ? 1 : -1));
    if (n >= 0 && minimum_ + n <= maximum_) {
        setValue(minimum_ + n);
        emit valueEdited(minimum_ + n);
    }
}

// Draws a dotted line under the text, placed to follow the label's alignment. The base class
// paints first, and its painter must be finished before another opens on the same widget.
void EditableLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    const qreal dpr = devicePixelRatioF();
    QPen pen(palette().color(foregroundRole()));
    pen.setStyle(Qt::DotLine);
    pen.setCapStyle(Qt::FlatCap);
    // Gives a whole number of device pixels: at ratio 1.5 the width is 1/1.5, one device pixel; at
    // 2 it is 1, two device pixels.
    pen.setWidthF(std::floor(dpr) / dpr);
    const QRect bounds = QFontMetrics(font()).boundingRect(text());
    const int w = width(), h = height(), tw = bounds.width(), th = bounds.height();
    const Qt::Alignment a = alignment();
    int x0 = std::max(0, w - tw) / 2;
    if (a & Qt::AlignLeft) x0 = 0;
    else if (a & Qt::AlignRight) x0 = w - tw;
    // Vertically centred text, the default case: height 20 and text height 12 give 4 + 12 = 16,
    // the bottom edge of the text.
    int y = std::max(0, h - th) / 2 + th;
    if (a & Qt::AlignTop) y = std::min(th + 1, h - 1);
    else if (a & Qt::AlignBottom) y = h - 1;
    QPainter painter(this);
    painter.setPen(pen);
    painter.drawLine(QPointF(x0, y), QPointF(x0 + tw, y));
}

}  // namespace brelka

// ---- LinkLabel -------------------------------------------------------------------------

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) { setCursor(Qt::PointingHandCursor); }

// Qt does not re-evaluate property selectors when a property changes, so the style must be removed
// and applied again.
void LinkLabel::repolish() {
    style()->unpolish(this);
    style()->polish(this);
}

void LinkLabel::setColorsSet(ColorsSetT set) {
    if (set == colorsSet_) return;
    // Store before re-polishing: the sheet reads the new value through the property. The next
    // three setters follow the same order.
    colorsSet_ = set;
    repolish();
}

void LinkLabel::setChangeColorOnHover(bool on) {
    if (on == changeColorOnHover_) return;
    changeColorOnHover_ = on;
    repolish();
}

void LinkLabel::setUseDisabledColor(bool on) {
    if (on == useDisabledColor_) return;
    useDisabledColor_ = on;
    repolish();
}

void LinkLabel::setBold(bool on) {
    if (on == bold_) return;
    bold_ = on;
    repolish();
}

// Works through the font, not a style sheet property, so it needs no re-polish.
void LinkLabel::setUnderlined(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->pos())) {
        QLabel::mousePressEvent(event);
        return;
    }
    // Global coordinates keep the measured distance right even if the label itself moves during
    // the press.
    pressPosition_ = event->globalPos();
    pressed_ = true;
    moved_ = false;
    event->accept();
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || moved_) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    const QPoint d = event->globalPos() - pressPosition_;
    // A drift of 3 pixels on either axis still counts as a click, 4 does not. Once set, the flag
    // lasts until the next press, so moving back does not restore the click.
    if (std::abs(d.x()) > 3 || std::abs(d.y()) > 3) moved_ = true;
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // The signal is inherited from QLabel; here it carries the label's whole text in place of a
    // link target.
    if (!moved_) emit linkActivated(text());
    event->accept();
}

// ---- PercentLabel -------------------------------------------------------------------------

PercentLabel::PercentLabel(QWidget* parent) : QLabel(parent) { setAutoFillBackground(false); }

void PercentLabel::setPercent(int percent) {
    percent_ = percent;
    setText(QString::number(percent) + QLatin1Char('%'));
}

void PercentLabel::setBarColor(const QColor& color) {
    if (color == barColor_) return;
    barColor_ = color;
    update();
}

void PercentLabel::paintEvent(QPaintEvent* event) {
    {
        const int f = frameWidth();
        // The bar fills a share of the width inside the frame: width 104, frame 2 and 50 percent
        // give 100 * 0.5 = 50 pixels. Zero or a negative percentage paints no bar.
        const int barWidth = int(float(width() - 2 * f) * float(percent_) / 100.0f);
        if (barWidth > 0) QPainter(this).fillRect(QRect(f, f, barWidth, height() - 2 * f), barColor_);
    }
    // Painted last so that the text lies over the bar. The temporary painter above has already
    // ended, as QLabel needs to open its own.
    QLabel::paintEvent(event);
}

