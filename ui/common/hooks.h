// The modal and system calls of the interface, replaceable as one record: the code calls
// them only through uiHooks(), so that tests (and the module, for dialogs of higher
// targets) can answer them. Each entry defaults to the toolkit's own call.
#pragma once

#include <QFileDialog>
#include <QString>

#include <functional>
#include <utility>

class QAction;
class QMenu;
class QPoint;
class QUrl;
class QWidget;

namespace brelka {

struct FileDialogRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString folder;
    QString filter;
    // In: the filter to select first; out: the filter the user chose. May be null.
    QString* selectedFilter = nullptr;
    QFileDialog::Options options;
};

struct UiHooks {
    // The path chosen in the open-file or save-file dialog, empty when cancelled.
    std::function<QString(const FileDialogRequest&)> openFileName;
    std::function<QString(const FileDialogRequest&)> saveFileName;
    // The folder chosen in the folder chooser, empty when cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                          QFileDialog::Options options)>
        existingFolder;
    // Runs the menu modally at the global position; the chosen action or null.
    std::function<QAction*(QMenu* menu, const QPoint& globalPosition)> runMenu;
    // Opens the example dialog at the page; does nothing until the dialogs' target
    // installs it.
    std::function<void(QWidget* parent, int page)> openExampleDialog;
    // Runs the preferences dialog modally at the start mode; whether it was accepted.
    // Opens nothing (and answers false) until the dialogs' target installs it.
    std::function<bool(QWidget* parent, int startMode)> runPreferencesDialog;
    // Runs the about box modally; does nothing until the dialogs' target installs it.
    std::function<void(QWidget* parent)> runAboutDialog;
    // Runs the update-available dialog modally with the version, the announcement (rich
    // text), the acquire address and the upgrade flag; answers whether the user ticked "Do
    // not show this message again". Answers false until the dialogs' target installs it.
    std::function<bool(QWidget* parent, const QString& version, const QString& announcement,
                       const QString& acquireUrl, bool upgrade)>
        runUpdateAvailableDialog;
    // Asks the system to open the address, or the local file, with its default handler;
    // false when it cannot (also without an interface application).
    std::function<bool(const QUrl& url)> openUrl;
    std::function<bool(const QString& path)> openLocalFile;
    // Runs the unable-to-open dialog for the address modally.
    std::function<void(QWidget* parent, const QString& address)> runUnableToOpenDialog;
    // The native alert with the product name as title (UTF-8 text). Until the application
    // layer installs it, the fatal-error reporter's alert path serves (standard error and
    // the alert hook; it never blocks).
    std::function<void(const char* text)> showNativeAlert;
};

// The toolkit's calls.
UiHooks defaultUiHooks();
// The process-wide record, used on the interface thread only.
UiHooks& uiHooks();

// Replaces the process-wide record for a scope and puts the previous one back.
class ScopedUiHooks {
public:
    explicit ScopedUiHooks(UiHooks hooks) : previous_(std::exchange(uiHooks(), std::move(hooks))) {}
    ~ScopedUiHooks() { uiHooks() = std::move(previous_); }
    ScopedUiHooks(const ScopedUiHooks&) = delete;
    ScopedUiHooks& operator=(const ScopedUiHooks&) = delete;

private:
    UiHooks previous_;
};

}  // namespace brelka
