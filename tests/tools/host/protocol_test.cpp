// The host catches an effect that breaks the interface's rules, and drives instances
// through the host library directly.
#include "tests/tools/host/support/host_test_support.h"
#include "tools/host/clip.h"
#include "tools/host/effect_host.h"
#include "tools/host/effect_instance.h"
#include "tools/host/host_error.h"
#include "tools/host/session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace brelka::standin::test {
namespace {

namespace api = platform::hostapi;

// Makes the recording module break one rule at a time and checks that a whole session reports it
// with the right severity and exit code. The remaining tests skip the session and call the host
// library step by step: load, global setup and parameter setup, then instances that are set up,
// rendered and set down, then global setdown and unload. RecordingModule changes the behaviour of
// the same loaded module and reads its events, so each test can compare what the host claims with
// what the effect saw.
struct FaultCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* config;
    int exitCode;
    Severity severity;
    // A piece of the expected issue text; the full text may say more.
    const char* issue;
};

class EffectFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EffectFault, IsReported) {
    const FaultCase& c = GetParam();
    RecordingModule module;
    // The behaviour must be set before the session starts, because the session loads the module
    // and runs it to the end.
    module.reset(c.config);
    SessionOptions options = recordingSession();
    options.saveProject = freshFolder("fault") + "/project.bhp";
    // Three frames give the middle one a neighbour on both sides at the default radius of 1, so
    // renders have frames to check out and possibly keep.
    MemoryClip clip(markedClip(3, 8, 4));
    std::ostringstream log;
    const SessionResult result = runSession(options, clip, nullptr, log);
    EXPECT_EQ(result.exitCode, c.exitCode) << log.str();
    bool found = false;
    for (const Issue& issue : result.issues) {
        // One issue must match in both severity and text. Other issues may stand beside it, since
        // one broken rule can lead to further reports.
        found |= issue.severity == c.severity && issue.text.find(c.issue) != std::string::npos;
    }
    EXPECT_TRUE(found) << log.str();
}

// Things the effect merely forgot to give back are warnings and leave the exit code at kExitOk.
// Wrong writes and wrong handles or blocks are errors that end in kExitRulesBroken, and an escaped
// exception ends in kExitEffectError.
const FaultCase kFaults[] = {
    {"KeptSuite", "keep_suite=1", kExitOk, Severity::Warning,
     "suite \"PF Pixel Format Suite v1\" still acquired at the end of render"},
    {"FramesNotCheckedIn", "no_checkin=1", kExitOk, Severity::Warning,
     "checked-out frame(s) not checked in by the end of render"},
    {"WriteOutsideOutput", "write_outside=1", kExitRulesBroken, Severity::Error,
     "the effect wrote outside the output layer during render"},
    {"WriteIntoInput", "write_input=1", kExitRulesBroken, Severity::Error,
     "the effect wrote into its input layer"},
    {"FreeForeignBlock", "free_foreign=1", kExitRulesBroken, Severity::Error,
     "FreeBlock of a block the host did not hand out"},
    {"DoubleDispose", "double_dispose=1", kExitRulesBroken, Severity::Error,
     "host_dispose_handle of a handle that was disposed"},
    {"OwnHandleAsCopy", "own_handle_copy=1", kExitRulesBroken, Severity::Error,
     "get flattened sequence data answered the instance's own handle"},
    {"ExceptionFromRender", "throw_render=1", kExitEffectError, Severity::Error,
     "an exception escaped from the effect's render"},
};

INSTANTIATE_TEST_SUITE_P(Host, EffectFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Brings a host to the point where instances can be created. Each test sets its instances down
// itself, before TearDown ends the effect.
class HostLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        module.reset("radius=1");
        host.loadModule(recordingModulePath());
        // Global setup comes before parameter setup; each needs the one before it to have worked,
        // so a failure stops the test here.
        ASSERT_TRUE(host.globalSetup().ok());
        ASSERT_TRUE(host.paramsSetup().ok());
    }
    void TearDown() override {
        // Global setdown calls into the effect and therefore has to come before the unload.
        host.globalSetdown();
        host.unloadModule();
    }

    RecordingModule module;
    Host host;
    MemoryClip clip{markedClip(4, 8, 4)};
};

TEST_F(HostLibrary, DescribesTheEffect) {
    const EffectDescription& effect = host.effect();
    EXPECT_EQ(effect.version, api::packVersion(1, 0, 0, 0, 1));
    EXPECT_TRUE(effect.outFlags & api::kOutFlagSequenceDataNeedsFlattening);
    EXPECT_EQ(effect.pixelFormats,
              (std::vector<api::PixelFormat>{api::kPixelFormatArgb8, api::kPixelFormatArgbFloat}));
    EXPECT_TRUE(effect.checkoutsMatchRenderFormat);
    ASSERT_EQ(effect.params.size(), 4u);
    EXPECT_EQ(effect.numParams, 4);
    // The spaces around the label are kept as the effect gave them.
    EXPECT_EQ(effect.params[2].label, " Mark ");
    EXPECT_EQ(effect.params[2].id, 2);
    EXPECT_STREQ(effect.params[3].def.name, "Name");
    EXPECT_EQ(host.renderFormatFor(8), api::kPixelFormatArgb8);
    // The effect lists no 16-bit format, so 16-bit frames are rendered in float.
    EXPECT_EQ(host.renderFormatFor(16), api::kPixelFormatArgbFloat);
}

// Renders use the layers of earlier renders again: a layer the last render broke (written
// outside, input changed) is whole again for the next one, whose frames are its own.
TEST_F(HostLibrary, LayersOfEarlierRendersServeTheNextAsNewOnes) {
    // The module is already loaded and set up; the reset changes its behaviour for the coming
    // renders and clears the record.
    module.reset("radius=1 write_outside=1 write_input=1");
    auto instance = host.createInstance(clip, ClipTiming{});
    ASSERT_TRUE(instance->setup().ok());
    Frame out(instance->outputWidth(), instance->outputHeight(), 8, false);
    // The render itself succeeds, because the effect returned no error. The broken rules show only
    // in the host's error count.
    ASSERT_TRUE(instance->render(1, 0, &out).ok());
    const size_t errors = host.errorCount();
    EXPECT_EQ(errors, 2u);  // outside the output, into the input
    // Input, output and one neighbour layer: the effect checks each neighbour in before it
    // checks out the next, so the second neighbour takes the first one's layer.
    EXPECT_EQ(host.layerPool().spareCount(), 3u);

    module.reset("radius=1");
    ASSERT_TRUE(instance->render(2, 0, &out).ok());
    // The count is a running total, so an unchanged value means that this render added no error.
    EXPECT_EQ(host.errorCount(), errors);
    // Still three: the second render took its layers from the pool and put them back without
    // adding one.
    EXPECT_EQ(host.layerPool().spareCount(), 3u);
    // The module inverts, so the output for frame 2 is 255 minus that frame's marker. A layer left
    // over from frame 1 would give another value.
    EXPECT_EQ(out.row(0)[0], 255 - markerOf(2));
    const auto renders = module.events("render");
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].number("red"), markerOf(2));
    // The colons on both sides keep a marker from matching as part of a longer number.
    EXPECT_NE(renders[0]["neighbours"].find(":" + std::to_string(markerOf(1)) + ":"), std::string::npos);
    EXPECT_NE(renders[0]["neighbours"].find(":" + std::to_string(markerOf(3)) + ":"), std::string::npos);
    ASSERT_TRUE(instance->setdown().ok());
}

TEST_F(HostLibrary, InstancesKeepTheirOwnDataAndInterfaceState) {
    auto a = host.createInstance(clip, ClipTiming{});
    auto b = host.createInstance(clip, ClipTiming{});
    EXPECT_NE(a->id(), b->id());
    ASSERT_TRUE(a->setup().ok());
    ASSERT_TRUE(b->setup().ok());
    // Both instances are live at once, so equal handles would mean shared data.
    EXPECT_NE(a->sequenceData(), b->sequenceData());

    // A press that renames a button updates only that instance's interface.
    ASSERT_TRUE(a->userChangedParam(3).ok());
    EXPECT_STREQ(a->params()[3].def.name, "Renamed");
    EXPECT_TRUE(a->params()[3].def.ui_flags & api::kUiFlagDisabled);
    EXPECT_STREQ(b->params()[3].def.name, "Name");
    ASSERT_EQ(a->uiUpdates().size(), 1u);
    EXPECT_EQ(a->uiUpdates()[0].command, api::kCmdUserChangedParam);

    // Rendering both instances side by side.
    Frame out(a->outputWidth(), a->outputHeight(), 8, false);
    // Both renders write to the same frame, since only the recorded instance ids matter here.
    EXPECT_TRUE(a->render(1, 0, &out).ok());
    EXPECT_TRUE(b->render(2, 0, &out).ok());
    const auto renders = module.events("render");
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_EQ(renders[0].number("id"), a->id());
    EXPECT_EQ(renders[1].number("id"), b->id());

    // Flatten, then resetup continues with the same handle; the copy is a new handle.
    std::vector<uint8_t> flat, copy;
    // Taking a flattened copy leaves the instance running, which is why flatten can still follow.
    // Both must give the same bytes.
    ASSERT_TRUE(a->getFlattened(&copy).ok());
    // Remembered before flattening, to compare with the handle after resetup.
    const api::Handle before = a->sequenceData();
    ASSERT_TRUE(a->flatten(&flat).ok());
    EXPECT_EQ(a->state(), EffectInstance::State::Flat);
    EXPECT_EQ(flat, copy);
    EXPECT_THROW(a->render(1, 0, nullptr), std::logic_error);  // flat until resetup
    ASSERT_TRUE(a->resetup().ok());
    EXPECT_EQ(a->sequenceData(), before);

    // Both instances must be set down before the counts below; each still owns sequence data until
    // then.
    for (auto* instance : {a.get(), b.get()}) ASSERT_TRUE(instance->setdown().ok());
    EXPECT_EQ(host.handles().liveCount(), 0u);
    EXPECT_EQ(host.errorCount(), 0u);
}

TEST_F(HostLibrary, OtherCommandsReachTheEffect) {
    auto instance = host.createInstance(clip, ClipTiming{});
    ASSERT_TRUE(instance->setup().ok());
    // Five different command numbers go through the generic call, and each must arrive as one
    // "other" event in the order sent. The second event therefore carries 10.
    for (int32_t command : {0, 10, 12, 15, 27}) {
        EXPECT_TRUE(instance->command(command).ok()) << command;
    }
    const auto others = module.events("other");
    ASSERT_EQ(others.size(), 5u);
    EXPECT_EQ(others[1].number("command"), 10);
    EXPECT_TRUE(host.globalCommand(api::kCmdAbout).ok());
    ASSERT_TRUE(instance->setdown().ok());
}

TEST_F(HostLibrary, MisuseByTheCallerIsRefused) {
    auto instance = host.createInstance(clip, ClipTiming{});
    // No setup has run yet, so neither render nor flatten is allowed.
    EXPECT_THROW(instance->render(0, 0, nullptr), std::logic_error);
    EXPECT_THROW(instance->flatten(nullptr), std::logic_error);
    ASSERT_TRUE(instance->setup().ok());
    // The clip has frames 0 to 3 and the effect has parameters 0 to 3, so 4 is the first value out
    // of range for both calls.
    EXPECT_THROW(instance->render(4, 0, nullptr), std::out_of_range);
    EXPECT_THROW(instance->userChangedParam(4), std::out_of_range);
    // The fixture's host is still alive, and a process may hold only one at a time.
    EXPECT_THROW(Host second, std::logic_error);
    ASSERT_TRUE(instance->setdown().ok());
}

TEST(Host, BlocksOutliveTheHostThatGaveThem) {
    // Keeps the module open across both hosts, so the block pointer it stored in the first session
    // is still there in the second.
    RecordingModule module;
    module.reset();
    {
        Host first;
        first.loadModule(recordingModulePath());
        ASSERT_TRUE(first.globalSetup().ok());  // the module keeps a block
        first.unloadModule();                    // no global setdown
    }
    // Can be created only because the first host has gone out of scope.
    Host second;
    second.loadModule(recordingModulePath());
    ASSERT_TRUE(second.globalSetup().ok());
    // The second global setup frees the block from the first host. Error 0 means the free was
    // accepted; at(0) throws if the event never happened.
    EXPECT_EQ(module.events("freed-earlier-block").at(0).number("error"), 0);
    ASSERT_TRUE(second.globalSetdown().ok());
    EXPECT_EQ(second.errorCount(), 0u);
    // The block table belongs to the process, not to a host, so zero covers the blocks of both.
    EXPECT_EQ(BlockTable::process().liveCount(), 0u);
}

TEST(Host, MissingModuleIsAClearError) {
    Host host;
    try {
        host.loadModule("/nonexistent/effect.so");
        // Reached only if loadModule returned, so a silent success fails the test too.
        FAIL() << "loaded a missing module";
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(), "effect module '/nonexistent/effect.so' does not exist");
    }
    // A file that is not a shared library.
    const std::string folder = freshFolder("notamodule");
    { std::ofstream(folder + "/fake.so") << "not a library"; }
    // The same host is used again after the failed load. Here the file exists, so the error has to
    // come from loading it, not from the check for a missing path.
    EXPECT_THROW(host.loadModule(folder + "/fake.so"), HostError);
}

}  // namespace
}  // namespace brelka::standin::test
