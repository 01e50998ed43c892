/*
 * Uses a single-shot timer as the only record of an open edit: a change starts or restarts it, and
 * its timeout, or an editor that finishes earlier, closes the edit. Both editors feed their Qt
 * signals into their own handler and pass its two signals on.
 */
#include "ui/widgets/controls/edit_handlers.h"

namespace brelka {

AdvancedEditHandler::AdvancedEditHandler(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setInterval(kQuietMs);
    connect(timer_, &QTimer::timeout, this, &AdvancedEditHandler::editFinished);
}

// The timer is tested before start() makes it active: changes at 0 and 600 ms give one start and a
// finish at about 1600 ms.
void AdvancedEditHandler::onEditNotify() {
    if (!timer_->isActive()) emit editStarted();
    timer_->start();
}

void AdvancedEditHandler::onEditingFinished() {
    if (!timer_->isActive()) return;
    timer_->stop();
    emit editFinished();
}

AdvancedLineEdit::AdvancedLineEdit(QWidget* parent) : QLineEdit(parent), handler_(this) {
    connect(this, &QLineEdit::textEdited, &handler_, &AdvancedEditHandler::onEditNotify);
    connect(this, &QLineEdit::editingFinished, &handler_, &AdvancedEditHandler::onEditingFinished);
    connect(&handler_, &AdvancedEditHandler::editStarted, this, &AdvancedLineEdit::textEditStarted);
    connect(&handler_, &AdvancedEditHandler::editFinished, this, &AdvancedLineEdit::textEditFinished);
}

AdvancedPlainTextEdit::AdvancedPlainTextEdit(QWidget* parent) : QPlainTextEdit(parent), handler_(this) {
    connect(this, &QPlainTextEdit::textChanged, &handler_, &AdvancedEditHandler::onEditNotify);
    connect(&handler_, &AdvancedEditHandler::editStarted, this, &AdvancedPlainTextEdit::textChangeStarted);
    connect(&handler_, &AdvancedEditHandler::editFinished, this, &AdvancedPlainTextEdit::textChangeFinished);
}

// QPlainTextEdit has no editingFinished signal, so losing the focus closes the edit.
void AdvancedPlainTextEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    handler_.onEditingFinished();
}

}  // namespace brelka
