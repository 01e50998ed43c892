#include "app/update_request_protection.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace brelka {

namespace {

// A library sink that gathers its input into 32-bit words in host byte order, across
// however the library splits the data; bytes that fill no word are dropped at the end.
class SubsetParitySink : public CryptoPP::Bufferless<CryptoPP::Sink> {
public:
    size_t Put2(const CryptoPP::byte* bytes, size_t length, int /*messageEnd*/,
                bool /*blocking*/) override {
        for (size_t i = 0; i < length; ++i) {
            pending_[pendingCount_++] = bytes[i];
            if (pendingCount_ == sizeof pending_) {
                uint32_t w;
                std::memcpy(&w, pending_, sizeof w);
                word(w);
                pendingCount_ = 0;
            }
        }
        return 0;
    }

protected:
    virtual void word(uint32_t w) = 0;

private:
    CryptoPP::byte pending_[4]{};
    size_t pendingCount_ = 0;
};

class SubsetParityObfuscateSink final : public SubsetParitySink {
public:
    SubsetParityObfuscateSink(std::string* output, const SubsetParityKey& key)
        : output_(output), masks_(key.masks), state_(key.seed) {}

protected:
    void word(uint32_t w) override {
        state_ = subsetParityMix(w, masks_) ^ state_;
        char bytes[sizeof state_];
        std::memcpy(bytes, &state_, sizeof state_);
        output_->append(bytes, sizeof bytes);
    }

private:
    std::string* output_;
    const std::array<uint32_t, 4> masks_;
    uint32_t state_;
};

}  // namespace

struct RSA_Encryptor::State {
    std::mutex mutex;  // the pool and the encryptor are not safe to share between threads
    CryptoPP::AutoSeededRandomPool pool;
    CryptoPP::RSAES_OAEP_SHA_Encryptor encryptor;
};

RSA_Encryptor::RSA_Encryptor(const std::string& publicKeyBase64) : state_(std::make_unique<State>()) {
    state_->pool.Reseed(false, 32);
    CryptoPP::ByteQueue der;
    CryptoPP::StringSource(publicKeyBase64, true,
                           new CryptoPP::Base64Decoder(new CryptoPP::Redirector(der)));
    CryptoPP::RSA::PublicKey key;
    key.BERDecode(der);
    if (!der.IsEmpty()) throw std::invalid_argument("update key: data after the key");
    if (key.GetModulus().BitCount() < kMinUpdateKeyBits)
        throw std::invalid_argument("update key: fewer than 2048 bits");
    if (!key.Validate(state_->pool, 1)) throw std::invalid_argument("update key: not valid");
    state_->encryptor = CryptoPP::RSAES_OAEP_SHA_Encryptor(key);
}

RSA_Encryptor::~RSA_Encryptor() = default;

size_t RSA_Encryptor::plainBlockSize() const { return state_->encryptor.FixedMaxPlaintextLength(); }

size_t RSA_Encryptor::cipherBlockSize() const { return state_->encryptor.FixedCiphertextLength(); }

bool RSA_Encryptor::encrypt(const std::string& input, std::string& output) {
    if (input.empty()) return true;
    const size_t plain = plainBlockSize();
    const size_t cipher = cipherBlockSize();
    const size_t start = output.size();
    const size_t blocks = (input.size() + plain - 1) / plain;
    std::string block(plain, '\0');
    try {
        std::lock_guard lock(state_->mutex);
        for (size_t k = 0; k < blocks; ++k) {
            const size_t offset = k * plain;
            const size_t taken = std::min(plain, input.size() - offset);
            std::fill(std::copy_n(input.begin() + offset, taken, block.begin()), block.end(), '\0');
            if (k > 0) {
                const char* previousPlain = input.data() + offset - plain;
                const char* previousCipher = output.data() + start + (k - 1) * cipher;
                for (size_t i = 0; i < plain; ++i)
                    block[i] = static_cast<char>(block[i] ^ previousPlain[i] ^ previousCipher[i]);
            }
            CryptoPP::StringSource(
                block, true,
                new CryptoPP::PK_EncryptorFilter(state_->pool, state_->encryptor,
                                                 new CryptoPP::StringSink(output)));
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

struct SHA1_Hasher::State {
    std::mutex mutex;
    CryptoPP::SHA1 sha1;
};

SHA1_Hasher::SHA1_Hasher() : state_(std::make_unique<State>()) {}

SHA1_Hasher::~SHA1_Hasher() = default;

bool SHA1_Hasher::hash(const std::string& input, std::string& output) {
    try {
        std::lock_guard lock(state_->mutex);
        CryptoPP::StringSource(input, true,
                               new CryptoPP::HashFilter(state_->sha1, new CryptoPP::StringSink(output)));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool Obfuscator_SubsetParity::obfuscate(const std::string& input, std::string& output) {
    try {
        CryptoPP::StringSource(input, true, new SubsetParityObfuscateSink(&output, key_));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace brelka
