/*
 * Tests the archive half of the virtual file system: .pak archives and data.zip are built in the
 * fixture's folder, then looked up through CVirtualFile by name. Tests that try several archives
 * in one loop call ResetArchivesForTests before each case, so the file just written is parsed
 * again instead of the directory cached for the previous case. Damage is made either by appending
 * raw records through the pak writer or by patching the built zip bytes with the little-endian
 * helpers below. Every damaged case must refuse the bad entry and add a log line, counted against
 * the log size taken just before the lookups.
 */
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/ArchiveFixture.h"

using vyxWriters::CPakWriter;
using vyxWriters::CZipWriter;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian 32-bit value. at() throws instead of reading past the end, and the top
// byte is widened before its shift, so a byte of 0x80 or more cannot shift into the sign bit of an
// int.
std::uint32_t GetU32(const Bytes& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

// Writes v with its lowest byte first, so 0x01020304 becomes 04 03 02 01.
void PutU32(Bytes& b, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// A text that deflate cannot squeeze to nothing.
std::string Varied(size_t size) {
    std::string text;
    // Appends i * 7919 % 10007 and a comma for i = 0, 1, ..., giving "0,7919,...", until the text
    // reaches size. It then cuts the text to exactly size bytes, so the last number may be cut
    // short.
    for (size_t i = 0; text.size() < size; ++i) text += std::to_string(i * 7919 % 10007) + ",";
    text.resize(size);
    return text;
}

class ArchiveTest : public ArchiveFixture {};

// --- .pak ---------------------------------------------------------------------------------------

TEST_F(ArchiveTest, LaterArchiveOverridesEarlierOnesAndGapsAreSkipped) {
    CPakWriter first;
    first.AddFile("textures\\a.dds", "from data.pak");
    first.AddFile("only\\first.txt", "first");
    SavePak("data.pak", first);
    CPakWriter second;   // there is no data1.pak
    second.AddFile("textures\\a.dds", "from data2.pak");
    SavePak("Data2.PAK", second);

    // Data2.PAK is read although data1.pak is missing and its name's case differs. The entry held
    // by both archives comes from the later one, and the entry only in data.pak stays reachable.
    EXPECT_EQ(ReadVirtual("textures\\a.dds"), "from data2.pak");
    EXPECT_EQ(ReadVirtual("only\\first.txt"), "first");
    // The gap at data1.pak must not produce a log line.
    EXPECT_TRUE(Log().empty());
}

TEST_F(ArchiveTest, LaterRecordOfOneArchiveWins) {
    CPakWriter pak;
    // The two names differ only in case, so they name one entry, and the later record replaces the
    // earlier.
    pak.AddFile("dup.txt", "one");
    pak.AddFile("DUP.TXT", "two");
    SavePak("data.pak", pak);
    EXPECT_EQ(ReadVirtual("dup.txt"), "two");
}

TEST_F(ArchiveTest, PakNamesAreNormalisedOnBothSides) {
    CPakWriter pak;
    pak.AddFile("textures\\a.dds", "a");
    pak.AddFile(".\\Sub\\C.TXT", "c");
    pak.AddFile("dir/b.txt", "b");   // stored with '/': never found
    SavePak("data.pak", pak);
    // A null expected value marks a path that must find nothing. Lookups ignore case, a leading
    // dot folder and the kind of separator, but a name stored with '/', a bare folder prefix and a
    // path going on past a file name all miss.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {".\\Textures\\A.DDS", "a"}, {"textures/a.dds", "a"}, {"TEXTURES\\a.dds", "a"}, {"./textures/A.dds", "a"},
        {"sub\\c.txt", "c"},         {"Sub/C.txt", "c"},      {"dir/b.txt", nullptr},   {"dir\\b.txt", nullptr},
        {"textures", nullptr},       {"textures\\a.dds\\x", nullptr},
    };
    for (const auto& c : cases) {
        const auto text = ReadVirtual(c.path);
        // Because all the paths share one test, << c.path names the one that failed.
        if (c.expected)
            EXPECT_EQ(text, c.expected) << c.path;
        else
            EXPECT_EQ(text, std::nullopt) << c.path;
    }
}

TEST_F(ArchiveTest, EntryOfMaximalNameLengthAndBinaryDataRoundTrip) {
    std::string binary;
    // Every byte value from 0 to 255, zero bytes included, must come back unchanged.
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    // 127 characters is the longest name the writer accepts; it refuses 128, the length used by
    // the damaged case below where the name has no room for its terminating zero.
    const std::string longName(127, 'n');
    CPakWriter pak;
    EXPECT_TRUE(pak.AddFile(longName, binary));
    EXPECT_FALSE(pak.AddFile(std::string(128, 'm'), "x"));
    SavePak("data.pak", pak);
    EXPECT_EQ(ReadVirtual(longName.c_str()), binary);
}

struct DamagedPak {
    const char* name;
    // Builds the whole damaged file; each case is rebuilt and written fresh.
    std::function<Bytes()> build;
    bool goodSurvives;   // a damaged record costs only itself; a damaged directory the archive
    // Name that must be neither reported by Exists nor read.
    std::string badName;
};

// A pak holding good.txt with "good", with damage appending raw records after it. A null damage
// gives the intact archive that WithTrailer patches.
Bytes GoodPakWith(const std::function<void(CPakWriter&)>& damage) {
    CPakWriter pak;
    pak.AddFile("good.txt", "good");
    if (damage) damage(pak);
    return pak.Build();
}

Bytes WithTrailer(std::int32_t trailer) {
    Bytes b = GoodPakWith(nullptr);
    // Overwrites the last four bytes, the trailer, with a signed value. The values -1000, 1 and
    // INT32_MIN used below each make the whole directory unreadable.
    PutU32(b, b.size() - 4, static_cast<std::uint32_t>(trailer));
    return b;
}

TEST_F(ArchiveTest, DamagedPaksAreRefusedWithoutReadingOutOfBounds) {
    // The first five cases damage the file or its trailer and lose good.txt as well. The rest add
    // one record whose offset, size or name is out of range and drop only that record; for
    // example, offset and size both INT32_MAX - 8 have a sum that does not fit in 32 bits.
    const DamagedPak cases[] = {
        {"empty file", [] { return Bytes{}; }, false, "good.txt"},
        {"shorter than the trailer", [] { return Bytes{0xFF, 0xFF}; }, false, "good.txt"},
        {"record count beyond the file", [] { return WithTrailer(-1000); }, false, "good.txt"},
        {"positive trailer", [] { return WithTrailer(1); }, false, "good.txt"},
        {"smallest trailer", [] { return WithTrailer(INT32_MIN); }, false, "good.txt"},
        {"negative offset", [] { return GoodPakWith([](CPakWriter& p) { p.AddRecord("bad.txt", -4, 2); }); }, true,
         "bad.txt"},
        {"negative size", [] { return GoodPakWith([](CPakWriter& p) { p.AddRecord("bad.txt", 0, -1); }); }, true,
         "bad.txt"},
        {"size past the end", [] { return GoodPakWith([](CPakWriter& p) { p.AddRecord("bad.txt", 2, 1000); }); },
         true, "bad.txt"},
        {"offset past the end",
         [] { return GoodPakWith([](CPakWriter& p) { p.AddRecord("bad.txt", 100000, 1); }); }, true, "bad.txt"},
        {"offset and size overflow",
         [] { return GoodPakWith([](CPakWriter& p) { p.AddRecord("bad.txt", INT32_MAX - 8, INT32_MAX - 8); }); },
         true, "bad.txt"},
        {"name without its zero",
         [] { return GoodPakWith([](CPakWriter& p) { p.AddRecord(std::string(128, 'b'), 0, 4); }); }, true,
         std::string(128, 'b')},
    };
    for (const DamagedPak& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the tables read for the previous case, so this case's data.pak is parsed afresh.
        CVirtualFile::ResetArchivesForTests();
        SaveBytes("data.pak", c.build());
        // Taken before the lookups, so each case must add a log line of its own.
        const size_t logged = Log().size();
        EXPECT_FALSE(CVirtualFile::Exists(c.badName.c_str()));
        EXPECT_EQ(ReadVirtual(c.badName.c_str()), std::nullopt);
        EXPECT_EQ(ReadVirtual("good.txt"), c.goodSurvives ? std::optional<std::string>("good") : std::nullopt);
        EXPECT_GT(Log().size(), logged) << "no log line";
    }
}

TEST_F(ArchiveTest, EmptyNamesAreSkippedQuietly) {
    // A record with an empty name is dropped without a log line, unlike the damaged records above,
    // and good.txt is unaffected.
    SaveBytes("data.pak", GoodPakWith([](CPakWriter& p) { p.AddRecord("", 0, 4); }));
    EXPECT_EQ(ReadVirtual("good.txt"), "good");
    EXPECT_EQ(ReadVirtual(""), std::nullopt);
    EXPECT_TRUE(Log().empty());
}

TEST_F(ArchiveTest, ArchiveShrunkAfterItsDirectoryWasReadFailsTheLookup) {
    CPakWriter pak;
    // 4096 bytes of data cannot fit in the 100 bytes left after the truncation below.
    pak.AddFile("big.bin", Varied(4096));
    SavePak("data.pak", pak);
    ASSERT_TRUE(CVirtualFile::Exists("big.bin"));   // the directory is read now
    // Cuts the file under the directory that is already cached, so the record now points past the
    // end: Open must fail and log instead of returning a handle.
    std::filesystem::resize_file(m_dir.Path() + "/data.pak", 100);
    EXPECT_EQ(CVirtualFile::Open("big.bin", "rb"), nullptr);
    EXPECT_FALSE(Log().empty());
}

TEST_F(ArchiveTest, ToolPacksAFolderWithItsExclusions) {
    m_dir.Write("game/Config.ini", "[OPTIONS]\n");
    m_dir.Write("game/scripts/Main.lua", "function main() end\n");
    m_dir.Write("game/Shaders/water.vsh", "vs.1.1\n");
    // The lower-case exclusion leaves out Config.ini, so exclusions ignore case. Stored names are
    // relative to the game folder.
    ASSERT_TRUE(vyxWriters::PackFolder(m_dir.Path() + "/game", m_dir.Path() + "/data.pak", {"config.ini"}));
    EXPECT_EQ(ReadVirtual("scripts\\main.lua"), "function main() end\n");
    EXPECT_EQ(ReadVirtual(".\\shaders\\WATER.vsh"), "vs.1.1\n");
    EXPECT_FALSE(CVirtualFile::Exists("config.ini"));
    // A missing source folder makes PackFolder return false.
    EXPECT_FALSE(vyxWriters::PackFolder(m_dir.Path() + "/missing", m_dir.Path() + "/x.pak", {}));
}

// --- data.zip -----------------------------------------------------------------------------------

TEST_F(ArchiveTest, ZipEntriesWithMixedCaseNamesAreFound) {
    CZipWriter zip;
    // The third argument chooses deflate or stored, so both methods are read back.
    zip.AddFile("Scripts/Main.lua", "deflated", true);
    zip.AddFile("Textures/Sea/Wave.PNG", "stored", false);
    ASSERT_TRUE(zip.Save(m_dir.Path() + "/data.zip"));
    EXPECT_EQ(ReadVirtual("scripts\\main.lua"), "deflated");
    EXPECT_EQ(ReadVirtual(".\\SCRIPTS\\Main.LUA"), "deflated");
    EXPECT_EQ(ReadVirtual("./textures/sea/wave.png"), "stored");
    EXPECT_EQ(ReadVirtual("textures\\sea"), std::nullopt);
    // The zip is consulted only with a place to put the entry.
    EXPECT_FALSE(CVirtualFile::ReadFromArchives("scripts\\main.lua", nullptr, nullptr));
    EXPECT_TRUE(Log().empty());
}

// Offsets of an entry's fields in its local header and in its central directory record.
struct ZipField {
    size_t local;
    size_t central;
};
// The standard zip offsets: the CRC-32 sits at 14 in the local header and 16 in the central
// record, compressed size at 18 and 20, uncompressed size at 22 and 24.
constexpr ZipField kCrc{14, 16}, kCompressedSize{18, 20}, kUncompressedSize{22, 24};

// Tries every byte offset for the signature followed by the name at nameAt, and returns the first
// match. The loop bound keeps both the 4-byte read and the name comparison inside the buffer. With
// no match it records a non-fatal failure and returns 0.
size_t FindHeader(const Bytes& b, std::uint32_t signature, size_t nameAt, const std::string& name) {
    for (size_t at = 0; at + nameAt + name.size() <= b.size(); ++at)
        if (GetU32(b, at) == signature && std::equal(name.begin(), name.end(), b.begin() + at + nameAt)) return at;
    ADD_FAILURE() << "no header for " << name;
    return 0;
}
// The standard local-header and central-record signatures; 30 and 46 are those headers' fixed
// lengths, after which the name is stored.
size_t LocalHeader(const Bytes& b, const std::string& name) { return FindHeader(b, 0x04034b50, 30, name); }
size_t CentralRecord(const Bytes& b, const std::string& name) { return FindHeader(b, 0x02014b50, 46, name); }

// Both copies of a field, so that the entry still opens and the damage shows only while reading.
void PatchField(Bytes& b, const std::string& name, ZipField field, const std::function<std::uint32_t(std::uint32_t)>& f) {
    const size_t local = LocalHeader(b, name) + field.local, central = CentralRecord(b, name) + field.central;
    // f gets the current value, so a case can shift it (v + 10) or replace it outright.
    PutU32(b, local, f(GetU32(b, local)));
    PutU32(b, central, f(GetU32(b, central)));
}

struct DamagedZip {
    const char* name;
    // Picks deflate or stored for the damaged entry only.
    bool deflate;
    std::function<void(Bytes&)> damage;
};

TEST_F(ArchiveTest, DamagedZipEntriesFailInsteadOfComingBackAsGood) {
    const std::string bad = "Bad.bin";
    // The checksum cases leave the headers consistent, so the mismatch appears only once the data
    // is checked. The size cases make the declared size disagree with what inflation or the stored
    // bytes give, or ask for far more than the file holds.
    const DamagedZip cases[] = {
        {"bad checksum, deflated", true, [&](Bytes& b) { PatchField(b, bad, kCrc, [](auto v) { return v + 1; }); }},
        {"bad checksum, stored", false, [&](Bytes& b) { PatchField(b, bad, kCrc, [](auto v) { return v ^ 0x10; }); }},
        {"data cut short", true,
         [&](Bytes& b) { PatchField(b, bad, kUncompressedSize, [](auto v) { return v + 10; }); }},
        {"size under the data", true,
         [&](Bytes& b) { PatchField(b, bad, kUncompressedSize, [](auto v) { return v - 10; }); }},
        {"stored sizes disagree", false,
         [&](Bytes& b) { PatchField(b, bad, kUncompressedSize, [](auto v) { return v + 10; }); }},
        {"size beyond any inflation", true,
         [&](Bytes& b) { PatchField(b, bad, kUncompressedSize, [](auto) { return 0x7FFFFFF0u; }); }},
        {"size beyond four gigabytes' worth", true,
         [&](Bytes& b) { PatchField(b, bad, kUncompressedSize, [](auto) { return 0xFFFFFFF0u; }); }},
        {"compressed size beyond the file", true,
         [&](Bytes& b) { PatchField(b, bad, kCompressedSize, [](auto) { return 0x7FFFFFF0u; }); }},
        {"garbled deflate stream", true,
         [&](Bytes& b) {
             // The data starts right after the 30-byte local header and the name. The loop flips
             // bytes 20 to 59 of the stream with 0x5A.
             const size_t data = LocalHeader(b, bad) + 30 + bad.size();
             for (size_t i = 0; i < 40; ++i) b.at(data + 20 + i) ^= 0x5A;
         }},
    };
    for (const DamagedZip& c : cases) {
        SCOPED_TRACE(c.name);
        CVirtualFile::ResetArchivesForTests();
        CZipWriter zip;
        zip.AddFile("Good.txt", "good", true);
        // Varied(3000) gives a stream long enough to carry the flipped range and the size changes.
        zip.AddFile(bad, Varied(3000), c.deflate);
        ASSERT_TRUE(zip.Save(m_dir.Path() + "/data.zip"));
        // Saved through the writer, then reloaded as bytes, patched and written back over the same
        // file.
        Bytes bytes = LoadBytes("data.zip");
        c.damage(bytes);
        SaveBytes("data.zip", bytes);
        const size_t logged = Log().size();
        // Looked up in lower case, while the stored names are mixed case.
        EXPECT_EQ(ReadVirtual("bad.bin"), std::nullopt);
        // The good entry must still read, so one bad entry does not cost the rest of the
        // directory.
        EXPECT_EQ(ReadVirtual("good.txt"), "good");
        EXPECT_GT(Log().size(), logged) << "no log line";
    }
}

TEST_F(ArchiveTest, DamagedZipFilesGiveNoEntries) {
    CZipWriter zip;
    zip.AddFile("good.txt", Varied(500), true);
    ASSERT_TRUE(zip.Save(m_dir.Path() + "/data.zip"));
    const Bytes whole = LoadBytes("data.zip");
    // Halving the file drops the central directory. Removing the last 10 bytes cuts into the
    // end-of-central-directory record, which is at least 22 bytes long. 200 bytes of 0x50 and an
    // empty file hold no record at all.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"cut in half", Bytes(whole.begin(), whole.begin() + whole.size() / 2)},
        {"cut inside the directory end", Bytes(whole.begin(), whole.end() - 10)},
        {"not a zip", Bytes(200, 0x50)},
        {"empty", Bytes{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVirtualFile::ResetArchivesForTests();
        SaveBytes("data.zip", c.bytes);
        const size_t logged = Log().size();
        // With the directory unreadable, no entry is found and the failure is logged.
        EXPECT_EQ(ReadVirtual("good.txt"), std::nullopt);
        EXPECT_GT(Log().size(), logged) << "no log line";
    }
}

}  // namespace
