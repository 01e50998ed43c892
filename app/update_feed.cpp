/*
 * Turns a complete XML reply into one result: up to date, new version or server error. parse walks
 * the tokens once; startElement resets texts and takes attributes, character data is appended
 * through textOf, and the end of a timestamp, message or item evaluates what was collected. Each
 * item overwrites the verdict of the one before, and the offer is built only after the whole feed
 * has been read without an error.
 */
#include "app/update_feed.h"

#include "app/update_request.h"
#include "app/update_versions.h"

#include <QDateTime>
#include <QXmlStreamReader>

namespace brelka {

namespace {

// A case-sensitive test of the prefix alone; the rest of the address is not examined.
bool isWebAddress(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

std::optional<int> timestampMilliseconds(const QString& text) {
    for (const char* format : {"yyyy-MM-ddThh:mm:ss.zzzZ", "yyyy-MM-ddThh:mm:ss.zZ",
                               "yyyy-MM-ddThh:mm:ssZ"}) {
        const QDateTime time = QDateTime::fromString(text, QLatin1String(format));
        // Only the millisecond part is kept. A valid time without a fraction gives 0, which
        // differs from the empty result for text that fits none of the formats.
        if (time.isValid()) return time.time().msec();
    }
    return std::nullopt;
}

// The texts collected while reading, raw; trimmed where they are used.
struct FeedTexts {
    QString link;
    QString acquireLink;
    QString pubDate;
    QString announcement;
    QString timestamp;
    QString message;
    QString offeredVersion;
    QString announcementVer;
    QString releaseNotesVer;
    QString releaseNotesUrl;
    QString messageTitle;
    int messageIcon = 0;

    // The text that character data inside `element` goes to, or null.
    QString* textOf(QStringView element) {
        if (element == u"link") return &link;
        if (element == u"acquireLink") return &acquireLink;
        if (element == u"pubDate") return &pubDate;
        if (element == u"releaseNotes") return &announcement;
        if (element == u"timestamp") return &timestamp;
        if (element == u"message") return &message;
        return nullptr;
    }
};

void startElement(FeedTexts& texts, QStringView name, const QXmlStreamAttributes& attributes) {
    // Each element's text starts empty, so that the texts of an earlier item never run
    // into those of a later one.
    if (QString* text = texts.textOf(name)) text->clear();
    const auto attribute = [&](QLatin1String key) { return attributes.value(key).trimmed().toString(); };
    if (name == u"enclosure") {
        // Values are replaced only when their attribute is present, so one enclosure can give the
        // offered version and another the release notes without erasing each other.
        if (attributes.hasAttribute(QLatin1String("version")))
            texts.offeredVersion = attribute(QLatin1String("version"));
        if (attributes.hasAttribute(QLatin1String("releaseNotesVersion"))) {
            texts.releaseNotesVer = attribute(QLatin1String("releaseNotesVersion"));
            const QString url = attribute(QLatin1String("url"));
            // A refused address empties the url but keeps the release-notes version, and the feed
            // stays valid.
            texts.releaseNotesUrl = isWebAddress(url) ? url : QString();
        }
    } else if (name == u"releaseNotes") {
        texts.announcementVer = attribute(QLatin1String("version"));
    } else if (name == u"message") {
        texts.messageTitle = attribute(QLatin1String("title"));
        if (texts.messageTitle.isEmpty()) texts.messageTitle = QLatin1String(kDefaultMessageTitle);
        // toInt gives 0 for a missing or non-numeric icon, so a bad value does not fail the feed.
        texts.messageIcon = attribute(QLatin1String("icon")).toInt();
    }
}

}  // namespace

UpdateFeedResult UpdateFeedParser::parse() const {
    UpdateFeedResult result;
    // Sets only the outcome, so messages and a timestamp read before the error still reach the
    // caller.
    const auto serverError = [&result] {
        result.outcome = UpdateFeedOutcome::ServerError;
        return result;
    };
    // A feed without any item therefore counts as up to date.
    bool upToDate = true;
    FeedTexts texts;
    QString current;
    QXmlStreamReader reader(data_);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The data is the whole reply, so a premature end is a feed cut off in transit.
        if (reader.hasError()) return serverError();
        switch (token) {
        case QXmlStreamReader::StartElement:
            // Copied, because the reader's name is valid only until the next token, while the text
            // that follows still needs it.
            current = reader.name().toString();
            startElement(texts, current, reader.attributes());
            break;
        case QXmlStreamReader::Characters:
            // current still names the last opened element after its end tag, so the indentation
            // between elements would otherwise be appended to that element's text.
            if (reader.isWhitespace()) break;
            if (QString* text = texts.textOf(current)) text->append(reader.text());
            break;
        case QXmlStreamReader::EndElement: {
            const QStringRef name = reader.name();
            if (name == QLatin1String("timestamp")) {
                if (const std::optional<int> ms = timestampMilliseconds(texts.timestamp.trimmed()))
                    result.timestampMilliseconds = ms;
            } else if (name == QLatin1String("message")) {
                result.messages.push_back(
                    {texts.message.trimmed(), texts.messageTitle, texts.messageIcon});
            } else if (name == QLatin1String("item")) {
                if (!isWebAddress(texts.link.trimmed()) || !isWebAddress(texts.acquireLink.trimmed()) ||
                    texts.offeredVersion.isEmpty())
                    return serverError();
                bool error = false;
                // The running version is the left operand: a result of 0 or more means it is at
                // least as new as the offer. With 5.6.1 running, an offer of 5.6.1 leaves upToDate
                // true.
                const int order = compareVersions(QLatin1String(kUpdateProductVersion),
                                                  texts.offeredVersion, error);
                if (error) return serverError();
                upToDate = order >= 0;
            }
            break;
        }
        default:
            break;
        }
    }
    if (upToDate) {
        result.outcome = UpdateFeedOutcome::UpToDate;
    } else {
        result.outcome = UpdateFeedOutcome::NewVersion;
        // Filled by position in the field order of UpdateOffer. All seven are strings, so a
        // swapped pair would still compile.
        result.offer = {texts.offeredVersion,          texts.link.trimmed(),
                        texts.acquireLink.trimmed(),   texts.announcementVer,
                        texts.announcement.trimmed(),  texts.releaseNotesVer,
                        texts.releaseNotesUrl};
    }
    return result;
}

}  // namespace brelka
