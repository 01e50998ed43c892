// PluginDisabledDialog: tells the user that the plug-in's processing in the host is skipped
// (asking whether to re-enable it, or noting what the host's preview may still show), or
// that it was re-enabled. The editor's window and menu run it modally and act on the answer:
// accepted means "Re-Enable"; "OK", "Keep Skipped", Escape and closing the window reject.
#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Ui {

// The dialog's form, built in code.
class pluginDisabledDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* contentWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;
    QWidget* infoWidget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* infoTextLabel = nullptr;
    QLabel* additionalInfoTextLabel = nullptr;
    QWidget* buttonsWidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* keepDisabledButton = nullptr;
    QPushButton* reenableButton = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

}  // namespace Ui

namespace brelka {

class PluginDisabledDialog : public QDialog, private Ui::pluginDisabledDialog {
    Q_OBJECT

public:
    enum Kind : int {
        AskReEnable = 0,      // "Keep Skipped" or "Re-Enable"
        SkippedNotice = 1,    // processing was just skipped: what the preview may still show
        ReEnabledNotice = 2,  // processing was just re-enabled: what the preview may still show
    };

    PluginDisabledDialog(QWidget* parent, int kind);
    ~PluginDisabledDialog() override;
};

}  // namespace brelka
