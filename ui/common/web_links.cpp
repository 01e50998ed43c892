/*
 * Turns fixed pages, an e-mail address or given text into a URL and sends it to uiHooks(); when
 * the hook returns false, the unable-to-open dialog gets the same address. The settings are shared
 * by the whole process and read at each call, so a replacement takes effect from the next link on.
 */
#include "ui/common/web_links.h"

#include "ui/common/dialog_placement.h"
#include "ui/common/hooks.h"

#include <QUrlQuery>

namespace brelka {
namespace {

WebLinkSettings& settings() {
    static WebLinkSettings value;
    return value;
}

}  // namespace

const WebLinkSettings& webLinkSettings() { return settings(); }

void setWebLinkSettings(const WebLinkSettings& value) { settings() = value; }

void addSourceParameter(QUrl& url, const QString& originMark) {
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("s"), webLinkSettings().sourceCode + originMark);
    url.setQuery(query);
}

// url is a copy, so the source parameter stays out of the caller's URL. The dialog receives the
// address with the parameter, as it was tried.
void openUrl(QUrl url, bool addSource, const QString& originMark) {
    if (addSource) {
        addSourceParameter(url, originMark);
    }
    if (uiHooks().openUrl(url)) {
        return;
    }
    uiHooks().runUnableToOpenDialog(dialogParent(nullptr), url.toString());
}

void openUrlString(const QString& url, bool addSource, const QString& originMark) {
    openUrl(QUrl(url, QUrl::TolerantMode), addSource, originMark);
}

void openSitePage(const QString& path) { openUrl(QUrl(webLinkSettings().webSite + path), true); }

void openWebSite() { openSitePage(QString()); }
void openHowToPage() { openSitePage(QStringLiteral("/support/how-to-use")); }
void openBugReportPage() { openSitePage(QStringLiteral("/support/report-bug")); }

void openForum() { openUrl(QUrl(webLinkSettings().webSite + QStringLiteral("/tsforum/")), false); }

void openSupportEmail() {
    openUrl(QUrl(QStringLiteral("mailto:") + webLinkSettings().supportEmail), false);
}

void openLocalFile(const QString& path) {
    if (uiHooks().openLocalFile(path)) {
        return;
    }
    uiHooks().runUnableToOpenDialog(dialogParent(nullptr), path);
}

}  // namespace brelka
