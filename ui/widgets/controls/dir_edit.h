// DirEdit: a folder field, a line edit with a browse button "...". Empty, unfocused and not
// hovered by a drag it shows the prompt "Please specify a valid folder" in the error colour;
// typing, browsing (the button or a double click in the edit) and setDir change the folder
// and emit dirChanged(). checkFolders runs the folder check over such fields before the
// folders are used: empty fields are named by their tool tips, missing folders are created.
#pragma once

#include "ui/common/line_edit_ex.h"
#include "ui/widgets/style/dpi_capable.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>

namespace brelka {

class DirEdit : public QWidget, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit DirEdit(QWidget* parent = nullptr);
    ~DirEdit() override;

    // The folder without surrounding blanks and without a trailing "/".
    QString dir() const;
    // Stores the folder so normalised, shows it and emits dirChanged().
    void setDir(const QString& folder);

    void setChooserCaption(const QString& caption) { chooserCaption_ = caption; }
    // Where the chooser starts while the field is empty.
    void setFallbackFolder(const QString& folder) { fallbackFolder_ = folder; }
    void setPromptEnabled(bool enabled);

    LineEditEx* edit() const { return edit_; }
    QToolButton* browseButton() const { return browseButton_; }
    // True while the prompt is shown.
    bool promptShown() const;

signals:
    void dirChanged();

public slots:
    void updateEdit();

private slots:
    void onButtonClicked();
    void onTextEdited(const QString& text);
    void onEditFocusChanged();
    void onEditDragEnterCntChanged();

private:
    QString path_;
    QString chooserCaption_;
    QString promptText_;
    LineEditEx* edit_;
    QToolButton* browseButton_;
    QColor normalTextColor_;
    QString fallbackFolder_;
    bool promptEnabled_ = true;
};

// The folder check: an empty text when every enabled field names a folder that exists (after
// creating the missing ones with their parents), otherwise the message to show.
QString checkFolders(const QList<DirEdit*>& edits);

}  // namespace brelka
