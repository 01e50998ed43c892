// The dialog shown when the system cannot open an address: it names the web page, mail
// address or file location that failed and offers to copy it to the clipboard.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class unableToOpenURLDialog;
}

namespace brelka {

class UnableToOpenURLDialog : public QDialog {
    Q_OBJECT

public:
    enum class Kind { WebAddress = 0, MailAddress = 1, LocalLocation = 2 };

    UnableToOpenURLDialog(QWidget* parent, const QString& address);
    ~UnableToOpenURLDialog() override;

    // What the copy button puts on the clipboard: the address, or for a mail address the
    // part after "mailto:" up to a second ":".
    const QString& address() const { return address_; }
    Kind kind() const { return kind_; }

public slots:
    // Puts the address on the clipboard as plain text; the dialog stays open.
    void copyToClipboard();

private:
    std::unique_ptr<Ui::unableToOpenURLDialog> ui_;
    QString address_;
    Kind kind_ = Kind::LocalLocation;
};

}  // namespace brelka
