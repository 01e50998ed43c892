#include "platform/process_info.h"
#include "platform/sysctl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

TEST(Sysctl, PhysicalCoresCountDistinctCorePairs) {
    const fs::path root = fs::temp_directory_path() / ("brelka_cpu_" + std::to_string(getpid()));
    fs::remove_all(root);
    writeFile(root / "online", "0-3\n");
    // Two packages, two hyper-threaded cores in package 0, one core with two threads in 1.
    const int package[] = {0, 0, 1, 1}, core[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        writeFile(root / ("cpu" + std::to_string(i)) / "topology/physical_package_id", std::to_string(package[i]));
        writeFile(root / ("cpu" + std::to_string(i)) / "topology/core_id", std::to_string(core[i]));
    }
    EXPECT_EQ(countPhysicalCores(root.string()), 2);
    fs::remove(root / "cpu3/topology/core_id");
    EXPECT_EQ(countPhysicalCores(root.string()), std::nullopt);
    EXPECT_EQ(countPhysicalCores((root / "missing").string()), std::nullopt);
    fs::remove_all(root);
}

TEST(Sysctl, KnownNames) {
    EXPECT_GT(sysctlInteger("hw.logicalcpu").value_or(0), 0);
    EXPECT_GT(sysctlInteger("hw.memsize").value_or(0), 0);
    EXPECT_EQ(sysctlInteger("hw.nonsense"), std::nullopt);
    EXPECT_EQ(sysctlText("kern.osproductversion"), "10.15.7");
}

TEST(PropertyList, ReadsStringValues) {
    const std::string xml =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>\n"
        "  <key>ProductBuildVersion</key>\n  <string>21G115</string>\n"
        "  <key>ProductName</key><string>mac &amp; OS</string>\n"
        "  <key>Count</key><integer>3</integer>\n</dict></plist>";
    EXPECT_EQ(parsePropertyListString(xml, "ProductBuildVersion"), "21G115");
    EXPECT_EQ(parsePropertyListString(xml, "ProductName"), "mac & OS");
    EXPECT_EQ(parsePropertyListString(xml, "Count"), std::nullopt);
    EXPECT_EQ(parsePropertyListString(xml, "Absent"), std::nullopt);
    EXPECT_EQ(parsePropertyListString("<key>A</key><string>unterminated", "A"), std::nullopt);
}

}  // namespace
}  // namespace platform
