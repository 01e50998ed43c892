// "Check Now" of the preferences dialog against a loopback HTTPS update service: the labels
// while the check runs and after each kind of answer, and the dialog's connections to the
// process-wide checker.
#include "ui/dialogs/base_options_dialog.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "app/settings/settings_stores.h"
#include "app/support/loopback_https_server.h"
#include "app/update_checker.h"
#include "app/update_request.h"
#include "ui/support/qt_warning_scope.h"

#include <QFile>
#include <QSettings>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

// Presses the preferences dialog's update button against a loopback HTTPS server, so a click
// passes through the process-wide checker and comes back as label text. The fixture creates the
// application options first and the checker on top of them, then takes them down in reverse. A
// test stores the service address with useService before any check starts, opens a dialog, and
// lets checkNow click and wait for the result. One certificate serves the whole suite, while the
// settings folder is new for each test.
class CheckingDialog : public BaseOptionsDialog {
public:
    CheckingDialog() : BaseOptionsDialog(nullptr, 0) {}
    void onHelpShortcutActivated() override {}
};

// Carries the same addresses as newerFeed, so the version alone decides that this answer is shown
// without a purchase link.
QByteArray upToDateFeed() {
    return "<rss><item><link>https://www.ostrand.example/get</link>"
           "<acquireLink>https://www.ostrand.example/buy</acquireLink>"
           "<enclosure version=\"5.6.1\"/></item></rss>";
}

QByteArray newerFeed() {
    return "<rss><item><link>https://www.ostrand.example/get</link>"
           "<acquireLink>https://www.ostrand.example/buy</acquireLink>"
           "<enclosure version=\"5.7.0\"/></item></rss>";
}

class PreferencesUpdateCheck : public ::testing::Test {
protected:
    // Runs once before the first test. The certificate has to be registered as trusted before a
    // check starts, because the loopback servers present it in the TLS handshake.
    static void SetUpTestSuite() {
        trusted_ = new test::TestCertificate(test::makeLoopbackCertificate());
        test::trustCertificate(trusted_->certificate);
    }

    void SetUp() override {
        // Without TLS or a certificate a check could only end in an error text. A fatal failure
        // here skips the test body and names the real cause.
        ASSERT_TRUE(QSslSocket::supportsSsl());
        ASSERT_FALSE(trusted_->certificate.isNull());
        // Points the settings at the temporary folder into which useService writes Settings.ini.
        // It is set before the options and the checker exist.
        qputenv(kSettingsFolderVariable, QFile::encodeName(folder_.path()));
        OptionsSharingKeys keys;
        // The process id keeps test processes that run side by side from sharing a record: process
        // 1234 uses "BrelkaTest-1234-check.shmem" and the matching ".sema".
        const QString tag = QStringLiteral("BrelkaTest-%1-check").arg(getpid());
        keys.sharedMemory = tag + QStringLiteral(".shmem");
        keys.semaphore = tag + QStringLiteral(".sema");
        options_ = &createApplicationOptions(keys);
        options_->checkForUpdates = true;
        // This global outlives a single test, so a check that was never answered in an earlier
        // test could otherwise still count as running here.
        manualUpdateCheckRunning = false;
        createUpdateChecker(*options_);
    }

    void TearDown() override {
        // The checker was created on the options object, so it has to go before the options do.
        destroyUpdateChecker();
        destroyApplicationOptions();
        qunsetenv(kSettingsFolderVariable);
    }

    void useService(const QString& url) {
        QSettings store(folder_.path() + QStringLiteral("/Settings.ini"), QSettings::IniFormat);
        store.setValue(QLatin1String(kUpdateServiceUrlKey), url);
        store.sync();
    }

    // Presses "Check Now", sees the running state, and waits for the answer.
    void checkNow(CheckingDialog& dialog) {
        dialog.checkForUpdatesButton->click();
        // click() runs the connected slots before it returns, and no network event is handled in
        // between, so the running state can be read without waiting.
        EXPECT_FALSE(dialog.checkForUpdatesButton->isEnabled());
        EXPECT_EQ(dialog.newVersionLabel->text(), QStringLiteral("checking..."));
        EXPECT_TRUE(test::waitUntil([&] { return dialog.newVersionLabel->text() != QLatin1String("checking..."); }));
        // The text can change before the checker has finished its work. Waiting for idle lets the
        // next check start from a settled checker.
        EXPECT_TRUE(test::waitUntil([] { return updateChecker()->idle(); }));
    }

    static test::TestCertificate* trusted_;
    test::QtWarningScope warnings_;
    QTemporaryDir folder_;
    BrelkaVideoOptions* options_ = nullptr;
};

test::TestCertificate* PreferencesUpdateCheck::trusted_ = nullptr;

TEST_F(PreferencesUpdateCheck, EachAnswerEndsInItsText) {
    struct Case {
        QByteArray status;
        QByteArray body;
        const char* shown;
        bool link;
    };
    // The third case also answers with status 200, but its body is no feed: a successful HTTP
    // status alone is not enough, and the dialog must report a server error.
    for (const Case& c : {Case{"200", upToDateFeed(), "5.6.1", false}, Case{"200", newerFeed(), "5.7.0", true},
                          Case{"200", "no feed at all", "server error", false}}) {
        SCOPED_TRACE(c.shown);
        test::LoopbackHttpsServer server(*trusted_, [&](const test::HttpRequest&, int) {
            return test::httpResponse(c.status.toInt(), "OK", c.body);
        });
        // Each round starts its own server, so the address is stored again before the dialog asks
        // for it.
        useService(server.url(QStringLiteral("/check")));
        CheckingDialog dialog;
        checkNow(dialog);
        EXPECT_EQ(dialog.newVersionLabel->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(dialog.checkForUpdatesButton->isEnabled());
        const QString link = dialog.downloadUpdateLabel->text();
        if (c.link) {
            // The feed's acquire address has no query, so the source parameter comes first, after
            // "?". Its value is left open here; only the start and the end of the link are
            // compared.
            EXPECT_TRUE(link.startsWith(QLatin1String("<a href=\"https://www.ostrand.example/buy?s="))) << qPrintable(link);
            EXPECT_TRUE(link.endsWith(QLatin1String("\">purchase</a>")));
        } else {
            EXPECT_TRUE(link.isEmpty());
        }
        // Exactly one request shows that opening the dialog sends none by itself and that an
        // answer is not followed by a retry.
        EXPECT_EQ(server.requests().size(), 1u);
        // A dialog opened after the check may check again.
        CheckingDialog next;
        EXPECT_TRUE(next.checkForUpdatesButton->isEnabled());
    }
}

TEST_F(PreferencesUpdateCheck, AnUnreachableServiceIsAConnectionError) {
    // A port that was free a moment ago: nothing listens there.
    quint16 port = 0;
    {
        QTcpServer probe;
        // With no port given, the system picks a free one. The probe closes at the end of the
        // block, which leaves the port number without a listener.
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    useService(QStringLiteral("https://127.0.0.1:%1/check").arg(port));
    CheckingDialog dialog;
    checkNow(dialog);
    EXPECT_EQ(dialog.newVersionLabel->text(), QStringLiteral("connection error"));
    EXPECT_TRUE(dialog.downloadUpdateLabel->text().isEmpty());
}

TEST_F(PreferencesUpdateCheck, ADialogOpenedDuringACheckShowsItRunningAndLetsGoOfTheChecker) {
    // The service takes the request and does not answer.
    test::LoopbackHttpsServer server(*trusted_, [](const test::HttpRequest&, int) { return QByteArray(); });
    useService(server.url(QStringLiteral("/check")));
    // Started on the checker itself, so the check is already running when the dialog is built and
    // the dialog has to pick up that state in its constructor.
    updateChecker()->checkForUpdates(false);
    ASSERT_FALSE(updateChecker()->idle());
    // The counter is process-wide, so the test compares differences and not absolute values.
    const int before = openPreferencesDialogs.load();
    {
        CheckingDialog dialog;
        EXPECT_EQ(dialog.newVersionLabel->text(), QStringLiteral("checking..."));
        EXPECT_FALSE(dialog.checkForUpdatesButton->isEnabled());
        EXPECT_TRUE(dialog.downloadUpdateLabel->text().isEmpty());
        // The checker's signals reach the open dialog.
        emit updateChecker()->serverError();
        EXPECT_EQ(dialog.newVersionLabel->text(), QStringLiteral("server error"));
        EXPECT_EQ(openPreferencesDialogs.load(), before + 1);
    }
    EXPECT_EQ(openPreferencesDialogs.load(), before);
    // With the dialog gone the signals reach nothing of it.
    emit updateChecker()->currentVerUpToDate();
    // There is nothing to compare after these signals: a connection that had outlived the dialog
    // would run on a destroyed object here.
    emit updateChecker()->newVerAvailable("5.7.0", "", "https://www.ostrand.example/buy", "", "", "", "");
    emit updateChecker()->connectionError(QStringLiteral("gone"));
    emit updateChecker()->serverError();
}

}  // namespace
}  // namespace brelka
