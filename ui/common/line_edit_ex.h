// A line edit that reports focus changes, double clicks and the drags hovering it.
#pragma once

#include <QLineEdit>

namespace brelka {

class LineEditEx : public QLineEdit {
    Q_OBJECT

public:
    explicit LineEditEx(QWidget* parent = nullptr);

    // The number of drags currently over the edit: a drag entering adds one, leaving or
    // dropping takes one away; never below 0.
    int dragEnterCnt() const { return dragEnterCnt_; }

signals:
    void focusChanged();
    void dragEnterCntChanged();
    void mouseDoubleClicked();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void dragEnded();

    int dragEnterCnt_ = 0;
};

}  // namespace brelka
