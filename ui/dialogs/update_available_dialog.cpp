/*
 * Fills the update dialog from four stored values and fits it to its text when it is shown. The
 * constructor limits the size, adds the button and connects the signals, so it has done its work
 * before setUpdateInfo sets the button's caption. The values stay in members because a style
 * change runs them through setUpdateInfo again and a click reads the address later. The final size
 * is worked out in showEvent, from the laid-out document.
 */
#include "ui/dialogs/update_available_dialog.h"

#include "ui/common/web_links.h"
#include "ui/widgets/style/application_stylist.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace brelka {

UpdateAvailableDialog::UpdateAvailableDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), DPICapable(this) {
    setupUi(this);
    releaseNotesText->document()->setDocumentMargin(0);

    // At most two thirds of the area that spans all screens.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->virtualGeometry();
        const auto twoThirds = [](int length) {
            // Doubles, divides by three and rounds to the nearest pixel: 1920 gives 1280, and 1000
            // gives 667.
            return int(std::lround(std::lround(2.0 * length) / 3.0));
        };
        setMaximumSize(twoThirds(desktop.width()), twoThirds(desktop.height()));
    }
    releaseNotesText->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);

    acquireButton_ = buttonBox->addButton(QStringLiteral("Upgrade"), QDialogButtonBox::ActionRole);
    acquireButton_->setAutoDefault(false);
    // This removes the form's standard buttons; a button added by hand is not among them and
    // stays. Its ActionRole makes the box emit neither accepted nor rejected on a click.
    buttonBox->setStandardButtons(QDialogButtonBox::NoButton);

    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &UpdateAvailableDialog::onStylistStyleChanged);
    }
    connect(acquireButton_, &QPushButton::clicked, this, &UpdateAvailableDialog::onAcquireUpdateButtonClicked);
    connect(releaseNotesText, &QTextBrowser::anchorClicked, this, &UpdateAvailableDialog::onAnnouncementLinkClicked);
}

void UpdateAvailableDialog::setUpdateInfo(const QString& version, const QString& announcement,
                                          const QString& acquireUrl, bool upgrade) {
    version_ = version;
    announcement_ = announcement;
    acquireUrl_ = acquireUrl;
    upgrade_ = upgrade;
    // The version comes from the update feed: shown as written.
    updateTextLabel->setTextFormat(Qt::PlainText);
    updateTextLabel->setText(QStringLiteral("A new version of Brelka Video is available:\nBrelka Video %1").arg(version_));
    releaseNotesText->setHtml(announcement_);
    setWindowTitle(upgrade_ ? QStringLiteral("Software Upgrade") : QStringLiteral("Software Update"));
    acquireButton_->setText(QStringLiteral("Purchase"));
}

void UpdateAvailableDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (devicePixelRatioF() > 1.0) {
        iconLabel->setFixedSize(64, 64);
        // The product mark's name: its size in three digits, twice ("064x064.png").
        const QString name = QStringLiteral("%1x%1").arg(64, 3, 10, QLatin1Char('0')) + QStringLiteral(".png");
        iconLabel->setPixmap(createPixmap(name));
    }
    footerWidget->updateGeometry();

    const QSizeF document = releaseNotesText->document()->size();
    const QMargins outer = layout() != nullptr ? layout()->contentsMargins() : QMargins();
    const int frame = releaseNotesText->frameWidth() * 2;
    const int height = int(std::lround(document.height())) + outer.top() + outer.bottom() + frame;
    const int width = int(std::lround(document.width())) + outer.left() + outer.right() + frame;
    // The width is at least four thirds of the height: a height of 300 asks for at least 401 by
    // 301. A wider document wins, and resize() stays within the maximum set in the constructor.
    resize(std::max(width, (height * 4) / 3 + 1), height + 1);
}

void UpdateAvailableDialog::onStylistStyleChanged() {
    // The copies keep setUpdateInfo's reference parameters from pointing at the very members it
    // assigns.
    const QString version = version_, announcement = announcement_, acquireUrl = acquireUrl_;
    setUpdateInfo(version, announcement, acquireUrl, upgrade_);
}

void UpdateAvailableDialog::onAcquireUpdateButtonClicked() { openUrlString(acquireUrl_, true, QStringLiteral("a")); }

void UpdateAvailableDialog::onAnnouncementLinkClicked(const QUrl& url) {
    openUrlString(url.toString(), false);
}

}  // namespace brelka
