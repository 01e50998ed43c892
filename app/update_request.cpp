#include "app/update_request.h"

#include "app/settings/settings_values.h"

#include <QSettings>
#include <QStringList>
#include <QSysInfo>

#include <exception>
#include <mutex>

namespace brelka {

namespace {

// The update service of the product. No such service runs for this build: the address is
// under a reserved name, so a check with the defaults ends as a connection error.
constexpr char kDefaultServiceUrl[] = "https://updates.brelka-video.example/check";
// The product's 3072-bit public key; the private half belongs to the service's operator.
constexpr char kDefaultServiceKey[] =
    "MIIBoDANBgkqhkiG9w0BAQEFAAOCAY0AMIIBiAKCAYEAkbbjldVbDDOs/dZE9wNx"
    "czjo3/VPIVwZPk34ahOTuvnhrCUJBeFVTCAhDfow5NGRq3p957sxN1Jrqg7ZRhg0"
    "onUi6ni0Oyu5sDEwayzcEsMzIXVmyp8DcLNA6mqHiOuFri6+tJS9MKG0ZwxkAlJa"
    "Zl9exDbTXftcwr+1ZDvoyZ7M8Et85BFaQPECM4ZC/HSPflPq04gMCQbrg8u0jDj8"
    "sHXJJK8Yn0LFnnjktCib+dEjsC5NBsXjMWt6OFTu+VUXqB2NRg4ACK1KLwDTgABd"
    "T1maze0INUhH7lb+CJfYQmgtgzDbo9URtJ+8oqtszlEY3G6ZAONvpa4T0FuJlhCz"
    "CjeTP98GR0mhrk7zLhebY87w2IyjtwhbPmq2/CLuUtpK2YJnDDPCqAMRhTw0MIkd"
    "lW4avdax3AaOVAJf3aLau5dN8PnYExGEaMHnW5V5wqgAJmkz8JEjQCKCZEZd1zXh"
    "h1QgxMgxK5o266zdLGeFjbLF7HoKMnyEc/WWdb6pi6Y5AgER";
constexpr char kDefaultSeed[] = "5b3c9e17";
constexpr char kDefaultMasks[] = "a5f0c3e1,3c96d24b,e1875a2d,7b2e49c6";

std::optional<uint32_t> parseHex32(QString text) {
    text = text.trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) text.remove(0, 2);
    // Eight hex digits are exactly 32 bits, so a longer text is refused before conversion, even if
    // its extra digits are zeros. For example, " 0x1F " is trimmed to 1F and gives 31.
    if (text.isEmpty() || text.size() > 8) return std::nullopt;
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// The mutex guards both other fields, which change together: madeFor describes objects only while
// objects is set.
struct ProtectionCache {
    std::mutex mutex;
    UpdateServiceSettings madeFor;
    std::shared_ptr<UpdateRequestProtection> objects;
};

ProtectionCache& protectionCache() {
    static ProtectionCache cache;
    return cache;
}

}  // namespace

UpdateServiceSettings defaultUpdateServiceSettings() {
    return {QString::fromLatin1(kDefaultServiceUrl), QString::fromLatin1(kDefaultServiceKey),
            QString::fromLatin1(kDefaultSeed), QString::fromLatin1(kDefaultMasks)};
}

UpdateServiceSettings readUpdateServiceSettings(const QSettings& store) {
    const UpdateServiceSettings defaults = defaultUpdateServiceSettings();
    // Each value has its own default, so a store can replace one of them and leave the others.
    return {readString(store, kUpdateServiceUrlKey, defaults.url),
            readString(store, kUpdateServiceKeyKey, defaults.key),
            readString(store, kUpdateRequestSeedKey, defaults.seed),
            readString(store, kUpdateRequestMasksKey, defaults.masks)};
}

std::optional<SubsetParityKey> parseSubsetParityKey(const QString& seed, const QString& masks) {
    SubsetParityKey key;
    const std::optional<uint32_t> seedValue = parseHex32(seed);
    if (!seedValue) return std::nullopt;
    key.seed = *seedValue;
    // split keeps empty parts, so a doubled or trailing comma gives either a wrong count or an
    // empty part that parseHex32 refuses. One bad mask rejects the whole key, and a partly filled
    // key is not returned.
    const QStringList parts = masks.split(QLatin1Char(','));
    if (parts.size() != static_cast<int>(key.masks.size())) return std::nullopt;
    for (size_t i = 0; i < key.masks.size(); ++i) {
        const std::optional<uint32_t> mask = parseHex32(parts[static_cast<int>(i)]);
        if (!mask) return std::nullopt;
        key.masks[i] = *mask;
    }
    return key;
}

std::shared_ptr<UpdateRequestProtection> updateRequestProtection(const UpdateServiceSettings& settings) {
    ProtectionCache& cache = protectionCache();
    // Held while the objects are built, so that threads asking at the same time share one set and
    // do not each build their own.
    std::lock_guard lock(cache.mutex);
    UpdateServiceSettings keyMaterial = settings;
    keyMaterial.url.clear();  // the address plays no part in the objects
    if (cache.objects && cache.madeFor == keyMaterial) return cache.objects;
    // Dropped before the new settings are tried, so a failure leaves the cache empty and the next
    // call tries again. Callers that still hold the old objects keep them alive through their
    // shared pointer.
    cache.objects.reset();
    const std::optional<SubsetParityKey> parity = parseSubsetParityKey(settings.seed, settings.masks);
    if (!parity) return nullptr;
    auto made = std::make_shared<UpdateRequestProtection>();
    try {
        made->encryptor = std::make_unique<RSA_Encryptor>(settings.key.toStdString());
        made->hasher = std::make_unique<SHA1_Hasher>();
        made->obfuscator = std::make_unique<Obfuscator_SubsetParity>(*parity);
    } catch (const std::exception&) {
        return nullptr;
    }
    cache.madeFor = keyMaterial;
    cache.objects = made;
    return made;
}

QByteArray updateRequestRecord(UpdateCheckKind kind) {
    const QString record =
        QStringLiteral("product=%1\nversion=%2\nplatform=%3\nplatformVersion=%4\ncheck=%5\n")
            .arg(QLatin1String(kUpdateProductName), QLatin1String(kUpdateProductVersion),
                 QSysInfo::productType(), QSysInfo::productVersion(),
                 kind == UpdateCheckKind::Manual ? QStringLiteral("manual")
                                                 : QStringLiteral("automatic"));
    return record.toUtf8();
}

std::optional<QByteArray> buildUpdateRequestBody(const UpdateServiceSettings& settings,
                                                 UpdateCheckKind kind) {
    const std::shared_ptr<UpdateRequestProtection> protection = updateRequestProtection(settings);
    if (!protection) return std::nullopt;
    const std::string record = updateRequestRecord(kind).toStdString();
    std::string encrypted;
    std::string digest;
    std::string tag;
    // The order matters: the digest is taken over the encrypted bytes, not the record, and the tag
    // is made from that digest. The first step that fails skips the rest.
    if (!protection->encryptor->encrypt(record, encrypted) ||
        !protection->hasher->hash(encrypted, digest) ||
        !protection->obfuscator->obfuscate(digest, tag))
        return std::nullopt;
    QByteArray body = QByteArray::fromStdString(encrypted);
    // The tag follows the encrypted bytes with no separator or length between them. Its size is
    // passed explicitly, because binary data may contain zero bytes.
    body.append(tag.data(), static_cast<int>(tag.size()));
    return body;
}

}  // namespace brelka
