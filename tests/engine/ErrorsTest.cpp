/*
 * Tests the engine's error types and reports. Thrown errors carry a three-line text of file, line
 * and message; for DirectX failures the message comes from the code-to-name table that
 * GetDXErrorName reads. LogError appends a report to log.txt that uses errno for an extra line,
 * and GetLastErrorText turns errno into text. A death test checks that an engine error escaping to
 * std::terminate is written to crash.txt by the installed crash reporter.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "engine/vyxErrors.h"
#include "engine/vyxScene.h"
#include "platform/system/vyxCrashReporter.h"
#include "screen/vyxConsole.h"
#include "support/TempDir.h"

using testsupport::TempDir;

namespace {

// Lets codes be written as unsigned hex constants and passed where an HRESULT is taken.
constexpr HRESULT Code(std::uint32_t value) { return static_cast<HRESULT>(value); }

// A code missing from the name table still makes a full text, with "Unknown error" as its message.
TEST(ErrorsTest, DXFailCarriesThreeLinesWithTheErrorName) {
    const vyxLib::ErrorDXFail error(Code(0x8876086C), ".\\Src\\vyxScene.cpp", 10);
    EXPECT_EQ(error.GetText(), "File name..: .\\Src\\vyxScene.cpp\nLine number: 10\nMessage....: D3DERR_INVALIDCALL\n");
    EXPECT_EQ(error.GetCode(), Code(0x8876086C));
    const vyxLib::ErrorDXFail unknown(Code(0x12345678), "f.cpp", 3);
    EXPECT_EQ(unknown.GetText(), "File name..: f.cpp\nLine number: 3\nMessage....: Unknown error\n");
}

TEST(ErrorsTest, InvalidParamCarriesItsMessage) {
    const vyxLib::ErrorInvalidParam error("Invalid matrix type", ".\\Src\\vyxScene.cpp", 77);
    EXPECT_EQ(error.GetText(), "File name..: .\\Src\\vyxScene.cpp\nLine number: 77\nMessage....: Invalid matrix type\n");
}

// The copy is thrown and caught as the GenericError base. The dynamic_cast proves the thrown
// object is still an ErrorDXFail, and what() matches the GetText layout.
TEST(ErrorsTest, CopiesKeepTextAndCodeAndTheFamilyCatchesThem) {
    try {
        const vyxLib::ErrorDXFail original(Code(0x88760868), "a.cpp", 1);
        throw vyxLib::ErrorDXFail(original);
    } catch (const vyxLib::GenericError& e) {
        const auto* dx = dynamic_cast<const vyxLib::ErrorDXFail*>(&e);
        ASSERT_NE(dx, nullptr);
        EXPECT_EQ(dx->GetCode(), Code(0x88760868));
        EXPECT_STREQ(e.what(), "File name..: a.cpp\nLine number: 1\nMessage....: D3DERR_DEVICELOST\n");
    }
}

// Codes shared by several names report the first one in the engine's table, for example 0x80004005
// as DDERR_GENERIC. For a code not in the table the lookup returns nullptr.
TEST(ErrorsTest, ErrorNameTableFirstMatchWins) {
    const struct {
        std::uint32_t code;
        const char* name;
    } rows[] = {
        {0x00000000, "NO_ERROR"},
        {0x88760868, "D3DERR_DEVICELOST"},
        {0x8876086C, "D3DERR_INVALIDCALL"},
        {0xFFFFFFFF, "DSETUPERR_BADWINDOWSVERSION"},
        {0x80004005, "DDERR_GENERIC"},           // shared with DIERR_, DPERR_ and DSERR_GENERIC
        {0x80070057, "DMUS_E_FAIL"},
        {0x8876017C, "DDERR_OUTOFVIDEOMEMORY"},  // shared with D3DERR_OUTOFVIDEOMEMORY
        {0x88760869, "D3DERR_DEVICENOTRESET"},
        {0x8000000A, "E_PENDING"},
        {0x00000001, "DI_BUFFEROVERFLOW"},
        {0x12345678, nullptr},
    };
    for (const auto& row : rows) {
        const char* name = vyxLib::GetDXErrorName(Code(row.code));
        if (row.name)
            EXPECT_STREQ(name, row.name) << std::hex << row.code;
        else
            EXPECT_EQ(name, nullptr) << std::hex << row.code;
    }
}

// The name starts at the last "Src/" in the path, as the nested example shows. A path without one
// is returned whole.
TEST(ErrorsTest, ThrownSourceNamesStartAtTheSourceFolder) {
    EXPECT_STREQ(vyxLib::SourceName("/home/dev/pelagon/Src/engine/vyxScene.cpp"), "Src/engine/vyxScene.cpp");
    EXPECT_STREQ(vyxLib::SourceName("/x/Src/y/Src/engine/a.cpp"), "Src/engine/a.cpp");
    EXPECT_STREQ(vyxLib::SourceName("other/file.cpp"), "other/file.cpp");
}

// TempDir is declared before CEngine, so the directory is made before the engine and removed only
// after the engine is destroyed.
class LogErrorTest : public ::testing::Test {
protected:
    // The lines the report added to "log.txt".
    std::vector<std::string> Report(HRESULT code, const char* file, int line, const char* date, const char* time,
                                    int lastError) {
        const size_t before = m_dir.Read("log.txt").size();
        // LogError's extended-error line comes from errno, and 0 adds no line, as the five-line
        // report below shows.
        errno = lastError;
        vyxLib::LogError(code, file, line, date, time);
        const std::string added = m_dir.Read("log.txt").substr(before);
        std::vector<std::string> lines;
        // Only lines that end in '\n' are collected, so a trailing partial line is dropped.
        for (size_t pos = 0, end; (end = added.find('\n', pos)) != std::string::npos; pos = end + 1)
            lines.push_back(added.substr(pos, end - pos));
        return lines;
    }

    TempDir m_dir;
    CEngine m_engine;
};

TEST_F(LogErrorTest, ReportNamesCodePlaceAndBuild) {
    EXPECT_EQ(Report(Code(0x8876086C), ".\\Src\\vyxTexture.cpp", 42, "Dec 14 2026", "15:00:00", 0),
              (std::vector<std::string>{"Error code [0x8876086C] is: D3DERR_INVALIDCALL",
                                        "Source file name .........: .\\Src\\vyxTexture.cpp",
                                        "Source line number .......: 42", "Source compiled at date ..: Dec 14 2026",
                                        "Source compiled at time ..: 15:00:00"}));
}

// A null file, date or time and line -1 print "[Unknown]". ENOENT adds its system message as the
// last line.
TEST_F(LogErrorTest, MissingPartsReadUnknownAndTheLastErrorIsExplained) {
    EXPECT_EQ(Report(Code(0x12345678), nullptr, -1, nullptr, nullptr, ENOENT),
              (std::vector<std::string>{"Error code [0x12345678] is: Unknown error",
                                        "Source file name .........: [Unknown]", "Source line number .......: [Unknown]",
                                        "Source compiled at date ..: [Unknown]", "Source compiled at time ..: [Unknown]",
                                        "Extended error information: No such file or directory"}));
}

// With the console's logging off, LogError appends nothing to log.txt.
TEST_F(LogErrorTest, NothingIsWrittenWhileLoggingIsOff) {
    m_engine.GetConsole()->SetLogging(false);
    EXPECT_TRUE(Report(Code(0x8876086C), "f", 1, "d", "t", ENOENT).empty());
}

// errno 0 reads "No Error"; any other value gives the system message for that code.
TEST(LastErrorTextTest, NamesTheLastErrorOrSaysThereIsNone) {
    errno = 0;
    EXPECT_EQ(vyxLib::GetLastErrorText(), "No Error");
    errno = EACCES;
    EXPECT_EQ(vyxLib::GetLastErrorText(), "Permission denied");
}

// Nothing in the engine catches its exceptions: one escaping everything is recorded by the crash
// reporter with its three lines.
TEST(ErrorsCrashTest, UncaughtEngineErrorReachesTheCrashReport) {
    // The "fast" style runs the statement in a forked child, so the child writes crash.txt into
    // the directory the parent reads afterwards.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    EXPECT_EXIT(
        {
            vyxPlatform::CCrashReporter::Install({});
            try {
                // The macro records this file and line in the error. std::terminate is called
                // while the exception is still being handled, and the report shows its text; the
                // resulting abort is the SIGABRT the test expects.
                VYX_THROW_DX(Code(0x88760868));
            } catch (...) {
                std::terminate();
            }
        },
        ::testing::KilledBySignal(SIGABRT), "");
    const std::string report = dir.Read("crash.txt");
    // rfind from position 0 returning 0 means the report begins with this prefix.
    EXPECT_EQ(report.rfind("Uncaught exception: File name..: ", 0), 0u) << report;
    EXPECT_NE(report.find("ErrorsTest.cpp\nLine number: "), std::string::npos) << report;
    EXPECT_NE(report.find("\nMessage....: D3DERR_DEVICELOST\n"), std::string::npos) << report;
}

}  // namespace
