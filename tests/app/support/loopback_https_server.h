// A small HTTPS server on 127.0.0.1 for the update checker's tests: a key and a self-signed
// certificate made at test time with openssl, one scripted answer per request, and a record
// of every request it saw. It lives on the test's thread, so the test must run an event
// loop (waitUntil) while the client works.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <vector>

namespace brelka::test {

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// A certificate for the address 127.0.0.1 (empty when openssl fails).
TestCertificate makeLoopbackCertificate();
// Adds the certificate to the CA list of the process's default TLS configuration.
void trustCertificate(const QSslCertificate& certificate);

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

// A whole answer with "Connection: close" and the body's length.
QByteArray httpResponse(int status, const QByteArray& reason, const QByteArray& body,
                        const QByteArray& extraHeaders = QByteArray());

class LoopbackHttpsServer final : public QTcpServer {
public:
    // The bytes to answer request number `index` (from 0) with; an empty answer keeps the
    // connection open without answering.
    using Responder = std::function<QByteArray(const HttpRequest& request, int index)>;

    LoopbackHttpsServer(const TestCertificate& certificate, Responder responder);

    QString url(const QString& path) const;
    const std::vector<HttpRequest>& requests() const { return requests_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    TestCertificate certificate_;
    Responder responder_;
    std::vector<HttpRequest> requests_;
};

// Runs the test thread's event loop until `done` answers true or `timeoutMs` has passed;
// answers `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

}  // namespace brelka::test
