#include "ui/common/hooks.h"

#include <QMenu>

namespace brelka {

UiHooks defaultUiHooks() {
    UiHooks hooks;
    hooks.openFileName = [](const FileDialogRequest& r) {
        return QFileDialog::getOpenFileName(r.parent, r.caption, r.folder, r.filter,
                                            r.selectedFilter, r.options);
    };
    hooks.saveFileName = [](const FileDialogRequest& r) {
        return QFileDialog::getSaveFileName(r.parent, r.caption, r.folder, r.filter,
                                            r.selectedFilter, r.options);
    };
    hooks.existingFolder = [](QWidget* parent, const QString& caption, const QString& folder,
                              QFileDialog::Options options) {
        return QFileDialog::getExistingDirectory(parent, caption, folder, options);
    };
    hooks.runMenu = [](QMenu* menu, const QPoint& position) { return menu->exec(position); };
    hooks.openExampleDialog = [](QWidget*, int) {};
    return hooks;
}

UiHooks& uiHooks() {
    static UiHooks hooks = defaultUiHooks();
    return hooks;
}

}  // namespace brelka
