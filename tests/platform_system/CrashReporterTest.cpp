/*
 * Tests that the crash reporter, once installed, writes crash.txt into the test's temporary folder
 * for reported exceptions, fatal signals, stack overflow and uncaught exceptions. Each test
 * installs the reporter, then reports or dies, and reads the report back. The fixture routes
 * system log lines into a vector, and after each test it resets the reporter and clears the hook,
 * so handlers, the crashed flag and the callback do not carry over. Fatal cases run in "fast"
 * death-test children, which share the working folder, so the parent can read what the child
 * wrote. Frame formatting is checked on its own through DescribeFrame.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/vyxCrashReporter.h"
#include "platform/system/vyxSystem.h"
#include "support/OutsideFolder.h"
#include "support/TempDir.h"

using vyxPlatform::CCrashReporter;

namespace {

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");  // the child must write into this test's folder
        vyxPlatform::SetSystemLogHook([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        // Puts the reporter back to its uninstalled state, restoring the signal and terminate
        // handlers and clearing HasCrashed, so that the next test starts clean.
        CCrashReporter::ResetForTests();
        vyxPlatform::SetSystemLogHook({});
    }

    // The lines of crash.txt that follow "Stack trace:".
    std::vector<std::string> FramesIn(const std::string& report) const {
        std::vector<std::string> frames;
        const size_t start = report.find("Stack trace:\n");
        if (start == std::string::npos) return frames;
        // 13 is the length of "Stack trace:\n", so pos starts at the first frame line.
        size_t pos = start + 13;
        while (pos < report.size()) {
            const size_t end = report.find('\n', pos);
            const std::string line = report.substr(pos, end - pos);
            // An empty line ends the frame list, so text after a blank line is not taken as
            // frames.
            if (line.empty()) break;
            frames.push_back(line);
            // A last line with no trailing newline is still kept, because substr with npos takes
            // the rest; the loop then stops.
            if (end == std::string::npos) break;
            pos = end + 1;
        }
        return frames;
    }

    testsupport::TempDir dir;
    std::vector<std::string> log;
};

TEST_F(CrashReporterTest, ReportedExceptionWritesTheReportAndRunsTheCallback) {
    int calls = 0;
    CCrashReporter::Install([&] { ++calls; });
    EXPECT_FALSE(CCrashReporter::HasCrashed());

    // Sets the crashed flag, runs the callback once, writes the report with "Exception: " before
    // the message at its very start, and logs one line with the message.
    CCrashReporter::ReportException("Message....: device lost");

    EXPECT_TRUE(CCrashReporter::HasCrashed());
    EXPECT_EQ(calls, 1);
    const std::string report = dir.Read("crash.txt");
    // rfind(text, 0) == 0 holds only when the report begins with text.
    EXPECT_EQ(report.rfind("Exception: Message....: device lost\n", 0), 0u) << report;
    const std::vector<std::string> frames = FramesIn(report);
    ASSERT_FALSE(frames.empty()) << report;
    EXPECT_NE(frames[0].find("#0 "), std::string::npos);
    EXPECT_NE(frames[0].find("0x"), std::string::npos);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("device lost"), std::string::npos);
}

TEST_F(CrashReporterTest, LaterReportsAreAppendedBelowTheFirstCause) {
    CCrashReporter::Install({});
    CCrashReporter::ReportException("first cause");
    // A null message is written as "(no message)" and appended below, while the first cause stays
    // at the top.
    CCrashReporter::ReportException(nullptr);
    const std::string report = dir.Read("crash.txt");
    EXPECT_EQ(report.rfind("Exception: first cause\n", 0), 0u);
    EXPECT_NE(report.find("Exception: (no message)\n"), std::string::npos);
}

TEST_F(CrashReporterTest, AThrowingCallbackDoesNotEscape) {
    // The callback's exception is swallowed inside ReportException, and the crash is still
    // recorded.
    CCrashReporter::Install([] { throw std::runtime_error("window already gone"); });
    EXPECT_NO_THROW(CCrashReporter::ReportException("boom"));
    EXPECT_TRUE(CCrashReporter::HasCrashed());
}

TEST_F(CrashReporterTest, ResetPutsBackThePreviousHandlers) {
    struct sigaction before {};
    ::sigaction(SIGSEGV, nullptr, &before);
    const std::terminate_handler previousTerminate = std::get_terminate();

    // Install must replace the SIGSEGV handler, and ResetForTests must restore it, restore the
    // terminate handler and clear the crashed flag.
    CCrashReporter::Install({});
    struct sigaction during {};
    ::sigaction(SIGSEGV, nullptr, &during);
    EXPECT_NE(reinterpret_cast<void*>(during.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));
    CCrashReporter::ReportException("x");

    CCrashReporter::ResetForTests();
    struct sigaction after {};
    ::sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));
    EXPECT_EQ(std::get_terminate(), previousTerminate);
    EXPECT_FALSE(CCrashReporter::HasCrashed());
}

struct SignalCase {
    int number;
    const char* name;
};

// Lets gtest print a case by its signal name in failure messages.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class CrashReporterSignalTest : public CrashReporterTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(CrashReporterSignalTest, FatalSignalIsRecordedAndStillEndsTheProcess) {
    const SignalCase& c = GetParam();
    // Had the callback run, the child would exit with code 3; dying by the raised signal shows the
    // callback was skipped and the process still ended by that signal.
    EXPECT_EXIT(
        {
            CCrashReporter::Install([] { std::_Exit(3); });  // must not run from a signal handler
            std::raise(c.number);
        },
        ::testing::KilledBySignal(c.number), "");
    const std::string report = dir.Read("crash.txt");
    EXPECT_EQ(report.rfind(std::string("Fatal signal: ") + c.name, 0), 0u) << report;
    EXPECT_FALSE(FramesIn(report).empty()) << report;
}

// The last argument names each instantiation after its signal.
INSTANTIATE_TEST_SUITE_P(Signals, CrashReporterSignalTest,
                         ::testing::Values(SignalCase{SIGSEGV, "SIGSEGV"}, SignalCase{SIGBUS, "SIGBUS"},
                                           SignalCase{SIGFPE, "SIGFPE"}, SignalCase{SIGILL, "SIGILL"},
                                           SignalCase{SIGABRT, "SIGABRT"}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// A crash.txt planted as a link would have a crash truncate whatever it leads to: no report is
// written through it, on the signal path or the exception path, and a line says so.
TEST_F(CrashReporterTest, NoReportIsWrittenThroughALink) {
    testsupport::OutsideFolder outside;
    outside.Write("victim", "untouched");
    // crash.txt becomes a link to a file in a folder outside the test's own.
    std::filesystem::create_symlink(outside.Path() + "/victim", "crash.txt");
    // The third argument is matched against the child's stderr, so the refusal line must be
    // printed on the signal path too.
    EXPECT_EXIT(
        {
            CCrashReporter::Install({});
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "crash.txt is a symbolic link: no report written");
    CCrashReporter::Install({});
    CCrashReporter::ReportException("after the link");
    // On the exception path the refusal is logged first, and the exception is still logged even
    // though no report is written.
    EXPECT_EQ(log, (std::vector<std::string>{"crash.txt is a symbolic link: no report written",
                                             "Exception: after the link"}));
    EXPECT_EQ(outside.Files(), std::vector<std::string>{"victim=untouched"});
    EXPECT_TRUE(std::filesystem::is_symlink("crash.txt"));
}

volatile int g_depth = 0;

// Recurses until the stack runs out; the addition after the call keeps it from becoming a loop.
int Overflow(int depth) {
    // The 512-byte volatile pad makes each frame large so the stack runs out sooner; reading
    // pad[0] after the call keeps every frame alive.
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    g_depth = depth;
    if (depth < 0) return 0;
    return Overflow(depth + 1) + pad[0];
}

TEST_F(CrashReporterTest, StackOverflowIsStillRecorded) {
    EXPECT_EXIT(
        {
            CCrashReporter::Install({});
            Overflow(1);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // A SIGSEGV from exhausting the stack still leaves a report that begins with the signal line.
    EXPECT_EQ(dir.Read("crash.txt").rfind("Fatal signal: SIGSEGV", 0), 0u);
}

TEST_F(CrashReporterTest, UncaughtExceptionIsRecordedWithItsText) {
    EXPECT_EXIT(
        {
            CCrashReporter::Install({});
            try {
                throw std::runtime_error("deep trouble");
            } catch (...) {
                std::terminate();  // what an exception escaping every frame ends in
            }
        },
        ::testing::KilledBySignal(SIGABRT), "");
    // std::terminate ends in SIGABRT, yet the report must begin with the exception's text and
    // carry no signal line.
    const std::string report = dir.Read("crash.txt");
    EXPECT_EQ(report.rfind("Uncaught exception: deep trouble\n", 0), 0u) << report;
    EXPECT_EQ(report.find("Fatal signal"), std::string::npos) << "the abort overwrote the report";
    EXPECT_FALSE(FramesIn(report).empty());
}

TEST(CrashReporterFrameTest, DemanglesCxxSymbols) {
    struct Case {
        const char* symbol;
        const char* expected;
    };
    // Mangled names between "(" and "+" or ")" are demangled; plain C names, offset-only frames,
    // frames with no parentheses, an unterminated mangled name, and empty or null input come back
    // unchanged.
    const Case cases[] = {
        {"./pelagon(_ZN6vyxLib7CEngine10HideWindowEv+0x1f) [0x55d0c0de]",
         "./pelagon(vyxLib::CEngine::HideWindow()+0x1f) [0x55d0c0de]"},
        {"./pelagon(_Z3addii) [0x1]", "./pelagon(add(int, int)) [0x1]"},
        {"/lib/libc.so.6(abort+0x10) [0x7f00]", "/lib/libc.so.6(abort+0x10) [0x7f00]"},
        {"./pelagon(+0x1234) [0x55d0]", "./pelagon(+0x1234) [0x55d0]"},
        {"./pelagon [0x55d0]", "./pelagon [0x55d0]"},
        {"./pelagon(_ZN3bad", "./pelagon(_ZN3bad"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CCrashReporter::DescribeFrame(c.symbol), c.expected) << c.symbol;
    EXPECT_EQ(CCrashReporter::DescribeFrame(nullptr), "");
}

}  // namespace
