// UpdateAvailableDialog: tells the user that a newer version exists and shows the stored
// announcement as rich text, with one button that opens the acquire address in the browser.
// The caller constructs it, calls setUpdateInfo once, runs exec() and reads
// doNotShowAganCheckBox afterwards. Links in the announcement go to the browser; the text
// browser itself follows none.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include "ui_update_available_dialog.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QShowEvent;
class QUrl;

namespace brelka {

class UpdateAvailableDialog : public QDialog, public Ui_UpdateAvailableDialog, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit UpdateAvailableDialog(QWidget* parent);

    // `acquireUrl` is an address the update checker kept (http or https); `upgrade` chooses
    // the title "Software Upgrade" over "Software Update".
    void setUpdateInfo(const QString& version, const QString& announcement, const QString& acquireUrl,
                       bool upgrade);

    QPushButton* acquireButton() const { return acquireButton_; }

protected:
    // Sharpens the icon at ratios above 1 and fits the dialog to the announcement.
    void showEvent(QShowEvent* event) override;

public slots:
    void onStylistStyleChanged();
    // Opens the acquire address with the source parameter (origin mark "a"); the dialog
    // stays open.
    void onAcquireUpdateButtonClicked();

private:
    void onAnnouncementLinkClicked(const QUrl& url);

    QString version_;
    QString announcement_;
    QString acquireUrl_;
    bool upgrade_ = false;
    QPushButton* acquireButton_ = nullptr;
};

}  // namespace brelka
