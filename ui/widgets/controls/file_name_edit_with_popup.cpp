/*
 * Shows a file name in a label and lets the user pick another file from a menu that opens under
 * the button. The setters store texts and applyLabel chooses between the ready and not-ready pair,
 * so state may change in any order and the label follows. A click asks the owner for the root
 * folder through beforeShowMenu, builds a temporary menu with FolderMenuManager and passes its
 * choice on as fileSelected. The choice does not change the label; that takes a setFile call.
 */
#include "ui/widgets/controls/file_name_edit_with_popup.h"

#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/style/application_stylist.h"

#include "ui/common/hooks.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QTextDocument>

#include <memory>

namespace brelka {
namespace {

// A path as the text of a tool tip, never taken for rich text.
QString plainToolTip(const QString& text) { return text.isEmpty() ? text : Qt::convertFromPlainText(text); }

}  // namespace

FileNameEditWithPopup::FileNameEditWithPopup(QWidget* parent)
    : QWidget(parent),
      DPICapable(this),
      frame_(new QFrame(this)),
      label_(new QLabel(frame_)),
      button_(new QToolButton(frame_)),
      buttonToolTip_(QCoreApplication::translate("fileNameEditWithPopup", "Click to see all available items")) {
    frame_->setObjectName(QStringLiteral("fileNameFrame"));
    frame_->setFrameShape(QFrame::Panel);
    frame_->setFrameShadow(QFrame::Sunken);
    frame_->setAutoFillBackground(true);
    frame_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_->setObjectName(QStringLiteral("fileNameLabel"));
    label_->setTextFormat(Qt::PlainText);
    button_->setObjectName(QStringLiteral("navigateButton"));
    button_->setFixedSize(20, 20);

    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame_);
    auto* inner = new QHBoxLayout(frame_);
    inner->setSpacing(0);
    inner->setContentsMargins(4, 0, 0, 0);
    inner->addWidget(label_);
    inner->addWidget(button_);

    button_->setToolTip(buttonToolTip_);
    updateButtonIcon();
    connect(button_, &QToolButton::clicked, this, &FileNameEditWithPopup::onNavigateButtonClicked);
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &FileNameEditWithPopup::onStylistStyleChanged);
    }
    // notReady_ starts as true, so the label holds the not-ready text, empty at first, until
    // setFile reports a ready file.
    applyLabel();
}

void FileNameEditWithPopup::updateButtonIcon() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    // Without a stylist the "%1" in the name becomes empty, so "ProfilePopupButton%1.png" is
    // loaded as "ProfilePopupButton.png".
    setButtonIcon(button_, stylist != nullptr ? stylist->themedResourceName(buttonIconName_) : buttonIconName_.arg(QString()));
}

void FileNameEditWithPopup::setFile(const QString& path, bool notReady, bool modified) {
    // While not ready, the path is ignored and the last name and tool tip are kept but not shown.
    if (!notReady) {
        const QFileInfo info(path);
        QString name = info.fileName();
        // The extension is held without its dot, hence the + 1. With "txt", "a.b.TXT" has the
        // suffix "TXT", loses four characters and shows as "a.b"; "a.b.ini" stays whole.
        if (!extension_.isEmpty() && info.suffix().compare(extension_, Qt::CaseInsensitive) == 0) {
            name.chop(info.suffix().size() + 1);
        }
        const QString mark = modified ? QStringLiteral(" *") : QString();
        nameText_ = name + mark;
        pathToolTip_ = QDir::toNativeSeparators(path) + mark;
    }
    notReady_ = notReady;
    error_ = false;
    applyLabel();
}

void FileNameEditWithPopup::setNotReadyText(const QString& text) {
    notReadyText_ = text;
    applyLabel();
}

void FileNameEditWithPopup::setNotReadyToolTip(const QString& toolTip) {
    notReadyToolTip_ = toolTip;
    applyLabel();
}

void FileNameEditWithPopup::setNavigateToolTip(const QString& toolTip) {
    buttonToolTip_ = toolTip;
    button_->setToolTip(toolTip);
}

void FileNameEditWithPopup::setButtonIconName(const QString& name) {
    if (name == buttonIconName_) return;
    buttonIconName_ = name;
    updateButtonIcon();
}

// The one place that writes the label. The colour is set here too, since it depends on the same
// flags and on the current style.
void FileNameEditWithPopup::applyLabel() {
    label_->setText(notReady_ ? notReadyText_ : nameText_);
    label_->setToolTip(plainToolTip(notReady_ ? notReadyToolTip_ : pathToolTip_));
    if (const ApplicationStylist* stylist = ApplicationStylist::current()) {
        stylist->setLabelTextColor(label_, notReady_, error_);
    }
}

void FileNameEditWithPopup::onStylistStyleChanged() {
    updateButtonIcon();
    applyLabel();
}

void FileNameEditWithPopup::onNavigateButtonClicked() {
    // The left end of the button's last pixel row, so the menu opens directly below it.
    const QPoint position = button_->mapToGlobal(QPoint(0, button_->height() - 1));
    // The widget may be destroyed while the menu runs; the manager and the menu belong to
    // this call, not to the widget, so that they outlive it until the menu has closed.
    QPointer<FileNameEditWithPopup> self(this);
    QString root = QStringLiteral(".");
    // The owner writes into root by reference, so its slot must run within this emit, as a direct
    // connection does. If nobody answers, the current directory "." is used.
    emit beforeShowMenu(root);
    if (self.isNull()) return;
    const QString filter = extension_.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + extension_;
    FolderMenuManager manager(filter, root);
    auto menu = std::make_unique<ActionsMenu>(nullptr);
    manager.buildMenu(menu.get(), sections_, order_, folderTitle_);
    if (!menu->actions().isEmpty()) {
        // Signal to signal: if this widget dies while the menu is open, Qt drops the connection
        // and a late choice goes nowhere.
        connect(&manager, &FolderMenuManager::fileSelected, this, &FileNameEditWithPopup::fileSelected);
        menu->setNoReplayFor(button_);
        uiHooks().runMenu(menu.get(), position);
        // After the menu has run, members may be touched only if the widget still exists.
        if (!self.isNull()) button_->setDown(false);
        return;
    }
    if (!emptyFolderMessage_.isEmpty()) {
        // The message is filled in on a copy, so its "%1" is there for the next root folder. It
        // must be on the button before the event below is sent.
        button_->setToolTip(plainToolTip(QString(emptyFolderMessage_).replace(QStringLiteral("%1"), QDir::toNativeSeparators(root))));
        const QPoint global = QCursor::pos();
        ZkForceToolTipEvent event(button_->mapFromGlobal(global), global);
        // sendEvent delivers before it returns, so the event can live on the stack.
        QCoreApplication::sendEvent(button_, &event);
        button_->setToolTip(QString());
    }
}

}  // namespace brelka
