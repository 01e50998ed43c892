// The request body read back by the service's side, and the settings that configure it.
#include "app/update_request.h"
#include "app/support/update_request_reader.h"
#include "support/qt_print.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brelka {
namespace {

// The seed is written with a 0x prefix and the masks without one; the parser accepts both.
// testSettings() and testReader() use the same two texts, so the writing and reading sides agree.
constexpr char kSeed[] = "0x1234abcd";
constexpr char kMasks[] = "ffff0000,0f0f0f0f,12345678,9abcdef0";

UpdateServiceSettings testSettings() {
    UpdateServiceSettings settings = defaultUpdateServiceSettings();
    // The body must be made with a key whose private half the test reader holds. The address stays
    // at its default, as it has no effect on the body.
    settings.key = QString::fromStdString(test::sharedUpdateTestKeys().publicKeyBase64);
    settings.seed = QString::fromLatin1(kSeed);
    settings.masks = QString::fromLatin1(kMasks);
    return settings;
}

test::UpdateRequestReader testReader() {
    // The optional is dereferenced unchecked, so both constants above must remain parseable.
    return {test::sharedUpdateTestKeys().privateKeyDer,
            *parseSubsetParityKey(QString::fromLatin1(kSeed), QString::fromLatin1(kMasks))};
}

TEST(UpdateRequestTest, BodyReadsBackAsTheRecord) {
    for (const UpdateCheckKind kind : {UpdateCheckKind::Manual, UpdateCheckKind::Automatic}) {
        const std::optional<QByteArray> body = buildUpdateRequestBody(testSettings(), kind);
        ASSERT_TRUE(body);
        // Apart from the tag, the body is made of whole cipher blocks of 384 bytes.
        EXPECT_EQ((body->size() - kUpdateRequestTagBytes) % 384, 0);
        const std::optional<std::string> record = testReader().read(*body);
        ASSERT_TRUE(record);
        // The comparison is exact, so read() has to give the record without the zero bytes that
        // fill the last block.
        EXPECT_EQ(QByteArray::fromStdString(*record), updateRequestRecord(kind));
        const QString text = QString::fromStdString(*record);
        EXPECT_TRUE(text.startsWith("product=BrelkaVideo5-PR-QX\nversion=5.6.1\nplatform="));
        EXPECT_TRUE(text.endsWith(kind == UpdateCheckKind::Manual ? "\ncheck=manual\n"
                                                                  : "\ncheck=automatic\n"));
        // Five line ends stand for product, version, platform, one further line and check.
        EXPECT_EQ(text.count('\n'), 5);
    }

    // A flipped bit anywhere fails the tag.
    QByteArray body = *buildUpdateRequestBody(testSettings(), UpdateCheckKind::Manual);
    for (const int at : {0, 200, body.size() - 1}) {
        // Flipping a fresh copy leaves exactly one wrong bit per attempt: in the first byte, in
        // byte 200 and in the last byte.
        QByteArray flipped = body;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        EXPECT_FALSE(testReader().read(flipped)) << at;
    }
}

TEST(UpdateRequestTest, DefaultsMakeTheProtection) {
    const UpdateServiceSettings defaults = defaultUpdateServiceSettings();
    EXPECT_TRUE(defaults.url.startsWith("https://"));
    EXPECT_TRUE(defaults.url.contains(".example/"));
    EXPECT_EQ(defaults.key.size(), 560);
    const std::shared_ptr<UpdateRequestProtection> protection = updateRequestProtection(defaults);
    ASSERT_TRUE(protection);
    // These are the sizes of a 3072-bit key, so the default key has the same strength as the
    // shared test key.
    EXPECT_EQ(protection->encryptor->plainBlockSize(), 342u);
    EXPECT_EQ(protection->encryptor->cipherBlockSize(), 384u);
    // Kept for the same key material; the address plays no part.
    UpdateServiceSettings otherAddress = defaults;
    otherAddress.url = "https://127.0.0.1/x";
    // This compares pointers: the same object must come back, not an equal one. The key, seed and
    // masks decide whether it is kept.
    EXPECT_EQ(updateRequestProtection(otherAddress), protection);
}

TEST(UpdateRequestTest, MalformedSettingFailsAndTheNextRequestTriesAgain) {
    struct Case {
        const char* what;
        // The lambdas below capture nothing, so they convert to plain function pointers.
        void (*spoil)(UpdateServiceSettings&);
    };
    // Each case spoils one setting of an otherwise valid set, so the failure can be put down to
    // that setting. The mask 100000000 is hexadecimal and needs 33 bits, one more than fits.
    const Case cases[] = {
        {"key not Base64 DER", [](UpdateServiceSettings& s) { s.key = "@@not a key@@"; }},
        {"key cut short", [](UpdateServiceSettings& s) { s.key.truncate(400); }},
        {"key of 1024 bits",
         [](UpdateServiceSettings& s) {
             s.key = QString::fromStdString(test::makeUpdateTestKeys(1024).publicKeyBase64);
         }},
        {"three masks", [](UpdateServiceSettings& s) { s.masks = "1,2,3"; }},
        {"mask not hexadecimal", [](UpdateServiceSettings& s) { s.masks = "1,2,3,xyz"; }},
        {"mask above 32 bits", [](UpdateServiceSettings& s) { s.masks = "1,2,3,100000000"; }},
        {"empty seed", [](UpdateServiceSettings& s) { s.seed = ""; }},
    };
    for (const Case& c : cases) {
        UpdateServiceSettings spoilt = testSettings();
        c.spoil(spoilt);
        EXPECT_FALSE(updateRequestProtection(spoilt)) << c.what;
        EXPECT_FALSE(buildUpdateRequestBody(spoilt, UpdateCheckKind::Manual)) << c.what;
        // A valid request right after each failure shows that the failure is not remembered and
        // does not block later requests.
        const std::optional<QByteArray> body = buildUpdateRequestBody(testSettings(), UpdateCheckKind::Manual);
        ASSERT_TRUE(body) << c.what;
        EXPECT_TRUE(testReader().read(*body)) << c.what;
    }
}

TEST(UpdateRequestTest, ParityKeyTexts) {
    // Surrounding spaces, a 0x prefix in either case and digits in either case are accepted.
    // Numbers are hexadecimal with or without the prefix, so "a" is 10, and the full 32-bit range
    // is allowed.
    const std::optional<SubsetParityKey> key = parseSubsetParityKey(" 0XfFfFfFfF ", "0,1 , a, 0x80000000");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->seed, 0xffffffffu);
    EXPECT_EQ(key->masks, (std::array<uint32_t, 4>{0u, 1u, 0xau, 0x80000000u}));
    // Exactly four numbers are required. An empty part, a minus sign or a prefix without digits
    // makes the whole list fail instead of counting as zero.
    for (const char* masks : {"", "1,2,3,4,5", "1,,3,4", "1,2,3,-4", "1,2,3,0x"})
        EXPECT_FALSE(parseSubsetParityKey("1", masks)) << masks;
}

TEST(UpdateRequestTest, SettingsReplaceTheDefaultsOneByOne) {
    // The folder is declared ahead of the store, so the store is destroyed, and may write its
    // file, while the folder still exists.
    QTemporaryDir folder;
    QSettings store(folder.filePath("Settings.ini"), QSettings::IniFormat);
    EXPECT_EQ(readUpdateServiceSettings(store), defaultUpdateServiceSettings());
    store.setValue(kUpdateServiceUrlKey, "https://127.0.0.1:4443/feed");
    // The value contains commas and must come back as one text, not as a list.
    store.setValue(kUpdateRequestMasksKey, kMasks);
    const UpdateServiceSettings read = readUpdateServiceSettings(store);
    EXPECT_EQ(read.url, "https://127.0.0.1:4443/feed");
    EXPECT_EQ(read.masks, kMasks);
    // Settings missing from the store keep their defaults even when others are replaced.
    EXPECT_EQ(read.key, defaultUpdateServiceSettings().key);
    EXPECT_EQ(read.seed, defaultUpdateServiceSettings().seed);
}

}  // namespace
}  // namespace brelka
