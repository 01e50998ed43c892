// The update service's side of the request protection, for tests: a key pair made at test
// time and a reader that checks a body's tag, decrypts it and gives back the record.
#pragma once

#include "app/update_request_protection.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace brelka::test {

struct UpdateTestKeys {
    std::string publicKeyBase64;  // DER SubjectPublicKeyInfo in Base64, one line
    std::string privateKeyDer;    // DER PKCS #8
};

// A fresh RSA key pair (about 0.1 s at 3072 bits).
UpdateTestKeys makeUpdateTestKeys(unsigned bits = 3072);
// One 3072-bit pair made once for the test process.
const UpdateTestKeys& sharedUpdateTestKeys();

class UpdateRequestReader {
public:
    UpdateRequestReader(const std::string& privateKeyDer, const SubsetParityKey& parity);

    // Decrypts the chained blocks of `cipher` and undoes the chaining: the input with the
    // zero bytes that filled its last block. Empty when a block does not decrypt.
    std::optional<std::string> decrypt(const std::string& cipher) const;
    // The record of a request body (its trailing zero bytes dropped), or empty when the
    // tag does not match or the encrypted part does not decrypt.
    std::optional<std::string> read(const QByteArray& body) const;

private:
    std::string privateKeyDer_;
    SubsetParityKey parity_;
};

}  // namespace brelka::test
