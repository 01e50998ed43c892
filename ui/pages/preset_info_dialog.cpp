/*
 * Shows a preset's description in a dialog, either for editing or read-only, and keeps edited text
 * within a number of UTF-8 bytes. The constructor builds the form, adapts it to the mode and
 * restores the height stored by the destructor of an earlier dialog. While the user types,
 * onTextChanged shortens the text with fittedToUtf8Bytes and keeps the Apply button in step with
 * whether anything differs from the opening text. When the dialog appears, showEvent centres it
 * and moves it off the editor's viewer.
 */
#include "ui/pages/preset_info_dialog.h"

#include "app/application.h"
#include "app/settings/settings_values.h"
#include "ui/common/dialog_placement.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/viewer_frame.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace brelka {
namespace {

// Texts of the form, translated in its context.
QString formText(const char* text) { return QCoreApplication::translate("presetInfoDialog", text); }

// Returns its argument, so an object can be created, named and stored in one expression. It serves
// layouts as well as widgets.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Bytes of the UTF-8 form of one code point.
int utf8Length(char32_t codePoint) {
    // The bounds are the first code points that need one byte more: "a" (U+0061) takes 1, "é"
    // (U+00E9) 2, "€" (U+20AC) 3, and characters from U+10000 on take 4.
    if (codePoint < 0x80) return 1;
    if (codePoint < 0x800) return 2;
    if (codePoint < 0x10000) return 3;
    return 4;
}

}  // namespace

void Ui_presetInfoDialog::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("presetInfoDialog"));
    dialog->resize(600, 400);
    dialog->setMinimumSize(600, 400);
    // With the minimum width of 600 this leaves the height alone adjustable; the dialog's
    // constructor later puts a measured minimum width in place of the 600.
    dialog->setMaximumWidth(600);
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    dialog->setSizeGripEnabled(true);

    verticalLayout = named(new QVBoxLayout(dialog), "verticalLayout");
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(9, 9, 9, 6);

    commentTextEdit = named(new QPlainTextEdit(dialog), "commentTextEdit");
    QFont font = commentTextEdit->font();
    font.setPointSize(10);
    commentTextEdit->setFont(font);
    commentTextEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The tab stop is in pixels, not in characters.
    commentTextEdit->setTabStopDistance(15);
    verticalLayout->addWidget(commentTextEdit);

    doNotShowCheckBox = named(new QCheckBox(dialog), "doNotShowCheckBox");
    verticalLayout->addWidget(doNotShowCheckBox);

    buttonBox = named(new QDialogButtonBox(dialog), "buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttonBox->setCenterButtons(true);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QWidget::setTabOrder(commentTextEdit, doNotShowCheckBox);
    QWidget::setTabOrder(doNotShowCheckBox, buttonBox);
}

void Ui_presetInfoDialog::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(formText("Preset Description"));
    doNotShowCheckBox->setText(formText("Do not show this dialog on preset load"));
    doNotShowCheckBox->setToolTip(
        formText("Do not show description of loaded preset.\nYou can re-enable this option in Preferences > Folders."));
}

PresetInfoDialog::PresetInfoDialog(QWidget* parent, const QString& text, int maxLength, bool viewOnly)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      DPICapable(this),
      openingText_(text),
      maxLength_(maxLength) {
    // The form must exist before anything below touches its members. The text is set before
    // textChanged is connected, so opening the dialog does not count as an edit.
    setupUi(this);
    commentTextEdit->setPlainText(text);
    commentTextEdit->installEventFilter(this);
    buttonBox->installEventFilter(this);
    connect(commentTextEdit, &QPlainTextEdit::textChanged, this, &PresetInfoDialog::onTextChanged);

    if (viewOnly) {
        commentTextEdit->setReadOnly(true);
        // Replaces the whole button set, so Cancel disappears. applyButton_ stays null in this
        // mode, and onTextChanged tests for that.
        buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    } else {
        doNotShowCheckBox->hide();
        applyButton_ = buttonBox->button(QDialogButtonBox::Ok);
        applyButton_->setText(formText("&Apply"));
        // There is nothing to apply until the text differs from the opening text.
        applyButton_->setEnabled(false);
    }

    // These margins replace those of setupUi and must be set before the size hint and the minimum
    // width are computed, since both include them.
    verticalLayout->setContentsMargins(16, 14, 16, 1);
    buttonBox->setCenterButtons(false);

    const QSize hint = sizeHint();
    int height = hint.height();
    // Without a settings store, or without a stored height, the height falls back to the size
    // hint.
    if (const QSettings* store = mainStore()) height = readInt(*store, QLatin1String(kHeightKey), hint.height());
    resize(hint.width(), height);

    const QMargins margins = verticalLayout->contentsMargins();
    const int lineWidth = QFontMetrics(commentTextEdit->font()).horizontalAdvance(QString::fromLatin1(kSampleLine));
    // The sample line has to fit without horizontal scrolling, so the width of a scroll bar and
    // both side margins are added to the text's width.
    setMinimumWidth(lineWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + margins.left() + margins.right());

    setWindowIcon(createIcon(QStringLiteral("InfoPreset.png")));

    // Until the dialog is placed the scroll bars would only make the layout jump.
    commentTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    commentTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

PresetInfoDialog::~PresetInfoDialog() {
    // Runs however the dialog was closed, also after Cancel. geometry() leaves out the window
    // frame, just as resize() in the constructor does, so the height does not grow from one dialog
    // to the next.
    if (QSettings* store = mainStore()) writeInt(*store, QLatin1String(kHeightKey), geometry().height());
}

QString PresetInfoDialog::text() const { return commentTextEdit->toPlainText(); }

bool PresetInfoDialog::doNotShowChecked() const { return doNotShowCheckBox->isChecked(); }

// Walks the text by code point and stops before the first one that would exceed the limit. "aé€"
// with a limit of 4 takes 1 + 2 bytes, finds that 3 more would make 6, and returns "aé", leaving
// one byte unused. A limit of 0 gives an empty text.
QString PresetInfoDialog::fittedToUtf8Bytes(const QString& text, int maxBytes) {
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        int units = 1;
        char32_t codePoint = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            // A surrogate pair is one character of four bytes but two QChars; stepping over both
            // keeps the cut from splitting it.
            units = 2;
        } else if (text.at(i).isSurrogate()) {
            // A lone surrogate is written as the replacement character (three bytes).
            codePoint = 0xFFFD;
        }
        const int length = utf8Length(codePoint);
        if (bytes + length > maxBytes) break;
        bytes += length;
        i += units;
    }
    return text.left(i);
}

// Handles typing and pasting alike. What is cut is the end of the text, wherever the new
// characters were inserted.
void PresetInfoDialog::onTextChanged() {
    const QString current = commentTextEdit->toPlainText();
    if (current.toUtf8().size() > maxLength_) {
        const QString fitted = fittedToUtf8Bytes(current, maxLength_);
        {
            // setPlainText would emit textChanged and enter this slot again; the blocker prevents
            // that.
            const QSignalBlocker blocker(commentTextEdit);
            commentTextEdit->setPlainText(fitted);
        }
        // Replacing the whole text puts the cursor at the start, so it is moved to the end for the
        // user to go on from there.
        commentTextEdit->moveCursor(QTextCursor::End);
    }
    // Reads the text again, as it may just have been shortened. Typing the opening text back
    // disables the button again.
    if (applyButton_ != nullptr) applyButton_->setEnabled(commentTextEdit->toPlainText() != openingText_);
}

bool PresetInfoDialog::eventFilter(QObject* watched, QEvent* event) {
    // Escape is already taken at ShortcutOverride, which Qt sends to the focused widget before it
    // looks for shortcuts, so a shortcut on the same key cannot get ahead of the dialog.
    if ((watched == commentTextEdit || watched == buttonBox) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PresetInfoDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreDialog(this);
    // Keep the viewer of the current page visible: the dialog goes to its left where it
    // would cover it.
    BaseFiltrationTaskEditorForm* editor = currentEditorForm();
    CommonEditorPage* page = editor != nullptr ? editor->currentPage() : nullptr;
    if (page != nullptr && page->viewerFrame != nullptr) {
        const int viewerLeft = page->viewerFrame->mapToGlobal(QPoint(0, 0)).x();
        const QRect frame = frameGeometry();
        if (frame.right() > viewerLeft) {
            // With the viewer at 700 and a frame from 500 to 1099 the dialog moves left by 1100 -
            // 700 = 400 to x = 100 and ends at 699, just beside the viewer. The limit 0 keeps the
            // title's start reachable, even if some overlap then remains.
            const int x = std::max(0, frame.left() - (frame.right() + 1 - viewerLeft));
            move(x, pos().y());
        }
    }
    commentTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    commentTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

}  // namespace brelka
