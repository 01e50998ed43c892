/*
 * Checks how web pages, mail addresses and local files are opened, and what happens when the
 * system refuses. The fixture installs hooks that record each request and answer with a flag the
 * test can change, so no browser or real dialog is started. Calls go through the free functions
 * under test into those hooks, and the tests then compare the recorded lists. The link settings
 * and the installed hooks are shared state, so a test that changes them puts them back.
 */
#include "ui/common/web_links.h"

#include "engine/runtime/fatal_error.h"
#include "ui/common/hooks.h"
#include "ui/common/message_boxes.h"
#include "support/fatal_report_recorder.h"

#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace brelka {
namespace {

// The system opens answered by the test: every request recorded, each failing or not.
class WebLinks : public ::testing::Test {
protected:
    // hooks() runs during construction, which works because its lambdas merely capture this and
    // touch the members when called later.
    WebLinks() : scope_(hooks()) {}

    // Starts from the default hooks and replaces three of them, so the remaining ones keep their
    // usual behaviour.
    UiHooks hooks() {
        UiHooks h = defaultUiHooks();
        h.openUrl = [this](const QUrl& url) {
            opened_.push_back(url);
            return systemOpens_;
        };
        h.openLocalFile = [this](const QString& path) {
            files_.push_back(path);
            return systemOpens_;
        };
        h.runUnableToOpenDialog = [this](QWidget* parent, const QString& address) {
            dialogParents_.push_back(parent);
            dialogs_.push_back(address);
        };
        return h;
    }

    // The count check does not stop the test. With nothing recorded an empty QUrl comes back, so
    // the caller's comparison fails instead of reading an empty vector.
    QUrl onlyOpened() {
        EXPECT_EQ(opened_.size(), 1u);
        return opened_.empty() ? QUrl() : opened_.front();
    }

    bool systemOpens_ = true;
    std::vector<QUrl> opened_;
    std::vector<QString> files_;
    std::vector<QString> dialogs_;
    std::vector<QWidget*> dialogParents_;
    // Declared last, so the hooks are taken down before the lists they write into are destroyed.
    ScopedUiHooks scope_;
};

TEST_F(WebLinks, ForumAndMailCarryNoQuery) {
    openForum();
    EXPECT_EQ(onlyOpened(), QUrl(QStringLiteral("https://www.ostrand.example/tsforum/")));
    // onlyOpened() expects exactly one entry, so the list is emptied between two opens.
    opened_.clear();
    openSupportEmail();
    EXPECT_EQ(onlyOpened(), QUrl(QStringLiteral("mailto:support@ostrand.example")));
    EXPECT_FALSE(onlyOpened().hasQuery());
    EXPECT_TRUE(dialogs_.empty());
}

TEST_F(WebLinks, SitePagesCarryExactlyOneSourceItem) {
    const QString code = webLinkSettings().sourceCode;
    ASSERT_EQ(code.size(), 10);
    const struct {
        void (*open)();
        const char* path;
    } pages[] = {{&openWebSite, ""}, {&openHowToPage, "/support/how-to-use"}, {&openBugReportPage, "/support/report-bug"}};
    for (const auto& page : pages) {
        opened_.clear();
        page.open();
        const QUrl url = onlyOpened();
        // The query is removed before comparing, which separates the page address from the source
        // item checked below.
        EXPECT_EQ(url.adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("https://www.ostrand.example") + QLatin1String(page.path)));
        const QUrlQuery query(url);
        ASSERT_EQ(query.queryItems().size(), 1) << page.path;
        EXPECT_EQ(query.queryItemValue(QStringLiteral("s")), code);
    }
}

TEST_F(WebLinks, AnExistingQueryIsKeptAndTheMarkFollowsTheCode) {
    // The mark is appended to the source code inside the one "s" item, so the two items already
    // present grow to three and not four.
    openUrlString(QStringLiteral("https://updates.ostrand.example/get?v=5.7&os=mac"), true, QStringLiteral("b"));
    const QUrlQuery query(onlyOpened());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("v")), QStringLiteral("5.7"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("os")), QStringLiteral("mac"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("s")), webLinkSettings().sourceCode + QStringLiteral("b"));
    EXPECT_EQ(query.queryItems().size(), 3);
}

TEST_F(WebLinks, TextIsParsedTolerantly) {
    // With false no source item is added, so the whole address can be compared. The blank becomes
    // %20 and the apostrophe stays.
    openUrlString(QStringLiteral("https://www.ostrand.example/what's new/5.7"), false);
    EXPECT_EQ(onlyOpened().toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.ostrand.example/what's%20new/5.7"));
}

TEST_F(WebLinks, FailingOpenRunsTheUnableToOpenDialog) {
    systemOpens_ = false;
    // openUrlString takes no parent, yet the dialog must receive this widget. It therefore has to
    // exist, with its object name, before the call.
    QWidget host;
    host.setObjectName(QStringLiteral("HostWidget"));
    openUrlString(QStringLiteral("https://www.ostrand.example/x?q=a b"), true, QStringLiteral("a"));
    ASSERT_EQ(dialogs_.size(), 1u);
    // The dialog gets the text with its blank unencoded. The source item joins with "&" because
    // the address already has a query.
    EXPECT_EQ(dialogs_[0], QStringLiteral("https://www.ostrand.example/x?q=a b&s=") +
                               webLinkSettings().sourceCode + QStringLiteral("a"));
    EXPECT_EQ(dialogParents_[0], &host);

    openLocalFile(QStringLiteral("/Library/Brelka/ReadMe.txt"));
    ASSERT_EQ(files_.size(), 1u);
    ASSERT_EQ(dialogs_.size(), 2u);
    EXPECT_EQ(dialogs_[1], QStringLiteral("/Library/Brelka/ReadMe.txt"));
}

TEST_F(WebLinks, LocalFileThatOpensShowsNothing) {
    openLocalFile(QStringLiteral("/tmp/WhatsNew.txt"));
    EXPECT_EQ(files_, std::vector<QString>{QStringLiteral("/tmp/WhatsNew.txt")});
    EXPECT_TRUE(dialogs_.empty());
}

TEST_F(WebLinks, SettingsReplaceTheAddresses) {
    // The settings outlive the test. They are restored before the assertions, since a failing
    // ASSERT leaves the function at once.
    const WebLinkSettings saved = webLinkSettings();
    setWebLinkSettings({QStringLiteral("https://site.example"), QStringLiteral("help@site.example"),
                        QStringLiteral("abcde12345")});
    openSupportEmail();
    openHowToPage();
    setWebLinkSettings(saved);
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0], QUrl(QStringLiteral("mailto:help@site.example")));
    EXPECT_EQ(opened_[1], QUrl(QStringLiteral("https://site.example/support/how-to-use?s=abcde12345")));
}

TEST(NativeAlert, ServedByTheFatalReportersAlertPathUntilInstalled) {
    testing::FatalReportRecorder reports;
    // No alert hook is installed yet, so the text arrives at the fatal error reporter with the
    // product name as its title.
    showNativeAlert("Cannot read resources.");
    const std::vector<FatalReport> shown = reports.reports();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Brelka Video");
    EXPECT_EQ(shown[0].message, "Cannot read resources.");

    UiHooks hooks = defaultUiHooks();
    std::string native;
    // The lambda writes into native by reference, so native is declared before the scope that
    // keeps the hook installed.
    hooks.showNativeAlert = [&native](const char* text) { native = text; };
    ScopedUiHooks scope(hooks);
    showNativeAlert("Cannot read resources.");
    EXPECT_EQ(native, "Cannot read resources.");
    // Still one report: the installed hook takes over the alert instead of adding to the
    // reporter's path.
    EXPECT_EQ(reports.reports().size(), 1u);
}

}  // namespace
}  // namespace brelka
