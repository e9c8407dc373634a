#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StringsWriter.h"
#include "UsmWriter.h"
#include "media/strings/vyxStringTable.h"
#include "support/TempDir.h"

using vyxWriters::CStringsWriter;

namespace {

class StringTableTest : public ::testing::Test {
protected:
    // The file is written under the temporary directory, but only the bare name comes back; that
    // bare name is what the tests pass to LoadStrings.
    std::string Save(const CStringsWriter& writer, const std::string& name = "strings.usm") {
        EXPECT_TRUE(writer.Save(dir.Path() + "/" + name));
        return name;
    }
    std::string Text(int id) const {
        const char* text = table.GetString(id);
        return text ? text : "<none>";
    }

    testsupport::TempDir dir;
    CStringTable table;
};

TEST_F(StringTableTest, ReadsEveryLanguageFolderAndAnswersInTheCurrentLanguage) {
    CStringsWriter writer;
    writer.Add("", 1, "top level");   // no language: never read
    writer.Add("ENGLISH", 1, "Hello");
    writer.Add("ENGLISH", 2, "Good bye");
    writer.Add("ENGLISH", 1, "Hello again");   // a second text of one id: the first wins
    writer.AddEmpty("ENGLISH", 3);
    writer.Add("French", 1, "Bonjour");        // spelled in another case: still the French texts
    writer.Add("Notes", 1, "not a language");
    ASSERT_TRUE(table.LoadStrings(Save(writer).c_str()));

    // Only ENGLISH and French become languages; the top-level text and the Notes folder add none.
    ASSERT_EQ(table.Languages().size(), 2u);
    EXPECT_EQ(table.Languages()[0]->GetIndex(), CStringTable::kEnglish);
    EXPECT_EQ(table.Languages()[1]->GetIndex(), CStringTable::kFrench);
    // Four entries for ids 1, 2, 1 and 3: the duplicate id stays in the list even though lookups
    // return the first.
    EXPECT_EQ(table.Languages()[0]->Entries().size(), 4u);
    // -1 until SelectLanguage picks a loaded language, so every lookup yields null.
    EXPECT_EQ(table.GetCurrentLanguage(), -1);
    EXPECT_EQ(Text(1), "<none>");   // nothing current yet

    table.SelectLanguage(CStringTable::kEnglish);
    EXPECT_EQ(Text(1), "Hello");
    EXPECT_EQ(Text(2), "Good bye");
    EXPECT_EQ(Text(3), "");
    EXPECT_EQ(Text(4), "<none>");
    table.SelectLanguage(CStringTable::kFrench);
    EXPECT_EQ(Text(1), "Bonjour");
    table.SelectLanguage(CStringTable::kGerman);   // never loaded: French stays
    EXPECT_EQ(table.GetCurrentLanguage(), CStringTable::kFrench);
}

TEST_F(StringTableTest, LoadingAgainAppendsAndAMissingFileChangesNothing) {
    CStringsWriter first, second;
    first.Add("ENGLISH", 1, "one");
    second.Add("GERMAN", 1, "eins");
    second.Add("ENGLISH", 1, "uno");
    second.Add("ENGLISH", 2, "two");
    ASSERT_TRUE(table.LoadStrings(Save(first, "a.usm").c_str()));
    ASSERT_TRUE(table.LoadStrings(Save(second, "b.usm").c_str()));
    EXPECT_FALSE(table.LoadStrings("missing.usm"));

    ASSERT_EQ(table.Languages().size(), 2u);
    // German is new in the second file and is appended after English, which the first load
    // created.
    EXPECT_EQ(table.Languages()[1]->GetIndex(), CStringTable::kGerman);
    table.SelectLanguage(CStringTable::kEnglish);
    EXPECT_EQ(Text(1), "one");
    EXPECT_EQ(Text(2), "two");
    // Three English entries: "one" from a.usm, then "uno" and "two" from b.usm; id 1 still answers
    // "one" because the earlier entry wins.
    EXPECT_EQ(table.Languages()[0]->Entries().size(), 3u);
}

TEST_F(StringTableTest, ATextStoredWithoutItsNulEndsWithItsBytes) {
    vyxWriters::CUsmWriter usm;
    // The stored record has an id, a data field str whose length is tied to size, and a 4-byte
    // size.
    const int type = usm.AddType("STRING_T", {vyxWriters::CUsmWriter::Fixed("id", 4),
                                              vyxWriters::CUsmWriter::Data("str", "size"),
                                              vyxWriters::CUsmWriter::Fixed("size", 4)});
    vyxWriters::CByteWriter record;
    record.PutI32(5);
    vyxWriters::CUsmWriter::PutData(record, "abc", 3);   // no NUL, and a size that claims more
    record.PutI32(4000);
    usm.AddRecords(usm.AddFolder("ENGLISH"), type, {record.Bytes()});
    ASSERT_TRUE(usm.Save(dir.Path() + "/raw.usm"));
    // A size of 4000 against 3 stored bytes must not make the reader go past the bytes the data
    // field actually holds.
    ASSERT_TRUE(table.LoadStrings("raw.usm"));
    table.SelectLanguage(CStringTable::kEnglish);
    EXPECT_EQ(Text(5), "abc");
}

TEST_F(StringTableTest, LanguageNamesMatchWithoutRegardToCase) {
    EXPECT_EQ(CStringTable::FindLanguage("english"), CStringTable::kEnglish);
    EXPECT_EQ(CStringTable::FindLanguage("All"), CStringTable::kAll);
    EXPECT_EQ(CStringTable::FindLanguage("none"), CStringTable::kNone);
    EXPECT_EQ(CStringTable::FindLanguage("ENGLISH1"), -1);
    EXPECT_STREQ(CStringTable::LanguageName(CStringTable::kSpanish), "SPANISH");
    // 7 is outside the language indexes, so no name comes back.
    EXPECT_EQ(CStringTable::LanguageName(7), nullptr);
}

}  // namespace
