/*
 * Builds the about box completely in its constructor: form, palettes, label colours, images,
 * texts, size and position, in that order. Later steps lean on earlier ones, since the panel image
 * is scaled to the laid-out width and the centring needs the final size. After that the box reacts
 * to its two links and to the stylist's styleApplied signal, which repaints the version panel.
 * Without a current stylist the accent button, the frozen label colours and that signal are
 * skipped.
 */
#include "ui/dialogs/about_dialog.h"

#include "app/application.h"
#include "app/settings/screens.h"
#include "app/settings/window_geometry.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/web_links.h"
#include "ui/widgets/style/application_stylist.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QQueue>
#include <QSettings>
#include <QStringList>

namespace brelka {
namespace {

constexpr char kContext[] = "AboutDialog";
constexpr char kEditorPlacementName[] = "JobWin";

QString translated(const char* text) { return QCoreApplication::translate(kContext, text); }

}  // namespace

// Pads and does not cut: a version with five parts comes back unchanged, and an empty one becomes
// ".0.0.0", because splitting it yields one empty part.
QString buildNumberText(const QString& version) {
    QStringList parts = version.split(QLatin1Char('.'));
    while (parts.size() < 4) parts.append(QStringLiteral("0"));
    return parts.join(QLatin1Char('.'));
}

}  // namespace brelka

using namespace brelka;

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(dialogParent(parent), Qt::Dialog | Qt::FramelessWindowHint), DPICapable(this) {
    setupUi(this);
    // The lower panel keeps the form's green, also under the application's dialog sheet.
    {
        QPalette lower = lowerWidget->palette();
        // The dialog's active brush goes into all colour groups, so the panel looks the same while
        // the window is inactive or disabled.
        lower.setBrush(QPalette::All, QPalette::Window, palette().brush(QPalette::Active, QPalette::Window));
        lowerWidget->setPalette(lower);
    }
    ApplicationStylist* stylist = ApplicationStylist::current();

    okButton->setToolTip(translated("Continue"));
    if (stylist != nullptr) stylist->setAccentButtonStyle(okButton);

    // Every label keeps the colour its palette gives it now, whatever sheets come later.
    if (stylist != nullptr) {
        // A breadth-first walk over the whole widget tree, so labels nested in panels are reached
        // too. It follows the palette change above because child labels inherit the lower panel's
        // palette.
        QQueue<QWidget*> queue;
        queue.enqueue(this);
        while (!queue.isEmpty()) {
            QWidget* widget = queue.dequeue();
            if (auto* label = qobject_cast<QLabel*>(widget)) stylist->setLabelsColorFromPalette(label);
            for (QObject* child : widget->children()) {
                if (child->isWidgetType()) queue.enqueue(static_cast<QWidget*>(child));
            }
        }
    }

    QPixmap logo;
    if (devicePixelRatioF() > 1.0) {
        logo = QPixmap(QStringLiteral(":/ProductImages/large/Logo.png"));
        // With a ratio of 2 an image 200 pixels wide counts as 100 in the label's size hint, so
        // adjustSize() below does not reserve its full pixel width.
        logo.setDevicePixelRatio(2.0);
    } else {
        logo = QPixmap(QStringLiteral(":/ProductImages/small/Logo.png"));
    }
    logoLabel->setScaledContents(true);
    logoLabel->setPixmap(logo);
    bottomLabel->setScaledContents(true);
    bottomLabel->setPixmap(QPixmap(QStringLiteral(":/ProductImages/LogoBottom1.png")));

    const QString version = QStringLiteral(BRELKA_VERSION);
    productNameLabel->setText(QStringLiteral("Brelka Video plug-in"));
    productVersionLabel->setText(QStringLiteral("Version: %1 (QX) (64-bit)").arg(version));
    copyrightLabel->setToolTip(webLinkSettings().webSite);
    setToolTip(translated("Build") + QLatin1Char(' ') + buildNumberText(version) + QStringLiteral(", 64-bit"));
    howToUseLabel->setText(translated("How to use") + QStringLiteral(" Brelka Video"));
    howToUseLabel->setToolTip(translated("Quick start guide"));

    connect(copyrightLabel, &QLabel::linkActivated, this, &AboutDialog::copyrightLabelLinkActivated);
    connect(howToUseLabel, &QLabel::linkActivated, this, &AboutDialog::howToUseLabelLinkActivated);

    adjustSize();
    paintPanelBackground();
    place();

    if (stylist != nullptr) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &AboutDialog::onStylistStyleChanged);
    }
}

void AboutDialog::mouseReleaseEvent(QMouseEvent*) {}

void AboutDialog::showEvent(QShowEvent*) {}

void AboutDialog::copyrightLabelLinkActivated() { openWebSite(); }

void AboutDialog::howToUseLabelLinkActivated() { openHowToPage(); }

void AboutDialog::onStylistStyleChanged() { paintPanelBackground(); }

void AboutDialog::paintPanelBackground() {
    const QPixmap image(QStringLiteral(":/ProductImages/LogoBottom2.png"));
    if (image.isNull()) return;
    // Scaling starts from the resource at each call, so repeated style changes do not degrade the
    // picture.
    const QPixmap scaled = image.scaled(infoWidget->width(), infoWidget->sizeHint().height(),
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPalette palette = infoWidget->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(scaled));
    infoWidget->setPalette(palette);
}

void AboutDialog::place() {
    QWidget* editor = currentEditorWindow();
    if (editor != nullptr && editor->isVisible()) {
        centreOnScreenOf(this, editor);
        return;
    }
    // The editor's stored placement tells which screen the user works on.
    QWidget stand(nullptr);
    // stand is a local widget that carries a position to centreOnScreenOf and is destroyed on
    // return. Without a settings store it is centred instead of restored.
    if (QSettings* store = mainStore()) {
        restoreWindowPlacement(*store, QLatin1String(kEditorPlacementName), stand, false);
    } else {
        centreOnScreen(&stand, -1);
    }
    centreOnScreenOf(this, &stand);
}
