/*
 * Table-checks the config parsers and two string helpers.
 */
#include <gtest/gtest.h>

#include "engine/vyxConfigParsers.h"
#include "engine/vyxStringUtil.h"

using namespace vyxLib;

TEST(ConfigParsers, BoolWordsAndDefaults) {
    struct Case {
        const char* text;
        bool def;
        bool expected;
    };
    // True/on/enable/1 and false/off/disable/0 match in any case; "yes", "2" and empty text are
    // not recognised, so they return the default.
    const Case cases[] = {
        {"TRUE", false, true},  {"On", false, true},   {"ENABLE", false, true}, {"1", false, true},
        {"false", true, false}, {"OFF", true, false},  {"Disable", true, false}, {"0", true, false},
        {"yes", false, false},  {"yes", true, true},   {"", true, true},        {"", false, false},
        {"2", true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseBool(c.text, c.def), c.expected) << '"' << c.text << '"';
}

TEST(ConfigParsers, NumbersStopAtTheFirstBadCharacter) {
    EXPECT_EQ(ParseInt("12abc", 5), 12);
    // Parsing stops at the first bad character, so text with no digits gives 0 rather than the
    // default; only empty text returns the default.
    EXPECT_EQ(ParseInt("abc", 5), 0);
    EXPECT_EQ(ParseInt("", 5), 5);
    EXPECT_EQ(ParseInt("-7", 5), -7);
    EXPECT_EQ(ParseUInt("256", 1), 256u);
    EXPECT_EQ(ParseUInt("", 9), 9u);
    EXPECT_EQ(ParseHex("ff", 0), 255u);
    EXPECT_EQ(ParseHex("FF00FF00", 0), 0xFF00FF00u);
    EXPECT_EQ(ParseHex("", 0x10), 0x10u);
    EXPECT_FLOAT_EQ(ParseFloat("0.25x", 1.0f), 0.25f);
    EXPECT_FLOAT_EQ(ParseFloat("", 1.5f), 1.5f);
}

TEST(StringUtil, FileStem) {
    EXPECT_EQ(GetFileStem("folder\\name.ext"), "name");
    EXPECT_EQ(GetFileStem("a/b/level.lua"), "level");
    // GetFileStem drops the folder and the last extension, but text with no dot, such as
    // "levels\\sea", comes back whole.
    EXPECT_EQ(GetFileStem("nodot"), "nodot");
    EXPECT_EQ(GetFileStem("levels\\sea"), "levels\\sea");
    EXPECT_EQ(GetFileStem("x.tar.gz"), "x.tar");
    EXPECT_EQ(ToLower("MiXeD 1"), "mixed 1");
}
