// BaseOptionsDialog: the common part of the preferences dialog. It builds the form
// "OptionsDialog", shows and writes the preferences that are not about performance, lets the
// user choose the default noise profile and filter preset, shows the update checker's state
// and tidies the choices on OK. It is abstract: the derived dialog answers F1 and saves the
// preferences after okButtonClick(). While it exists it counts in openPreferencesDialogs, so
// the editor's once-a-second reload leaves the preferences alone.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include "ui_options_dialog.h"

#include <QDialog>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QTimer>

class QShortcut;

namespace brelka {

class BaseOptions;

// The version this build reports as installed.
inline constexpr char kInstalledVersion[] = "5.6.1";

class BaseOptionsDialog : public QDialog, public Ui::OptionsDialog, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // `initialPage`: 0 the first tab, 1 "Defaults", 2 "Performance" with the best-combination
    // search, 3 "Preview", 4 "Performance".
    BaseOptionsDialog(QWidget* parent, int initialPage);
    ~BaseOptionsDialog() override;

    virtual void controlsToOptions(BaseOptions& options);
    virtual void optionsToControls(const BaseOptions& options);

    int initialPage() const { return initialPage_; }
    const QString& defaultProfilePath() const { return defaultProfilePath_; }
    const QString& defaultPresetPath() const { return defaultPresetPath_; }
    QShortcut* helpShortcut() const { return helpShortcut_; }

signals:
    void performanceParamsChanged();

public slots:
    void profileLoadBtnClick();
    void selectProfile(const QString& path);
    void profileEditBeforeShowMenu(QString& rootFolder);
    void presetLoadBtnClick();
    // Takes the preset only when the engine reads it; otherwise shows the engine's text.
    void selectPreset(const QString& path);
    void presetEditBeforeShowMenu(QString& rootFolder);
    void checkForUpdatesButtonClick();
    void onUpdateCurrentVerUpToDate();
    void onUpdateNewVerAvailable(QString version, QString downloadUrl, QString acquireUrl);
    void onUpdateConnectionError(QString message);
    void onUpdateServerError();
    virtual void setControlsActive();
    virtual void onHelpShortcutActivated() = 0;
    // A "specified" choice without a file falls back to "do not load"; true.
    virtual bool okButtonClick();

protected:
    QTimer progressTimer;

private:
    // The performance rows (the panel fills these steps): true when the values changed.
    bool performanceControlsToOptions(BaseOptions& options);
    void performanceOptionsToControls(const BaseOptions& options);
    void showInitialUpdateState();
    // Shows the profile or preset path in its field.
    void showProfilePath();
    void showPresetPath();
    void onUpdateFinishedWithError(const QString& text);

    QShortcut* helpShortcut_ = nullptr;
    int initialPage_ = 0;
    QString defaultProfilePath_;
    QString defaultPresetPath_;
    QList<QMetaObject::Connection> checkerConnections_;
};

}  // namespace brelka
