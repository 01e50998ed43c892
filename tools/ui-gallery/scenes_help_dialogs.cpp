// Scenes of the about box and of the update-available dialog with a short and a long
// announcement.
#include "tools/ui-gallery/gallery.h"

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/update_available_dialog.h"

namespace brelka::gallery {
namespace {

// Fills the update dialog through one helper with either a short paragraph or a long generated
// list, and shows the about box as it is constructed. The two update scenes differ only in the
// announcement, so their pictures can be compared for how the dialog copes with its length.
const QString kAcquire = QStringLiteral("https://www.ostrand.example/buy");

std::unique_ptr<QWidget> updateDialog(const QString& announcement) {
    auto dialog = std::make_unique<UpdateAvailableDialog>(nullptr);
    dialog->setUpdateInfo(QStringLiteral("5.7.0"), announcement, kAcquire, false);
    return dialog;
}

// Builds an HTML list of 60 numbered items, from "Change 1:" to "Change 60:", to give the dialog
// far more text than the short scene does.
QString longAnnouncement() {
    QString text = QStringLiteral("<h3>Brelka Video 5.7.0</h3><p>This release brings:</p><ul>");
    for (int i = 1; i <= 60; ++i) {
        text += QStringLiteral("<li><b>Change %1:</b> faster filtering of large frames on the GPU, "
                               "with <a href=\"https://www.ostrand.example/notes\">details</a>.</li>")
                    .arg(i);
    }
    // Closes the list opened before the loop.
    return text + QStringLiteral("</ul>");
}

const GalleryScene about("about-dialog", [] { return std::make_unique<AboutDialog>(nullptr); });
const GalleryScene updateShort("update-available-short", [] {
    return updateDialog(QStringLiteral("<p><b>Brelka Video 5.7.0</b> filters 4K frames faster. "
                                       "See <a href=\"https://www.ostrand.example/notes\">what is new</a>.</p>"));
});
const GalleryScene updateLong("update-available-long", [] { return updateDialog(longAnnouncement()); });

}  // namespace
}  // namespace brelka::gallery
