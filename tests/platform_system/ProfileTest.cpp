/*
 * Tests CProfile, which reads and writes INI-style files, matching the file, section and key names
 * without regard to case. The reading tests load kConfig, whose comment lists its oddities, and
 * check the section and key listings and the rules for values. The writing tests check that
 * WriteString changes only the target line or adds one where the section ends, creates missing
 * files and sections, keeps the file's line ends, refuses input that would not stay one line, and
 * loses no key when two processes write at once. The fixture routes system log lines into log so
 * tests can count the failures reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/vyxProfile.h"
#include "platform/system/vyxSystem.h"
#include "support/ChildProcesses.h"
#include "support/TempDir.h"

using vyxPlatform::CProfile;
using Names = std::vector<std::string>;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh log. TearDown must clear the hook because the lambda captures
        // this, which is destroyed with the fixture.
        vyxPlatform::SetSystemLogHook([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { vyxPlatform::SetSystemLogHook({}); }

    std::string Get(const std::string& file, const std::string& section, const std::string& key) {
        // Value is pre-filled with "<absent>", so a lookup that leaves it untouched shows up as
        // that marker; GetString's return value is ignored here.
        std::string value = "<absent>";
        CProfile::GetString(file, section, key, value);
        return value;
    }

    testsupport::TempDir dir;
    std::vector<std::string> log;
};

// A BOM, CRLF and LF lines, blanks around names, quotes, a key-only line, a commented-out key, keys
// before any section, and a section that appears twice.
const char kConfig[] =
    "\xEF\xBB\xBF"
    "Orphan=1\r\n"
    "; leading comment\r\n"
    "[ Display ]\r\n"
    "\tWidth = 800 \r\n"
    "Height=600\r\n"
    "Title = \"Deep Blue\"\r\n"
    "Quote='single'\r\n"
    "Mixed=\"mismatch'\r\n"
    "Lone=\"\r\n"
    "Bare line\r\n"
    "Empty=\r\n"
    "Equation=a=b\r\n"
    "; Width=1\r\n"
    "=nameless\r\n"
    "\r\n"
    "[Sound]\n"
    "Volume=5\n"
    "[display]\n"
    "Depth=32\n"
    "WIDTH=1024\n"
    "[Last]\n"
    "Final=end";

TEST_F(ProfileTest, ListsSectionsOnceInFileOrder) {
    dir.Write("Config.ini", kConfig);
    // Display and display merge into one entry that keeps the first spelling and position. Blanks
    // inside the brackets are trimmed, and Orphan, which comes before any section, produces no
    // entry.
    EXPECT_EQ(CProfile::GetSectionNames("config.ini"), (Names{"Display", "Sound", "Last"}));
}

TEST_F(ProfileTest, ListsKeysOfAMergedSectionInFileOrder) {
    dir.Write("Config.ini", kConfig);
    // Keys from both Display occurrences join in file order. WIDTH from the second occurrence is
    // dropped as a repeat of Width. "; Width" and "=nameless" are not keys, while "Bare line" is a
    // key even though it has no '='.
    EXPECT_EQ(CProfile::GetKeyNames("config.ini", "DISPLAY"),
              (Names{"Width", "Height", "Title", "Quote", "Mixed", "Lone", "Bare line", "Empty", "Equation",
                     "Depth"}));
    EXPECT_EQ(CProfile::GetKeyNames("config.ini", "sound"), (Names{"Volume"}));
    EXPECT_TRUE(CProfile::GetKeyNames("config.ini", "Nowhere").empty());
}

TEST_F(ProfileTest, ReadsValuesByTheOldRules) {
    dir.Write("Config.ini", kConfig);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // A lone double quote has nothing to pair with, so it stays as the value. Width reads 800 even
    // though WIDTH=1024 appears later in the merged section.
    const Case cases[] = {
        {"Display", "width", "800"},             // first occurrence wins, blanks trimmed
        {"DISPLAY", "Height", "600"},
        {"display", "TITLE", "Deep Blue"},       // one pair of double quotes removed
        {"Display", "Quote", "single"},          // single quotes too
        {"Display", "Mixed", "\"mismatch'"},     // unmatched quotes stay
        {"Display", "Lone", "\""},
        {"Display", "Bare line", ""},            // listed key, empty value
        {"Display", "Empty", ""},
        {"Display", "Equation", "a=b"},          // only the first '=' splits
        {"Display", "Depth", "32"},              // from the section's second occurrence
        {"Sound", "Volume", "5"},                // LF lines after CRLF ones
        {"Last", "Final", "end"},                // no line end at the end of the file
        {"Display", "Orphan", "<absent>"},       // keys before any section belong to none
        {"Display", "; Width", "<absent>"},
        {"Display", "Missing", "<absent>"},
        {"Nowhere", "Width", "<absent>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get("config.ini", c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, MissingFileGivesEmptyResults) {
    // A missing file gives empty lists, and GetString returns false while leaving value as the
    // caller set it.
    EXPECT_TRUE(CProfile::GetSectionNames("absent.ini").empty());
    EXPECT_TRUE(CProfile::GetKeyNames("absent.ini", "Display").empty());
    std::string value = "untouched";
    EXPECT_FALSE(CProfile::GetString("absent.ini", "Display", "Width", value));
    EXPECT_EQ(value, "untouched");
}

TEST_F(ProfileTest, ReadsLongValuesAndManySectionsWhole) {
    // A 100000-character value and 20001 sections must come back whole. Looking up "big"/"long"
    // and "s19999"/"k" also exercises case-blind lookup in the first and the last section.
    const std::string longValue(100000, 'v');
    std::string content = "[Big]\nLong=" + longValue + "\n";
    Names expected{"Big"};
    for (int i = 0; i < 20000; ++i) {
        content += "[S" + std::to_string(i) + "]\nK=" + std::to_string(i) + "\n";
        expected.push_back("S" + std::to_string(i));
    }
    dir.Write("big.ini", content);
    EXPECT_EQ(Get("big.ini", "big", "long"), longValue);
    EXPECT_EQ(Get("big.ini", "s19999", "k"), "19999");
    EXPECT_EQ(CProfile::GetSectionNames("big.ini"), expected);
}

TEST_F(ProfileTest, DamagedFileYieldsTheLinesThatParse) {
    // Four runs of every byte value, followed by bracket and '=' fragments with no names, surround
    // one good section. The test asks only that Ok and its key survive, not how the noise is read.
    std::string noise;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) noise += static_cast<char>(b);
    dir.Write("damaged.ini", noise + "\n[Ok]\nKey=Value\n" + noise + "[\n=\n[]\n]\n");
    EXPECT_EQ(Get("damaged.ini", "ok", "key"), "Value");
    const Names sections = CProfile::GetSectionNames("damaged.ini");
    EXPECT_NE(std::find(sections.begin(), sections.end(), "Ok"), sections.end());
}

// --- writing ---

TEST_F(ProfileTest, ReplacesAValueInPlaceKeepingEverythingElse) {
    dir.Write("Config.ini", kConfig);
    // Only the text after '=' changes: "800 " with its trailing blank becomes "1024", while the
    // tab before Width and the CRLF stay. The file also keeps its Config.ini spelling.
    ASSERT_TRUE(CProfile::WriteString("config.ini", "DISPLAY", "WIDTH", "1024"));
    std::string expected = kConfig;
    expected.replace(expected.find("800 "), 4, "1024");
    EXPECT_EQ(dir.Read("Config.ini"), expected);
    EXPECT_FALSE(dir.Exists("config.ini"));  // the existing file was written, not a new one
}

TEST_F(ProfileTest, ReplacesAKeyFoundOnlyInASectionsSecondOccurrence) {
    dir.Write("Config.ini", kConfig);
    // Depth exists only under the second [display], so the write has to search every occurrence of
    // the section, not just the first.
    ASSERT_TRUE(CProfile::WriteString("Config.ini", "Display", "depth", "16"));
    std::string expected = kConfig;
    expected.replace(expected.find("Depth=32"), 8, "Depth=16");
    EXPECT_EQ(dir.Read("Config.ini"), expected);
}

TEST_F(ProfileTest, GivesAKeyOnlyLineItsValue) {
    dir.Write("Config.ini", kConfig);
    // The key-only line becomes name=value, keeping the spelling already in the file, and the CRLF
    // lines around it stay as they were.
    ASSERT_TRUE(CProfile::WriteString("Config.ini", "Display", "BARE LINE", "yes"));
    EXPECT_EQ(Get("Config.ini", "Display", "Bare line"), "yes");
    EXPECT_NE(dir.Read("Config.ini").find("\r\nBare line=yes\r\n"), std::string::npos);
}

struct AppendCase {
    const char* name;
    const char* before;
    const char* section;
    const char* after;
};

// Lets gtest print a failing parameter by its name instead of dumping its bytes.
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

class ProfileAppendTest : public ProfileTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(ProfileAppendTest, AddsNewKeysWhereTheyBelong) {
    // Each case gives the file before and after adding New=1 to a section whose name is written in
    // another case.
    const AppendCase& c = GetParam();
    dir.Write("Config.ini", c.before);
    ASSERT_TRUE(CProfile::WriteString("CONFIG.INI", c.section, "New", "1"));
    EXPECT_EQ(dir.Read("Config.ini"), c.after);
}

// The new key goes after the section's last key or comment, before any trailing blank lines, and
// into the first occurrence of a repeated section. A file ending without a line end gets one
// before the addition. A new section follows a blank line, unless the file is empty, holds only
// the BOM, or already ends with a blank line. The new lines use the file's line end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileAppendTest,
    ::testing::Values(
        AppendCase{"AfterLastLineOfSection", "[A]\nX=1\n; note\n\n\n[B]\nY=2\n", "a",
                   "[A]\nX=1\n; note\nNew=1\n\n\n[B]\nY=2\n"},
        AppendCase{"ToFirstOccurrence", "[A]\nX=1\n[B]\n[a]\nZ=3\n", "A", "[A]\nX=1\nNew=1\n[B]\n[a]\nZ=3\n"},
        AppendCase{"EmptySection", "[A]\n[B]\n", "A", "[A]\nNew=1\n[B]\n"},
        AppendCase{"SectionAtEndWithoutLineEnd", "[A]\r\nX=1", "A", "[A]\r\nX=1\r\nNew=1\r\n"},
        AppendCase{"NewSectionKeepsCrlf", "[A]\r\nX=1\r\n", "B", "[A]\r\nX=1\r\n\r\n[B]\r\nNew=1\r\n"},
        AppendCase{"NewSectionAfterBlankLine", "[A]\nX=1\n\n", "B", "[A]\nX=1\n\n[B]\nNew=1\n"},
        AppendCase{"NewSectionWithoutLineEnd", "[A]\nX=1", "B", "[A]\nX=1\n\n[B]\nNew=1\n"},
        AppendCase{"KeepsTheBom", "\xEF\xBB\xBF", "A", "\xEF\xBB\xBF[A]\nNew=1\n"},
        AppendCase{"EmptyFile", "", "A", "[A]\nNew=1\n"}),
    [](const ::testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

TEST_F(ProfileTest, CreatesAMissingFile) {
    // Blanks around the section and key names are trimmed, the ".\\" prefix resolves like any
    // path, and a newly created file uses LF line ends.
    ASSERT_TRUE(CProfile::WriteString(".\\Settings.ini", " OPTIONS ", " Gamma ", "1.2"));
    EXPECT_EQ(dir.Read("Settings.ini"), "[OPTIONS]\nGamma=1.2\n");
}

TEST_F(ProfileTest, ValuesReadBackAsWritten) {
    // Each value must read back exactly as written, blanks, quotes, '=', ';' and brackets
    // included, even though the reader trims blanks and removes quote pairs; "\"half" must also
    // survive. The key-name check shows that rewriting the same key never adds a second line. The
    // first write creates config.ini.
    const std::string values[] = {"plain", "", "  padded\t", "\"quoted\"", "'single'", "a=b", "; not a comment",
                                  "[not a section]", "\"half"};
    for (const std::string& value : values) {
        ASSERT_TRUE(CProfile::WriteString("config.ini", "OPTIONS", "Value", value)) << value;
        EXPECT_EQ(Get("config.ini", "OPTIONS", "Value"), value);
        EXPECT_EQ(CProfile::GetKeyNames("config.ini", "OPTIONS"), (Names{"Value"}));
    }
}

// Reader and writer split lines alike: "\r\n", "\n" and a lone "\r" each end one, and a value
// written into a file of any of them, or of a mix, reads back with every other key.
TEST_F(ProfileTest, EveryLineEndReadsBackWhatWasWritten) {
    // These files mix lone CR, LF and CRLF ends; some start with a line end, some end without one,
    // and one holds a key before any section. After New is added to A and section C is created,
    // both new keys and the old X must read back.
    const std::string files[] = {"[A]\r", "[A]\rX=1\r", "[A]\nX=1\r", "[A]\r\nX=1\r", "[A]\rX=1\n[B]\r",
                                 "X=0\r[A]", "[A]\r\r\rX=1", "\r[A]\r\n\rX=1\r\n"};
    for (const std::string& file : files) {
        dir.Write("config.ini", file);
        ASSERT_TRUE(CProfile::WriteString("config.ini", "A", "New", "2")) << file;
        ASSERT_TRUE(CProfile::WriteString("config.ini", "C", "Other", "3")) << file;
        EXPECT_EQ(Get("config.ini", "A", "New"), "2") << file;
        EXPECT_EQ(Get("config.ini", "C", "Other"), "3") << file;
        if (file.find("X=1") != std::string::npos) {
            EXPECT_EQ(Get("config.ini", "A", "X"), "1") << file;
        }
    }
    // Lines added to a file of lone "\r" ends end the same way.
    dir.Write("config.ini", "[A]\rX=1\r");
    ASSERT_TRUE(CProfile::WriteString("config.ini", "A", "New", "2"));
    EXPECT_EQ(dir.Read("config.ini"), "[A]\rX=1\rNew=2\r");
}

TEST_F(ProfileTest, RefusesWhatCannotBeWrittenAsOneLineAndLeavesTheFile) {
    const std::string original = "[OPTIONS]\nA=1\n";
    dir.Write("config.ini", original);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Refused inputs are: a value holding a line end, an empty or blank key, a key containing '=',
    // a key starting with ';' or '[', a key holding a line end, an empty section, and a section
    // containing ']' or a line end. Each refusal logs one line, and the file stays byte for byte
    // the same.
    const Case cases[] = {
        {"OPTIONS", "A", "1\n[Injected]\nB=2"},
        {"OPTIONS", "A", "1\r2"},
        {"OPTIONS", "", "1"},
        {"OPTIONS", "   ", "1"},
        {"OPTIONS", "A=B", "1"},
        {"OPTIONS", ";A", "1"},
        {"OPTIONS", "[A", "1"},
        {"OPTIONS", "A\nB", "1"},
        {"", "A", "1"},
        {"OP]TIONS", "A", "1"},
        {"OPTIONS\n", "A", "1"},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(CProfile::WriteString("config.ini", c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_EQ(log.size(), 1u);
    }
    EXPECT_EQ(dir.Read("config.ini"), original);
}

TEST_F(ProfileTest, FailsWhenTheTargetCannotBeReadOrReplaced) {
    // A folder sits at the file's name, so the write can neither read it as a file nor replace it.
    // The call must fail, log, and leave the folder's content alone.
    dir.Write("config.ini/inside.txt", "a folder named like the file");
    EXPECT_FALSE(CProfile::WriteString("config.ini", "OPTIONS", "A", "1"));
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(dir.Read("config.ini/inside.txt"), "a folder named like the file");

    log.clear();
    // A missing parent folder also makes the write fail with a log line, and the folder is not
    // created.
    EXPECT_FALSE(CProfile::WriteString("nofolder/config.ini", "OPTIONS", "A", "1"));
    EXPECT_FALSE(log.empty());
}

// Two engines saving settings at once: each write reads, changes and replaces the whole file, so
// without the lock beside it one writer's save drops the key the other saved in between.
TEST_F(ProfileTest, TwoProcessesWritingAtOnceLoseNothing) {
    // Two child processes each add 40 distinct keys, so the final count must be the original key
    // plus all 80, which is 81 keys.
    constexpr int kWriters = 2, kKeys = 40;
    dir.Write("Config.ini", "[OPTIONS]\nScreenWidth=640\n");
    // Each child receives its writer index w and reports success only if every one of its writes
    // returned true.
    EXPECT_TRUE(testsupport::RunInChildProcesses(kWriters, [](int w) {
        int failures = 0;
        for (int i = 0; i < kKeys; ++i)
            failures += !CProfile::WriteString("Config.ini", "OPTIONS", "w" + std::to_string(w) + "k" + std::to_string(i), "1");
        return failures == 0;
    }));
    EXPECT_EQ(CProfile::GetKeyNames("Config.ini", "OPTIONS").size(), static_cast<size_t>(1 + kWriters * kKeys));
}

}  // namespace
