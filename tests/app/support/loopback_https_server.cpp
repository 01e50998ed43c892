/*
 * Serves scripted answers over TLS and supplies what a client needs to accept them. Each accepted
 * socket gathers decrypted bytes until one request is complete, records it, asks the responder for
 * the answer, then writes it and closes. All of this runs from socket signals, and `waitUntil`
 * provides the event loop that delivers them. A client that verifies certificates needs
 * `trustCertificate` called before it connects.
 */
#include "app/support/loopback_https_server.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace brelka::test {

TestCertificate makeLoopbackCertificate() {
    QTemporaryDir folder;
    const QString keyFile = folder.filePath("key.pem");
    const QString certificateFile = folder.filePath("certificate.pem");
    QProcess openssl;
    // "-nodes" leaves the key unencrypted so it loads without a passphrase, and the subjectAltName
    // entry lets verification match a URL that names the bare IP address.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                              keyFile, "-out", certificateFile});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return TestCertificate();
    QFile keyText(keyFile);
    QFile certificateText(certificateFile);
    if (!keyText.open(QIODevice::ReadOnly) || !certificateText.open(QIODevice::ReadOnly))
        return TestCertificate();
    // Both files are read into memory here, before the temporary folder is deleted on return.
    return {QSslCertificate(certificateText.readAll(), QSsl::Pem),
            QSslKey(keyText.readAll(), QSsl::Rsa, QSsl::Pem)};
}

void trustCertificate(const QSslCertificate& certificate) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QByteArray httpResponse(int status, const QByteArray& reason, const QByteArray& body,
                        const QByteArray& extraHeaders) {
    // `extraHeaders` goes straight before the blank line, so each header in it must end with its
    // own "\r\n".
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
           "\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

LoopbackHttpsServer::LoopbackHttpsServer(const TestCertificate& certificate, Responder responder)
    : certificate_(certificate), responder_(std::move(responder)) {
    // With no port given the system picks a free one, which `url` reads back through
    // `serverPort()`.
    listen(QHostAddress::LocalHost);
}

QString LoopbackHttpsServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

void LoopbackHttpsServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate_.certificate);
    socket->setPrivateKey(certificate_.key);
    // Shared with the lambda, so bytes from successive readyRead signals add up for this one
    // connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // One request per connection: the answers close it.
        const int headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        HttpRequest request;
        // Splitting at '\n' leaves a '\r' on the lines; the `trimmed()` calls remove it.
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.path = start.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length").toInt();
        // A missing content-length counts as 0, so such a request ends with its headers. With
        // headerEnd 100 and length 20, it waits for 124 bytes.
        if (buffer->size() < headerEnd + 4 + length) return;
        request.body = buffer->mid(headerEnd + 4, length);
        buffer->clear();
        // Recorded before the responder runs, so the first request gets index 0 and `requests()`
        // already includes the current one.
        requests_.push_back(request);
        const QByteArray answer = responder_(request, static_cast<int>(requests_.size()) - 1);
        if (answer.isEmpty()) return;
        socket->write(answer);
        // Closes only after the pending answer is sent; `disconnected` then deletes the socket.
        socket->disconnectFromHost();
    });
    // The certificate and key must be set before the handshake starts.
    socket->startServerEncryption();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(10);
    // With `loop` as context, a timer still pending after an early finish is dropped when the loop
    // is destroyed.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, so a condition met just at the timeout still counts. `done` runs many times
    // and must tolerate that.
    return done();
}

}  // namespace brelka::test
