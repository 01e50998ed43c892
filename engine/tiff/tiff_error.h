// The one exception type of the TIFF library: a numeric code and a message.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace brelka {

class TiffError : public std::exception {
public:
    // Codes raised by the library.
    static constexpr int32_t kGeneral = 1;           // unsupported operation, range, codec data
    static constexpr int32_t kNoMemory = 1001;       // raw data buffer cannot be allocated
    static constexpr int32_t kStripByteCount = 1004; // invalid strip byte count
    static constexpr int32_t kDirectory = 3002;      // directory entries unreadable or too many
    static constexpr int32_t kTagNotFound = 3003;    // required tag missing or of another class
    static constexpr int32_t kOpen = 4001;           // open, close or mode string failure
    static constexpr int32_t kRead = 4002;           // read failure
    static constexpr int32_t kWrite = 4003;          // write beyond the end of a memory block
    static constexpr int32_t kSeek = 4004;           // seek failure before reading strip data
    static constexpr int32_t kHeader = 5001;         // TIFF header unreadable or not TIFF

    TiffError(int32_t code, const char* message);
    TiffError(int32_t code, const std::string& message);

    // Both return the message; what() calls message().
    const char* what() const noexcept override;
    virtual const char* message() const noexcept;

    int32_t code() const noexcept { return code_; }

private:
    int32_t code_;
    // Shared so that copying the exception never allocates.
    std::shared_ptr<const std::string> message_;
};

// printf-style formatting of a message of any length.
[[gnu::format(printf, 1, 2)]] std::string tiffFormat(const char* format, ...);

// Throws TiffError(code, formatted message).
[[noreturn, gnu::format(printf, 2, 3)]] void throwTiffError(int32_t code, const char* format, ...);

}  // namespace brelka
