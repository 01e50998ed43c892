// The update checker: asks the update service whether a newer version exists, on a worker
// thread of its own, and stores what it learned in the preferences record.
//
// The editor window creates the one process-wide checker (createUpdateChecker) and destroys
// it before the toolkit's application is closed; the preferences dialog connects to it when
// it exists. The request goes only to an "https" address; TLS errors are never ignored.
// Redirects are followed by POSTing again, at most kMaxUpdateRedirects times and only to
// "https" addresses. A reply longer than kMaxUpdateReplyBytes, an error code 202, and every
// malformed or invalid feed end the check with serverError(); every other network error
// with connectionError(text). Each reply reports once.
//
// Threads: the checker and its reply live on UpdateCheckerThread. The result slots hand
// the values to an object on the thread that created the checker, which stores them into
// the record before the signals reach receivers on that thread.
#pragma once

#include "app/update_feed.h"

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>

class QNetworkAccessManager;

namespace brelka {

class BaseOptions;
class UpdateResultStore;

inline constexpr int kMaxUpdateRedirects = 5;
inline constexpr qint64 kMaxUpdateReplyBytes = qint64(1) << 20;
inline constexpr int kUpdateTransferTimeoutMs = 30000;
inline constexpr char kUpdateUserAgent[] = "BrelkaVideo/5.6.1";

// Or-ed with the manual flag of every check; cleared when a manual check fails.
extern std::atomic<bool> manualUpdateCheckRunning;

class UpdateCheckerThread final : public QThread {
    Q_OBJECT
public:
    UpdateCheckerThread();
};

class UpdateChecker final : public QObject {
    Q_OBJECT
public:
    // Results are stored into `options`, which must outlive the checker. Create it on the
    // interface thread, which needs an event loop for the results to be stored.
    explicit UpdateChecker(BaseOptions& options);
    // Ends a running request without any signal and waits for the worker thread.
    ~UpdateChecker() override;

    // CheckForUpdates is on, or the running check was asked for by the user.
    bool updateCheckingActive() const;
    bool idle() const { return idle_.load(); }
    bool manual() const { return manual_.load(); }
    QThread* workerThread() const { return thread_; }

signals:
    void currentVerUpToDate();
    void newVerAvailable(QString version, QString downloadUrl, QString acquireUrl,
                         QString announcementVer, QString announcement, QString releaseNotesVer,
                         QString releaseNotesUrl);
    void connectionError(QString text);
    void serverError();
    void beforeCheckForUpdates();
    void terminateRequest();
    void userMessageReceived(QString text, QString title, int icon);

public slots:
    // Any thread: sets the flags and LastUpdateCheckTime, then starts the request on the
    // worker thread. A check started while a reply is pending abandons that reply.
    void checkForUpdates(bool manual);

private slots:
    void onFeedReadyRead();
    void onFeedDownloadFinished();
    void onFeedError(QNetworkReply::NetworkError code);
    void onNewVerAvailable(QString version, QString downloadUrl, QString acquireUrl,
                           QString announcementVer, QString announcement, QString releaseNotesVer,
                           QString releaseNotesUrl);
    void onCurrentVerUpToDate();
    void checkForUpdates_priv();
    void onCheckError();
    void onTerminateRequest();

private:
    void startRequest();
    void abandonReply();
    void finishWithError(const QString& connectionText);
    void finishWithServerError();
    void reportFeed(const UpdateFeedResult& result);

    BaseOptions& options_;
    UpdateCheckerThread* thread_;
    std::unique_ptr<UpdateResultStore> store_;  // lives on the creating thread

    // Worker-thread state.
    QNetworkAccessManager* network_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QUrl feedUrl_;
    QByteArray requestBody_;
    UpdateFeedParser reader_;
    int redirects_ = 0;
    bool oversized_ = false;

    // Read from the interface thread too.
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> idle_{true};
    std::atomic<bool> manual_{false};
};

// --- the process-wide checker ---
// Null when none exists.
UpdateChecker* updateChecker();
// Creates the checker (storing into `options`) unless one exists; answers it.
UpdateChecker& createUpdateChecker(BaseOptions& options);
void destroyUpdateChecker();
// CheckForUpdates of `options` is on, or the checker exists and runs a manual check.
bool updateCheckingActive(const BaseOptions& options);

}  // namespace brelka
