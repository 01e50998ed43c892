/*
 * Keeps a folder path in step with a line edit that can also display a prompt, and checks a set of
 * such fields. path_ holds the value and the edit only displays it. Typing, browsing and setDir()
 * change path_, call updateEdit() and then emit dirChanged(), so a receiver finds field and path
 * in agreement. Focus, drag and style changes call updateEdit() alone, because they affect only
 * the display.
 */
#include "ui/widgets/controls/dir_edit.h"

#include "ui/widgets/style/application_stylist.h"

#include "ui/common/hooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QStringList>

namespace brelka {
namespace {

QString withoutTrailingSlash(QString path) {
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// The texts are translated in the context "DirEdit".
QString dirEditText(const char* text) { return QCoreApplication::translate("DirEdit", text); }

}  // namespace

DirEdit::DirEdit(QWidget* parent)
    : QWidget(parent),
      DPICapable(this),
      promptText_(dirEditText("Please specify a valid folder")),
      edit_(new LineEditEx(this)),
      browseButton_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    layout->addWidget(browseButton_);
    browseButton_->setText(QStringLiteral("..."));
    normalTextColor_ = edit_->palette().color(QPalette::Text);

    connect(edit_, &QLineEdit::textEdited, this, &DirEdit::onTextEdited);
    connect(edit_, &LineEditEx::focusChanged, this, &DirEdit::onEditFocusChanged);
    connect(edit_, &LineEditEx::dragEnterCntChanged, this, &DirEdit::onEditDragEnterCntChanged);
    connect(edit_, &LineEditEx::mouseDoubleClicked, this, &DirEdit::onButtonClicked);
    connect(browseButton_, &QToolButton::clicked, this, &DirEdit::onButtonClicked);
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &DirEdit::updateEdit);
    }
    updateEdit();
}

DirEdit::~DirEdit() {
    // The edit dies with the base class and may still lose its focus then: its signals must
    // no longer reach this part of the object.
    disconnect(edit_, nullptr, this, nullptr);
}

// Typed text is stored as it stands, so blanks and a final slash are removed on reading: "C:/data/
// " gives "C:/data".
QString DirEdit::dir() const { return withoutTrailingSlash(path_.trimmed()); }

void DirEdit::setDir(const QString& folder) {
    path_ = withoutTrailingSlash(folder.trimmed());
    updateEdit();
    emit dirChanged();
}

void DirEdit::setPromptEnabled(bool enabled) {
    promptEnabled_ = enabled;
    updateEdit();
}

// The prompt is ordinary text in the edit, so it has to go before the user types or drops
// something, or the input would mix with it.
bool DirEdit::promptShown() const {
    return path_.isEmpty() && promptEnabled_ && !edit_->hasFocus() && edit_->dragEnterCnt() == 0;
}

void DirEdit::updateEdit() {
    const bool prompt = promptShown();
    if (const ApplicationStylist* stylist = ApplicationStylist::current()) {
        stylist->setLineEditTextColor(edit_, prompt);
    }
    const QString text = prompt ? promptText_ : QDir::toNativeSeparators(path_);
    // setText() moves the cursor to the end, so matching text is left alone; otherwise each key
    // typed in the middle of a path would throw the cursor out of place. It does not emit
    // textEdited, so onTextEdited() is not re-entered.
    if (edit_->text() != text) {
        edit_->setText(text);
        // The prompt reads from its start, even where the field is narrower.
        if (prompt) edit_->setCursorPosition(0);
    }
}

void DirEdit::onButtonClicked() {
    const QString start = path_.isEmpty() ? fallbackFolder_ : path_;
    const QString chosen = uiHooks().existingFolder(this, chooserCaption_, start, QFileDialog::ShowDirsOnly);
    // A cancelled dialog gives an empty string: the path stays and no signal is sent.
    if (chosen.isEmpty()) return;
    path_ = withoutTrailingSlash(QDir::fromNativeSeparators(chosen));
    updateEdit();
    emit dirChanged();
}

void DirEdit::onTextEdited(const QString& text) {
    // A final slash is kept here. If it were cut, updateEdit() would find different text and
    // remove the separator the user has just typed.
    path_ = QDir::fromNativeSeparators(text);
    updateEdit();
    emit dirChanged();
}

void DirEdit::onEditFocusChanged() { updateEdit(); }
void DirEdit::onEditDragEnterCntChanged() { updateEdit(); }

// Returns an empty string when every enabled field names a folder that exists or could be created.
// Missing folders are created on the way, even if another field fails.
QString checkFolders(const QList<DirEdit*>& edits) {
    QStringList unspecified;
    QStringList failed;
    for (DirEdit* edit : edits) {
        if (edit == nullptr || !edit->edit()->isEnabled()) continue;
        const QString folder = edit->dir();
        if (folder.isEmpty()) {
            // The tool tip names the field in the message, since a blank field has no path to
            // show.
            unspecified.append(edit->toolTip());
            continue;
        }
        if (QDir(folder).exists()) continue;
        // mkpath() creates missing parents as well. The folder is then looked up again, and a
        // failure of either step puts it on the list.
        if (!QDir().mkpath(folder) || !QDir(folder).exists()) failed.append(QDir::toNativeSeparators(folder));
    }
    QString message;
    if (!unspecified.isEmpty()) {
        message += unspecified.size() == 1 ? dirEditText("Please specify the following folder:")
                                           : dirEditText("Please specify the following folders:");
        for (const QString& name : unspecified) message += QStringLiteral("\n* ") + name;
    }
    if (!failed.isEmpty()) {
        if (!message.isEmpty()) message += QStringLiteral("\n\n");
        if (failed.size() == 1) {
            message += dirEditText("The folder: ") + failed.front() + QStringLiteral("\n") + dirEditText("does not exist and ") +
                       dirEditText("Brelka Video") + dirEditText(" has failed to create it.\n") + dirEditText("Please specify a valid folder.");
        } else {
            message += dirEditText("The following folders:");
            for (const QString& path : failed) message += QStringLiteral("\n* ") + path;
            message += QStringLiteral("\n") + dirEditText("do not exist and ") + dirEditText("Brelka Video") +
                       dirEditText(" has failed to create them.\n") + dirEditText("Please specify valid directories.");
        }
    }
    return message;
}

}  // namespace brelka
