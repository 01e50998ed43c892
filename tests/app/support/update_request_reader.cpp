/*
 * Plays the receiving end of an update request in tests. A key pair is generated, its public half
 * goes to the sender as Base64 and its private half to the reader. Reading a body checks the tag
 * over the encrypted part first, then decrypts block by block and strips the zero fill. Failures
 * at each stage come back as an empty optional, so a test needs no exception handling.
 */
#include "app/support/update_request_reader.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <cstring>
#include <exception>

namespace brelka::test {

UpdateTestKeys makeUpdateTestKeys(unsigned bits) {
    CryptoPP::AutoSeededRandomPool pool;
    CryptoPP::RSA::PrivateKey privateKey;
    privateKey.GenerateRandomWithKeySize(pool, bits);
    const CryptoPP::RSA::PublicKey publicKey(privateKey);
    UpdateTestKeys keys;
    std::string der;
    CryptoPP::StringSink derSink(der);
    publicKey.DEREncode(derSink);
    // Passing true pumps the whole string at once, so the Base64 text is complete when this
    // statement ends; the final false turns line breaks off.
    CryptoPP::StringSource(der, true,
                           new CryptoPP::Base64Encoder(new CryptoPP::StringSink(keys.publicKeyBase64),
                                                       false));
    CryptoPP::StringSink privateSink(keys.privateKeyDer);
    privateKey.DEREncode(privateSink);
    return keys;
}

const UpdateTestKeys& sharedUpdateTestKeys() {
    // A function-local static is built on first use, so a process that never asks for the keys
    // does not pay for generating them.
    static const UpdateTestKeys keys = makeUpdateTestKeys();
    return keys;
}

UpdateRequestReader::UpdateRequestReader(const std::string& privateKeyDer,
                                         const SubsetParityKey& parity)
    : privateKeyDer_(privateKeyDer), parity_(parity) {}

std::optional<std::string> UpdateRequestReader::decrypt(const std::string& cipher) const {
    try {
        CryptoPP::AutoSeededRandomPool pool;
        CryptoPP::RSA::PrivateKey key;
        CryptoPP::StringSource source(privateKeyDer_, true);
        key.BERDecode(source);
        const CryptoPP::RSAES_OAEP_SHA_Decryptor decryptor(key);
        const size_t cipherBytes = decryptor.FixedCiphertextLength();
        // RSA works on whole blocks: with a 3072-bit key each is 384 bytes, so 768 bytes pass as
        // two blocks and 400 are refused.
        if (cipher.empty() || cipher.size() % cipherBytes != 0) return std::nullopt;
        std::string plain;
        for (size_t offset = 0; offset < cipher.size(); offset += cipherBytes) {
            std::string block(decryptor.FixedMaxPlaintextLength(), '\0');
            const CryptoPP::DecodingResult decoded = decryptor.Decrypt(
                pool, reinterpret_cast<const CryptoPP::byte*>(cipher.data() + offset), cipherBytes,
                reinterpret_cast<CryptoPP::byte*>(block.data()));
            // Each block must yield the full OAEP capacity (342 bytes for a 384-byte block),
            // because the unchaining below relies on equal block lengths.
            if (!decoded.isValidCoding || decoded.messageLength != block.size()) return std::nullopt;
            if (offset > 0) {
                // Start of the previous block's recovered plaintext. It is XORed in together with
                // the leading bytes of the previous cipher block, so blocks must be handled in
                // order.
                const size_t previous = plain.size() - block.size();
                for (size_t i = 0; i < block.size(); ++i)
                    block[i] = static_cast<char>(block[i] ^ plain[previous + i] ^
                                                 cipher[offset - cipherBytes + i]);
            }
            plain += block;
        }
        return plain;
    } catch (const std::exception&) {
        // Crypto++ reports a malformed key by an exception derived from std::exception, which ends
        // up here.
        return std::nullopt;
    }
}

std::optional<std::string> UpdateRequestReader::read(const QByteArray& body) const {
    constexpr int kTagBytes = 20;
    if (body.size() <= kTagBytes) return std::nullopt;
    const std::string cipher = body.left(body.size() - kTagBytes).toStdString();
    const std::string tag = body.right(kTagBytes).toStdString();

    // The tag: SHA-1 of the encrypted part, each word mixed and chained from the seed.
    std::string digest;
    CryptoPP::SHA1 sha1;
    CryptoPP::StringSource(cipher, true, new CryptoPP::HashFilter(sha1, new CryptoPP::StringSink(digest)));
    std::string expected;
    uint32_t state = parity_.seed;
    for (size_t i = 0; i + 4 <= digest.size(); i += 4) {
        uint32_t w;
        std::memcpy(&w, digest.data() + i, 4);
        const auto& m = parity_.masks;
        // Worked example with the masks f0f0f0f0, 0ff00ff0, 13579bdf, fedcba98 and w = 0x10: the
        // four terms are 0, 0x40, 4 and 0, which mix to 0x44. A state of 2468ace0 becomes
        // 2468aca4. The 20-byte digest gives five such words, hence a 20-byte tag.
        state ^= (((w >> 1) & m[0]) | ((w << 2) & m[1])) ^ ((w >> 2) & m[2]) ^ ((w >> 3) & m[3]);
        expected.append(reinterpret_cast<const char*>(&state), 4);
    }
    if (tag != expected) return std::nullopt;

    std::optional<std::string> record = decrypt(cipher);
    if (!record) return std::nullopt;
    while (!record->empty() && record->back() == '\0') record->pop_back();
    // A record of zero bytes only comes back as an empty string, which differs from the empty
    // optional of a failure.
    return record;
}

}  // namespace brelka::test
