// The update feed: offers, validation, messages, timestamps and damaged feeds.
#include "app/update_feed.h"
#include "support/qt_print.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace brelka {
namespace {

// One item offering `version`, with the other texts of a full offer.
QByteArray feed(const QString& version, const QString& link = "https://brelka.example/get",
                const QString& extra = QString()) {
    // The three-argument arg() fills all the places in one pass, so a percent sequence inside a
    // passed text is not taken for another place. The extra text lands in front of the item,
    // inside the channel.
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n<rss><channel>%3<item>"
               "<link>%2</link><acquireLink>https://brelka.example/buy</acquireLink>"
               "<enclosure version=\"%1\"/>"
               "<enclosure url=\"https://brelka.example/notes\" releaseNotesVersion=\"%1\"/>"
               "<releaseNotes version=\"a1\">Better noise</releaseNotes>"
               "<pubDate>Thu, 31 Dec 2026</pubDate></item></channel></rss>")
        .arg(version, link, extra)
        .toUtf8();
}

// A new parser for each call keeps state from one feed out of the next. The bytes go in with a
// single addData() before parse().
UpdateFeedResult parsed(const QByteArray& bytes) {
    UpdateFeedParser parser;
    parser.addData(bytes);
    return parser.parse();
}

// The expected values depend on the program's own version, 5.6.1, the one update_request_test also
// finds in its record. So 5.6.1 and 5.5.9 are no news, while 5.6.2 is. A raised program version
// means these texts must move with it. A version that cannot be compared, such as 5.6 with two
// parts, is a server error and not "up to date".
TEST(UpdateFeedTest, Outcomes) {
    using O = UpdateFeedOutcome;
    struct Case {
        const char* what;
        QByteArray feed;
        UpdateFeedOutcome expected;
    };
    // Both cut cases are made from this feed. Its last 6 bytes are exactly the closing rss tag, so
    // dropping them leaves a complete item in a document that is not well formed, and that must
    // still give no offer.
    const QByteArray whole = feed("5.6.2");
    // A well-formed feed without items counts as up to date. The case-sensitivity entry relies on
    // this: ITEM and Item are not taken for items, so the ftp link inside plays no part.
    const Case cases[] = {
        {"same version", feed("5.6.1"), O::UpToDate},
        {"older version", feed("5.5.9"), O::UpToDate},
        {"newer version", whole, O::NewVersion},
        {"part counts differ", feed("5.6"), O::ServerError},
        {"version not a number", feed("5.x.2"), O::ServerError},
        {"ftp download", feed("5.6.2", "ftp://brelka.example/get"), O::ServerError},
        {"empty download", feed("5.6.2", ""), O::ServerError},
        {"empty version", feed(""), O::ServerError},
        {"no items", "<rss><channel><title>x</title></channel></rss>", O::UpToDate},
        {"unknown elements",
         feed("5.6.2", "https://brelka.example/get", "<unknown a=\"1\">text<deep/></unknown>"),
         O::NewVersion},
        {"names are case-sensitive",
         "<rss><ITEM><link>ftp://x</link></ITEM><Item/></rss>", O::UpToDate},
        {"malformed", "<rss><item></rss>", O::ServerError},
        {"not XML", "HTTP error page", O::ServerError},
        {"empty reply", "", O::ServerError},
        {"cut in the middle", whole.left(whole.size() / 2), O::ServerError},
        {"cut before the last end tag", whole.left(whole.size() - 6), O::ServerError},
    };
    // EXPECT lets the remaining cases run after a failure, and the case's name tells which one
    // failed.
    for (const Case& c : cases) EXPECT_EQ(parsed(c.feed).outcome, c.expected) << c.what;
}

TEST(UpdateFeedTest, NewVersionCarriesTheSevenTrimmedTexts) {
    // Spaces, tabs and line breaks surround both element texts and attribute values. The offer is
    // spread over two enclosures, the first with the version, the second with the address and
    // version of the notes, so the parser has to merge them.
    const QByteArray spaced =
        "<rss><item>\n"
        "  <link>\n  https://brelka.example/get  </link>\n"
        "  <acquireLink>  https://brelka.example/buy\t</acquireLink>\n"
        "  <enclosure version=\" 5.7.0 \"/>\n"
        "  <enclosure url=\"  http://brelka.example/notes \" releaseNotesVersion=\" 5.7 \"/>\n"
        "  <releaseNotes version=\" a2 \">\n   Faster &amp; cleaner  \n</releaseNotes>\n"
        "</item></rss>";
    const UpdateFeedResult result = parsed(spaced);
    ASSERT_EQ(result.outcome, UpdateFeedOutcome::NewVersion);
    // The initialiser goes by position: version, download, purchase, announcement version and
    // text, then the version and address of the notes. These are all texts, so reordering the
    // fields would still compile and compare the wrong ones.
    const UpdateOffer expected{"5.7.0", "https://brelka.example/get", "https://brelka.example/buy",
                               "a2", "Faster & cleaner", "5.7", "http://brelka.example/notes"};
    EXPECT_EQ(result.offer, expected);

    // A release-notes address of another scheme is dropped; the offer stands.
    const UpdateFeedResult noNotes = parsed(
        "<rss><item><link>https://a.example</link><acquireLink>http://b.example</acquireLink>"
        "<enclosure version=\"6.0.0\" url=\"file:///etc/passwd\" releaseNotesVersion=\"6.0\"/>"
        "</item></rss>");
    ASSERT_EQ(noNotes.outcome, UpdateFeedOutcome::NewVersion);
    EXPECT_EQ(noNotes.offer.releaseNotesVer, "6.0");
    EXPECT_TRUE(noNotes.offer.releaseNotesUrl.isEmpty());
    // This item has no releaseNotes element. An offer stands without an announcement, which then
    // stays empty.
    EXPECT_TRUE(noNotes.offer.announcement.isEmpty());
}

// Position in the feed decides, not the highest version: the same two items are given in both
// orders and lead to different outcomes.
TEST(UpdateFeedTest, TheLastItemDecides) {
    const auto item = [](const char* version, const char* link) {
        return QStringLiteral("<item><link>%2</link><acquireLink>https://b.example</acquireLink>"
                              "<enclosure version=\"%1\"/></item>")
            .arg(QLatin1String(version), QLatin1String(link));
    };
    const UpdateFeedResult newerLast =
        parsed(("<rss>" + item("5.6.1", "https://old.example") + item("5.8.0", "https://new.example") +
                "</rss>").toUtf8());
    ASSERT_EQ(newerLast.outcome, UpdateFeedOutcome::NewVersion);
    EXPECT_EQ(newerLast.offer.version, "5.8.0");
    EXPECT_EQ(newerLast.offer.downloadUrl, "https://new.example");  // not run into the first link

    // 5.8.0 would be an offer, but the item after it names the current 5.6.1 and replaces it, so
    // nothing is offered.
    const UpdateFeedResult currentLast =
        parsed(("<rss>" + item("5.8.0", "https://new.example") + item("5.6.1", "https://old.example") +
                "</rss>").toUtf8());
    EXPECT_EQ(currentLast.outcome, UpdateFeedOutcome::UpToDate);
}

TEST(UpdateFeedTest, MessagesInDocumentOrder) {
    const UpdateFeedResult result = parsed(
        "<rss><message title=\" Notice \" icon=\"2\"> First </message>"
        "<message>Second <b>bold</b></message>"
        "<message title=\"\" icon=\"x\"><![CDATA[<i>plain</i>]]></message></rss>");
    EXPECT_EQ(result.outcome, UpdateFeedOutcome::UpToDate);
    // The fields are text, title and icon. A missing or empty title becomes "Brelka Video", and a
    // missing or non-numeric icon becomes 0. The text of the nested b element is left out and the
    // space before it trimmed, giving "Second". CDATA content stays literal, tags included.
    const std::vector<UpdateUserMessage> expected{
        {"First", "Notice", 2}, {"Second", "Brelka Video", 0}, {"<i>plain</i>", "Brelka Video", 0}};
    EXPECT_EQ(result.messages, expected);

    // Messages before a fault are kept, the outcome is the fault's.
    const UpdateFeedResult broken = parsed("<rss><message>Hello</message><item>");
    EXPECT_EQ(broken.outcome, UpdateFeedOutcome::ServerError);
    // ASSERT is needed here, because the next line indexes the first message.
    ASSERT_EQ(broken.messages.size(), 1u);
    EXPECT_EQ(broken.messages[0].text, "Hello");
}

TEST(UpdateFeedTest, TimestampMilliseconds) {
    struct Case {
        const char* text;
        // An empty optional means no valid timestamp, which differs from 0, a valid time on a
        // whole second.
        std::optional<int> expected;
    };
    // The digits after the point are a decimal fraction and not a count: .5 is 500 ms and .07 is
    // 70 ms. A valid time without a fraction gives 0.
    const Case cases[] = {
        {"2026-12-31T18:04:05.123Z", 123},
        {" 2026-12-31T18:04:05.5Z ", 500},
        {"2026-12-31T18:04:05.07Z", 70},
        {"2026-12-31T18:04:05Z", 0},
        {"2026-12-31 18:04:05", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const UpdateFeedResult result =
            parsed(QStringLiteral("<rss><timestamp>%1</timestamp></rss>").arg(c.text).toUtf8());
        EXPECT_EQ(result.timestampMilliseconds, c.expected) << c.text;
    }
    // The last valid one counts.
    EXPECT_EQ(parsed("<rss><timestamp>2026-12-31T18:04:05.250Z</timestamp>"
                     "<timestamp>bad</timestamp></rss>")
                  .timestampMilliseconds,
              250);
}

// Cut and bit-flipped copies of valid feeds never crash the parser (run under the asan
// preset too); whatever they give is one of the three outcomes.
TEST(UpdateFeedTest, DamagedFeedsParseSafely) {
    const QByteArray valid[] = {
        feed("5.6.2"),
        "<rss><message title=\"t\" icon=\"1\">m</message><timestamp>2026-12-31T18:04:05.1Z</timestamp>"
        "<item><link>https://a.example</link><acquireLink>https://b.example</acquireLink>"
        "<enclosure version=\"5.6.1\"/></item></rss>",
    };
    // The fixed seed repeats the same damage in each run, so a failure can be reproduced.
    QRandomGenerator random(1234);
    for (const QByteArray& original : valid) {
        // The loop stops one byte short of the full size. Any shorter copy lacks at least the
        // final ">" and must be a server error, while the full feed is valid.
        for (int length = 0; length < original.size(); ++length) {
            const UpdateFeedResult result = parsed(original.left(length));
            EXPECT_EQ(result.outcome, UpdateFeedOutcome::ServerError) << length;
        }
        for (int round = 0; round < 2000; ++round) {
            // Starting from the original in each round keeps the damage at four flips at most
            // instead of letting it pile up.
            QByteArray damaged = original;
            const int flips = 1 + random.bounded(4);
            for (int i = 0; i < flips; ++i) {
                const int at = random.bounded(damaged.size());
                // One of the 8 bits of a byte is flipped. Two flips may hit the same bit and
                // cancel out, which does no harm to the check below.
                damaged[at] = static_cast<char>(damaged[at] ^ (1 << random.bounded(8)));
            }
            // The outcome cannot be predicted, since a flip may leave the feed well formed: the
            // lowest bit of "2" turns 5.6.2 into 5.6.3, still an offer.
            const UpdateFeedOutcome outcome = parsed(damaged).outcome;
            EXPECT_TRUE(outcome == UpdateFeedOutcome::UpToDate || outcome == UpdateFeedOutcome::NewVersion ||
                        outcome == UpdateFeedOutcome::ServerError);
        }
    }
}

}  // namespace
}  // namespace brelka
