// Failures the host injects reach the effect, and the effect's answers come back as the
// session's exit status and messages.
#include "tests/tools/host/support/host_test_support.h"
#include "tools/host/clip.h"
#include "tools/host/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace brelka::standin::test {
namespace {

namespace api = platform::hostapi;

// One injected failure and its expected traces. An empty inLog or inRecord matches any text,
// because searching for an empty string succeeds at position 0.
struct InjectionCase {
    const char* name;
    std::function<void(SessionOptions&)> configure;
    int exitCode;
    const char* inLog;     // text the session prints
    const char* inRecord;  // text in the module's record
};

class FailureInjection : public ::testing::TestWithParam<InjectionCase> {};

// Runs a whole session over five small frames with one failure configured, then compares the exit
// status, the printed log and the module's own record. The module is reset first, since its record
// and its verdict on the host are globals that outlive a session.
TEST_P(FailureInjection, ReachesTheEffect) {
    const InjectionCase& c = GetParam();
    RecordingModule module;
    module.reset("radius=1");
    SessionOptions options = recordingSession();
    options.saveProject = freshFolder("inject") + "/project.bhp";
    c.configure(options);
    MemoryClip clip(markedClip(5, 8, 4));
    std::ostringstream log;
    const SessionResult result = runSession(options, clip, nullptr, log);
    // Log and record are printed on a mismatch, as the status alone does not tell which call
    // failed.
    EXPECT_EQ(result.exitCode, c.exitCode) << log.str() << module.text();
    EXPECT_NE(log.str().find(c.inLog), std::string::npos) << log.str();
    EXPECT_NE(module.text().find(c.inRecord), std::string::npos) << module.text();
}

// The expected answers come from the recording module. A wrong application is turned away at its
// entry point, and an unsuitable version or a lacking suite by its host check, both with 515. Its
// first handle holds the sequence data and its second the flattened copy, hence allocations 1 and
// 2. A failed block is only recorded, and a failed release only leaves a message, so those
// sessions end well. Checkout 3 fails first for frame 2, whose neighbours at radius 1 are frames 1
// and 3.
const InjectionCase kInjections[] = {
    {"WrongApplication", [](SessionOptions& o) { o.host.identity.applId = api::fourCC("FXTC"); },
     kExitEffectError, "answered 515 (invalid callback) to global setup", "rejected appl="},
    {"HostVersionTooOld", [](SessionOptions& o) { o.host.identity.appVersion = 5; },
     kExitEffectError, "answered 515 (invalid callback) to global setup", ""},
    {"HomeEditorTooOld",
     [](SessionOptions& o) {
         o.host.identity.appCode = api::kAppCodeHomeEditor;
         // One below the smallest version the module takes from this application, which is 12.
         o.host.identity.appVersion = 11;
     },
     kExitEffectError, "515", ""},
    {"HomeEditorNewEnough",
     [](SessionOptions& o) {
         o.host.identity.appCode = api::kAppCodeHomeEditor;
         // Exactly the limit. The setdown in the record shows that the session ran to its end.
         o.host.identity.appVersion = 12;
     },
     kExitOk, "", "global-setdown"},
    {"Encoder",
     [](SessionOptions& o) {
         o.host.identity.appCode = api::kAppCodeEncoder;
         // The encoder shares the limit of 6 with the editor, not the home editor's 12.
         o.host.identity.appVersion = 6;
     },
     kExitOk, "", "global-setdown"},
    {"MissingAppInfoSuite",
     [](SessionOptions& o) { o.host.failures.missingSuites.insert(api::kAppInfoSuiteName); },
     kExitEffectError, "515", ""},
    {"NoBasicSuite", [](SessionOptions& o) { o.host.failures.noBasicSuite = true; },
     kExitEffectError, "515", ""},
    {"MissingPixelFormatSuite",
     [](SessionOptions& o) { o.host.failures.missingSuites.insert(api::kPixelFormatSuiteName); },
     kExitEffectError, "effect error message (render of frame 0): Not able to acquire AEFX Suite.",
     "suite-failure name=\"PF Pixel Format Suite\""},
    {"FailingRelease",
     [](SessionOptions& o) { o.host.failures.failingReleases.insert(api::kPixelFormatSuiteName); },
     kExitOk, "effect message (render of frame 0): Not able to release AEFX Suite.",
     "text=\"Not able to release AEFX Suite.\""},
    {"FirstHandleFails", [](SessionOptions& o) { o.host.failures.handleAllocations.calls = {1}; },
     kExitEffectError, "answered 512 (internal structure damaged) to sequence setup",
     "sequence-setup time=0"},
    {"FlattenedCopyFails", [](SessionOptions& o) { o.host.failures.handleAllocations.calls = {2}; },
     kExitEffectError, "answered 512 (internal structure damaged) to get flattened sequence data",
     "get-flattened"},
    {"BlocksFail", [](SessionOptions& o) { o.host.failures.blockAllocations.all = true; },
     kExitOk, "", "block=4"},
    {"UnknownPixelFormat", [](SessionOptions& o) { o.host.renderFormat = api::kPixelFormatArgb16; },
     kExitEffectError, "answered 514 (unrecognized parameter type) to render of frame 0",
     "format=unknown"},
    {"CheckoutFails", [](SessionOptions& o) { o.host.failures.failingCheckouts = {3}; },
     kExitEffectError, "answered 4 (out of memory) to render of frame 2", "checkout-error=4"},
};

INSTANTIATE_TEST_SUITE_P(Host, FailureInjection, ::testing::ValuesIn(kInjections),
                         [](const auto& info) { return std::string(info.param.name); });

// Frame 2 itself renders, because the module gets its own frame as a parameter and checks out only
// the neighbours.
TEST(FailureInjection, KeepGoingRendersTheOtherFrames) {
    RecordingModule module;
    SessionOptions options = recordingSession();
    options.host.failures.failingCheckouts = {2};
    options.keepGoing = true;
    module.reset("radius=1");
    MemoryClip clip(markedClip(6, 8, 4));
    std::ostringstream log;
    const SessionResult result = runSession(options, clip, nullptr, log);
    // Going on does not hide the errors: the exit status still reports them after the remaining
    // frames are done.
    EXPECT_EQ(result.exitCode, kExitEffectError);
    // Frames 1 and 3 check out frame 2 as a neighbour; the others render.
    EXPECT_EQ(result.framesRendered, 4) << log.str();
    EXPECT_EQ(result.effectErrors, (std::vector<std::string>{"render of frame 1: 4", "render of frame 3: 4"}));
}

}  // namespace
}  // namespace brelka::standin::test
