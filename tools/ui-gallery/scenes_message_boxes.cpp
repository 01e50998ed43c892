// Scenes of the message boxes and the unable-to-open dialog.
#include "tools/ui-gallery/gallery.h"

#include "ui/common/osx_message_box.h"
#include "ui/common/unable_to_open_url_dialog.h"
#include "ui/common/utilities.h"

#include <QAbstractButton>

namespace brelka::gallery {
namespace {

// Builds message boxes and unable-to-open dialogs as parentless widgets and gives each a scene
// name. A GalleryScene constant pairs that name with a callable, which goes through messageBox or
// unableToOpen and returns the widget in a unique_ptr, so the receiver owns it. Both helpers call
// adjustSize last, once the text and buttons that decide the size are in place.
std::unique_ptr<QWidget> messageBox(const QString& kind, const QString& message,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
    auto box = std::make_unique<OSXMessageBox>(nullptr, kind, message);
    box->setStandardButtons(buttons);
    box->adjustSize();
    return box;
}

// The long path goes through insertBreakPoints with 60 first; the other two messages reach the box
// as written.
const GalleryScene information("message-information", [] {
    return messageBox(QStringLiteral("Information"),
                      insertBreakPoints(QStringLiteral("The noise profile was saved to "
                                                       "/Users/editor/Brelka Video v5 for Premiere/"
                                                       "Profiles/Unspecified_device_ISO_3200_1-50s_2026-12-31.dnp"),
                                        60));
});

// The quoted name carries tags and an ampersand, so the scene shows how the box treats text that
// looks like markup.
const GalleryScene error("message-error", [] {
    return messageBox(QStringLiteral("Error"), QStringLiteral("Cannot read \"<b>Grain & Co</b>.kfp\"."));
});

const GalleryScene confirmation("message-confirmation", [] {
    return messageBox(QStringLiteral("Confirm"),
                      QStringLiteral("The current noise profile has not been saved.\nDiscard it?"),
                      QMessageBox::Yes | QMessageBox::No);
});

std::unique_ptr<QWidget> unableToOpen(const char* address) {
    auto dialog = std::make_unique<UnableToOpenURLDialog>(nullptr, QString::fromUtf8(address));
    dialog->adjustSize();
    return dialog;
}

const GalleryScene unableWeb("unable-to-open-web", [] {
    return unableToOpen("https://www.ostrand.example/support/how-to-use?s=brvpr05601");
});
const GalleryScene unableMail("unable-to-open-mail", [] { return unableToOpen("mailto:support@ostrand.example"); });
// A plain path with a space and no scheme, unlike the web and mail addresses above.
const GalleryScene unableFile("unable-to-open-file", [] {
    return unableToOpen("/Library/Application Support/Ostrand/BrelkaVideo5-PR-QX/ReadMe.txt");
});

}  // namespace
}  // namespace brelka::gallery
