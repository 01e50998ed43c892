// ViewerFrame: the box around a page's views. It reports its paints (after its own), mouse
// presses (before its own handling; a receiver that sets `handled` takes the press) and
// resizes, so that the page can draw and serve the navigator's side button on it.
#pragma once

#include <QFrame>

class QMouseEvent;

namespace brelka {

class ViewerFrame : public QFrame {
    Q_OBJECT

public:
    explicit ViewerFrame(QWidget* parent = nullptr);

signals:
    void painted(QWidget* sender);
    void mousePressed(QWidget* sender, QMouseEvent* e, bool& handled);
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace brelka
