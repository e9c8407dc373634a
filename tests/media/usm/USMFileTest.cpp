/*
 * Exercises CUSMFile, a reader of USM files: files built by CUsmWriter are saved into a temporary
 * directory, sometimes patched or randomly damaged, then opened, given declarations with
 * DeclareType, navigated with SetFolder and read with ReadRecords. Every read needs Open first,
 * then DeclareType for the type, then an optional SetFolder; ReadRecords with a null buffer or a
 * maximum of 0 only returns the stored count for the current folder. The fixture collects log
 * lines through SetLogSink, and TearDown resets both the log and the message-box sinks so that one
 * test's sinks never reach the next. Later tests patch byte offsets taken from CUsmWriter::Layout
 * to check that damaged structures are refused at Open and that run checks stay proportional to
 * the file size.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "UsmWriter.h"
#include "engine/vyxLog.h"
#include "media/usm/vyxUSMFile.h"
#include "platform/window/vyxWindows.h"
#include "support/TempDir.h"

using vyxWriters::CByteWriter;
using vyxWriters::CUsmWriter;

namespace {

#pragma pack(push, 1)
// Packed to match StringType's declared record: a 4-byte id, a pointer slot into which ReadRecords
// stores a new[] copy of the data (or null), and a 4-byte size. The caller frees str with
// delete[].
struct StringRecord {
    std::int32_t id;
    char* str;
    std::int32_t size;
};
// Packed to match AnswerType field for field, in the same order the fixture stores the fields.
struct AnswerRecord {
    std::int32_t next;
    std::int32_t answer;
    std::int32_t result;
};
#pragma pack(pop)

// Encodes one STRING_T record as stored: the id, the text as a data field, then size, which counts
// one byte past the text (6 for "Hello"). With empty set, it writes a data field of no bytes and a
// size of 0.
std::vector<std::uint8_t> StringBytes(std::int32_t id, const std::string& text, bool empty = false) {
    CByteWriter r;
    r.PutI32(id);
    if (empty)
        CUsmWriter::PutData(r, nullptr, 0);
    else
        CUsmWriter::PutText(r, text);
    r.PutI32(empty ? 0 : static_cast<std::int32_t>(text.size() + 1));
    return r.Bytes();
}

std::vector<std::uint8_t> AnswerBytes(std::int32_t next, std::int32_t answer, std::int32_t result) {
    CByteWriter r;
    r.PutI32(next);
    r.PutI32(answer);
    r.PutI32(result);
    return r.Bytes();
}

// The declaration the reader is given for STRING_T; its order and sizes match StringRecord, and
// str is declared as a data field tied to size.
CUSMType StringType() {
    CUSMType t("STRING_T");
    t.AddField("id", 4);
    t.AddDataField("str", "size");
    t.AddField("size", 4);
    return t;
}

// Declared in exactly the stored field order and sizes;
// FastPathAndReorderedDeclarationReadTheSameValues compares this against a reordered declaration.
CUSMType AnswerType() {
    CUSMType t("DIALOG_ANSWER_T");
    t.AddField("mNextReplicID", 4);
    t.AddField("mAnswerID", 4);
    t.AddField("mResultID", 4);
    return t;
}

// Folders: ENGLISH, FRENCH, A (with B and C), D at the top level; answers in the root and in A:B.
struct Fixture {
    // Ids returned by AddType and AddFolder, used both to place records and to index
    // Layout.folderRecords.
    CUsmWriter writer;
    int stringType, answerType;
    int english, french, a, b, c, d;

    Fixture() {
        stringType = writer.AddType(
            "STRING_T", {CUsmWriter::Fixed("id", 4), CUsmWriter::Data("str", "size"), CUsmWriter::Fixed("size", 4)});
        answerType =
            writer.AddType("DIALOG_ANSWER_T", {CUsmWriter::Fixed("mNextReplicID", 4), CUsmWriter::Fixed("mAnswerID", 4),
                                               CUsmWriter::Fixed("mResultID", 4)});
        english = writer.AddFolder("ENGLISH");
        french = writer.AddFolder("FRENCH");
        a = writer.AddFolder("A");
        // B and C are children of A; every other folder sits at the top level (parent 0).
        b = writer.AddFolder("B", a);
        c = writer.AddFolder("C", a);
        d = writer.AddFolder("D");
        writer.AddRecords(english, stringType,
                          {StringBytes(1, "Hello"), StringBytes(2, "", true), StringBytes(3, "Good bye")});
        writer.AddRecords(french, stringType, {StringBytes(1, "Bonjour")});
        // Two adjacent runs of one type: one run of five.
        writer.AddRecords(0, answerType, {AnswerBytes(1, 2, 3), AnswerBytes(4, 5, 6)});
        // Across both runs the root holds answers 1 to 15, so record i has next 3i+1, answer 3i+2
        // and result 3i+3, which later tests check.
        writer.AddRecords(0, answerType, {AnswerBytes(7, 8, 9), AnswerBytes(10, 11, 12), AnswerBytes(13, 14, 15)});
        // B's single answer is the 1 that ":A:B" counts.
        writer.AddRecords(b, answerType, {AnswerBytes(100, 200, 300)});
    }
};

class USMFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this, which is why TearDown must clear the sink before the fixture
        // is destroyed.
        vyxLib::SetLogSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override {
        vyxLib::SetLogSink(nullptr);
        vyxPlatform::SetMessageBoxSink(nullptr);
    }

    // Returns the full path, which Open takes as given.
    std::string Save(const std::vector<std::uint8_t>& bytes, const std::string& name = "test.usm") {
        vyxWriters::SaveBytes(m_dir.Path() + "/" + name, bytes);
        return m_dir.Path() + "/" + name;
    }

    // Matches any substring of any captured line, so a damage reason can be checked without
    // knowing the whole message.
    bool Logged(const std::string& part) const {
        for (const auto& line : m_log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    testsupport::TempDir m_dir;
    std::vector<std::string> m_log;
};

TEST_F(USMFileTest, ReadsStringsIntoPointerSlots) {
    Fixture fx;
    CUSMFile file;
    // Open returns 1 on success and 0 on every refusal seen below.
    ASSERT_EQ(file.Open(Save(fx.writer.Build()).c_str(), CUSMFile::kModeRead), 1);
    ASSERT_EQ(file.DeclareType(StringType()), 1);
    EXPECT_EQ(StringType().GetRecordSize(), static_cast<int>(sizeof(StringRecord)));
    ASSERT_TRUE(file.SetFolder("ENGLISH"));
    // A null buffer with maximum 0 only counts ENGLISH's three STRING_T records.
    ASSERT_EQ(file.ReadRecords("STRING_T", nullptr, 0), 3);
    StringRecord records[3];
    ASSERT_EQ(file.ReadRecords("STRING_T", records, 3), 3);
    EXPECT_EQ(records[0].id, 1);
    EXPECT_STREQ(records[0].str, "Hello");
    EXPECT_EQ(records[0].size, 6);
    EXPECT_EQ(records[1].id, 2);
    const char* empty = records[1].str;  // a copy: the packed slot is not aligned for a reference
    EXPECT_EQ(empty, nullptr);           // data of length 0
    EXPECT_EQ(records[1].size, 0);
    EXPECT_STREQ(records[2].str, "Good bye");
    // Each str came from ReadRecords as a new[] array; the null one from the empty record makes
    // delete[] do nothing.
    for (auto& r : records) delete[] r.str;
}

TEST_F(USMFileTest, FastPathAndReorderedDeclarationReadTheSameValues) {
    Fixture fx;
    CUSMFile fast, slow;
    const std::string path = Save(fx.writer.Build());
    ASSERT_EQ(fast.Open(path.c_str(), CUSMFile::kModeRead), 1);
    ASSERT_EQ(slow.Open(path.c_str(), CUSMFile::kModeRead), 1);
    fast.DeclareType(AnswerType());
    CUSMType reordered("DIALOG_ANSWER_T");
    reordered.AddField("mResultID", 4);
    reordered.AddField("mNextReplicID", 4);
    reordered.AddField("mAnswerID", 4);
    slow.DeclareType(reordered);

    // b's columns follow the reordered declaration, so each row holds result, next, answer.
    AnswerRecord a[5];
    std::int32_t b[5][3];
    ASSERT_EQ(fast.ReadRecords("DIALOG_ANSWER_T", a, 5), 5);
    ASSERT_EQ(slow.ReadRecords("DIALOG_ANSWER_T", b, 5), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a[i].next, 3 * i + 1);
        EXPECT_EQ(a[i].answer, 3 * i + 2);
        EXPECT_EQ(a[i].result, 3 * i + 3);
        EXPECT_EQ(b[i][0], a[i].result);
        EXPECT_EQ(b[i][1], a[i].next);
        EXPECT_EQ(b[i][2], a[i].answer);
    }
}

TEST_F(USMFileTest, MissingFieldsAreSkippedOrLeftAndSizesCopyTheSmaller) {
    Fixture fx;
    CUSMFile file;
    ASSERT_EQ(file.Open(Save(fx.writer.Build()).c_str(), CUSMFile::kModeRead), 1);
    // No mAnswerID (skipped), a field the file lacks (left as it was), a 2-byte and an 8-byte slot.
    CUSMType declared("DIALOG_ANSWER_T");
    declared.AddField("mResultID", 2);
    declared.AddField("extra", 4);
    declared.AddField("mNextReplicID", 8);
    file.DeclareType(declared);
    // Each declared record is 14 bytes: mResultID at offset 0 (2 bytes), extra at 2 (4 bytes) and
    // mNextReplicID at 6 (8 bytes). The stored fields are 4 bytes each, so the 2-byte slot takes
    // the first 2 bytes and the 8-byte slot only its first 4.
    std::uint8_t buffer[2][14];
    // The 0xAB fill shows which bytes ReadRecords left untouched.
    std::memset(buffer, 0xAB, sizeof buffer);
    ASSERT_EQ(file.ReadRecords("DIALOG_ANSWER_T", buffer, 2), 2);
    for (int i = 0; i < 2; ++i) {
        std::int16_t result;
        std::int32_t extra, next, high;
        std::memcpy(&result, buffer[i], 2);
        std::memcpy(&extra, buffer[i] + 2, 4);
        std::memcpy(&next, buffer[i] + 6, 4);
        // Bytes 10 to 13 lie beyond the 4 stored bytes of mNextReplicID and must keep the fill.
        std::memcpy(&high, buffer[i] + 10, 4);
        EXPECT_EQ(result, 3 * i + 3);
        EXPECT_EQ(extra, static_cast<std::int32_t>(0xABABABAB));
        EXPECT_EQ(next, 3 * i + 1);
        EXPECT_EQ(high, static_cast<std::int32_t>(0xABABABAB));
    }
}

TEST_F(USMFileTest, AFieldOfTheOtherKindIsNeverWrittenIntoItsSlot) {
    Fixture fx;
    CUSMFile file;
    ASSERT_EQ(file.Open(Save(fx.writer.Build()).c_str(), CUSMFile::kModeRead), 1);
    // "str" is a data field in the file: a 4-byte fixed slot must not receive a pointer.
    CUSMType declared("STRING_T");
    declared.AddField("id", 4);
    declared.AddField("str", 4);
    file.DeclareType(declared);
    // The leading colon starts from the top level; FRENCH holds one string, whose id is 1.
    ASSERT_TRUE(file.SetFolder(":FRENCH"));
    // record[1] must keep its value because the stored str is data, not fixed. record[2] lies past
    // the declared 8 bytes and catches any write beyond the record.
    std::int32_t record[3] = {0, 0x12345678, 0x7777};
    ASSERT_EQ(file.ReadRecords("STRING_T", record, 1), 1);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[1], 0x12345678);
    EXPECT_EQ(record[2], 0x7777);
}

TEST_F(USMFileTest, AdjacentRunsMergeAndReadingStopsAtTheMaximum) {
    Fixture fx;
    CUSMFile file;
    ASSERT_EQ(file.Open(Save(fx.writer.Build()).c_str(), CUSMFile::kModeRead), 1);
    file.DeclareType(AnswerType());
    // A maximum above the stored count still gives the 5 stored.
    EXPECT_EQ(file.ReadRecords("DIALOG_ANSWER_T", nullptr, 10), 5);
    // A maximum of 0 only counts, so the bogus non-null pointer must never be touched.
    EXPECT_EQ(file.ReadRecords("DIALOG_ANSWER_T", reinterpret_cast<void*>(1), 0), 5);
    AnswerRecord records[5];
    std::memset(records, 0x5A, sizeof records);
    // Four of five: record 3 is the second run's second record (next 10); record 4 keeps the 0x5A
    // fill.
    ASSERT_EQ(file.ReadRecords("DIALOG_ANSWER_T", records, 4), 4);
    EXPECT_EQ(records[3].next, 10);
    EXPECT_EQ(records[4].next, 0x5A5A5A5A);
}

TEST_F(USMFileTest, FoldersAreEnteredByPathAndListedInFileOrder) {
    Fixture fx;
    CUSMFile file;
    ASSERT_EQ(file.Open(Save(fx.writer.Build()).c_str(), CUSMFile::kModeRead), 1);
    file.DeclareType(AnswerType());
    // EnumFolders calls back once per child of the current folder, passing the user pointer
    // through; the lambda collects the names in call order.
    auto list = [&] {
        std::vector<std::string> names;
        file.EnumFolders(
            [](const char* name, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(name); },
            &names);
        return names;
    };
    EXPECT_EQ(list(), (std::vector<std::string>{"ENGLISH", "FRENCH", "A", "D"}));
    ASSERT_TRUE(file.SetFolder("ENGLISH"));
    ASSERT_TRUE(file.SetFolder(":A:B"));  // from anywhere
    EXPECT_EQ(file.ReadRecords("DIALOG_ANSWER_T", nullptr, 0), 1);
    // From A:B, ".." leads to A, whose children are B and C.
    ASSERT_TRUE(file.SetFolder(".."));
    EXPECT_EQ(list(), (std::vector<std::string>{"B", "C"}));
    ASSERT_TRUE(file.SetFolder(":A::..:D"));  // empty components are skipped
    EXPECT_TRUE(list().empty());
    EXPECT_FALSE(file.SetFolder(":A:Nowhere"));  // unchanged: still D
    EXPECT_FALSE(file.SetFolder("b"));           // names are case-sensitive
    ASSERT_TRUE(file.SetFolder(".."));
    ASSERT_TRUE(file.SetFolder("..:.."));  // the top level stays the top level
    // Back at the top level, the five merged root answers are counted again.
    EXPECT_EQ(file.ReadRecords("DIALOG_ANSWER_T", nullptr, 0), 5);
}

TEST_F(USMFileTest, UnknownTypesGiveNothingAndATypeIsDeclaredOnce) {
    Fixture fx;
    CUSMFile file;
    EXPECT_EQ(file.ReadRecords("STRING_T", nullptr, 0), 0);  // not open
    ASSERT_EQ(file.Open(Save(fx.writer.Build()).c_str(), CUSMFile::kModeRead), 1);
    // Stored types stay unreadable until a declaration of the same name is given.
    EXPECT_EQ(file.ReadRecords("DIALOG_ANSWER_T", nullptr, 0), 0);  // stored, not declared
    file.DeclareType(CUSMType("NOT_STORED_T"));
    EXPECT_EQ(file.ReadRecords("NOT_STORED_T", nullptr, 0), 0);
    // The first declaration of a name returns 1; repeating it returns 0.
    EXPECT_EQ(file.DeclareType(AnswerType()), 1);
    EXPECT_EQ(file.DeclareType(AnswerType()), 0);
    EXPECT_EQ(file.ReadRecords("DIALOG_ANSWER_T", nullptr, 0), 5);
    // After Close, reads count nothing, even for a declared type.
    file.Close();
    EXPECT_EQ(file.ReadRecords("DIALOG_ANSWER_T", nullptr, 0), 0);
}

TEST_F(USMFileTest, OpeningAgainReplacesWhatWasRead) {
    Fixture fx;
    const std::string path = Save(fx.writer.Build());
    CUSMFile file;
    ASSERT_EQ(file.Open(path.c_str(), CUSMFile::kModeRead), 1);
    // The second Open replaces the first's contents, so the top level lists 4 folders, not 8.
    ASSERT_EQ(file.Open(path.c_str(), CUSMFile::kModeRead), 1);
    int folders = 0;
    file.EnumFolders([](const char*, void* user) { ++*static_cast<int*>(user); }, &folders);
    EXPECT_EQ(folders, 4);
}

// The message-box sink takes a plain function, not a capturing lambda, so the boxes are kept in a
// global that the test clears first.
std::vector<std::pair<std::string, std::string>> g_boxes;
void RecordBox(const char* caption, const char* text) { g_boxes.emplace_back(caption, text); }

TEST_F(USMFileTest, WrongMagicShowsTheMessageBoxAndOpensNothing) {
    g_boxes.clear();
    vyxPlatform::SetMessageBoxSink(&RecordBox);
    Fixture fx;
    auto bytes = fx.writer.Build();
    bytes[8] = '1';  // "USMFile#1"
    CUSMFile file;
    EXPECT_EQ(file.Open(Save(bytes).c_str(), CUSMFile::kModeRead), 0);
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Error");
    EXPECT_EQ(g_boxes[0].second, "This format not suport");
    // A file of only three bytes is also refused and shows a second box.
    EXPECT_EQ(file.Open(Save({'U', 'S', 'M'}).c_str(), CUSMFile::kModeRead), 0);
    EXPECT_EQ(g_boxes.size(), 2u);
}

TEST_F(USMFileTest, MissingFilesAndOtherModesFail) {
    Fixture fx;
    const std::string path = Save(fx.writer.Build());
    CUSMFile file;
    EXPECT_EQ(file.Open((m_dir.Path() + "/absent.usm").c_str(), CUSMFile::kModeRead), 0);
    // Only kModeRead opens; write mode, alone or combined with read, returns 0.
    EXPECT_EQ(file.Open(path.c_str(), CUSMFile::kModeWrite), 0);
    EXPECT_EQ(file.Open(path.c_str(), CUSMFile::kModeWrite | CUSMFile::kModeRead), 0);
    EXPECT_EQ(file.Open(nullptr, CUSMFile::kModeRead), 0);
    EXPECT_FALSE(file.IsOpen());
}

// Writes v little-endian; at() throws on an offset outside the vector instead of writing past it.
void PutI32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// Each damage is refused at Open with a log line; nothing is read out of bounds.
TEST_F(USMFileTest, DamagedFilesFailToOpen) {
    Fixture fx;
    CUsmWriter::Layout layout;
    // Build fills layout with the byte offsets of the type table, type descriptions, folder
    // records, root table and runs that the damages patch.
    const std::vector<std::uint8_t> good = fx.writer.Build(&layout);
    const std::size_t end = good.size();
    const std::size_t stringType = layout.typeDescriptions[0];
    const std::size_t englishFolder = layout.folderRecords[fx.english];
    // STRING_T's description: id, name length 9, "STRING_T\0", field count, first field kind at +21.
    const std::size_t firstFieldKind = stringType + 4 + 4 + 9 + 4;
    const std::size_t secondFieldSize = firstFieldKind + 4 + 4 + 3 + 4 + 4 + 4 + 4;
    // ENGLISH's record: kind, id, parent, length byte, "ENGLISH\0", then its extent table.
    const std::size_t englishTable = englishFolder + 13 + 8;
    // what labels a failing expectation; reason is a substring the log must contain after the
    // refused Open.
    struct Damage {
        const char* what;
        const char* reason;
        std::function<void(std::vector<std::uint8_t>&)> apply;
    };
    const Damage damages[] = {
        {"cut before the trailer", "too short for its trailer", [](auto& b) { b.resize(15); }},
        {"type table past the end", "outside the file",
         [&](auto& b) { PutI32At(b, end - 8, static_cast<std::int32_t>(end)); }},
        {"root table after the type table", "outside the file",
         [&](auto& b) { PutI32At(b, end - 4, static_cast<std::int32_t>(layout.typeTable + 4)); }},
        {"root table inside the magic", "outside the file", [&](auto& b) { PutI32At(b, end - 4, 3); }},
        {"huge type count", "bad type count", [&](auto& b) { PutI32At(b, layout.typeTable, 0x7FFFFFFF); }},
        {"negative type count", "bad type count", [&](auto& b) { PutI32At(b, layout.typeTable, -1); }},
        {"type name length 0", "bad type name", [&](auto& b) { PutI32At(b, stringType + 4, 0); }},
        {"type name longer than the file", "bad type name", [&](auto& b) { PutI32At(b, stringType + 4, 100000); }},
        {"huge field count", "bad field count", [&](auto& b) { PutI32At(b, stringType + 17, 1 << 28); }},
        {"two types with one id", "two types with one id",
         [&](auto& b) { PutI32At(b, layout.typeDescriptions[1], 0); }},
        {"unknown field kind", "bad field kind", [&](auto& b) { PutI32At(b, firstFieldKind, 2); }},
        {"negative field size", "bad field size", [&](auto& b) { PutI32At(b, secondFieldSize, -4); }},
        {"huge root extent count", "bad root extent table", [&](auto& b) { PutI32At(b, layout.rootTable, 1 << 27); }},
        {"root run past the records", "records outside the record area",
         [&](auto& b) { PutI32At(b, layout.rootTable + 8, 1000); }},
        {"root run at a negative offset", "bad root extent table",
         [&](auto& b) { PutI32At(b, layout.rootTable + 12, -40); }},
        {"negative record count", "bad root extent table", [&](auto& b) { PutI32At(b, layout.rootTable + 8, -1); }},
        {"folder record of another kind", "unknown record in the folder area",
         [&](auto& b) { PutI32At(b, englishFolder, 2); }},
        {"folder under an unknown parent", "parent comes nowhere before it",
         [&](auto& b) { PutI32At(b, englishFolder + 8, 9); }},
        {"folder name length 0", "bad folder record", [&](auto& b) { b.at(englishFolder + 12) = 0; }},
        {"folder extent table past the type table", "bad folder extent table",
         [&](auto& b) { PutI32At(b, englishTable, 5000); }},
        {"string longer than its record area", "records outside the record area",
         [&](auto& b) { PutI32At(b, layout.runs[0] + 4, 0x100000); }},
        {"negative string length", "records outside the record area",
         [&](auto& b) { PutI32At(b, layout.runs[0] + 4, -2); }},
    };
    // Each damage is applied to a fresh copy of the good bytes, and the log is cleared so that the
    // reason must come from this Open. After a refusal, declaring and reading must still give 0.
    for (const Damage& damage : damages) {
        std::vector<std::uint8_t> bytes = good;
        damage.apply(bytes);
        m_log.clear();
        CUSMFile file;
        EXPECT_EQ(file.Open(Save(bytes).c_str(), CUSMFile::kModeRead), 0) << damage.what;
        EXPECT_FALSE(file.IsOpen()) << damage.what;
        EXPECT_TRUE(Logged("is damaged")) << damage.what;
        EXPECT_TRUE(Logged(damage.reason)) << damage.what;
        file.DeclareType(StringType());
        EXPECT_EQ(file.ReadRecords("STRING_T", nullptr, 0), 0) << damage.what;
    }
    // The undamaged file opens.
    CUSMFile file;
    EXPECT_EQ(file.Open(Save(good).c_str(), CUSMFile::kModeRead), 1);
}

TEST_F(USMFileTest, AFolderWithANameOfNoTerminatorKeepsToItsLength) {
    Fixture fx;
    CUsmWriter::Layout layout;
    std::vector<std::uint8_t> bytes = fx.writer.Build(&layout);
    bytes.at(layout.folderRecords[fx.d] + 13 + 1) = 'X';  // "D\0" becomes "DX" with no NUL
    CUSMFile file;
    ASSERT_EQ(file.Open(Save(bytes).c_str(), CUSMFile::kModeRead), 1);
    // The name is read by its length byte, so both letters count even with no NUL.
    EXPECT_TRUE(file.SetFolder("DX"));
}

// Bytes changed at random: whatever opens must read within the file. Run under a sanitizer, this is
// where a read out of bounds shows.
TEST_F(USMFileTest, RandomDamageNeverReadsOutOfBounds) {
    Fixture fx;
    const std::vector<std::uint8_t> good = fx.writer.Build();
    // A fixed seed, so that every run damages the same bytes.
    std::mt19937 random(20261214);
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[10 + random() % (bytes.size() - 10)] = static_cast<std::uint8_t>(random());
        CUSMFile file;
        if (!file.Open(Save(bytes).c_str(), CUSMFile::kModeRead)) continue;
        ++opened;
        file.DeclareType(StringType());
        file.DeclareType(AnswerType());
        for (const char* folder : {":", ":ENGLISH", ":FRENCH", ":A:B"}) {
            if (!file.SetFolder(folder)) continue;
            const int strings = file.ReadRecords("STRING_T", nullptr, 0);
            // Reads exactly the counted number; each str is a new[] copy and is freed right away.
            std::vector<StringRecord> records(static_cast<size_t>(strings));
            ASSERT_EQ(file.ReadRecords("STRING_T", records.data(), strings), strings);
            for (auto& r : records) delete[] r.str;
            const int answers = file.ReadRecords("DIALOG_ANSWER_T", nullptr, 0);
            std::vector<AnswerRecord> more(static_cast<size_t>(answers));
            ASSERT_EQ(file.ReadRecords("DIALOG_ANSWER_T", more.data(), answers), answers);
        }
    }
    // At least one damaged copy must open, or the reading half of the loop would check nothing.
    EXPECT_GT(opened, 0);
}

// The text form pelagon-tool reads: nested folders, quoted texts, integers of their field's size and
// floats, read back through a declaration of its own.
TEST_F(USMFileTest, ADescriptionBuildsTheFileItDescribes) {
    // Type lines give name:size fields or name:data:sizefield fields. Folder lines take colon
    // paths, and a bare "folder" returns to the top level. Record values come in field order, with
    // quotes for texts that contain spaces.
    const std::string text =
        "# strings and a few typed values\n"
        "type STRING_T id:4 str:data:size size:4\n"
        "type VALUE_T flag:1 scale:4 count:2\n"
        "folder ENGLISH\n"
        "record STRING_T 7 \"Hello there\" 12\n"
        "record STRING_T 8 Bye 4\n"
        "folder 12:ANSWERS_3\n"
        "record VALUE_T 1 2.5 0x102\n"
        "folder\n"
        "record VALUE_T 255 -1.0 -2\n";
    CUsmWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddDescription(text, error)) << error;
    CUSMFile file;
    ASSERT_EQ(file.Open(Save(writer.Build()).c_str(), CUSMFile::kModeRead), 1);
    file.DeclareType(StringType());
    CUSMType values("VALUE_T");
    values.AddField("flag", 1);
    values.AddField("scale", 4);
    values.AddField("count", 2);
    file.DeclareType(values);

    ASSERT_TRUE(file.SetFolder("ENGLISH"));
    StringRecord strings[2];
    ASSERT_EQ(file.ReadRecords("STRING_T", strings, 2), 2);
    EXPECT_EQ(strings[0].id, 7);
    EXPECT_STREQ(strings[0].str, "Hello there");
    EXPECT_STREQ(strings[1].str, "Bye");
    for (auto& r : strings) delete[] r.str;

    // VALUE_T as declared is 1 + 4 + 2 = 7 packed bytes: flag at 0, scale at 1, count at 5.
    std::uint8_t record[7];
    ASSERT_TRUE(file.SetFolder(":12:ANSWERS_3"));
    ASSERT_EQ(file.ReadRecords("VALUE_T", record, 1), 1);
    float scale;
    std::int16_t count;
    std::memcpy(&scale, record + 1, 4);
    std::memcpy(&count, record + 5, 2);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(scale, 2.5f);
    // The description's 0x102 is read as hexadecimal, 258.
    EXPECT_EQ(count, 0x102);
    ASSERT_TRUE(file.SetFolder(":"));
    ASSERT_EQ(file.ReadRecords("VALUE_T", record, 1), 1);
    std::memcpy(&scale, record + 1, 4);
    std::memcpy(&count, record + 5, 2);
    // 255 fills the 1-byte flag, and -2 the 2-byte count.
    EXPECT_EQ(record[0], 255);
    EXPECT_EQ(scale, -1.0f);
    EXPECT_EQ(count, -2);
}

TEST_F(USMFileTest, ADescriptionWithAFaultNamesItsLine) {
    struct Case {
        const char* text;
        const char* fault;
    };
    const Case cases[] = {
        {"type T a:4\nrecord U 1\n", "line 2: record of an unknown type"},
        {"type T a:4 b:4\nrecord T 1\n", "line 2: record needs one value per field of T"},
        {"type T a:2\n\nrecord T x\n", "line 3: bad value 'x' for field a"},
        {"type T a:2\nrecord T 1.5\n", "line 2: bad value '1.5' for field a"},
        {"type T a\n", "line 1: bad field 'a'"},
        {"type T a:4\ntype T b:4\n", "line 2: type T defined twice"},
        {"frobnicate\n", "line 1: unknown keyword 'frobnicate'"},
    };
    for (const Case& c : cases) {
        CUsmWriter writer;
        std::string error;
        EXPECT_FALSE(writer.AddDescription(c.text, error)) << c.text;
        EXPECT_EQ(error, c.fault) << c.text;
    }
}

}  // namespace

namespace {

// A stored type that names its data field twice: the slot gets the first one's data, and the second
// one's is not allocated into the same slot (where nothing would free it).
TEST_F(USMFileTest, ADataFieldNamedTwiceFillsItsSlotOnce) {
    // One stored type with two data fields both named str; each record below carries "first", then
    // "second".
    CUsmWriter writer;
    const int type = writer.AddType("STRING_T", {CUsmWriter::Fixed("id", 4), CUsmWriter::Data("str", "size"),
                                                 CUsmWriter::Data("str", "size"), CUsmWriter::Fixed("size", 4)});
    CByteWriter record;
    record.PutI32(7);
    CUsmWriter::PutText(record, "first");
    CUsmWriter::PutText(record, "second");
    record.PutI32(6);
    writer.AddRecords(0, type, {record.Bytes(), record.Bytes()});
    CUSMFile file;
    ASSERT_EQ(file.Open(Save(writer.Build()).c_str(), CUSMFile::kModeRead), 1);
    file.DeclareType(StringType());
    // Zero-initialised, so both str slots start null before the read.
    StringRecord records[2] = {};
    ASSERT_EQ(file.ReadRecords("STRING_T", records, 2), 2);
    for (StringRecord& r : records) {
        EXPECT_EQ(r.id, 7);
        EXPECT_STREQ(r.str, "first");
        EXPECT_EQ(r.size, 6);
        delete[] r.str;
    }
}

// A record area of `bytes` bytes in one run of 1 KB records, then `items` runs of empty types
// (alternating, so that no two merge) in the root table, each patched by `patch` (its index, the
// offset of its record count, the root table's position).
std::vector<std::uint8_t> ManyRuns(CUsmWriter& writer, int firstType, int secondType, std::size_t bytes, int items,
                                   const std::function<void(std::vector<std::uint8_t>&, int, std::size_t, std::size_t)>& patch) {
    // PAD_T records of 1024 bytes make the record area `bytes` long, with one run that the
    // empty-type runs come after.
    const int pad = writer.AddType("PAD_T", {CUsmWriter::Fixed("pad", 1024)});
    writer.AddRecords(0, pad, std::vector<std::vector<std::uint8_t>>(bytes / 1024, std::vector<std::uint8_t>(1024, 0)));
    for (int i = 0; i < items; ++i) writer.AddRecords(0, i % 2 ? secondType : firstType, {});
    CUsmWriter::Layout layout;
    std::vector<std::uint8_t> file = writer.Build(&layout);
    // rootTable + 4 skips the run count, 12 * (1 + i) skips the PAD run and the earlier entries,
    // and the final + 4 reaches item i's record count (item 0 at rootTable + 20); patch writes the
    // count there and the offset 4 bytes further on.
    for (int i = 0; i < items; ++i) patch(file, i, layout.rootTable + 4 + 12 * (1 + i) + 4, layout.rootTable);
    return file;
}

// Opening checks every run against the record area; that takes about as long as the file is big,
// however the runs are laid out. (Before, a megabyte of runs took minutes.)
TEST_F(USMFileTest, RunsOfEmptyRecordsAreCheckedWithoutWalkingThem) {
    CUsmWriter writer;
    const int a = writer.AddType("A_T", {CUsmWriter::Fixed("x", 0)});
    const int b = writer.AddType("B_T", {CUsmWriter::Fixed("y", 0)});
    // Every run claims root - 10 zero-byte records at offset 10, which fits the area without any
    // record having to be walked.
    const auto file = ManyRuns(writer, a, b, 1 << 20, 40000, [](auto& bytes, int, std::size_t count, std::size_t root) {
        PutI32At(bytes, count, static_cast<std::int32_t>(root - 10));
        PutI32At(bytes, count + 4, 10);
    });
    CUSMFile opened;
    ASSERT_EQ(opened.Open(Save(file).c_str(), CUSMFile::kModeRead), 1);
    CUSMType declared("A_T");
    declared.AddField("x", 0);
    opened.DeclareType(declared);
    // 20,000 A_T runs of about a million records each add up to more than INT_MAX, and the count
    // stops at INT_MAX.
    EXPECT_EQ(opened.ReadRecords("A_T", nullptr, 0), INT_MAX);
}

TEST_F(USMFileTest, RunsOfRecordsWithDataAreWalkedOnce) {
    // One run of 4-byte records (an empty data field each) met 20,000 times: opens.
    {
        CUsmWriter writer;
        const int d = writer.AddType("D_T", {CUsmWriter::Data("s", "n")});
        const int a = writer.AddType("A_T", {CUsmWriter::Fixed("x", 0)});
        const auto file = ManyRuns(writer, d, a, 1 << 20, 20000, [](auto& bytes, int i, std::size_t count, std::size_t root) {
            if (i % 2) return;
            // (root - 10) / 4 records of 4 bytes from offset 10 reach the end of the area; the odd
            // items keep their empty A_T runs.
            PutI32At(bytes, count, static_cast<std::int32_t>((root - 10) / 4));
            PutI32At(bytes, count + 4, 10);
        });
        CUSMFile opened;
        EXPECT_EQ(opened.Open(Save(file).c_str(), CUSMFile::kModeRead), 1);
    }
    // Runs that start 4 bytes apart and each reach the end of the area: the same records walked over
    // and over, which no sound file holds; refused.
    {
        CUsmWriter writer;
        const int d = writer.AddType("D_T", {CUsmWriter::Data("s", "n")});
        const int a = writer.AddType("A_T", {CUsmWriter::Fixed("x", 0)});
        const auto file = ManyRuns(writer, d, a, 1 << 20, 20000, [](auto& bytes, int i, std::size_t count, std::size_t root) {
            if (i % 2) return;
            // Run i starts 4i bytes after offset 10 (18 for i = 2), so each even run overlaps all
            // the earlier ones.
            const std::size_t offset = 10 + 4 * static_cast<std::size_t>(i);
            PutI32At(bytes, count, static_cast<std::int32_t>((root - offset) / 4));
            PutI32At(bytes, count + 4, static_cast<std::int32_t>(offset));
        });
        CUSMFile opened;
        EXPECT_EQ(opened.Open(Save(file).c_str(), CUSMFile::kModeRead), 0);
        // The refusal names the overlap in the log.
        EXPECT_TRUE(Logged("overlap"));
    }
}

}  // namespace
