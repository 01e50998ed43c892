// Protection of the update-check request body: an encryptor that encrypts any length of
// data with the update service's RSA public key (RSAES-OAEP with SHA-1 and MGF1, blocks
// chained), a SHA-1 hasher and a scrambler that turns data into a stream of keyed 32-bit
// words. Every operation appends to its output and answers false when the cryptographic
// library raised an exception (what was appended before stays).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace brelka {

class Encryptor {
public:
    virtual bool encrypt(const std::string& input, std::string& output) = 0;
    virtual ~Encryptor() = default;
};

class Hasher {
public:
    virtual bool hash(const std::string& input, std::string& output) = 0;
    virtual ~Hasher() = default;
};

class Obfuscator {
public:
    virtual ~Obfuscator() = default;
    virtual bool obfuscate(const std::string& input, std::string& output) = 0;
};

// The smallest public key accepted, in bits.
inline constexpr unsigned kMinUpdateKeyBits = 2048;

// Encrypts with the public key given as the Base64 text of a DER X.509
// SubjectPublicKeyInfo. The input is cut into blocks of plainBlockSize() bytes (the last
// one filled up with zero bytes); each block after the first is XORed with the previous
// plaintext block and the first plainBlockSize() bytes of the previous ciphertext block
// before it is encrypted, and every block gives cipherBlockSize() bytes.
class RSA_Encryptor final : public Encryptor {
public:
    // Throws (a library exception or std::invalid_argument) when the key text does not
    // decode to an RSA public key of at least kMinUpdateKeyBits bits.
    explicit RSA_Encryptor(const std::string& publicKeyBase64);
    ~RSA_Encryptor() override;

    bool encrypt(const std::string& input, std::string& output) override;

    size_t plainBlockSize() const;   // P: 342 bytes for a 3072-bit key
    size_t cipherBlockSize() const;  // K: 384 bytes for a 3072-bit key

private:
    struct State;
    std::unique_ptr<State> state_;
};

class SHA1_Hasher final : public Hasher {
public:
    SHA1_Hasher();
    ~SHA1_Hasher() override;

    // Appends the 20-byte digest (raw bytes).
    bool hash(const std::string& input, std::string& output) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The scrambler's constants, shared with the update service.
struct SubsetParityKey {
    uint32_t seed = 0;
    std::array<uint32_t, 4> masks{};
};

// m(w) = (((w >> 1) & M0) | ((w << 2) & M1)) ^ ((w >> 2) & M2) ^ ((w >> 3) & M3).
constexpr uint32_t subsetParityMix(uint32_t w, const std::array<uint32_t, 4>& m) {
    return (((w >> 1) & m[0]) | ((w << 2) & m[1])) ^ ((w >> 2) & m[2]) ^ ((w >> 3) & m[3]);
}

// Takes the input as 32-bit words in host byte order (trailing bytes that fill no word
// are ignored); each output word is m(w) XOR the previous output word, the first one
// XOR the seed. Joining terms with OR makes m lossy: the result serves as a keyed tag,
// not as a cipher.
class Obfuscator_SubsetParity final : public Obfuscator {
public:
    explicit Obfuscator_SubsetParity(const SubsetParityKey& key) : key_(key) {}
    ~Obfuscator_SubsetParity() override = default;

    bool obfuscate(const std::string& input, std::string& output) override;

private:
    const SubsetParityKey key_;
};

}  // namespace brelka
