// The tuning guide on a comparison page (0, the profile check; 2, the repeated frames check),
// on a text page (6, area not uniform) and on the animated jitter page (8), one step into
// its animation so that its frames come from the animator at the screen's ratio.
#include "tools/ui-gallery/gallery.h"

#include "ui/dialogs/example_dialog.h"

#include <QTimer>

namespace brelka::gallery {
namespace {

std::unique_ptr<QWidget> exampleDialog(int page) {
    auto dialog = std::make_unique<ExampleDialog>(nullptr, page);
    if (page == ExampleDialog::kJitterPage) {
        dialog->animationTimer()->stop();
        dialog->onAnimationTimerTick();
    }
    return dialog;
}

const GalleryScene profile("example-dialog-0", [] { return exampleDialog(0); });
const GalleryScene repeated("example-dialog-2", [] { return exampleDialog(2); });
const GalleryScene nonUniform("example-dialog-6", [] { return exampleDialog(6); });
const GalleryScene jitter("example-dialog-8", [] { return exampleDialog(ExampleDialog::kJitterPage); });

}  // namespace
}  // namespace brelka::gallery
