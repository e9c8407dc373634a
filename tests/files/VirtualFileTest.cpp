/*
 * Tests CVirtualFile as a stdio-like layer: a lookup tries a loose file on disk, then a data.pak
 * entry, then a data.zip entry. Open returns either a disk handle over a stream or a memory handle
 * over an archive entry. The tests check which source wins and which calls see which source, that
 * write modes reach disk, the failure values for null and empty handles, and seeking and reading
 * on memory handles. They also check that Gets splits lines the same way from disk and from an
 * archive. Tests that rewrite data.pak reset the archive tables first, so the new directory is
 * read instead of a cached one.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "files/ArchiveFixture.h"

using vyxWriters::CPakWriter;
using vyxWriters::CZipWriter;

namespace {

class VirtualFileTest : public ArchiveFixture {
protected:
    // A memory handle over `text`, from an archive entry.
    CVirtualFile* OpenFromPak(const std::string& text) {
        CPakWriter pak;
        pak.AddFile("mem.bin", text);
        SavePak("data.pak", pak);
        // Reset so the data.pak just written is read, not one cached by an earlier lookup in the
        // same test.
        CVirtualFile::ResetArchivesForTests();
        return CVirtualFile::Open("mem.bin", "rb");
    }
};

TEST_F(VirtualFileTest, DiskWinsOverPakWhichWinsOverZip) {
    m_dir.Write("both.txt", "disk");
    m_dir.Write("all.txt", "disk");
    CPakWriter pak;
    pak.AddFile("all.txt", "pak");
    pak.AddFile("both.txt", "pak");
    pak.AddFile("pakzip.txt", "pak");
    SavePak("data.pak", pak);
    CZipWriter zip;
    zip.AddFile("all.txt", "zip");
    zip.AddFile("pakzip.txt", "zip");
    zip.AddFile("zip.txt", "zip");
    ASSERT_TRUE(zip.Save(m_dir.Path() + "/data.zip"));

    // all.txt and both.txt come from disk and pakzip.txt from the pak; the zip supplies only names
    // found nowhere else.
    EXPECT_EQ(ReadVirtual("all.txt"), "disk");
    EXPECT_EQ(ReadVirtual("both.txt"), "disk");
    EXPECT_EQ(ReadVirtual("pakzip.txt"), "pak");
    EXPECT_EQ(ReadVirtual("zip.txt"), "zip");
    EXPECT_EQ(ReadVirtual("none.txt"), std::nullopt);
}

// A folder on disk is no file: its name reaches the archives, and a script path naming one reads
// nothing.
TEST_F(VirtualFileTest, AFolderIsNotReadAsAFile) {
    m_dir.Write("scripts/main.lua", "x = 1");
    CPakWriter pak;
    pak.AddFile(".", "entry named dot");
    SavePak("data.pak", pak);
    EXPECT_EQ(ReadVirtual("."), "entry named dot");
    // The scripts folder exists on disk, yet both ReadWhole overloads fail on it, whatever the
    // case of the name.
    EXPECT_EQ(ReadVirtual("scripts"), std::nullopt);
    vyxLib::EntryBytes bytes;
    EXPECT_FALSE(CVirtualFile::ReadWhole("Scripts", bytes));
    EXPECT_EQ(ReadVirtual("scripts\\main.lua"), "x = 1");
}

TEST_F(VirtualFileTest, ExistsSeesDiskAndPakButNotZip) {
    m_dir.Write("Loose.TXT", "x");
    CPakWriter pak;
    pak.AddFile("packed.txt", "y");
    SavePak("data.pak", pak);
    CZipWriter zip;
    zip.AddFile("zipped.txt", "z");
    ASSERT_TRUE(zip.Save(m_dir.Path() + "/data.zip"));

    // Exists ignores case for loose files as it does for pak entries. An entry found only in the
    // zip is reported missing while still being readable.
    EXPECT_TRUE(CVirtualFile::Exists("loose.txt"));
    EXPECT_TRUE(CVirtualFile::Exists("PACKED.txt"));
    EXPECT_FALSE(CVirtualFile::Exists("zipped.txt"));
    EXPECT_EQ(ReadVirtual("zipped.txt"), "z");
    EXPECT_FALSE(CVirtualFile::Exists("missing.txt"));
}

TEST_F(VirtualFileTest, WriteModesGoToDiskOnly) {
    CPakWriter pak;
    pak.AddFile("save.txt", "archived");
    SavePak("data.pak", pak);
    // Binary and text write modes both open save.txt on disk although data.pak holds it. Each pass
    // replaces what the previous one wrote, and Write returns the 3 whole items of 1 byte.
    for (const char* mode : {"wb", "w"}) {
        CVirtualFile* file = CVirtualFile::Open("save.txt", mode);
        ASSERT_NE(file, nullptr) << mode;
        EXPECT_EQ(CVirtualFile::Write("new", 1, 3, file), 3u);
        CVirtualFile::Close(file);
        EXPECT_EQ(m_dir.Read("save.txt"), "new");
    }
    // A memory handle takes no writes.
    CVirtualFile* memory = OpenFromPak("abc");
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(CVirtualFile::Write("x", 1, 1, memory), 0u);
    CVirtualFile::Close(memory);
}

TEST_F(VirtualFileTest, NullHandleIsRefusedEverywhere) {
    char buffer[8];
    EXPECT_EQ(CVirtualFile::Read(buffer, 1, 1, nullptr), 0u);
    EXPECT_EQ(CVirtualFile::Write(buffer, 1, 1, nullptr), 0u);
    EXPECT_EQ(CVirtualFile::Seek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(CVirtualFile::Tell(nullptr), -1);
    EXPECT_EQ(CVirtualFile::Gets(buffer, sizeof buffer, nullptr), nullptr);
    // Close gives 1 for a null handle, the same value a disk handle's Close gives at the end of
    // this file; the other calls give 0, -1 or null.
    EXPECT_EQ(CVirtualFile::Close(nullptr), 1);
    EXPECT_EQ(CVirtualFile::Open(nullptr, "rb"), nullptr);
}

// Steps on a memory handle over "0123456789": each op, its result, then the position.
struct MemoryStep {
    char op;   // 's' seek (arg, origin), 'r' read (item size arg, count origin)
    long arg;
    int origin;
    // Seek's 0 or -1, or Read's count of whole items.
    long result;
    // Tell after the step.
    long position;
};

TEST_F(VirtualFileTest, MemoryHandleSeeksAndReadsWholeItemsOnly) {
    // After seeking to 7, a read of 4-byte items leaves the position at 7. SEEK_CUR -8 from 7
    // would give -1 and SEEK_END +1 would give 11, so both fail and leave the position where it
    // was; so does the unknown origin 7.
    const MemoryStep steps[] = {
        {'s', 7, SEEK_SET, 0, 7},   {'r', 4, 1, 0, 7},          // 3 bytes left: no whole item of 4
        {'r', 1, 2, 2, 9},          {'s', 0, SEEK_SET, 0, 0},   {'r', 3, 5, 3, 9},   // 9 of 10 bytes
        {'r', 0, 5, 0, 9},          {'r', 1, 0, 0, 9},          {'s', 10, SEEK_SET, 0, 10},
        {'r', 1, 1, 0, 10},         {'s', 11, SEEK_SET, -1, 10}, {'s', -3, SEEK_CUR, 0, 7},
        {'s', -8, SEEK_CUR, -1, 7}, {'s', -10, SEEK_END, 0, 0}, {'s', 1, SEEK_END, -1, 0},
        {'s', -11, SEEK_END, -1, 0}, {'s', 0, 7, -1, 0},        {'s', 4, SEEK_CUR, 0, 4},
    };
    CVirtualFile* file = OpenFromPak("0123456789");
    ASSERT_NE(file, nullptr);
    char buffer[64];
    for (size_t i = 0; i < std::size(steps); ++i) {
        const MemoryStep& s = steps[i];
        const long result = s.op == 's' ? CVirtualFile::Seek(file, s.arg, s.origin)
                                        : static_cast<long>(CVirtualFile::Read(buffer, s.arg, s.origin, file));
        EXPECT_EQ(result, s.result) << "step " << i;
        EXPECT_EQ(CVirtualFile::Tell(file), s.position) << "step " << i;
    }
    // Seeking to 2 and reading two 2-byte items copies bytes 2 to 5.
    CVirtualFile::Seek(file, 2, SEEK_SET);
    ASSERT_EQ(CVirtualFile::Read(buffer, 2, 2, file), 2u);
    EXPECT_EQ(std::string(buffer, 4), "2345");
    CVirtualFile::Close(file);
}

TEST_F(VirtualFileTest, EmptyEntryOpensButHoldsNoData) {
    CVirtualFile* file = OpenFromPak("");
    ASSERT_NE(file, nullptr);
    char buffer[4];
    EXPECT_EQ(CVirtualFile::Read(buffer, 1, 1, file), 0u);
    // The handle exists, but with no data even a seek to 0 fails, and Tell gives -1 rather than 0.
    EXPECT_EQ(CVirtualFile::Seek(file, 0, SEEK_SET), -1);
    EXPECT_EQ(CVirtualFile::Tell(file), -1);
    EXPECT_EQ(CVirtualFile::Gets(buffer, sizeof buffer, file), nullptr);
    CVirtualFile::Close(file);
}

struct GetsCase {
    const char* name;
    std::string text;
    // Buffer size passed to Gets; a piece holds at most size - 1 characters.
    int size;
    std::vector<std::string> lines;
};

// The same text read loose and from an archive gives the same lines.
TEST_F(VirtualFileTest, GetsReadsTheSameLinesFromDiskAndArchive) {
    // Every line ending (\r\n, a lone \r or \n) comes back as one \n, and backslash pairs stay as
    // written. With size 4, the \r\n after abc falls into a piece of its own; size 1 leaves room
    // for nothing, so Gets returns null at once.
    const GetsCase cases[] = {
        {"crlf", "ab\r\ncd\nef", 16, {"ab\n", "cd\n", "ef"}},
        {"lone cr", "a\rb\r", 16, {"a\n", "b\n"}},
        {"blank lines", "\r\r\n\n", 16, {"\n", "\n", "\n"}},
        {"doubled backslash kept", "x\\\\y\\n\n", 16, {"x\\\\y\\n\n"}},
        {"pieces of size - 1", "abcdefgh\n", 4, {"abc", "def", "gh\n"}},
        {"crlf across a piece", "abc\r\nd", 4, {"abc", "\n", "d"}},
        {"no room", "abc", 1, {}},
        {"empty", "", 16, {}},
    };
    for (const GetsCase& c : cases) {
        m_dir.Write("text.txt", c.text);
        CPakWriter pak;
        pak.AddFile("packed.txt", c.text);
        SavePak("data.pak", pak);
        // Reset after each rewrite, so packed.txt comes from this case's archive.
        CVirtualFile::ResetArchivesForTests();
        for (const char* path : {"text.txt", "packed.txt"}) {
            CVirtualFile* file = CVirtualFile::Open(path, "rb");
            ASSERT_NE(file, nullptr) << c.name << " " << path;
            std::vector<std::string> lines;
            char buffer[32];
            // Filled with Z so the check below can see a write at index size.
            std::memset(buffer, 'Z', sizeof buffer);
            while (char* line = CVirtualFile::Gets(buffer, c.size, file)) {
                // Gets must hand back the caller's buffer.
                ASSERT_EQ(line, buffer);
                lines.push_back(line);
                // Stops a Gets that never returns null from looping forever.
                ASSERT_LT(lines.size(), 10u);
            }
            EXPECT_EQ(lines, c.lines) << c.name << " " << path;
            EXPECT_EQ(buffer[c.size], 'Z') << c.name << " " << path << ": wrote past the buffer size";
            CVirtualFile::Close(file);
        }
    }
}

TEST_F(VirtualFileTest, DiskHandleUsesTheStream) {
    m_dir.Write("Folder/File.bin", "abcdef");
    CVirtualFile* file = CVirtualFile::Open(".\\folder\\FILE.bin", "rb");
    ASSERT_NE(file, nullptr);
    char buffer[8];
    EXPECT_EQ(CVirtualFile::Seek(file, 2, SEEK_SET), 0);
    EXPECT_EQ(CVirtualFile::Read(buffer, 2, 2, file), 2u);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    // Two 2-byte items read from position 2 end at 6.
    EXPECT_EQ(CVirtualFile::Tell(file), 6);
    EXPECT_EQ(CVirtualFile::Seek(file, 0, 7), -1);
    EXPECT_EQ(CVirtualFile::Close(file), 1);
}

}  // namespace
