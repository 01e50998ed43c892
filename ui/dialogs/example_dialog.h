// ExampleDialog: the tuning guide. Each run shows one of nine pages: an explanation of one
// check or tuning mode and, on most pages, three example images (setting too low, optimal,
// too high) with a coloured caption and a hint under each. The jitter page (8) animates its
// three images in step, one frame every 200 ms, back and forth over three frames. The
// editor opens it through uiHooks().openExampleDialog, runs it modally and destroys it.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include "ui_example_dialog.h"

#include <QDialog>
#include <QVariant>

class QTimer;

// In the global namespace: the application style sheet selects "ExampleDialog QLabel".
class ExampleDialog : public QDialog, public Ui_ExampleDialog, public brelka::DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    static constexpr int kPageCount = 9;
    static constexpr int kJitterPage = 8;

    // `page` 0 to 8; the parent is chosen by dialogParent.
    ExampleDialog(QWidget* parent, int page);
    ~ExampleDialog() override;

    int page() const { return page_; }
    // Null except on the jitter page.
    QTimer* animationTimer() const { return animationTimer_; }
    int animationValue() const { return animationValue_; }

    // The window title of a page (untranslated), empty outside 0 to 8.
    static QString pageTitle(int page);

signals:
    void updateAnimations(const QVariant& value);

public slots:
    void onAnimationTimerTick();

private:
    void setUpAnimation();

    int page_;
    QTimer* animationTimer_ = nullptr;
    int animationValue_ = 0;
    int animationStep_ = 1;
};

namespace brelka {
using ::ExampleDialog;
}  // namespace brelka
