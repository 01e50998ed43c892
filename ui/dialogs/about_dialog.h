// AboutDialog: the frameless about box: the product logo, title and version, a link to the
// product web site and one to the how-to-use page, and an OK button. The editor's About
// action runs it modally (through uiHooks().runAboutDialog) and destroys it afterwards. It
// keeps its own green palette, freezes its labels' colours at construction and paints the
// version panel's background again after every style change.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include "ui_about_dialog.h"

#include <QDialog>

class QMouseEvent;
class QShowEvent;

// In the global namespace: the application style sheet selects the box's labels by the
// class name ("AboutDialog QLabel"), which a class inside brelka would not answer.
class AboutDialog : public QDialog, public Ui_aboutDialog, public brelka::DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // The parent is chosen by dialogParent; the box places itself on the editor window's
    // screen, or on the screen of the editor's stored placement.
    explicit AboutDialog(QWidget* parent);

protected:
    // A click does not close the box.
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Showing keeps the place the constructor chose.
    void showEvent(QShowEvent* event) override;

public slots:
    void copyrightLabelLinkActivated();
    void howToUseLabelLinkActivated();
    void onStylistStyleChanged();

private:
    void paintPanelBackground();
    void place();
};

namespace brelka {

using ::AboutDialog;

// "5.6.1" -> "5.6.1.0": the version's numbers padded to four.
QString buildNumberText(const QString& version);

}  // namespace brelka
