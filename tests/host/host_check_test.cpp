/*
 * Runs hostApplicationAccepted over a table of application codes and versions: editor and encoder
 * pass from version 6, the home editor from 12, and other codes are refused.
 */
#include "host/host_check.h"

#include "platform/hostapi/suites.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

namespace api = platform::hostapi;

TEST(HostCheck, AcceptsTheEditorsFromTheirMinimumVersions) {
    struct Case {
        uint32_t code;
        int32_t version;
        bool accepted;
        bool homeEditor;
    };
    const Case cases[] = {
        {api::kAppCodeEditor, 6, true, false},      {api::kAppCodeEditor, 5, false, false},
        {api::kAppCodeEditor, 25, true, false},     {api::kAppCodeEncoder, 6, true, false},
        {api::kAppCodeEncoder, 5, false, false},    {api::kAppCodeHomeEditor, 12, true, true},
        {api::kAppCodeHomeEditor, 11, false, true}, {api::kAppCodeHomeEditor, 6, false, true},
        {api::fourCC("XXXX"), 99, false, false},    {0, 0, false, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the call must really write the flag,
        // even when it refuses the host, as for home editor version 11.
        bool homeEditor = !c.homeEditor;
        EXPECT_EQ(hostApplicationAccepted(c.code, c.version, homeEditor), c.accepted)
            << std::hex << c.code << " " << std::dec << c.version;
        EXPECT_EQ(homeEditor, c.homeEditor);
    }
}

}  // namespace
}  // namespace brelka
