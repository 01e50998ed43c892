#include "ui/common/line_edit_ex.h"

namespace brelka {

LineEditEx::LineEditEx(QWidget* parent) : QLineEdit(parent) {}

void LineEditEx::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    emit focusChanged();
}

void LineEditEx::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit focusChanged();
}

void LineEditEx::dragEnterEvent(QDragEnterEvent* event) {
    ++dragEnterCnt_;
    emit dragEnterCntChanged();
    QLineEdit::dragEnterEvent(event);
}

void LineEditEx::dragLeaveEvent(QDragLeaveEvent* event) {
    dragEnded();
    QLineEdit::dragLeaveEvent(event);
}

void LineEditEx::dropEvent(QDropEvent* event) {
    dragEnded();
    QLineEdit::dropEvent(event);
}

void LineEditEx::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    emit mouseDoubleClicked();
}

void LineEditEx::dragEnded() {
    if (dragEnterCnt_ > 0) {
        --dragEnterCnt_;
        emit dragEnterCntChanged();
    }
}

}  // namespace brelka
