// Edit handlers: a burst of typing becomes one "started" and one "finished" notification, so
// that the pages record one undo step per edit. AdvancedLineEdit and AdvancedPlainTextEdit
// carry one handler each.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QTimer>

namespace brelka {

class AdvancedEditHandler : public QObject {
    Q_OBJECT

public:
    static constexpr int kQuietMs = 1000;
    explicit AdvancedEditHandler(QObject* parent = nullptr);

signals:
    void editStarted();
    void editFinished();

public slots:
    // A change: starts the edit unless one is open, then waits a second of quiet again.
    void onEditNotify();
    // The editor is done: finishes an open edit at once (never twice).
    void onEditingFinished();

private:
    QTimer* timer_;
};

class AdvancedLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit AdvancedLineEdit(QWidget* parent = nullptr);

signals:
    void textEditStarted();
    void textEditFinished();

private:
    AdvancedEditHandler handler_;
};

class AdvancedPlainTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit AdvancedPlainTextEdit(QWidget* parent = nullptr);

signals:
    void textChangeStarted();
    void textChangeFinished();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    AdvancedEditHandler handler_;
};

}  // namespace brelka
