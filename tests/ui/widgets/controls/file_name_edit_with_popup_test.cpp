// The file-name field with its folder menu: the shown name, the menu of a folder in the
// default folder order, sub-folders read on hover, the empty-folder message, the chosen
// file, names shown literally, and a widget destroyed while its menu runs.
#include "ui/widgets/controls/file_name_edit_with_popup.h"

#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/folder_menu.h"
#include "ui/widgets/style/application_stylist.h"

#include "ui/common/hooks.h"
#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/controls/dir_edit.h"
#include "tools/ui-gallery/samples.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

// Runs the file-name field and its folder menu on real files in a temporary folder that each test
// gets anew. The folder menu is first built and hovered directly; then the whole field is clicked,
// with the hook that runs a menu replaced so that nothing blocks. The field asks for its folder
// through a signal whose argument the receiver fills in, builds the menu, runs it and reports the
// chosen path. The last test compares both folder fields with stored pictures in two themes.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Lists the entries that stand for a file or folder. Separators and actions without data are left
// out, so the result can be shorter than the menu's own action list.
QStringList texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator() && action->data().isValid()) out.append(action->text());
    return out;
}

class FileNameEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        stylist_ = std::make_unique<ApplicationStylist>(nullptr);
        // A fatal failure in SetUp() keeps the test body from running, so no test works on a
        // folder that could not be made.
        ASSERT_TRUE(root_.isValid());
    }
    void TearDown() override { stylist_.reset(); }

    std::unique_ptr<ApplicationStylist> stylist_;
    QTemporaryDir root_;
};

TEST_F(FileNameEditTest, TheNameLosesTheFieldsExtensionInAnyCase) {
    FileNameEditWithPopup field;
    field.setExtension(QStringLiteral("dnp"));
    field.setNotReadyText(QStringLiteral("profile not ready"));
    EXPECT_EQ(field.nameLabel()->text(), QStringLiteral("profile not ready"));
    // The extension is given without its dot and compared without regard to case, so ".DNP" is
    // removed as well.
    field.setFile(QStringLiteral("/profiles/Camera.DNP"), false, false);
    EXPECT_EQ(field.nameLabel()->text(), QStringLiteral("Camera"));
    field.setFile(QStringLiteral("/profiles/Camera.DNP"), false, true);
    // The last argument adds the star after the shortened name.
    EXPECT_EQ(field.nameLabel()->text(), QStringLiteral("Camera *"));
    field.setFile(QStringLiteral("/profiles/Camera.kfp"), false, false);
    // Another extension is part of the shown name and stays.
    EXPECT_EQ(field.nameLabel()->text(), QStringLiteral("Camera.kfp"));
    // Shown literally, also in the tool tip.
    field.setFile(QStringLiteral("/p/<b>Bold & Co.dnp"), false, false);
    EXPECT_EQ(field.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(field.nameLabel()->text(), QStringLiteral("<b>Bold & Co"));
    // The label is plain text, but the tool tip is read as rich text, so there the brackets have
    // to be escaped to show as typed.
    EXPECT_TRUE(field.nameLabel()->toolTip().contains(QStringLiteral("&lt;b&gt;")));
    EXPECT_EQ(field.findChild<QFrame*>(QStringLiteral("fileNameFrame"))->frameShadow(), QFrame::Sunken);
    EXPECT_NE(field.findChild<QToolButton*>(QStringLiteral("navigateButton")), nullptr);
}

TEST_F(FileNameEditTest, TheDefaultFolderOrderAndFoldersReadOnHover) {
    const QString r = root_.path();
    // Made in an order that is neither alphabetical nor the expected one, so a menu that kept the
    // order of creation would fail.
    for (const char* folder : {"Advanced", "Zeta", "General"}) ASSERT_TRUE(QDir(r).mkdir(QString::fromLatin1(folder)));
    touch(r + QStringLiteral("/a.dnp"));
    touch(r + QStringLiteral("/General/g & h.dnp"));
    // Does not match the "*.dnp" filter, so it must not turn up in either menu.
    touch(r + QStringLiteral("/General/skip.txt"));
    touch(r + QStringLiteral("/Advanced/adv.dnp"));
    touch(r + QStringLiteral("/Zeta/z.dnp"));

    FolderMenuManager manager(QStringLiteral("*.dnp"), r);
    ActionsMenu menu;
    // With sections the files of the sub-folders are put into this one menu, and a single "&" is
    // doubled because Qt would take it as a shortcut mark.
    manager.buildMenu(&menu, true, &presetFolderOrder, QString());
    // Sections from sub-folders in the order General, Advanced, Zeta after the root's file.
    EXPECT_EQ(texts(&menu), (QStringList{QStringLiteral("a"), QStringLiteral("g && h"), QStringLiteral("adv"),
                                         QStringLiteral("z")}));

    // Without sections: folders as sub-menus, folders first by name.
    FolderMenuManager plain(QStringLiteral("*.dnp"), r);
    ActionsMenu top;
    plain.buildMenu(&top, false, nullptr, QString());
    EXPECT_EQ(texts(&top), (QStringList{QStringLiteral("Advanced"), QStringLiteral("General"), QStringLiteral("Zeta"),
                                        QStringLiteral("a")}));
    // The position in texts() is used as a position in actions(). That holds only because this
    // menu has no separators or entries without data before the folder.
    QAction* general = top.actions().at(texts(&top).indexOf(QStringLiteral("General")));
    ASSERT_NE(general->menu(), nullptr);
    EXPECT_TRUE(general->menu()->actions().isEmpty()) << "read only when opened";
    emit top.hovered(general);
    // The second hover must not read the folder again, or its file would be listed twice.
    emit top.hovered(general);
    EXPECT_EQ(texts(general->menu()), QStringList{QStringLiteral("g && h")});

    QSignalSpy chosen(&plain, &FolderMenuManager::fileSelected);
    // The action sits in a sub-menu, yet the choice is reported by the manager that built the top
    // menu.
    general->menu()->actions().last()->trigger();
    ASSERT_EQ(chosen.count(), 1);
    // The path carries the real file name with one "&", not the text of the entry.
    EXPECT_EQ(chosen.at(0).at(0).toString(), QFileInfo(r + QStringLiteral("/General/g & h.dnp")).absoluteFilePath());
}

TEST_F(FileNameEditTest, PresetFolderOrder) {
    const QString r = root_.path();
    for (const char* folder : {"Advanced", "Zeta", "General"}) ASSERT_TRUE(QDir(r).mkdir(QString::fromLatin1(folder)));
    touch(r + QStringLiteral("/a.dnp"));
    // Without NoDotAndDotDot the folder itself and its parent would be sorted in as well.
    QFileInfoList entries = QDir(r).entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    // std::sort needs a strict order: the function must return false for two equal entries.
    std::sort(entries.begin(), entries.end(), &presetFolderOrder);
    QStringList names;
    for (const QFileInfo& entry : entries) names.append(entry.fileName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("General"), QStringLiteral("Advanced"), QStringLiteral("Zeta"),
                                  QStringLiteral("a.dnp")}));
}

TEST_F(FileNameEditTest, AMissingRootShowsTheMessageThenClearsTheButtonsTip) {
    FileNameEditWithPopup field;
    field.setExtension(QStringLiteral("dnp"));
    field.setEmptyFolderMessage(QStringLiteral("No profiles in %1"));
    const QString missing = root_.path() + QStringLiteral("/missing");
    // The folder is passed by reference, so the receiver's answer is there as soon as the signal
    // returns.
    QObject::connect(&field, &FileNameEditWithPopup::beforeShowMenu, [&](QString& folder) { folder = missing; });
    bool menuRan = false;
    UiHooks hooks = defaultUiHooks();
    hooks.runMenu = [&](QMenu*, const QPoint&) -> QAction* {
        menuRan = true;
        return nullptr;
    };
    ScopedUiHooks scoped(hooks);
    field.show();
    field.navigateButton()->click();
    // There is nothing to list, so the message takes the place of the menu and the hook must not
    // be called.
    EXPECT_FALSE(menuRan);
    EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText(QStringLiteral("No profiles in ") + QDir::toNativeSeparators(missing)));
    EXPECT_TRUE(field.navigateButton()->toolTip().isEmpty());
}

TEST_F(FileNameEditTest, ChoosingAFileEmitsItsPathAndAWidgetDestroyedMeanwhileEndsCleanly) {
    touch(root_.path() + QStringLiteral("/Camera.dnp"));
    auto field = std::make_unique<FileNameEditWithPopup>();
    field->setExtension(QStringLiteral("dnp"));
    QObject::connect(field.get(), &FileNameEditWithPopup::beforeShowMenu, [&](QString& folder) { folder = root_.path(); });
    QSignalSpy chosen(field.get(), &FileNameEditWithPopup::fileSelected);
    UiHooks hooks = defaultUiHooks();
    // Stands in for the blocking menu: it triggers the last entry, the only file, as a click
    // would.
    hooks.runMenu = [](QMenu* menu, const QPoint&) -> QAction* {
        QAction* file = menu->actions().last();
        file->trigger();
        return file;
    };
    {
        // The inner block ends these hooks before the second set is put in place.
        ScopedUiHooks scoped(hooks);
        field->navigateButton()->click();
    }
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QFileInfo(root_.path() + QStringLiteral("/Camera.dnp")).absoluteFilePath());

    // The runner destroys the widget while "the menu runs".
    hooks.runMenu = [&field](QMenu* menu, const QPoint&) -> QAction* {
        // Destroys the widget inside its own click. The menu has to outlive it, because its
        // actions are read right after, and the code that resumes must not touch the widget.
        field.reset();
        EXPECT_FALSE(menu->actions().isEmpty());
        return nullptr;
    };
    ScopedUiHooks scoped(hooks);
    field->navigateButton()->click();
    // Null only if the hook ran, so this also proves that the menu was opened.
    EXPECT_EQ(field, nullptr);
}

// Both folder fields, empty (with the prompt, not ready) and filled, in a dialog as the
// preferences show them.
std::unique_ptr<QWidget> folderFields() {
    auto root = std::make_unique<QDialog>();
    // The dialog itself must accept the focus, or the test could not take it away from the fields.
    root->setFocusPolicy(Qt::StrongFocus);
    samples::addFolderFields(new QVBoxLayout(root.get()));
    // The width is fixed, while the height follows what the fields ask for.
    root->resize(300, root->sizeHint().height());
    return root;
}

TEST_F(FileNameEditTest, TheFolderFieldsMatchTheirPictures) {
    test::QtWarningScope warnings;
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        stylist_->setColorTheme(setting);
        // Made anew on each pass, after the theme is set.
        const std::unique_ptr<QWidget> widget = folderFields();
        widget->show();
        // No field has the focus, so the empty one shows its prompt.
        widget->setFocus();
        QCoreApplication::processEvents();
        // findChild() gives one field, and this has to be the empty one; its prompt is part of the
        // picture.
        ASSERT_TRUE(widget->findChild<DirEdit*>()->promptShown());
        EXPECT_TRUE(test::matchesGolden(test::grabImage(widget.get()),
                                        QStringLiteral("widgets/folder_fields_%1").arg(QLatin1String(theme))));
    }
    stylist_->setColorTheme(0);
}

}  // namespace
}  // namespace brelka
