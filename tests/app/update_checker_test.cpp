// The update checker against HTTPS servers on 127.0.0.1 that the tests start: results
// stored into the preferences, failures reported once, redirects, limits and shutdown.
#include "app/support/app_fixture.h"
#include "app/support/loopback_https_server.h"
#include "app/support/update_request_reader.h"
#include "app/update_checker.h"
#include "app/update_request.h"
#include "support/qt_print.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <optional>

namespace brelka {
namespace {

// Hex texts shared by both ends: configure stores them for the checker and record parses them to
// verify the tag. The two must agree or no request body can be read.
constexpr char kSeed[] = "2468ace0";
constexpr char kMasks[] = "f0f0f0f0,0ff00ff0,13579bdf,fedcba98";

// The version equals the running one in the user agent, 5.6.1. The timestamp ends in 123
// milliseconds, which a test looks for in the stored check time, and the links are there to show
// that they are not stored when nothing is newer.
QByteArray upToDateFeed() {
    return "<?xml version=\"1.0\"?><rss><channel>"
           "<timestamp>2026-12-31T18:04:05.123Z</timestamp>"
           "<message title=\"Notice\" icon=\"1\">Service window on Sunday</message>"
           "<item><link>https://brelka.example/get</link><acquireLink>https://brelka.example/buy</acquireLink>"
           "<enclosure version=\"5.6.1\"/></item></channel></rss>";
}

// Carries a version above 5.6.1, and no timestamp or message, so the result is the first event a
// test sees. The caller chooses the announcement's version because a change of it is what resets
// the time the announcement was last shown.
QByteArray newerFeed(const QByteArray& announcementVer) {
    return "<rss><item><link>https://brelka.example/get</link>"
           "<acquireLink>https://brelka.example/buy</acquireLink>"
           "<enclosure version=\"5.7.0\"/>"
           "<enclosure url=\"https://brelka.example/notes\" releaseNotesVersion=\"5.7\"/>"
           "<releaseNotes version=\"" + announcementVer + "\">Sharper motion</releaseNotes>"
           "</item></rss>";
}

// What the checker told its listeners, received on the test's thread.
struct Event {
    QString kind;  // upToDate, newVersion, connectionError, serverError, message
    // The signal's arguments in their order, with numbers turned into text; empty for signals
    // without arguments.
    QStringList texts;
};

// Records the checker's signals in order of arrival. Passing this as the context object makes Qt
// queue a signal emitted on another thread to the log's own thread, so the vector needs no lock,
// but events arrive only while that thread processes its event loop.
class SignalLog : public QObject {
public:
    void watch(UpdateChecker& checker) {
        connect(&checker, &UpdateChecker::currentVerUpToDate, this, [this] { events.push_back({"upToDate", {}}); });
        connect(&checker, &UpdateChecker::newVerAvailable, this,
                [this](QString a, QString b, QString c, QString d, QString e, QString f, QString g) {
                    events.push_back({"newVersion", {a, b, c, d, e, f, g}});
                });
        connect(&checker, &UpdateChecker::connectionError, this,
                [this](QString text) { events.push_back({"connectionError", {text}}); });
        connect(&checker, &UpdateChecker::serverError, this, [this] { events.push_back({"serverError", {}}); });
        connect(&checker, &UpdateChecker::userMessageReceived, this, [this](QString text, QString title, int icon) {
            events.push_back({"message", {text, title, QString::number(icon)}});
        });
    }
    // Results only (messages left out).
    int results() const {
        int n = 0;
        // The comparison adds 0 or 1. A feed with a message and an up-to-date version makes two
        // events but one result.
        for (const Event& e : events) n += e.kind != "message";
        return n;
    }
    std::vector<Event> events;
};

// Gives each test its own settings folder, options, log and checker. The usual order is to start a
// server, configure its address, start the checker, run a check and finish; only then are the
// options and the log compared. The checker writes its results into the options object, so that
// object must outlive it.
class UpdateCheckerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps referring to argc and argv for its whole life, so they are static
        // rather than locals of this function.
        static int argc = 1;
        static char name[] = "update_checker_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        // One certificate serves the whole suite: servers made with it are accepted, while a test
        // that needs a rejected one makes another and does not register it.
        trusted_ = new test::TestCertificate(test::makeLoopbackCertificate());
        test::trustCertificate(trusted_->certificate);
    }

    void SetUp() override {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        ASSERT_FALSE(trusted_->certificate.isNull());
        // This flag is global and outlives a test, so a check started by an earlier test could
        // leave it set.
        manualUpdateCheckRunning = false;
        options.checkForUpdates = true;
        seedTexts();
    }

    // Runs even when a failed ASSERT cut the test short, and ends the checker while the log and
    // the options still exist.
    void TearDown() override { checker.reset(); }

    // Writes the service settings into the ini file of the test's folder. Tests call it before
    // startChecker, and again for each new address.
    void configure(const QString& url) {
        QSettings store(folder.settingsFile(), QSettings::IniFormat);
        store.setValue(kUpdateServiceUrlKey, url);
        // Only the public half goes into the settings; the private half is used in record to open
        // what was sent.
        store.setValue(kUpdateServiceKeyKey, QString::fromStdString(test::sharedUpdateTestKeys().publicKeyBase64));
        store.setValue(kUpdateRequestSeedKey, kSeed);
        store.setValue(kUpdateRequestMasksKey, kMasks);
        store.sync();
    }

    UpdateChecker& startChecker() {
        checker = std::make_unique<UpdateChecker>(options);
        // Connected before the checker is handed out, so no signal of its first check is missed.
        log.watch(*checker);
        return *checker;
    }

    // Waits for `count` results, then ends the checker and takes every signal still queued,
    // so that a second report of one failure would be seen.
    void finish(int count = 1) {
        // Waits for at least count, not exactly count, so a surplus result does not hang the wait
        // but shows up in the caller's own comparison.
        EXPECT_TRUE(test::waitUntil([&] { return log.results() >= count; }));
        checker.reset();
        // Queued signals are posted to the log, their receiver, so they survive the checker
        // destroyed above and are delivered here.
        QCoreApplication::processEvents();
    }

    // Fills all seven texts with values that no feed here contains, so overwritten, cleared and
    // untouched ones can be told apart.
    void seedTexts() {
        options.availableUpdateVer = "9.9.9";
        options.availableUpdateDownloadUrl = "https://old.example/get";
        options.availableUpdateAcquireUrl = "https://old.example/buy";
        options.announcementVer = "a1";
        options.announcement = "old";
        options.releaseNotesVer = "9.9";
        options.releaseNotesUrl = "https://old.example/notes";
    }

    // Same order as the arguments of newVerAvailable, so one expected list serves for both the
    // signal and the stored options.
    QStringList storedTexts() const {
        return {options.availableUpdateVer, options.availableUpdateDownloadUrl, options.availableUpdateAcquireUrl,
                options.announcementVer,    options.announcement,               options.releaseNotesVer,
                options.releaseNotesUrl};
    }

    // Opens a request body as the service would; empty when the tag or the decryption fails. The
    // dereference relies on kSeed and kMasks being well formed.
    static std::optional<std::string> record(const test::HttpRequest& request) {
        const test::UpdateRequestReader reader(test::sharedUpdateTestKeys().privateKeyDer,
                                               *parseSubsetParityKey(kSeed, kMasks));
        return reader.read(request.body);
    }

    static test::TestCertificate* trusted_;
    // Members are destroyed in reverse order, so the checker, declared last, goes before the log
    // and options it works with.
    test::EnvironmentFolder folder;
    BrelkaVideoOptions options{nullptr, false, false};
    SignalLog log;
    std::unique_ptr<UpdateChecker> checker;
};

test::TestCertificate* UpdateCheckerTest::trusted_ = nullptr;

TEST_F(UpdateCheckerTest, UpToDateFeedStoresTheVersionAndTheServiceTime) {
    test::LoopbackHttpsServer server(*trusted_, [](const test::HttpRequest&, int) {
        return test::httpResponse(200, "OK", upToDateFeed());
    });
    configure(server.url("/check"));
    // Rounded down to the whole second because the stored time takes its milliseconds from the
    // feed. A check at second 10.900 stores 10.123, which would be less than an unrounded start.
    const int64_t before = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000;
    startChecker().checkForUpdates(true);
    EXPECT_TRUE(manualUpdateCheckRunning);
    finish();

    ASSERT_EQ(server.requests().size(), 1u);
    const test::HttpRequest& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/check");
    EXPECT_EQ(request.headers.value("user-agent"), "BrelkaVideo/5.6.1");
    EXPECT_EQ(request.headers.value("content-type"), "application/octet-stream");
    // The body is encrypted, so it is opened first and then compared with a record built locally
    // for a manual check.
    const std::optional<std::string> sent = record(request);
    ASSERT_TRUE(sent);
    EXPECT_EQ(QByteArray::fromStdString(*sent), updateRequestRecord(UpdateCheckKind::Manual));

    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0].kind, "message");
    EXPECT_EQ(log.events[0].texts, QStringList({"Service window on Sunday", "Notice", "1"}));
    EXPECT_EQ(log.events[1].kind, "upToDate");
    // The feed also carries links, but when the version is current only the version is kept and
    // the other six texts are cleared.
    EXPECT_EQ(storedTexts(), QStringList({"5.6.1", "", "", "", "", "", ""}));
    EXPECT_EQ(options.lastUpdateCheckTime % 1000, 123);
    EXPECT_GE(options.lastUpdateCheckTime, before);
    // The feed's 123 milliseconds can lie ahead of the clock: at second 10.050 the stored 10.123
    // is still to come, hence the extra second.
    EXPECT_LE(options.lastUpdateCheckTime, QDateTime::currentMSecsSinceEpoch() + 1000);
}

TEST_F(UpdateCheckerTest, NewVersionStoresTheSevenTextsAndResetsTheAnnouncementTime) {
    QByteArray announcement = "a2";
    test::LoopbackHttpsServer server(*trusted_, [&](const test::HttpRequest&, int) {
        return test::httpResponse(200, "OK", newerFeed(announcement));
    });
    configure(server.url("/check"));
    // Any value but 0 would do: it makes the reset visible, which happens because the stored
    // announcement is "a1" and the feed brings "a2".
    options.lastAnnouncementShownTime = 12345;
    UpdateChecker& running = startChecker();
    running.checkForUpdates(false);
    // Waits without finish, since the same checker must live on for the second check.
    ASSERT_TRUE(test::waitUntil([&] { return log.results() == 1; }));
    ASSERT_EQ(log.events[0].kind, "newVersion");
    const QStringList expected{"5.7.0", "https://brelka.example/get", "https://brelka.example/buy", "a2",
                               "Sharper motion", "5.7", "https://brelka.example/notes"};
    EXPECT_EQ(log.events[0].texts, expected);
    EXPECT_EQ(storedTexts(), expected);
    EXPECT_EQ(options.lastAnnouncementShownTime, 0);
    EXPECT_EQ(options.lastUpdateCheckTime % 1000, 0);  // no timestamp in this feed

    // The same announcement again keeps the time it was last shown.
    options.lastAnnouncementShownTime = 777;
    running.checkForUpdates(false);
    finish(2);
    EXPECT_EQ(storedTexts(), expected);
    EXPECT_EQ(options.lastAnnouncementShownTime, 777);
    EXPECT_EQ(server.requests().size(), 2u);
    ASSERT_TRUE(record(server.requests()[1]));
    // The first check was automatic too; the record's last line carries the kind of check that was
    // passed as false.
    EXPECT_TRUE(QString::fromStdString(*record(server.requests()[1])).endsWith("check=automatic\n"));
}

TEST_F(UpdateCheckerTest, EachFailureIsReportedOnceAndClearsTheTexts) {
    // Made the same way as the suite's certificate but not registered with trustCertificate, so
    // the checker must reject it.
    const test::TestCertificate untrusted = test::makeLoopbackCertificate();
    ASSERT_FALSE(untrusted.certificate.isNull());
    QTcpServer plainServer;  // the target of a redirect to http
    ASSERT_TRUE(plainServer.listen(QHostAddress::LocalHost));
    // Shared by the redirect to http and the plain http address; it must still be 0 at the end,
    // which shows that neither was ever contacted.
    int plainConnections = 0;
    QObject::connect(&plainServer, &QTcpServer::newConnection, [&] { ++plainConnections; });
    const QByteArray plainUrl = QStringLiteral("http://127.0.0.1:%1/feed").arg(plainServer.serverPort()).toLatin1();
    const QByteArray feed = upToDateFeed();

    // Trusted and Untrusted start an HTTPS server with the matching certificate. Refused and
    // PlainAddress start none, so their cases need no responder.
    enum class Serve { Trusted, Untrusted, Refused, PlainAddress };
    struct Case {
        const char* what;
        Serve serve;
        test::LoopbackHttpsServer::Responder responder;
        const char* expected;
        // How many requests the server must have received. An untrusted certificate gives 0, as
        // the handshake fails before anything is posted; the redirect loop gives 6, the first
        // request and five followed redirects.
        size_t requests;
    };
    // The inner lambda holds its own copy of the bytes, since it is called long after the table
    // was built.
    const auto answer = [](QByteArray bytes) { return [bytes](const test::HttpRequest&, int) { return bytes; }; };
    const Case cases[] = {
        {"405", Serve::Trusted, answer(test::httpResponse(405, "Method Not Allowed", "")), "serverError", 1},
        {"404", Serve::Trusted, answer(test::httpResponse(404, "Not Found", "")), "connectionError", 1},
        {"malformed feed", Serve::Trusted, answer(test::httpResponse(200, "OK", "<rss><item></rss>")),
         "serverError", 1},
        {"feed cut in the middle", Serve::Trusted, answer(test::httpResponse(200, "OK", feed.left(feed.size() / 2))),
         "serverError", 1},
        // A valid feed but for its length.
        {"2 MiB reply", Serve::Trusted, answer(test::httpResponse(200, "OK", feed + QByteArray(2 << 20, ' '))),
         "serverError", 1},
        {"redirect loop", Serve::Trusted, answer(test::httpResponse(302, "Found", "", "Location: /loop\r\n")),
         "serverError", 6},
        {"redirect to http", Serve::Trusted,
         answer(test::httpResponse(302, "Found", "", "Location: " + plainUrl + "\r\n")), "serverError", 1},
        {"untrusted certificate", Serve::Untrusted, answer(test::httpResponse(200, "OK", feed)),
         "connectionError", 0},
        {"refused connection", Serve::Refused, {}, "connectionError", 0},
        {"http address", Serve::PlainAddress, {}, "connectionError", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case cleared the texts and left its events in the log, so both are set back
        // before the next one starts.
        seedTexts();
        log.events.clear();
        // Declared inside the loop so that each case gets a fresh server and request count; finish
        // ends the checker before this goes out of scope.
        std::optional<test::LoopbackHttpsServer> server;
        if (c.serve == Serve::Trusted || c.serve == Serve::Untrusted)
            server.emplace(c.serve == Serve::Trusted ? *trusted_ : untrusted, c.responder);
        QString url;
        if (server) {
            url = server->url("/check");
        } else if (c.serve == Serve::Refused) {
            // Listening obtains a free port from the system, and leaving this scope closes it
            // again, so the address points to a port with no listener.
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            url = QStringLiteral("https://127.0.0.1:%1/check").arg(closed.serverPort());
        } else {
            url = QString::fromLatin1(plainUrl);
        }
        configure(url);
        startChecker().checkForUpdates(true);
        EXPECT_TRUE(manualUpdateCheckRunning);
        finish();
        // One result (messages read before a cut stay messages).
        ASSERT_EQ(log.results(), 1);
        const Event& result = log.events.back();
        EXPECT_EQ(result.kind, c.expected);
        // value gives an empty text when the list is empty, as it is for serverError, where an
        // index would be out of range.
        const QString text = result.texts.value(0);
        if (result.kind == "connectionError") {
            EXPECT_FALSE(text.isEmpty());
        }
        // Wrapped in QByteArray to compare the characters; comparing two char pointers would
        // compare addresses.
        if (QByteArray(c.what) == "404") {
            EXPECT_TRUE(text.contains("Not Found")) << text.toStdString();
        }
        // All seven old texts must be gone, so an offer from an earlier check does not outlast a
        // failed one.
        EXPECT_EQ(storedTexts(), QStringList({"", "", "", "", "", "", ""}));
        EXPECT_FALSE(manualUpdateCheckRunning);
        if (server) {
            EXPECT_EQ(server->requests().size(), c.requests);
        }
    }
    EXPECT_EQ(plainConnections, 0);
}

TEST_F(UpdateCheckerTest, NothingIsStoredWhileCheckingIsInactive) {
    options.checkForUpdates = false;
    // The first request gets a newer version and the second a 405, so both storing and clearing
    // would show in the seeded texts.
    test::LoopbackHttpsServer server(*trusted_, [](const test::HttpRequest&, int index) {
        return index == 0 ? test::httpResponse(200, "OK", newerFeed("a9"))
                          : test::httpResponse(405, "Method Not Allowed", "");
    });
    configure(server.url("/check"));
    UpdateChecker& running = startChecker();
    EXPECT_FALSE(updateCheckingActive(options));
    EXPECT_FALSE(running.updateCheckingActive());
    // A check can still be started and still reports its result while checking is inactive; only
    // the options stay as they were.
    running.checkForUpdates(false);
    ASSERT_TRUE(test::waitUntil([&] { return log.results() == 1; }));
    running.checkForUpdates(false);
    finish(2);
    EXPECT_EQ(log.events[0].kind, "newVersion");
    EXPECT_EQ(log.events[1].kind, "serverError");
    // Index 0 is the version and 3 the announcement's version. The feed would have made them 5.7.0
    // and a9, and the failure would have emptied them.
    EXPECT_EQ(storedTexts()[0], "9.9.9");
    EXPECT_EQ(storedTexts()[3], "a1");
}

TEST_F(UpdateCheckerTest, RedirectIsPostedAgainToTheResolvedAddress) {
    test::LoopbackHttpsServer server(*trusted_, [](const test::HttpRequest& request, int) {
        // The location is relative, so it resolves against the folder of /check and becomes
        // /moved/feed.
        if (request.path == "/check") return test::httpResponse(302, "Found", "", "Location: moved/feed\r\n");
        return test::httpResponse(200, "OK", upToDateFeed());
    });
    configure(server.url("/check"));
    startChecker().checkForUpdates(true);
    finish();
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].method, "POST");
    EXPECT_EQ(server.requests()[1].path, "/moved/feed");
    // OAEP encryption is randomised, so equal bodies mean that the same bytes were sent again
    // rather than the record being encrypted anew.
    EXPECT_EQ(server.requests()[1].body, server.requests()[0].body);
    ASSERT_EQ(log.results(), 1);
    EXPECT_EQ(log.events.back().kind, "upToDate");
    EXPECT_EQ(options.availableUpdateVer, "5.6.1");
}

TEST_F(UpdateCheckerTest, DestroyedDuringARequestEmitsNothingAndEndsItsThread) {
    // The responder supplies no bytes, so the check is still running when the checker is
    // destroyed.
    test::LoopbackHttpsServer server(*trusted_, [](const test::HttpRequest&, int) { return QByteArray(); });
    configure(server.url("/check"));
    UpdateChecker& running = startChecker();
    EXPECT_EQ(running.workerThread()->objectName(), "UpdateCheckerThread");
    // A QPointer turns null when its object is deleted, so it can be asked about the thread after
    // the checker is gone.
    const QPointer<QThread> worker = running.workerThread();
    running.checkForUpdates(true);
    EXPECT_FALSE(running.idle());
    // Waiting for the request to arrive makes sure that the destruction falls in the middle of an
    // exchange and not before it began.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    checker.reset();
    // Delivers whatever was still queued; without it an unwanted signal would stay unseen and the
    // empty log would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(worker.isNull());
    EXPECT_EQ(options.availableUpdateVer, "9.9.9");
}

TEST_F(UpdateCheckerTest, SecondCheckWhileOneRunsLeavesOneReplyAndOneResult) {
    // Only the second request is answered, so the one result can come from the second check alone.
    test::LoopbackHttpsServer server(*trusted_, [](const test::HttpRequest&, int index) {
        return index == 0 ? QByteArray() : test::httpResponse(200, "OK", upToDateFeed());
    });
    configure(server.url("/check"));
    UpdateChecker& running = startChecker();
    running.checkForUpdates(false);
    // The first request must have reached the server before the second check starts, or the index
    // in the responder would not match the check.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    EXPECT_FALSE(running.manual());
    running.checkForUpdates(true);  // a manual check takes over the running automatic one
    EXPECT_TRUE(running.manual());
    finish();
    // Both requests went out, yet the abandoned one must add no result of its own, such as a
    // connection error.
    EXPECT_EQ(server.requests().size(), 2u);
    ASSERT_EQ(log.results(), 1);
    EXPECT_EQ(log.events.back().kind, "upToDate");
}

// Uses the process-wide checker instead of the fixture's. TearDown resets only the fixture's, so
// this test must destroy its own while the options still exist.
TEST_F(UpdateCheckerTest, OneProcessWideChecker) {
    EXPECT_EQ(updateChecker(), nullptr);
    UpdateChecker& made = createUpdateChecker(options);
    // A second call returns the existing checker instead of making another.
    EXPECT_EQ(&createUpdateChecker(options), &made);
    EXPECT_EQ(updateChecker(), &made);
    options.checkForUpdates = false;
    EXPECT_FALSE(updateCheckingActive(options));
    options.checkForUpdates = true;
    EXPECT_TRUE(updateCheckingActive(options));
    // The reference made is dangling from here on, so only the null pointer is checked afterwards.
    destroyUpdateChecker();
    EXPECT_EQ(updateChecker(), nullptr);
}

}  // namespace
}  // namespace brelka
