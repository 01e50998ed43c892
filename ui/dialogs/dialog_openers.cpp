/*
 * Fills three hooks with functions that build a dialog on the stack, run it until it closes and
 * destroy it on return.
 */
#include "ui/dialogs/dialog_openers.h"

#include "ui/common/hooks.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/example_dialog.h"
#include "ui/dialogs/update_available_dialog.h"

#include <QCheckBox>

namespace brelka {

void installDialogOpeners() {
    UiHooks& hooks = uiHooks();
    hooks.runAboutDialog = [](QWidget* parent) {
        AboutDialog dialog(parent);
        dialog.exec();
    };
    hooks.openExampleDialog = [](QWidget* parent, int page) {
        ExampleDialog dialog(parent, page);
        dialog.exec();
    };
    hooks.runUpdateAvailableDialog = [](QWidget* parent, const QString& version, const QString& announcement,
                                        const QString& acquireUrl, bool upgrade) {
        UpdateAvailableDialog dialog(parent);
        dialog.setUpdateInfo(version, announcement, acquireUrl, upgrade);
        dialog.exec();
        // Read after exec(), while the dialog still exists; the box counts however the dialog was
        // closed.
        return dialog.doNotShowAganCheckBox->isChecked();
    };
}

}  // namespace brelka
