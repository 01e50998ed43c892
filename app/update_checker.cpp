/*
 * Runs update checks on a worker thread and brings each outcome back to the thread that created
 * the checker. checkForUpdates sets the flags and emits a signal that starts checkForUpdates_priv
 * on the worker; that posts the request, the reply slots collect bytes and follow redirects, and
 * reportFeed or a finish function emits the outcome. The checker's own slots turn that outcome
 * into a queued call on UpdateResultStore, which writes the options. The destructor waits until
 * the worker has dropped its reply and left its event loop.
 */
#include "app/update_checker.h"

#include "app/settings/settings_stores.h"
#include "app/update_request.h"
#include "app/base_options.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSettings>

namespace brelka {

std::atomic<bool> manualUpdateCheckRunning{false};

// Stores the results into the preferences record on the thread that created the checker,
// so that the worker thread never writes the record.
class UpdateResultStore final : public QObject {
public:
    UpdateResultStore(BaseOptions& options, const UpdateChecker& checker)
        : options_(options), checker_(checker) {}

    void storeOffer(const UpdateOffer& offer) {
        // Checking may have been switched off while this call was queued, so the state is asked
        // again here, at the moment of storing.
        if (!checker_.updateCheckingActive()) return;
        OptionsAccess access(options_, false);
        if (!access.granted()) return;
        // Compared before setTexts overwrites the old version: a different announcement starts
        // without a shown time, while an unchanged one keeps its time.
        if (options_.announcementVer != offer.announcementVer) options_.lastAnnouncementShownTime = 0;
        setTexts(offer);
    }

    void storeUpToDate() {
        if (!checker_.updateCheckingActive()) return;
        OptionsAccess access(options_, false);
        if (!access.granted()) return;
        UpdateOffer current;
        // An up-to-date answer stores the running version and empties the other six texts, whereas
        // clearTexts empties all seven after an error.
        current.version = QString::fromLatin1(kUpdateProductVersion);
        setTexts(current);
    }

    void clearTexts() {
        if (!checker_.updateCheckingActive()) return;
        OptionsAccess access(options_, false);
        if (access.granted()) setTexts({});
    }

    // The service's time gives LastUpdateCheckTime its milliseconds below one second.
    void storeTimestampMilliseconds(int milliseconds) {
        OptionsAccess access(options_, false);
        if (!access.granted()) return;
        // The integer division drops the old milliseconds, so a second call replaces them instead
        // of adding: 1700000000000 with 437 becomes 1700000000437, and a later 12 gives
        // 1700000000012.
        options_.lastUpdateCheckTime = options_.lastUpdateCheckTime / 1000 * 1000 + milliseconds;
    }

private:
    void setTexts(const UpdateOffer& offer) {
        options_.availableUpdateVer = offer.version;
        options_.availableUpdateDownloadUrl = offer.downloadUrl;
        options_.availableUpdateAcquireUrl = offer.acquireUrl;
        options_.announcementVer = offer.announcementVer;
        options_.announcement = offer.announcement;
        options_.releaseNotesVer = offer.releaseNotesVer;
        options_.releaseNotesUrl = offer.releaseNotesUrl;
    }

    BaseOptions& options_;
    const UpdateChecker& checker_;
};

UpdateCheckerThread::UpdateCheckerThread() { setObjectName(QStringLiteral("UpdateCheckerThread")); }

UpdateChecker::UpdateChecker(BaseOptions& options)
    : options_(options),
      thread_(new UpdateCheckerThread),
      store_(std::make_unique<UpdateResultStore>(options, *this)) {
    // The store has no parent, so it stays on the creating thread while the checker and its slots
    // move to the worker.
    moveToThread(thread_);
    connect(this, &UpdateChecker::beforeCheckForUpdates, this, &UpdateChecker::checkForUpdates_priv);
    connect(this, &UpdateChecker::terminateRequest, this, &UpdateChecker::onTerminateRequest);
    connect(this, &UpdateChecker::newVerAvailable, this, &UpdateChecker::onNewVerAvailable);
    connect(this, &UpdateChecker::currentVerUpToDate, this, &UpdateChecker::onCurrentVerUpToDate);
    connect(this, &UpdateChecker::connectionError, this, &UpdateChecker::onCheckError);
    connect(this, &UpdateChecker::serverError, this, &UpdateChecker::onCheckError);
    thread_->start(QThread::InheritPriority);
}

UpdateChecker::~UpdateChecker() {
    // Handled on the worker, because the network objects must be deleted on the thread they live
    // in. wait returns once onTerminateRequest has ended the event loop, and only then are the
    // members that the worker used destroyed.
    emit terminateRequest();
    thread_->wait();
    delete thread_;
}

bool UpdateChecker::updateCheckingActive() const {
    return options_.checkForUpdates || manual_.load();
}

void UpdateChecker::checkForUpdates(bool manual) {
    // An automatic check does not demote a manual one that is still running: with idle_ false and
    // manual false, manual_ keeps its value. A manual check takes over a running automatic one.
    if (idle_.load() || manual) manual_ = manual;
    idle_ = false;
    if (manual) manualUpdateCheckRunning = true;
    {
        // The time is taken when the check starts, so a check that fails counts too. It is cut to
        // whole seconds because the milliseconds come later, from the service's timestamp.
        OptionsAccess access(options_, false);
        if (access.granted())
            options_.lastUpdateCheckTime = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000;
    }
    emit beforeCheckForUpdates();
}

void UpdateChecker::checkForUpdates_priv() {
    if (terminated_) return;
    abandonReply();
    redirects_ = 0;
    // Created on first use and not in the constructor, so that it is made on the worker thread,
    // where its parent lives.
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    // Read anew for each check, which also replaces an address that a redirect left in feedUrl_.
    const MainSettingsStore main = openMainSettingsStore();
    const UpdateServiceSettings settings = readUpdateServiceSettings(*main.store);
    feedUrl_ = QUrl(settings.url);
    if (feedUrl_.scheme() != QLatin1String("https") || feedUrl_.host().isEmpty()) {
        finishWithError(QStringLiteral("The update service address is not an https address"));
        return;
    }
    const std::optional<QByteArray> body = buildUpdateRequestBody(
        settings, manual_ ? UpdateCheckKind::Manual : UpdateCheckKind::Automatic);
    if (!body) {
        finishWithError(QStringLiteral("The update request could not be prepared"));
        return;
    }
    requestBody_ = *body;
    startRequest();
}

void UpdateChecker::startRequest() {
    if (terminated_) return;
    cancelled_ = false;
    oversized_ = false;
    reader_.clear();
    QNetworkRequest request(feedUrl_);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUpdateUserAgent));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kUpdateTransferTimeoutMs);
    reply_ = network_->post(request, requestBody_);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateChecker::onFeedReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &UpdateChecker::onFeedDownloadFinished);
    connect(reply_, &QNetworkReply::errorOccurred, this, &UpdateChecker::onFeedError);
}

// Drops the pending reply without any signal from it.
void UpdateChecker::abandonReply() {
    if (!reply_) return;
    cancelled_ = true;
    // abort can emit finished before it returns. With reply_ cleared and the signals disconnected
    // first, onFeedDownloadFinished does not run for the abandoned reply.
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void UpdateChecker::onFeedReadyRead() {
    if (terminated_ || !reply_ || sender() != reply_ || oversized_) return;
    const QByteArray bytes = reply_->readAll();
    // The limit is tested before the bytes are added: with 1048000 held, 576 more reach exactly
    // 1048576 and are kept, while 577 are refused.
    if (reader_.size() + bytes.size() > kMaxUpdateReplyBytes) {
        // Reported once, as a server error, when the aborted reply finishes.
        oversized_ = true;
        reader_.clear();
        // This can run onFeedDownloadFinished before it returns, which clears reply_, so reply_
        // must not be used after this call.
        reply_->abort();
        return;
    }
    reader_.addData(bytes);
}

void UpdateChecker::onFeedDownloadFinished() {
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (terminated_ || !reply_ || reply != reply_) return;
    reply_ = nullptr;
    reply->deleteLater();
    if (cancelled_) return;
    // Tested before the reply's error, because the abort sets an error too, which would otherwise
    // be reported as a connection error.
    if (oversized_) {
        finishWithServerError();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        if (reply->error() == QNetworkReply::ContentOperationNotPermittedError)
            finishWithServerError();
        else
            finishWithError(reply->errorString());
        return;
    }
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (target.isValid()) {
        // A relative target is resolved against the address that answered. The count is raised
        // before the test, so with a limit of 5 the sixth redirect ends the check.
        const QUrl next = feedUrl_.resolved(target.toUrl());
        if (++redirects_ > kMaxUpdateRedirects || next.scheme() != QLatin1String("https")) {
            finishWithServerError();
            return;
        }
        feedUrl_ = next;
        startRequest();
        return;
    }
    if (reply->bytesAvailable() > 0) reader_.addData(reply->readAll());
    reportFeed(reader_.parse());
    reader_.clear();
    idle_ = true;
}

// Errors are reported once, when the reply finishes.
void UpdateChecker::onFeedError(QNetworkReply::NetworkError) {}

void UpdateChecker::reportFeed(const UpdateFeedResult& result) {
    if (result.timestampMilliseconds) {
        const int milliseconds = *result.timestampMilliseconds;
        // Posted whatever the outcome is, so a feed that turns out invalid can still supply the
        // time. The plain pointer is enough, since Qt discards queued calls whose context object
        // has been destroyed.
        QMetaObject::invokeMethod(store_.get(), [store = store_.get(), milliseconds] {
            store->storeTimestampMilliseconds(milliseconds);
        }, Qt::QueuedConnection);
    }
    for (const UpdateUserMessage& message : result.messages)
        emit userMessageReceived(message.text, message.title, message.icon);
    switch (result.outcome) {
    case UpdateFeedOutcome::UpToDate:
        emit currentVerUpToDate();
        break;
    case UpdateFeedOutcome::NewVersion: {
        const UpdateOffer& o = result.offer;
        emit newVerAvailable(o.version, o.downloadUrl, o.acquireUrl, o.announcementVer, o.announcement,
                             o.releaseNotesVer, o.releaseNotesUrl);
        break;
    }
    case UpdateFeedOutcome::ServerError:
        emit serverError();
        break;
    }
}

void UpdateChecker::finishWithError(const QString& connectionText) {
    emit connectionError(connectionText);
    idle_ = true;
}

void UpdateChecker::finishWithServerError() {
    emit serverError();
    idle_ = true;
}

void UpdateChecker::onNewVerAvailable(QString version, QString downloadUrl, QString acquireUrl,
                                      QString announcementVer, QString announcement,
                                      QString releaseNotesVer, QString releaseNotesUrl) {
    const UpdateOffer offer{version,      downloadUrl,     acquireUrl,     announcementVer,
                            announcement, releaseNotesVer, releaseNotesUrl};
    QMetaObject::invokeMethod(store_.get(), [store = store_.get(), offer] { store->storeOffer(offer); },
                              Qt::QueuedConnection);
}

void UpdateChecker::onCurrentVerUpToDate() {
    QMetaObject::invokeMethod(store_.get(), [store = store_.get()] { store->storeUpToDate(); },
                              Qt::QueuedConnection);
}

void UpdateChecker::onCheckError() {
    QMetaObject::invokeMethod(store_.get(), [store = store_.get()] { store->clearTexts(); },
                              Qt::QueuedConnection);
    if (manual_) manualUpdateCheckRunning = false;
}

void UpdateChecker::onTerminateRequest() {
    // Set first, so that a check still queued behind this call returns at once. The manager is
    // deleted before quit, while its thread is still running this slot.
    terminated_ = true;
    abandonReply();
    delete network_;
    network_ = nullptr;
    thread_->quit();
}

namespace {
UpdateChecker* theUpdateChecker = nullptr;
}  // namespace

UpdateChecker* updateChecker() { return theUpdateChecker; }

UpdateChecker& createUpdateChecker(BaseOptions& options) {
    // An existing checker is answered as it is, and options is then ignored.
    if (!theUpdateChecker) theUpdateChecker = new UpdateChecker(options);
    return *theUpdateChecker;
}

void destroyUpdateChecker() {
    delete theUpdateChecker;
    theUpdateChecker = nullptr;
}

bool updateCheckingActive(const BaseOptions& options) {
    return options.checkForUpdates || (theUpdateChecker && theUpdateChecker->manual());
}

}  // namespace brelka
