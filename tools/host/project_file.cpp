/*
 * Turns project entries into bytes and back. Writing builds the whole image in one vector and
 * hands it to writeFileWhole; reading loads the whole file, checks the magic and pulls the fields
 * through a bounds-checked Reader in the order the writer put them. A change of field order or
 * width has to be made on both sides.
 */
#include "tools/host/project_file.h"

#include "tools/host/host_error.h"
#include "tools/host/safe_file.h"

#include <QIODevice>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace brelka::standin {

namespace {

constexpr char kMagic[8] = {'B', 'R', 'K', 'H', 'P', 'R', 'J', '1'};
constexpr uint32_t kMaxEntries = 10000;

// Emits the low byte first whatever the machine's byte order: 258 in 4 bytes becomes 02 01 00 00.
// Bits above the given width are dropped.
void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Holds references to the data and the path, so both must outlive it.
class Reader {
public:
    Reader(const std::vector<uint8_t>& data, const std::string& path) : data_(data), path_(path) {}

    uint64_t get(int bytes) {
        need(size_t(bytes));
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(data_[pos_++]) << (8 * i);
        return v;
    }
    std::vector<uint8_t> take(uint64_t n) {
        need(n);
        std::vector<uint8_t> bytes(data_.begin() + std::ptrdiff_t(pos_),
                                   data_.begin() + std::ptrdiff_t(pos_ + n));
        pos_ += size_t(n);
        return bytes;
    }
    size_t left() const { return data_.size() - pos_; }

private:
    void need(uint64_t n) const {
        // pos_ never passes the size, so the subtraction cannot wrap, whereas pos_ + n could for a
        // huge 64-bit length read from the file.
        if (n > data_.size() - pos_) {
            throw HostError("project file '" + path_ + "' is cut short");
        }
    }
    const std::vector<uint8_t>& data_;
    const std::string& path_;
    size_t pos_ = 0;
};

}  // namespace

void writeProjectFile(const std::string& path, const std::vector<ProjectEntry>& entries) {
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    put(out, entries.size(), 4);
    for (const ProjectEntry& entry : entries) {
        // The id travels as its unsigned bit pattern: -1 is stored as FF FF FF FF and reads back
        // as -1.
        put(out, uint32_t(entry.instanceId), 4);
        put(out, entry.sequenceData.size(), 8);
        out.insert(out.end(), entry.sequenceData.begin(), entry.sequenceData.end());
        put(out, entry.paramValues.size(), 4);
        for (double value : entry.paramValues) {
            uint64_t bits;
            std::memcpy(&bits, &value, 8);
            put(out, bits, 8);
        }
    }
    writeFileWhole(path, [&](QIODevice& device, std::string& error) {
        if (device.write(reinterpret_cast<const char*>(out.data()), qint64(out.size())) == qint64(out.size())) {
            return true;
        }
        error = device.errorString().toStdString();
        return false;
    });
}

std::vector<ProjectEntry> readProjectFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw HostError("cannot open project file '" + path + "'");
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    if (data.size() < sizeof kMagic || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) {
        throw HostError("'" + path + "' is not a project file of this host");
    }
    Reader reader(data, path);
    reader.take(sizeof kMagic);
    const uint64_t count = reader.get(4);
    if (count > kMaxEntries) throw HostError("project file '" + path + "' is damaged");
    std::vector<ProjectEntry> entries;
    for (uint64_t i = 0; i < count; ++i) {
        ProjectEntry entry;
        entry.instanceId = int32_t(uint32_t(reader.get(4)));
        entry.sequenceData = reader.take(reader.get(8));
        const uint64_t params = reader.get(4);
        // Checks the count before the loop, at 8 bytes a value: with 20 bytes left, 2 parameters
        // pass and 3 are refused.
        if (params > reader.left() / 8) throw HostError("project file '" + path + "' is cut short");
        for (uint64_t p = 0; p < params; ++p) {
            const uint64_t bits = reader.get(8);
            double value;
            std::memcpy(&value, &bits, 8);
            entry.paramValues.push_back(value);
        }
        entries.push_back(std::move(entry));
    }
    if (reader.left() != 0) throw HostError("project file '" + path + "' has trailing bytes");
    return entries;
}

}  // namespace brelka::standin
