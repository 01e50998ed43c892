// The openers that the dialogs' target puts into the interface's hooks run their dialogs
// modally and answer what the user chose.
#include "ui/dialogs/dialog_openers.h"

#include "ui/common/hooks.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/update_available_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace brelka {
namespace {

// Answers the next modal dialog once the event loop runs it.
template <typename Dialog, typename Answer>
void answerModal(Answer answer, QString* seenTitle) {
    QTimer::singleShot(0, [answer, seenTitle] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        *seenTitle = dialog->windowTitle();
        answer(*dialog);
    });
}

TEST(DialogOpeners, RunTheDialogsModallyAndAnswerTheTick) {
    ScopedUiHooks scope(defaultUiHooks());
    installDialogOpeners();
    QString title;

    answerModal<AboutDialog>([](AboutDialog& box) { box.okButton->click(); }, &title);
    uiHooks().runAboutDialog(nullptr);
    EXPECT_EQ(title, QStringLiteral("About"));

    for (bool tick : {false, true}) {
        answerModal<UpdateAvailableDialog>(
            [tick](UpdateAvailableDialog& dialog) {
                dialog.doNotShowAganCheckBox->setChecked(tick);
                dialog.reject();
            },
            &title);
        EXPECT_EQ(uiHooks().runUpdateAvailableDialog(nullptr, QStringLiteral("5.7.0"), QStringLiteral("<p>New</p>"),
                                                     QStringLiteral("https://www.ostrand.example/buy"), true),
                  tick);
        EXPECT_EQ(title, QStringLiteral("Software Upgrade"));
    }
}

}  // namespace
}  // namespace brelka
