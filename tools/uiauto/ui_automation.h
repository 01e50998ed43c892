// Drives real widgets from tests: finds them by object name, clicks them with real mouse
// events, waits for a condition with a time-out (the event loop runs meanwhile) and answers
// the next modal message box by the text of one of its buttons.
//
// Main (user-interface) thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QMessageBox;

namespace brelka::uiauto {

// The first widget named `objectName`: `root` itself or one of its descendants, or, without a
// root, any top-level widget or descendant of one. Null when there is none.
QWidget* findWidget(const QString& objectName, QWidget* root = nullptr);

template <typename W>
W* find(const QString& objectName, QWidget* root = nullptr) {
    return qobject_cast<W*>(findWidget(objectName, root));
}

// A press and release of `button` at `position` (the widget's centre when null), with the
// keyboard modifiers held, through the window system's event path. False, doing nothing,
// for a null, hidden or disabled widget.
bool click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton, QPoint position = QPoint(),
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool click(const QString& objectName, QWidget* root = nullptr);

// Runs the event loop until `condition` holds or `timeoutMs` have passed; answers whether it
// holds.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

// The button of `box` whose text, without its mnemonic ampersands, is `text`; null if none.
QAbstractButton* messageBoxButton(QMessageBox* box, const QString& text);

// Answers the next message box that is shown, while this object lives, by clicking its
// button `buttonText`. It keeps the box's informative text for the test to check.
class MessageBoxAnswer : public QObject {
    Q_OBJECT

public:
    explicit MessageBoxAnswer(QString buttonText);
    ~MessageBoxAnswer() override;

    bool answered() const { return answered_; }
    // False when the box had no button with that text (the box is then left open).
    bool buttonFound() const { return buttonFound_; }
    QString text() const { return text_; }
    QString informativeText() const { return informativeText_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QPointer<QMessageBox> box);

    QString buttonText_;
    bool armed_ = true;
    bool answered_ = false;
    bool buttonFound_ = false;
    QString text_;
    QString informativeText_;
};

}  // namespace brelka::uiauto
