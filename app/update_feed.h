// The update service's answer: an XML feed read once the whole reply has arrived.
//
// Element and attribute names are case-sensitive; texts and attribute values are trimmed.
//   item          its end closes one offer and validates it; the last item decides
//   link          text: download address ("http://" or "https://")
//   acquireLink   text: acquire address ("http://" or "https://")
//   enclosure     attributes version (offered version), and with releaseNotesVersion: that
//                 release-notes version and url (kept only with "http://" or "https://")
//   releaseNotes  attribute version and text: announcement version and text
//   pubDate       text, collected and not used
//   timestamp     text: the service's time, "yyyy-MM-ddThh:mm:ss.zzzZ", ".zZ" or no fraction
//   message       attributes title ("Brelka Video" when absent) and icon, text: a message
//                 for the user
// Text inside other elements, and other elements, are ignored. Any XML error, a feed that
// ends early included, gives a server error.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace brelka {

// The seven texts of a new version, in the order of the checker's signal and of the keys
// AvailableUpdateVer ... ReleaseNotesURL.
struct UpdateOffer {
    QString version;
    QString downloadUrl;
    QString acquireUrl;
    QString announcementVer;
    QString announcement;
    QString releaseNotesVer;
    QString releaseNotesUrl;

    bool operator==(const UpdateOffer&) const = default;
};

struct UpdateUserMessage {
    QString text;
    QString title;
    int icon = 0;

    bool operator==(const UpdateUserMessage&) const = default;
};

enum class UpdateFeedOutcome { UpToDate, NewVersion, ServerError };

struct UpdateFeedResult {
    UpdateFeedOutcome outcome = UpdateFeedOutcome::ServerError;
    UpdateOffer offer;  // filled for NewVersion only
    // The messages met before the parse ended, in document order.
    std::vector<UpdateUserMessage> messages;
    // The millisecond part of the last valid timestamp met before the parse ended.
    std::optional<int> timestampMilliseconds;
};

inline constexpr char kDefaultMessageTitle[] = "Brelka Video";

class UpdateFeedParser {
public:
    void addData(const QByteArray& bytes) { data_.append(bytes); }
    void clear() { data_.clear(); }
    qsizetype size() const { return data_.size(); }

    // Parses everything added so far as one complete feed, compared with "5.6.1".
    UpdateFeedResult parse() const;

private:
    QByteArray data_;
};

}  // namespace brelka
