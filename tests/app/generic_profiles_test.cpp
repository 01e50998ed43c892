// The generic noise profiles compiled into the application's resources by the build.
#include "engine/core/device_noise_profile.h"
#include "engine/profile/files/dnp_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <span>

// Loads two noise profiles from the application's resources and checks that each can be used as it
// stands. The test registers the resources, reads each file whole, parses the bytes from memory
// and compares the result with a table row. The function is declared outside the namespace because
// the resource code defines it globally.
int qInitResources_generic_profiles();

namespace brelka {
namespace {

TEST(GenericProfiles, BothAreCompiledInAndReadyForFiltering) {
    // Has to run before the first open: until the resources are registered, paths beginning with
    // ":" may not resolve.
    qInitResources_generic_profiles();
    const struct {
        const char* path;
        const char* description;
        int32_t fieldMode;
    } profiles[] = {
        {":files/PROFILES/Generic Profiles/Generic profile (progressive).dnp", "Generic profile (progressive)", 0},
        {":files/PROFILES/Generic Profiles/Generic profile (interlaced).dnp", "Generic profile (interlaced)", 1},
    };
    for (const auto& expected : profiles) {
        QFile file(QString::fromUtf8(expected.path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << expected.path;
        const QByteArray bytes = file.readAll();
        DeviceNoiseProfile profile;
        // Starts as true so that the check below proves the loader cleared it.
        bool rebuild = true;
        ASSERT_EQ(loadDeviceNoiseProfileMemory(
                      profile, std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
                      rebuild),
                  ProfileReadResult::Loaded)
            << expected.path;
        EXPECT_FALSE(rebuild);
        EXPECT_EQ(profile.noiseModel.built, 1);
        EXPECT_TRUE(profile.hasSample());
        EXPECT_STREQ(profile.description(), expected.description);
        EXPECT_EQ(profile.frameFieldMode, expected.fieldMode);
    }
}

}  // namespace
}  // namespace brelka
