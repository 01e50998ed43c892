/*
 * Looks widgets up by object name, sends them mouse clicks and pumps the event loop until a
 * condition holds. Message boxes are answered from an application-wide event filter: the first box
 * shown disarms it and queues a zero-delay timer, which then finds the button by its text and
 * clicks it through the same click path.
 */
#include "tools/uiauto/ui_automation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace brelka::uiauto {

namespace {

QWidget* findIn(QWidget* root, const QString& objectName) {
    if (root->objectName() == objectName) return root;
    return root->findChild<QWidget*>(objectName, Qt::FindChildrenRecursively);
}

// A doubled ampersand is parked as \x01 while single ones are removed, then restored as one: "Save
// && E&xit" becomes "Save & Exit".
QString withoutMnemonics(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

}  // namespace

QWidget* findWidget(const QString& objectName, QWidget* root) {
    if (root != nullptr) return findIn(root, objectName);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (QWidget* found = findIn(top, objectName)) return found;
    }
    return nullptr;
}

bool click(QWidget* widget, Qt::MouseButton button, QPoint position, Qt::KeyboardModifiers modifiers) {
    if (widget == nullptr || !widget->isVisible() || !widget->isEnabled()) return false;
    // QPoint(0, 0) counts as null, so passing it clicks the centre, not the top-left corner.
    QTest::mouseClick(widget, button, modifiers, position.isNull() ? widget->rect().center() : position);
    return true;
}

bool click(const QString& objectName, QWidget* root) { return click(findWidget(objectName, root)); }

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // One last check, so a condition that came true during the final wait still counts.
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents alone can leave deleteLater() objects alive, which would stall a condition
        // waiting for one to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(1);
    }
    return true;
}

QAbstractButton* messageBoxButton(QMessageBox* box, const QString& text) {
    if (box == nullptr) return nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (withoutMnemonics(button->text()) == text) return button;
    }
    return nullptr;
}

MessageBoxAnswer::MessageBoxAnswer(QString buttonText) : buttonText_(std::move(buttonText)) {
    qApp->installEventFilter(this);
}

MessageBoxAnswer::~MessageBoxAnswer() { qApp->removeEventFilter(this); }

bool MessageBoxAnswer::eventFilter(QObject* watched, QEvent* event) {
    if (armed_ && event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            // One object answers one box; later boxes are left alone.
            armed_ = false;
            // Clicked once the box runs its own event loop, not inside its show call.
            QPointer<QMessageBox> guarded(box);
            QTimer::singleShot(0, this, [this, guarded] { answer(guarded); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void MessageBoxAnswer::answer(QPointer<QMessageBox> box) {
    if (box.isNull()) return;
    // Read before the click, which may close and destroy the box.
    text_ = box->text();
    informativeText_ = box->informativeText();
    QAbstractButton* button = messageBoxButton(box.data(), buttonText_);
    buttonFound_ = button != nullptr;
    if (button == nullptr) return;
    answered_ = true;
    // A hidden button refuses the mouse click, so it is triggered directly.
    if (!click(button)) button->click();
}

}  // namespace brelka::uiauto
