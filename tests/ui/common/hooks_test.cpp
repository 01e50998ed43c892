/*
 * Replaces the record of UI hooks with test functions, so that file dialogs, menus and folder
 * choosers are answered without opening anything. Each test copies the default record, changes the
 * entries it needs and installs the copy through a scope object. The calls then show what reaches
 * a hook and how its answer comes back to the caller.
 */
#include "ui/common/file_dialogs.h"
#include "ui/common/hooks.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace brelka {
namespace {

TEST(FileDialogs, TrimThePathAndPassTheRequestOn) {
    // Starting from the defaults keeps the untouched entries callable.
    UiHooks hooks = defaultUiHooks();
    FileDialogRequest seen;
    hooks.openFileName = [&seen](const FileDialogRequest& r) {
        seen = r;
        // The pointer is optional: a caller that does not ask for the chosen filter leaves it
        // null.
        if (r.selectedFilter != nullptr) {
            *r.selectedFilter = QStringLiteral("Device Noise Profile (*.dnp)");
        }
        // Spaces, tab and line break at the ends must go, while the space inside "a b.dnp" must
        // stay.
        return QStringLiteral("  /tmp/a b.dnp \t\n");
    };
    hooks.saveFileName = [](const FileDialogRequest&) { return QStringLiteral(" /tmp/c.kfp  "); };
    ScopedUiHooks scope(hooks);

    QString filter = QStringLiteral("All (*)");
    EXPECT_EQ(openFileDialog(nullptr, QStringLiteral("Open"), QStringLiteral("/tmp"),
                             QStringLiteral("Device Noise Profile (*.dnp)"), &filter,
                             QFileDialog::DontUseNativeDialog),
              QStringLiteral("/tmp/a b.dnp"));
    EXPECT_EQ(seen.caption, QStringLiteral("Open"));
    EXPECT_EQ(seen.folder, QStringLiteral("/tmp"));
    EXPECT_EQ(seen.options, QFileDialog::DontUseNativeDialog);
    // The filter goes both ways: it held "All (*)" before the call and now holds the hook's
    // choice.
    EXPECT_EQ(filter, QStringLiteral("Device Noise Profile (*.dnp)"));
    EXPECT_EQ(saveFileDialog(nullptr, QString(), QString(), QString()), QStringLiteral("/tmp/c.kfp"));
}

TEST(FileDialogs, CancelGivesAnEmptyPath) {
    UiHooks hooks = defaultUiHooks();
    // An empty string stands for a cancelled dialog and must come through the trimming still
    // empty.
    hooks.openFileName = [](const FileDialogRequest&) { return QString(); };
    hooks.saveFileName = [](const FileDialogRequest&) { return QString(); };
    ScopedUiHooks scope(hooks);
    EXPECT_TRUE(openFileDialog(nullptr, QString(), QString(), QString()).isEmpty());
    EXPECT_TRUE(saveFileDialog(nullptr, QString(), QString(), QString()).isEmpty());
}

TEST(UiHooks, MenuRunnerAndFolderChooserAreAnsweredThroughTheRecord) {
    QMenu menu;
    QAction* second = nullptr;
    menu.addAction(QStringLiteral("first"));
    second = menu.addAction(QStringLiteral("second"));

    UiHooks hooks = defaultUiHooks();
    QPoint seenAt;
    hooks.runMenu = [&](QMenu* m, const QPoint& at) {
        seenAt = at;
        // Picks the second action directly, so no menu opens and no event loop has to be ended.
        return m->actions().at(1);
    };
    hooks.existingFolder = [](QWidget*, const QString& caption, const QString& folder,
                              QFileDialog::Options) { return folder + QLatin1Char('/') + caption; };
    {
        ScopedUiHooks scope(hooks);
        EXPECT_EQ(uiHooks().runMenu(&menu, QPoint(3, 4)), second);
        EXPECT_EQ(seenAt, QPoint(3, 4));
        // The hook joins folder and caption, so the result proves that both arrived in the right
        // order.
        EXPECT_EQ(uiHooks().existingFolder(nullptr, QStringLiteral("Presets"), QStringLiteral("/x"), {}),
                  QStringLiteral("/x/Presets"));
    }
    // Without an installed opener the example dialog does nothing.
    ASSERT_TRUE(uiHooks().openExampleDialog);
    // No expectation follows; the check is that the call returns.
    uiHooks().openExampleDialog(nullptr, 6);
}

}  // namespace
}  // namespace brelka
