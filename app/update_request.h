// The update-check request: where it goes and what it carries. The service address and
// the protection's key material are built-in defaults that settings of the main store may
// replace (read only, never written): "UpdateServiceURL", "UpdateServiceKey" (Base64 DER
// SubjectPublicKeyInfo), "UpdateRequestSeed" (hexadecimal) and "UpdateRequestMasks" (four
// hexadecimal masks separated by commas). docs/update-check.md describes the body.
#pragma once

#include "app/update_request_protection.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace brelka {

inline constexpr char kUpdateServiceUrlKey[] = "UpdateServiceURL";
inline constexpr char kUpdateServiceKeyKey[] = "UpdateServiceKey";
inline constexpr char kUpdateRequestSeedKey[] = "UpdateRequestSeed";
inline constexpr char kUpdateRequestMasksKey[] = "UpdateRequestMasks";

inline constexpr char kUpdateProductName[] = "BrelkaVideo5-PR-QX";
inline constexpr char kUpdateProductVersion[] = "5.6.1";
// The length of the tag that follows the encrypted record.
inline constexpr int kUpdateRequestTagBytes = 20;

enum class UpdateCheckKind { Automatic, Manual };

// The four texts that configure the request, as read from the settings (or the defaults).
struct UpdateServiceSettings {
    QString url;
    QString key;
    QString seed;
    QString masks;

    bool operator==(const UpdateServiceSettings&) const = default;
};

UpdateServiceSettings defaultUpdateServiceSettings();
// The settings of `store`, each absent key giving its default.
UpdateServiceSettings readUpdateServiceSettings(const QSettings& store);

// "UpdateRequestSeed" and "UpdateRequestMasks" as numbers; empty when a text is not one
// (respectively four, comma-separated) hexadecimal 32-bit numbers, "0x" allowed.
std::optional<SubsetParityKey> parseSubsetParityKey(const QString& seed, const QString& masks);

// The three protection objects, made together from one configuration.
struct UpdateRequestProtection {
    std::unique_ptr<RSA_Encryptor> encryptor;
    std::unique_ptr<Hasher> hasher;
    std::unique_ptr<Obfuscator> obfuscator;
};

// The process's protection objects for `settings`: made on first use and kept; made anew
// only when the key material in the settings changes. Null when they cannot be made (a key
// or mask setting that does not decode or parse); the next call tries again.
std::shared_ptr<UpdateRequestProtection> updateRequestProtection(const UpdateServiceSettings& settings);

// The record the request carries: UTF-8 "key=value" lines (product, version, platform,
// platform version, check kind), nothing that identifies the user or the machine.
QByteArray updateRequestRecord(UpdateCheckKind kind);

// The body: the encrypted record followed by the scrambled SHA-1 of the encrypted record.
// Empty when the protection cannot be made or one of its operations fails.
std::optional<QByteArray> buildUpdateRequestBody(const UpdateServiceSettings& settings,
                                                 UpdateCheckKind kind);

}  // namespace brelka
