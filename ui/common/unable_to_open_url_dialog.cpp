#include "ui/common/unable_to_open_url_dialog.h"

#include "ui_unable_to_open_url_dialog.h"

#include <QClipboard>
#include <QGuiApplication>

namespace brelka {
namespace {

// Fixed texts, not translated; %1 is the address.
constexpr char kWebText[] =
    "Brelka Video cannot open default web browser to display\n%1.\n"
    "Please use this URL to display the content manually.";
constexpr char kMailText[] =
    "Brelka Video cannot open default email client to create message to %1.\n"
    "Please use this address to send message manually.";
constexpr char kLocationText[] =
    "Brelka Video cannot open default application to display\n%1.\n"
    "Please navigate to this location to open the file manually.";

}  // namespace

UnableToOpenURLDialog::UnableToOpenURLDialog(QWidget* parent, const QString& address)
    : QDialog(parent, Qt::WindowTitleHint), ui_(std::make_unique<Ui::unableToOpenURLDialog>()) {
    ui_->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const char* text = kLocationText;
    if (address.startsWith(QLatin1String("http:")) || address.startsWith(QLatin1String("https:"))) {
        kind_ = Kind::WebAddress;
        address_ = address;
        text = kWebText;
    } else if (address.startsWith(QLatin1String("mailto:"))) {
        kind_ = Kind::MailAddress;
        address_ = address.split(QLatin1Char(':')).value(1);
        text = kMailText;
    } else {
        kind_ = Kind::LocalLocation;
        address_ = address;
    }
    // The address may come from outside (the update feed): it is shown as written.
    ui_->textLabel->setTextFormat(Qt::PlainText);
    ui_->textLabel->setText(QString::fromLatin1(text).arg(address_));
    ui_->copyToClipboardButton->setText(
        kind_ == Kind::LocalLocation
            ? QCoreApplication::translate("UnableToOpenURLDialog", " Copy location to clipboard ")
            : QCoreApplication::translate("UnableToOpenURLDialog", " Copy address to clipboard "));

    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->copyToClipboardButton, &QPushButton::clicked, this, &UnableToOpenURLDialog::copyToClipboard);
}

UnableToOpenURLDialog::~UnableToOpenURLDialog() = default;

void UnableToOpenURLDialog::copyToClipboard() {
    QGuiApplication::clipboard()->setText(address_, QClipboard::Clipboard);
}

}  // namespace brelka
