/*
 * Maps a name to a file path and that file to a System V key.
 */
#include "app/settings/ipc_key_p.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/ipc.h>
#include <unistd.h>

#include <cerrno>

namespace brelka::ipc {

QString keyFilePath(const QString& name, const char* prefix) {
    QString result = QString::fromLatin1(prefix);
    for (const QChar ch : name) {
        // Digits and signs are dropped, so "a_1" and "a_2" both contribute "a"; the hash of the
        // full name tells them apart.
        if ((ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
            (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))) {
            result += ch;
        }
    }
    result += QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
    return QDir::tempPath() + QLatin1Char('/') + result;
}

KeyFile keyFor(const QString& path) {
    KeyFile result;
    const QByteArray file = QFile::encodeName(path);
    // O_EXCL lets exactly one of several racing processes create the file; the others get EEXIST
    // and carry on to the key.
    const int fd = ::open(file.constData(), O_EXCL | O_CREAT | O_RDWR | O_CLOEXEC, 0640);
    if (fd >= 0) {
        ::close(fd);
        result.created = true;
    } else if (errno != EEXIST) {
        return result;
    }
    // ftok reads the file's identity, so the file has to exist by now.
    result.key = ::ftok(file.constData(), 'Q');
    return result;
}

}  // namespace brelka::ipc
