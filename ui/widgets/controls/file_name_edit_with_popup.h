// FileNameEditWithPopup: the name of the current profile or preset file in a sunken frame
// with a navigate button that pops up a menu of the files under a root folder (the owner
// answers beforeShowMenu with it), sub-folders as sub-menus or sections. fileSelected
// carries the chosen file's absolute path. Names and paths show as plain text.
#pragma once

#include "ui/widgets/controls/folder_menu.h"
#include "ui/widgets/style/dpi_capable.h"

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>

namespace brelka {

class FileNameEditWithPopup : public QWidget, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit FileNameEditWithPopup(QWidget* parent = nullptr);

    // The file's name (without the extension when its suffix is the field's, any case),
    // " *" after it when modified; or the not-ready texts.
    void setFile(const QString& path, bool notReady, bool modified);

    void setExtension(const QString& extension) { extension_ = extension; }
    void setNotReadyText(const QString& text);
    void setNotReadyToolTip(const QString& toolTip);
    void setNavigateToolTip(const QString& toolTip);
    void setButtonIconName(const QString& name);
    // "%1" takes the root folder in native form.
    void setEmptyFolderMessage(const QString& message) { emptyFolderMessage_ = message; }
    void setFolderTitle(const QString& title) { folderTitle_ = title; }
    void setSectionsFromSubfolders(bool on) { sections_ = on; }
    void setFolderOrder(FolderOrder order) { order_ = order; }

    QLabel* nameLabel() const { return label_; }
    QToolButton* navigateButton() const { return button_; }

signals:
    void fileSelected(const QString& fileName);
    void beforeShowMenu(QString& rootFolder);

private slots:
    void onNavigateButtonClicked();
    void onStylistStyleChanged();

private:
    void applyLabel();
    void updateButtonIcon();

    QFrame* frame_;
    QLabel* label_;
    QToolButton* button_;
    QString extension_;
    QString nameText_;
    QString pathToolTip_;
    QString notReadyText_;
    QString notReadyToolTip_;
    QString buttonIconName_ = QStringLiteral("ProfilePopupButton%1.png");
    QString buttonToolTip_;
    bool notReady_ = true;
    bool error_ = false;
    bool sections_ = false;
    FolderOrder order_ = nullptr;
    QString emptyFolderMessage_;
    QString folderTitle_;
};

}  // namespace brelka
