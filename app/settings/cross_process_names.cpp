/*
 * Builds a name from up to three parts joined by dots: the base, the override and a hash of the
 * settings folder.
 */
#include "app/settings/cross_process_names.h"

#include "app/settings/settings_stores.h"

#include <QCryptographicHash>

namespace brelka {

QString crossProcessName(const char* name) {
    QString result = QString::fromLatin1(name);
    const QString override = qEnvironmentVariable(kCrossProcessSuffixVariable);
    if (!override.isEmpty()) result += QLatin1Char('.') + override;
    const QString folder = settingsFolderFromEnvironment();
    if (!folder.isEmpty()) {
        // Hashing turns a path of any length into 16 hexadecimal digits, without separators.
        const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1);
        result += QLatin1Char('.') + QString::fromLatin1(hash.toHex().left(16));
    }
    return result;
}

}  // namespace brelka
