#include "ui/common/hooks.h"

#include "engine/runtime/fatal_error.h"
#include "ui/common/unable_to_open_url_dialog.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>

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
    hooks.runPreferencesDialog = [](QWidget*, int) { return false; };
    hooks.runAboutDialog = [](QWidget*) {};
    hooks.runUpdateAvailableDialog = [](QWidget*, const QString&, const QString&, const QString&, bool) {
        return false;
    };
    hooks.openUrl = [](const QUrl& url) {
        // The desktop services need the interface's platform integration.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
        return QDesktopServices::openUrl(url);
    };
    hooks.openLocalFile = [](const QString& path) {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    hooks.runUnableToOpenDialog = [](QWidget* parent, const QString& address) {
        UnableToOpenURLDialog dialog(parent, address);
        dialog.exec();
    };
    hooks.showNativeAlert = [](const char* text) {
        reportFatal(kTitleProduct, text, nullptr, -1, 0, 0);
    };
    return hooks;
}

UiHooks& uiHooks() {
    static UiHooks hooks = defaultUiHooks();
    return hooks;
}

}  // namespace brelka
