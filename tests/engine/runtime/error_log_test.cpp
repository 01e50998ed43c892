/*
 * Drives the error log against a console that records requests instead of starting a terminal,
 * then compares the exact bytes written. The fixture installs that console and a text hook, and
 * puts the earlier ones back afterwards. A test sets the process answers with useProcess, writes,
 * and reads the results from the shared record and from hooked. Each message takes two paths: the
 * hook gets the formatted text, while the console output wraps it in a second pair of colour codes
 * and adds a bell. The detail helpers are tested directly, without the fixture.
 */
#include "engine/runtime/error_log.h"
#include "engine/runtime/error_log_p.h"
#include "platform/process_info.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace brelka {
namespace {

// Terminal escape codes: 97 is a bright white foreground, 101 a bright red background. The 9 bytes
// of this code count towards the length limits below.
const std::string kOn = "\x1b[97;101m";
const std::string kOff = "\x1b[0m";

// A console that records what the log asks of the system.
struct FakeConsole : ErrorLogConsole {
    // Shared with the fixture, because the log takes ownership of the console itself and a test
    // can reach the results only through this record.
    struct Record {
        std::vector<std::string> launched;
        std::vector<std::string> reopened;
        std::vector<int64_t> waits;
        int raised = 0;
        std::string output;
        bool alive = true;
        int64_t nextPid = 4242;
        bool launchFails = false;
        // The device name without its directory; the log adds /dev/ before it reopens the output.
        // An empty optional means no controlling terminal.
        std::optional<std::string> tty = "ttys004";
    };
    explicit FakeConsole(std::shared_ptr<Record> r) : record(std::move(r)) {}

    // The path is recorded before the failure check, so launched counts attempts, not successes.
    int64_t launchTerminal(const std::string& path) override {
        record->launched.push_back(path);
        if (record->launchFails) return -1;
        record->alive = true;
        return record->nextPid++;
    }
    bool processAlive(int64_t) override { return record->alive; }
    std::optional<std::string> controllingTerminal(int64_t) override { return record->tty; }
    bool reopenStandardOutput(const std::string& path) override {
        record->reopened.push_back(path);
        return true;
    }
    void bringToFront(int64_t) override { ++record->raised; }
    void waitMs(int64_t ms) override { record->waits.push_back(ms); }
    void write(std::string_view bytes) override { record->output.append(bytes); }

    std::shared_ptr<Record> record;
};

class ProcessAnswers : public platform::ProcessInfo {
public:
    ProcessAnswers(platform::OperatingSystemVersion v, bool backgroundOnly)
        : version_(v), backgroundOnly_(backgroundOnly) {}
    bool answersOperatingSystemVersion() const override { return true; }
    platform::OperatingSystemVersion operatingSystemVersion() const override { return version_; }
    bool isBackgroundOnly() const override { return backgroundOnly_; }

private:
    platform::OperatingSystemVersion version_;
    bool backgroundOnly_;
};

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        record = std::make_shared<FakeConsole::Record>();
        previousConsole = setErrorLogConsole(std::make_unique<FakeConsole>(record));
        previousHook = setErrorLogHook([this](const std::string& text) { hooked.push_back(text); });
    }
    // The hook captures the fixture's this pointer, so it has to be taken out before the fixture
    // is destroyed.
    void TearDown() override {
        setErrorLogHook(std::move(previousHook));
        setErrorLogConsole(std::move(previousConsole));
        platform::setProcessInfo(nullptr);
    }
    // Call this before the first write: the version picks the terminal path, and backgroundOnly
    // decides whether a terminal is opened at all.
    void useProcess(platform::OperatingSystemVersion v, bool backgroundOnly = false) {
        platform::setProcessInfo(std::make_unique<ProcessAnswers>(v, backgroundOnly));
    }

    std::shared_ptr<FakeConsole::Record> record;
    std::unique_ptr<ErrorLogConsole> previousConsole;
    ErrorLogHook previousHook;
    std::vector<std::string> hooked;
};

TEST(ErrorLogText, LongAndShortForms) {
    // The long form needs both a function and a line; without either one the short form is used,
    // which puts a newline before the closing code. A null message prints as no text. The cap of
    // 1023 characters includes colour codes and header.
    EXPECT_EQ(detail::formatErrorLogText("bad", "render", 12),
              kOn + "Line: 12\nFunc: render\nError: bad" + kOff);
    EXPECT_EQ(detail::formatErrorLogText("bad", nullptr, 12), kOn + "bad\n" + kOff);
    EXPECT_EQ(detail::formatErrorLogText("bad", "render", -1), kOn + "bad\n" + kOff);
    EXPECT_EQ(detail::formatErrorLogText(nullptr, nullptr, -1), kOn + "\n" + kOff);
    EXPECT_EQ(detail::formatErrorLogText(std::string(5000, 'a').c_str(), "f", 1).size(), 1023u);
}

TEST(ErrorLogText, BannerIsBrightWhiteOnRed) {
    EXPECT_EQ(std::string(detail::kErrorLogBanner),
              kOn + "\n----- Brelka Video error log -----\n" + kOff);
}

TEST(ErrorLogText, TerminalPathFollowsTheSystemVersion) {
    const std::string modern = "/System/Applications/Utilities/Terminal.app";
    const std::string older = "/Applications/Utilities/Terminal.app";
    // The parts compare as numbers, not as text: 10.9 is older than 10.15. A missing or unreadable
    // version gets the older path.
    EXPECT_EQ(detail::terminalApplicationPath("10.15.7"), modern);
    EXPECT_EQ(detail::terminalApplicationPath("11.0"), modern);
    EXPECT_EQ(detail::terminalApplicationPath("13.2.1"), modern);
    EXPECT_EQ(detail::terminalApplicationPath("10.14.6"), older);
    EXPECT_EQ(detail::terminalApplicationPath("10.9"), older);
    EXPECT_EQ(detail::terminalApplicationPath("garbage"), older);
    EXPECT_EQ(detail::terminalApplicationPath(std::nullopt), older);
}

TEST(ErrorLogText, ControllingTerminalFromTheProcessTable) {
    struct Case {
        const char* stat;
        std::optional<std::string> tty;
    };
    // The terminal's device number is the fifth field after the name, counting the state letter as
    // the first. It holds major * 256 + minor for these small minors: 34819 is 136 * 256 + 3,
    // hence pts/3. The name may contain spaces and parentheses, so the fields have to be counted
    // from the last closing one.
    const Case cases[] = {
        {"123 (bash) S 1 123 123 34816 123 4194560", "pts/0"},        // 136:0
        {"123 (a b) c)) S 1 123 123 34819 1 2", "pts/3"},           // name with ')' and spaces
        {"9 (getty) S 1 9 9 1026 9 0", "tty2"},                     // 4:2
        {"9 (getty) S 1 9 9 1088 9 0", "ttyS0"},                    // 4:64
        {"9 (daemon) S 1 9 9 0 -1 0", std::nullopt},                // no terminal
        {"9 (odd) S 1 9 9 2048 -1 0", std::nullopt},                // 8:0 is no terminal name
        {"9 (cut) S 1 9", std::nullopt},
        {"no parenthesis at all", std::nullopt},
        {"9 (x) S 1 9 9 notanumber 0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::controllingTerminalFromStat(c.stat), c.tty) << c.stat;
}

TEST_F(ErrorLogTest, FirstTextOpensTheTerminalWithBannerThenTextAndBell) {
    useProcess({10, 15, 7});
    writeErrorLog("Warning: calling filter without initialized profile.", nullptr, -1);
    ASSERT_EQ(record->launched, std::vector<std::string>{"/System/Applications/Utilities/Terminal.app"});
    EXPECT_EQ(record->waits, std::vector<int64_t>{1000});
    EXPECT_EQ(record->reopened, std::vector<std::string>{"/dev/ttys004"});
    const std::string text = kOn + "Warning: calling filter without initialized profile.\n" + kOff;
    // The text already carries its own colour codes and is wrapped in a second pair here. The hook
    // sees only the inner pair, without banner or bell.
    EXPECT_EQ(record->output, std::string(detail::kErrorLogBanner) + kOn + text + kOff + "\a");
    EXPECT_EQ(hooked, std::vector<std::string>{text});
}

TEST_F(ErrorLogTest, LiveTerminalIsReusedAndADeadOneReplacedWithANewBanner) {
    useProcess({10, 14, 6});
    writeErrorLog("one", "f", 1);
    writeErrorLog("two", "f", 2);
    EXPECT_EQ(record->launched.size(), 1u);
    EXPECT_EQ(record->launched[0], "/Applications/Utilities/Terminal.app");
    // One raise after two writes: the first write launches without raising, the second finds the
    // process alive and raises it.
    EXPECT_EQ(record->raised, 1);

    record->alive = false;  // the user closed the window
    writeErrorLog("three", nullptr, -1);
    EXPECT_EQ(record->launched.size(), 2u);
    size_t banners = 0;
    for (size_t p = record->output.find(detail::kErrorLogBanner); p != std::string::npos;
         p = record->output.find(detail::kErrorLogBanner, p + 1))
        ++banners;
    EXPECT_EQ(banners, 2u);
    EXPECT_EQ(hooked.size(), 3u);
}

TEST_F(ErrorLogTest, FailedLaunchOrLookupKeepsWritingToStandardOutput) {
    useProcess({10, 15, 7});
    record->launchFails = true;
    writeErrorLog("lost terminal", nullptr, -1);
    EXPECT_TRUE(record->reopened.empty());
    EXPECT_EQ(record->output, kOn + kOn + "lost terminal\n" + kOff + kOff + "\a");

    // A terminal without a controlling device: the banner and text stay where they were.
    record->launchFails = false;
    // The failed launch left no process to reuse, so the next write launches again. This time only
    // the device lookup fails, which is why the banner appears although nothing is reopened.
    record->tty.reset();
    record->output.clear();
    writeErrorLog("no device", nullptr, -1);
    EXPECT_TRUE(record->reopened.empty());
    EXPECT_EQ(record->output.rfind(std::string(detail::kErrorLogBanner), 0), 0u);
}

TEST_F(ErrorLogTest, BackgroundOnlyHostNeverOpensATerminal) {
    useProcess({10, 15, 7}, /*backgroundOnly=*/true);
    writeErrorLog("quiet", "f", 3);
    EXPECT_TRUE(record->launched.empty());
    EXPECT_EQ(record->output, kOn + kOn + "Line: 3\nFunc: f\nError: quiet" + kOff + kOff + "\a");
    EXPECT_EQ(hooked.size(), 1u);
}

TEST_F(ErrorLogTest, WriteErrorLog2JoinsPrefixAndTextWithinTheBuffer) {
    useProcess({10, 15, 7}, true);
    writeErrorLog2("GPU: ", "device lost", "launch", 7);
    writeErrorLog2(nullptr, "only text", nullptr, -1);
    // The joined text is cut to 1023 characters, then the 9 bytes of the opening code push its
    // tail out: 9 + 1000 'p' + 14 't' = 1023.
    writeErrorLog2(std::string(1000, 'p').c_str(), std::string(1000, 't').c_str(), nullptr, -1);
    ASSERT_EQ(hooked.size(), 3u);
    EXPECT_EQ(hooked[0], kOn + "Line: 7\nFunc: launch\nError: GPU: device lost" + kOff);
    EXPECT_EQ(hooked[1], kOn + "only text\n" + kOff);
    // 1023 joined characters, cut again by the coloured form of writeErrorLog.
    EXPECT_EQ(hooked[2].size(), 1023u);
    EXPECT_EQ(hooked[2].substr(kOn.size(), 1000), std::string(1000, 'p'));
}

TEST_F(ErrorLogTest, DefaultConsoleWritesToStandardOutputWhenNoTerminalStarts) {
    // The system terminal application does not exist here, so the launch fails and the
    // coloured text lands on standard output.
    setErrorLogConsole(nullptr);
    // Passing null above selected the default console and dropped the fake one, so record sees
    // nothing of this write.
    useProcess({10, 15, 7});
    ::testing::internal::CaptureStdout();
    writeErrorLog("to stdout", nullptr, -1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, kOn + kOn + "to stdout\n" + kOff + kOff + "\a");
}

TEST(ErrorLogConsoleDefault, ProcessQueriesAnswerForThisProcess) {
    ErrorLogConsole console;
    EXPECT_TRUE(console.processAlive(::getpid()));
    EXPECT_FALSE(console.processAlive(-1));
    EXPECT_EQ(console.launchTerminal("/nonexistent/Applications/Utilities/Terminal.app"), -1);
    EXPECT_FALSE(console.reopenStandardOutput("/dev/nonexistent-terminal"));
    // Our own controlling terminal, when we have one, has the name the C library reports.
    const auto tty = console.controllingTerminal(::getpid());
    // Standard input may be redirected even when the process has a controlling terminal, and
    // ttyname returns null for anything that is not a terminal.
    if (tty && ::isatty(0)) {
        const char* name = ::ttyname(0);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ("/dev/" + *tty, std::string(name));
    }
}

}  // namespace
}  // namespace brelka
