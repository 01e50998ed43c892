/*
 * Checks the dialog shown when an address cannot be opened: its text, its buttons, what it copies
 * and how it closes. The address prefix selects one of three message templates and one of two copy
 * labels, and a table of addresses covers that choice. Children are found by object name, so the
 * names in the form are part of what is tested. The clipboard is shared by the whole process, so
 * the tests that copy put it into a known state first.
 */
#include "ui/common/unable_to_open_url_dialog.h"

#include "ui/support/qt_warning_scope.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace brelka {
namespace {

// The %1 in this and the next two templates is replaced by the address through QString::arg.
constexpr char kWeb[] =
    "Brelka Video cannot open default web browser to display\n%1.\n"
    "Please use this URL to display the content manually.";
constexpr char kMail[] =
    "Brelka Video cannot open default email client to create message to %1.\n"
    "Please use this address to send message manually.";
constexpr char kLocation[] =
    "Brelka Video cannot open default application to display\n%1.\n"
    "Please navigate to this location to open the file manually.";
// The blanks at both ends belong to the label and are compared too.
constexpr char kCopyAddress[] = " Copy address to clipboard ";
constexpr char kCopyLocation[] = " Copy location to clipboard ";

// Like button() below, this gives null when no child has that name and type, and the callers
// dereference the result directly.
QLabel* textLabel(UnableToOpenURLDialog& dialog) { return dialog.findChild<QLabel*>(QStringLiteral("textLabel")); }
QPushButton* button(UnableToOpenURLDialog& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

TEST(UnableToOpenURLDialog, TextsButtonsAndClipboardByKind) {
    const struct {
        const char* address;
        const char* text;
        const char* shown;  // the address as the text and the clipboard hold it
        const char* copyButton;
    } cases[] = {
        {"http://www.ostrand.example/a", kWeb, "http://www.ostrand.example/a", kCopyAddress},
        {"https://www.ostrand.example/?s=brvpr05601", kWeb, "https://www.ostrand.example/?s=brvpr05601", kCopyAddress},
        {"mailto:a@b.c?subject=x", kMail, "a@b.c?subject=x", kCopyAddress},
        {"mailto:", kMail, "", kCopyAddress},
        {"mailto:a@b.c:extra", kMail, "a@b.c", kCopyAddress},
        {"HTTP://WWW.OSTRAND.EXAMPLE", kLocation, "HTTP://WWW.OSTRAND.EXAMPLE", kCopyLocation},
        {"/Library/Application Support/Brelka/ReadMe.txt", kLocation,
         "/Library/Application Support/Brelka/ReadMe.txt", kCopyLocation},
        {"https://x.example/<b>bold</b>&amp;", kWeb, "https://x.example/<b>bold</b>&amp;", kCopyAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        test::QtWarningScope warnings;
        // A known text goes in first, so a copy that does nothing is noticed. This matters for
        // "mailto:", where the expected clipboard is empty.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        UnableToOpenURLDialog dialog(nullptr, QString::fromUtf8(c.address));
        EXPECT_EQ(textLabel(dialog)->text(), QString::fromLatin1(c.text).arg(QString::fromUtf8(c.shown)));
        // Plain text keeps the last row's "<b>" and "&amp;" as typed instead of rendering them.
        EXPECT_EQ(textLabel(dialog)->textFormat(), Qt::PlainText);
        EXPECT_EQ(button(dialog, "copyToClipboardButton")->text(), QLatin1String(c.copyButton));
        EXPECT_EQ(button(dialog, "okButton")->text(), QStringLiteral("Close"));
        dialog.copyToClipboard();
        EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Clipboard), QString::fromUtf8(c.shown));
    }
}

TEST(UnableToOpenURLDialog, FormAndFixedSize) {
    UnableToOpenURLDialog dialog(nullptr, QStringLiteral("https://www.ostrand.example"));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("unableToOpenURLDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Warning"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowTitleHint);
    EXPECT_EQ(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);
    // Activating the layout applies the fixed size at once, without showing the dialog.
    dialog.layout()->activate();
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.size(), dialog.sizeHint());
}

TEST(UnableToOpenURLDialog, CopyingTwiceLeavesItOpenAndCloseEndsIt) {
    UnableToOpenURLDialog dialog(nullptr, QStringLiteral("mailto:support@ostrand.example"));
    bool stillOpen = false;
    // exec() blocks, so the clicks are queued beforehand and run inside its event loop.
    QTimer::singleShot(0, [&] {
        QApplication::clipboard()->clear();
        button(dialog, "copyToClipboardButton")->click();
        button(dialog, "copyToClipboardButton")->click();
        // Sampled between the clicks, because the dialog is hidden once exec() has returned.
        stillOpen = dialog.isVisible();
        button(dialog, "okButton")->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("support@ostrand.example"));
}

}  // namespace
}  // namespace brelka
