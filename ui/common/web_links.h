// The openers of the product's web pages, of the support e-mail address and of local
// files. Each asks the system to open the address (uiHooks().openUrl / openLocalFile) and,
// when it cannot, runs the unable-to-open dialog with the address, parented as the message
// boxes are. None fails otherwise.
#pragma once

#include <QString>
#include <QUrl>

namespace brelka {

// The web-site address (HTTPS, without a final "/"), the support e-mail address and the
// ten-character source code (five lower-case letters, five digits) that tells the web site
// where a visit comes from. Settings of the build; tests may replace them.
struct WebLinkSettings {
    QString webSite = QStringLiteral("https://www.ostrand.example");
    QString supportEmail = QStringLiteral("support@ostrand.example");
    QString sourceCode = QStringLiteral("brvpr05601");
};
const WebLinkSettings& webLinkSettings();
void setWebLinkSettings(const WebLinkSettings& settings);

// Adds the query item "s" = source code + origin mark; items already there stay.
void addSourceParameter(QUrl& url, const QString& originMark);

void openUrl(QUrl url, bool addSource, const QString& originMark = QString());
// The text parsed tolerantly as a URL.
void openUrlString(const QString& url, bool addSource, const QString& originMark = QString());
// The web site's address followed by `path`, with the source parameter and no mark.
void openSitePage(const QString& path);
void openWebSite();
void openHowToPage();
void openBugReportPage();
// Without the source parameter.
void openForum();
void openSupportEmail();

// Opens a local file with the system's default application.
void openLocalFile(const QString& path);

}  // namespace brelka
