// The folder field: normalised paths, the prompt and its colours, browsing through the
// folder chooser, and the folder check over several fields.
#include "ui/widgets/controls/dir_edit.h"

#include "ui/widgets/style/application_stylist.h"

#include "tools/uiauto/ui_automation.h"
#include "ui/common/hooks.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

// Drives the folder field from outside: through its path, its inner edit and its browse button,
// with a spy counting the change signals. The fixture keeps a stylist alive around each test, and
// the colour tests look for that stylist's error colour in the edit's style sheet. The second half
// is table driven: each row of fields is turned into real folder fields below a temporary folder,
// and the message from the folder check is compared as a whole.
class DirEditTest : public ::testing::Test {
protected:
    void SetUp() override { stylist_ = std::make_unique<ApplicationStylist>(nullptr); }
    // The fields are locals of the test bodies, so they are gone before the stylist is released
    // here.
    void TearDown() override { stylist_.reset(); }

    // This is the whole style sheet of the edit, so callers search it for a colour instead of
    // comparing it.
    QString colourOf(const DirEdit& edit) const { return edit.edit()->styleSheet(); }
    QString errorColour() const { return stylist_->colors().errorLabelColor.name(); }

    std::unique_ptr<ApplicationStylist> stylist_;
};

TEST_F(DirEditTest, SetDirStoresTheBarePathAndSignalsOnce) {
    DirEdit edit;
    QSignalSpy changed(&edit, &DirEdit::dirChanged);
    // Both the outer spaces and the last slash have to go, and doing both still counts as one
    // change.
    edit.setDir(QStringLiteral("  /data/profiles/  "));
    EXPECT_EQ(edit.dir(), QStringLiteral("/data/profiles"));
    EXPECT_EQ(changed.count(), 1);
    // The path is kept with forward slashes while the edit shows the platform's own separators, so
    // the two strings differ on Windows.
    EXPECT_EQ(edit.edit()->text(), QDir::toNativeSeparators(QStringLiteral("/data/profiles")));
    EXPECT_FALSE(edit.promptShown());
}

TEST_F(DirEditTest, ThePromptShowsOnlyWhileEmptyUnfocusedAndNotHovered) {
    DirEdit edit;
    // The field has not been shown, so it cannot have the focus yet. The steps below start from
    // the prompt, hence the assertion that stops the test.
    ASSERT_TRUE(edit.promptShown());
    // The prompt is real text in the edit, not a placeholder, so text() returns it. The path has
    // to be read from dir().
    EXPECT_EQ(edit.edit()->text(), QStringLiteral("Please specify a valid folder"));
    EXPECT_TRUE(colourOf(edit).contains(errorColour()));

    // A drag over the field: the empty path in the normal colour.
    QMimeData data;
    data.setText(QStringLiteral("/somewhere"));
    // The event is sent straight to the inner edit. It does not own the mime data, which therefore
    // has to outlive it.
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit.edit(), &enter);
    EXPECT_FALSE(edit.promptShown());
    EXPECT_TRUE(edit.edit()->text().isEmpty());
    EXPECT_FALSE(colourOf(edit).contains(errorColour()));
    // Nothing was dropped, so the path is still empty and the prompt comes back.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(edit.edit(), &leave);
    EXPECT_TRUE(edit.promptShown());

    // Focus: the same.
    edit.show();
    edit.activateWindow();
    edit.edit()->setFocus();
    // Focus arrives through the event loop, so it has to be waited for. Without it the three
    // checks below would test nothing.
    ASSERT_TRUE(uiauto::waitFor([&] { return edit.edit()->hasFocus(); }));
    EXPECT_FALSE(edit.promptShown());
    EXPECT_TRUE(edit.edit()->text().isEmpty());
    EXPECT_FALSE(colourOf(edit).contains(errorColour()));
}

TEST_F(DirEditTest, TypingConvertsSeparatorsAndBrowsingTakesTheChosenFolder) {
    DirEdit edit;
    QSignalSpy changed(&edit, &DirEdit::dirChanged);
    edit.edit()->setText(QStringLiteral("/typed/folder/"));
    // setText() does not emit textEdited, so the signal is raised by hand to take the route of a
    // user's typing.
    emit edit.edit()->textEdited(edit.edit()->text());
    EXPECT_EQ(edit.dir(), QStringLiteral("/typed/folder"));
    EXPECT_EQ(changed.count(), 1);

    QString started;
    UiHooks hooks = defaultUiHooks();
    QString answer = QStringLiteral("/chosen/one/");
    // The lambda holds started and answer by reference, so clearing answer later turns the next
    // call into a cancelled one.
    hooks.existingFolder = [&](QWidget*, const QString&, const QString& folder, QFileDialog::Options) {
        started = folder;
        return answer;
    };
    ScopedUiHooks scoped(hooks);
    edit.browseButton()->click();
    // The chooser starts from the text as typed, with its last slash, although dir() has already
    // dropped it.
    EXPECT_EQ(started, QStringLiteral("/typed/folder/"));
    EXPECT_EQ(edit.dir(), QStringLiteral("/chosen/one"));
    EXPECT_EQ(changed.count(), 2);
    // A double click in the edit browses too; cancelling changes nothing.
    answer.clear();
    emit edit.edit()->mouseDoubleClicked();
    // The changed starting folder proves that the chooser ran again; the unchanged path and count
    // then come from the empty answer.
    EXPECT_EQ(started, QStringLiteral("/chosen/one"));
    EXPECT_EQ(edit.dir(), QStringLiteral("/chosen/one"));
    EXPECT_EQ(changed.count(), 2);
}

// Folder-check cases: each field's folder (a name under the temporary folder, "" empty,
// "file/x" under a plain file, which cannot be created also as root), enabled or not.
struct Field {
    // Set as the field's tool tip, which is the name the message uses for an empty field. A folder
    // that cannot be created is listed by its path instead.
    const char* tip;
    const char* folder;
    bool enabled = true;
};

struct CheckCase {
    const char* name;
    std::vector<Field> fields;
    const char* expected;  // %T: the temporary folder in native form
};

// Wording and line breaks are part of each case: one empty field gives "folder:", two give
// "folders:", and a blank line parts the empty fields from the failed ones.
const CheckCase kCheckCases[] = {
    {"AllFine", {{"Profiles", "existing"}}, ""},
    {"ADisabledEmptyFieldIsNeverReported", {{"Presets", "", false}, {"Profiles", "existing"}}, ""},
    {"ACreatableFolderPasses", {{"Profiles", "new/deeper"}}, ""},
    {"OneEmptyField", {{"Profile folder", ""}}, "Please specify the following folder:\n* Profile folder"},
    {"TwoEmptyFields",
     {{"Profile folder", ""}, {"Preset folder", ""}},
     "Please specify the following folders:\n* Profile folder\n* Preset folder"},
    {"OneFolderCannotBeCreated",
     {{"Profiles", "file/x"}},
     "The folder: %T/file/x\ndoes not exist and Brelka Video has failed to create it.\nPlease specify a valid folder."},
    {"TwoFoldersCannotBeCreated",
     {{"Profiles", "file/x"}, {"Presets", "file/y"}},
     "The following folders:\n* %T/file/x\n* %T/file/y\ndo not exist and Brelka Video has failed to create them.\n"
     "Please specify valid directories."},
    {"BothParagraphs",
     {{"Profile folder", ""}, {"Presets", "file/y"}},
     "Please specify the following folder:\n* Profile folder\n\nThe folder: %T/file/y\ndoes not exist and Brelka "
     "Video has failed to create it.\nPlease specify a valid folder."},
};

class FolderCheck : public DirEditTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(FolderCheck, Case) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("existing")));
    QFile file(root.path() + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The fields have no Qt parent, so this vector is their only owner. The list beside it holds
    // plain pointers for the check.
    std::vector<std::unique_ptr<DirEdit>> owned;
    QList<DirEdit*> edits;
    for (const Field& field : GetParam().fields) {
        owned.push_back(std::make_unique<DirEdit>());
        DirEdit* edit = owned.back().get();
        edit->setToolTip(QString::fromUtf8(field.tip));
        // An empty name must skip the call: joined to the root it would name the temporary folder
        // itself, and the field would not be empty.
        if (*field.folder != '\0') edit->setDir(root.path() + QLatin1Char('/') + QString::fromUtf8(field.folder));
        // Only the inner edit is disabled, and that alone takes an empty field out of the check.
        edit->edit()->setEnabled(field.enabled);
        edits.append(edit);
    }
    QString expected = QString::fromUtf8(GetParam().expected);
    expected.replace(QStringLiteral("%T"), QDir::toNativeSeparators(root.path()));
    EXPECT_EQ(checkFolders(edits), expected);
    for (const DirEdit* edit : edits) {
        if (edit->dir().isEmpty() || edit->dir().contains(QStringLiteral("/file/"))) continue;
        // "new/deeper" did not exist before the check, so finding it here shows that the check
        // created both levels.
        EXPECT_TRUE(QDir(edit->dir()).exists()) << edit->dir().toStdString();
    }
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FolderCheck, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brelka
