/*
 * Shows a rich-text note whose link asks for advanced mode. The constructor fills the form, ties
 * the link to the signal and follows the stylist; each restyling or show then rebuilds the text,
 * because the link colour is written into the markup itself. No mode is switched here: a listener
 * of the signal has to do that.
 */
#include "ui/widgets/controls/mode_comment_label.h"

#include "ui_ModeCommentWidget.h"
#include "ui/widgets/style/application_stylist.h"

#include <QShowEvent>

namespace brelka {

ModeCommentLabel::ModeCommentLabel(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::ModeCommentWidget>()) {
    ui_->setupUi(this);
    setToolTip(QStringLiteral(
        "<b>Advanced Mode</b> offers more control over noise filter and allows to give preference to higher "
        "quality vs higher speed of processing.<br><br>Switch to Advanced Mode to be able to utilize Brelka "
        "Video to its full potential."));
    // The link's target is a dummy, so the handler ignores it and only the click counts.
    connect(ui_->modeCommentLabel, &QLabel::linkActivated, this, [this] { emit switchToAdvancedModeRequested(); });
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &ModeCommentLabel::onStylistStyleChanged);
    }
    onStylistStyleChanged();
}

// Defined here, where the form class is complete; the header only forward declares it, and
// unique_ptr could not delete it there.
ModeCommentLabel::~ModeCommentLabel() = default;

QString ModeCommentLabel::commentText(const QString& linkColor) {
    const QString link =
        QStringLiteral("<a href=\"dummy\" style=\"color: %1; text-decoration: none;\">Advanced Mode</a>").arg(linkColor);
    return QStringLiteral("<p style=\"margin-bottom: 4px;\">Currently working in "
                          "<b style=\"white-space: nowrap;\">Beginner Mode</b>.</p>"
                          "<p>For more control switch to <b style=\"white-space: nowrap;\">%1</b>.</p>")
        .arg(link);
}

void ModeCommentLabel::onStylistStyleChanged() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    // Without a stylist the link keeps the label's own text colour.
    const QString colour = stylist != nullptr ? stylist->colors().linkSet2Color
                                              : ui_->modeCommentLabel->palette().color(QPalette::WindowText).name();
    ui_->modeCommentLabel->setText(commentText(colour));
}

void ModeCommentLabel::showEvent(QShowEvent* event) {
    // Picks up a stylist created after the constructor ran, to which nothing was connected.
    onStylistStyleChanged();
    QWidget::showEvent(event);
}

}  // namespace brelka
