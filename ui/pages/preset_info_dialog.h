// PresetInfoDialog: shows and edits the free-text description a filter preset carries. For
// editing the user confirms with "&Apply"; view-only (after a preset with a description was
// loaded) it offers "Do not show this dialog on preset load". The dialog never touches the
// preset: the caller reads text() and doNotShowChecked() after it closes. The text is kept
// within a limit of bytes of its UTF-8 form while the user types or pastes.
//
//   PresetInfoDialog dialog(page, description, 2047, false);
//   if (dialog.exec() == QDialog::Accepted) use(dialog.text());
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QDialogButtonBox;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace brelka {

// The dialog's form, object by object.
class Ui_presetInfoDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QPlainTextEdit* commentTextEdit = nullptr;
    QCheckBox* doNotShowCheckBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class PresetInfoDialog : public QDialog, public Ui_presetInfoDialog, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    static constexpr char kHeightKey[] = "PresetInfoDlgHeight";
    // The line whose width, in the text edit's font, the dialog is at least wide.
    static constexpr char kSampleLine[] =
        "        Spatial  >  Spatial Filter  >  Noise Reduction Amount  >  Components  >  Very Low  =  100%";

    PresetInfoDialog(QWidget* parent, const QString& text, int maxLength, bool viewOnly);
    // Stores the dialog's height for the next one.
    ~PresetInfoDialog() override;

    QString text() const;
    bool doNotShowChecked() const;
    // The OK button labelled "&Apply" of the editing form; null when view-only.
    QPushButton* applyButton() const { return applyButton_; }
    int maxLength() const { return maxLength_; }

    // The longest prefix of `text` whose UTF-8 form has at most `maxBytes` bytes; a character
    // that does not fit whole is left out whole.
    static QString fittedToUtf8Bytes(const QString& text, int maxBytes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onTextChanged();

private:
    QPushButton* applyButton_ = nullptr;
    QString openingText_;
    int maxLength_ = 0;
};

}  // namespace brelka
