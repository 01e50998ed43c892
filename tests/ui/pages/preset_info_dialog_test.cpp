// The preset description dialog: the byte limit kept while pasting, the apply button, Escape
// as cancel, the remembered height and the two forms.
#include "ui/pages/preset_info_dialog.h"

#include "ui/editor/support/editor_environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace brelka {
namespace {

using test::EditorEnvironment;

// The limit counts UTF-8 bytes, while QString counts UTF-16 units, so a cut at a plain index could
// exceed the limit or split a character.
TEST(PresetInfoDialogFit, KeepsTheLongestPrefixThatFits) {
    const QString e = QString::fromUtf8("\xC3\xA9");           // two bytes
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");    // three bytes
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // four bytes, two UTF-16 units
    struct Case {
        QString text;
        int limit;
        QString expected;
    };
    // A character that does not fit is dropped whole. "ab" and the two-byte letter need 4 bytes,
    // so a limit of 3 leaves "ab" and one byte unused. The clef needs 4 bytes after "a": a limit
    // of 4 drops both of its UTF-16 units, and a limit of 5 keeps both.
    const Case cases[] = {
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abcd"), 3, QStringLiteral("abc")},
        {QStringLiteral("ab") + e, 3, QStringLiteral("ab")},
        {e + e, 3, e},
        {QStringLiteral("a") + euro, 3, QStringLiteral("a")},
        {QStringLiteral("a") + clef, 4, QStringLiteral("a")},
        {QStringLiteral("a") + clef, 5, QStringLiteral("a") + clef},
        {QString(), 0, QString()},
    };
    for (const Case& c : cases) {
        const QString fitted = PresetInfoDialog::fittedToUtf8Bytes(c.text, c.limit);
        EXPECT_EQ(fitted, c.expected) << c.text.toStdString() << " limit " << c.limit;
        // Checked apart from the expected text, so a wrong entry in the table cannot hide a result
        // that is too long.
        EXPECT_LE(fitted.toUtf8().size(), c.limit);
    }
}

class PresetInfoDialogTest : public ::testing::Test {
protected:
    EditorEnvironment env_;
};

TEST_F(PresetInfoDialogTest, PasteOverTheLimitKeepsWholeCharactersWithTheCursorAtTheEnd) {
    PresetInfoDialog dialog(nullptr, QString(), 7, false);
    // "abcde" is five bytes, each "é" two: the third "é" would need bytes 10 and 11.
    const QString e = QString::fromUtf8("\xC3\xA9");
    dialog.commentTextEdit->insertPlainText(QStringLiteral("abcde") + e + e + e);
    // The first accented letter fills bytes 6 and 7. The second would need bytes 8 and 9, so the
    // text ends before it.
    EXPECT_EQ(dialog.text(), QStringLiteral("abcde") + e);
    EXPECT_EQ(dialog.text().toUtf8().size(), 7);
    // The position counts UTF-16 units, so it is 6 here although the text has 7 bytes.
    EXPECT_EQ(dialog.commentTextEdit->textCursor().position(), dialog.text().size());
    EXPECT_TRUE(dialog.applyButton()->isEnabled());
}

TEST_F(PresetInfoDialogTest, TypingAndDeletingDisablesApplyAgain) {
    PresetInfoDialog dialog(nullptr, QStringLiteral("Night"), 2047, false);
    dialog.show();
    ASSERT_NE(dialog.applyButton(), nullptr);
    EXPECT_EQ(dialog.applyButton()->text(), QStringLiteral("&Apply"));
    // Apply is off as long as the text equals the one the dialog was opened with.
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    // isHidden() tells whether the widget itself was hidden, whatever the state of its window, so
    // it also works in the view-only test, where the dialog is never shown.
    EXPECT_TRUE(dialog.doNotShowCheckBox->isHidden());
    dialog.commentTextEdit->setFocus();
    // Puts the cursor behind the text, so that the typed letter is appended and Backspace removes
    // just that letter.
    dialog.commentTextEdit->moveCursor(QTextCursor::End);
    QTest::keyClick(dialog.commentTextEdit, Qt::Key_S);
    EXPECT_EQ(dialog.text(), QStringLiteral("Nights"));
    EXPECT_TRUE(dialog.applyButton()->isEnabled());
    QTest::keyClick(dialog.commentTextEdit, Qt::Key_Backspace);
    EXPECT_EQ(dialog.text(), QStringLiteral("Night"));
    // The comparison is by content: the text was edited twice, but it equals the initial one
    // again, so there is nothing to apply.
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
}

TEST_F(PresetInfoDialogTest, ViewOnlyFormIsReadOnlyWithOneButton) {
    PresetInfoDialog dialog(nullptr, QStringLiteral("Night"), 2047, true);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preset Description"));
    EXPECT_TRUE(dialog.commentTextEdit->isReadOnly());
    // The view-only form has no apply button at all, so callers must expect null here.
    EXPECT_EQ(dialog.applyButton(), nullptr);
    EXPECT_EQ(dialog.buttonBox->buttons().size(), 1);
    EXPECT_FALSE(dialog.doNotShowCheckBox->isHidden());
    EXPECT_EQ(dialog.doNotShowCheckBox->text(), QStringLiteral("Do not show this dialog on preset load"));
    EXPECT_FALSE(dialog.buttonBox->centerButtons());
    EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(16, 14, 16, 1));
    const QFontMetrics metrics(dialog.commentTextEdit->font());
    // The 32 is the sum of the left and right margins of 16, so a whole sample line has room
    // between them.
    EXPECT_GE(dialog.minimumWidth(),
              metrics.horizontalAdvance(QString::fromLatin1(PresetInfoDialog::kSampleLine)) + 32);
}

TEST_F(PresetInfoDialogTest, EscapeCancelsFromTheTextEditInBothForms) {
    for (const bool viewOnly : {false, true}) {
        PresetInfoDialog dialog(nullptr, QStringLiteral("Night"), 2047, viewOnly);
        int result = -1;
        // exec() blocks until the dialog closes, so the key press is queued beforehand and runs
        // inside the dialog's own event loop. The focus is on the text edit, so Escape has to get
        // from there to the dialog.
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.commentTextEdit->setFocus();
            QTest::keyClick(dialog.commentTextEdit, Qt::Key_Escape);
        });
        // A guard: the dialog never outlives a broken Escape.
        QTimer::singleShot(3000, &dialog, [&dialog] { dialog.done(42); });
        result = dialog.exec();
        // The guard closes with 42, which is not Rejected, so a dialog that ignores Escape fails
        // the test instead of hanging it.
        EXPECT_EQ(result, QDialog::Rejected) << "view-only " << viewOnly;
    }
}

TEST_F(PresetInfoDialogTest, HeightChangedByTheUserIsUsedByTheNextDialog) {
    int firstHeight = 0;
    {
        // The inner scope destroys the first dialog before the next one is built, so the height
        // must be kept outside the dialog object.
        PresetInfoDialog dialog(nullptr, QString(), 2047, false);
        firstHeight = dialog.height();
        dialog.show();
        dialog.resize(dialog.width(), firstHeight + 137);
    }
    PresetInfoDialog next(nullptr, QString(), 2047, true);
    // The second dialog is the view-only form and the first was the editing one, so both share one
    // remembered height.
    EXPECT_EQ(next.height(), firstHeight + 137);
}

}  // namespace
}  // namespace brelka
