// Reading ".waf" shader sets, good and damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WafWriter.h"
#include "content/models/vyxDeformer.h"
#include "content/models/vyxPMTemplate.h"
#include "content/models/vyxSineWaveDeformer.h"
#include "content/models/vyxTwistDeformer.h"
#include "content/models/vyxWAF.h"
#include "engine/vyxLog.h"
#include "support/TempDir.h"

using vyxWriters::CWafWriter;

namespace {

// Numbered fills the flat table so that each cell holds start plus its index. With the six-column
// rows that ExpectTable reads back, cell [1][0] holds start + 6 and cell [7][5] holds start + 47.
CWafWriter::Table Numbered(float start) {
    CWafWriter::Table t;
    for (size_t i = 0; i < t.size(); ++i) t[i] = start + static_cast<float>(i);
    return t;
}

class WAFLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink collects every log line so tests can count and inspect messages. It captures
        // this, so TearDown must clear it before the fixture and its vector go away.
        vyxLib::SetLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { vyxLib::SetLogSink(nullptr); }

    void Save(const std::vector<std::uint8_t>& bytes, const char* name = "fish.waf") {
        dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Gives the template's deformer type codes in list order, which is how most tests judge what a
    // load produced.
    std::vector<int> Types() {
        std::vector<int> types;
        for (const auto& d : tmpl.Deformers()) types.push_back(d->GetType());
        return types;
    }

    // Checks that the deformer at index got a WAF state whose table matches Numbered(start), and
    // that its factor is still the default 0.05.
    void ExpectTable(size_t index, float start) {
        ASSERT_LT(index, tmpl.Deformers().size());
        const CWAFState* state = tmpl.Deformers()[index]->GetWAFState();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->table[0][0], start);
        EXPECT_EQ(state->table[1][0], start + 6);
        EXPECT_EQ(state->table[7][5], start + 47);
        EXPECT_EQ(state->factor, 0.05f);
    }

    testsupport::TempDir dir;
    std::vector<std::string> log;
    CPMTemplate tmpl{"fish"};
    CWAF waf;
};

TEST_F(WAFLoad, ReadsEveryKindWithItsTable) {
    CWafWriter w;
    w.SetPeriod(2.5f);
    w.AddEntry(0, Numbered(0));
    w.AddEntry(2, Numbered(100));
    w.AddEntry(3, Numbered(200));
    w.AddEntry(4, Numbered(300));
    Save(w.Build());
    // A deformer already present shows that a successful load replaces the list rather than
    // appending to it.
    tmpl.AddDeformer(new CTwistDeformer(1, 1, "old"));

    EXPECT_TRUE(waf.Load(&tmpl, "fish.waf"));
    EXPECT_EQ(Types(), (std::vector<int>{0, 2, 3, 4}));  // the old list is replaced
    // The entries were written with starts 0, 100, 200 and 300, so deformer i starts at 100 * i.
    for (size_t i = 0; i < 4; ++i) ExpectTable(i, 100.0f * i);
    EXPECT_EQ(waf.GetPeriod(), 2.5f);
    EXPECT_TRUE(log.empty());

    // the set's sine wave starts at amplitude 100, wavelength 100, axis 0, with no function
    const auto& sine = static_cast<const CSineWaveDeformer&>(*tmpl.Deformers()[0]);
    EXPECT_EQ(sine.amplitude, 100.0f);
    EXPECT_EQ(sine.wavelength, 100.0f);
    EXPECT_EQ(sine.axis, 0);
    EXPECT_TRUE(sine.GetFunction().empty());
}

TEST_F(WAFLoad, EntriesWithoutATableTakeNoData) {
    CWafWriter w;
    // Types 1 and 77 are written without a table. Only types 0 and 4 come out, and their tables
    // read correctly, so those entries must consume no table bytes.
    w.AddEntry(1);
    w.AddEntry(0, Numbered(10));
    w.AddEntry(77);
    w.AddEntry(4, Numbered(20));
    Save(w.Build());
    EXPECT_TRUE(waf.Load(&tmpl, "fish.waf"));
    EXPECT_EQ(Types(), (std::vector<int>{0, 4}));
    ExpectTable(0, 10);
    ExpectTable(1, 20);
    EXPECT_TRUE(log.empty());
}

TEST_F(WAFLoad, SmallPeriodsBecomeOne) {
    // A period of 0.001 or less, including zero and negatives, reads back as 1, while 0.002 is
    // kept.
    for (const auto& [written, read] : std::vector<std::pair<float, float>>{
             {0.001f, 1.0f}, {0.0f, 1.0f}, {-5.0f, 1.0f}, {0.002f, 0.002f}, {30.0f, 30.0f}}) {
        CWafWriter w;
        w.SetPeriod(written);
        Save(w.Build());
        // A fresh set each round, so a period read earlier cannot carry over into the next check.
        CWAF set;
        EXPECT_TRUE(set.Load(&tmpl, "fish.waf"));
        EXPECT_EQ(set.GetPeriod(), read) << written;
    }
}

TEST_F(WAFLoad, AMissingFileChangesNothing) {
    tmpl.AddDeformer(new CTwistDeformer(1, 1, ""));
    // A file that cannot be opened returns false and leaves the deformer list and the default
    // period of 1 untouched.
    EXPECT_FALSE(waf.Load(&tmpl, "none.waf"));
    EXPECT_EQ(tmpl.Deformers().size(), 1u);
    EXPECT_EQ(waf.GetPeriod(), 1.0f);
}

TEST_F(WAFLoad, ReadsThroughTheVirtualFileSystem) {
    CWafWriter w;
    w.AddEntry(3, Numbered(5));
    Save(w.Build(), "Fish/Set.waf");
    // The file is saved as Fish/Set.waf but opened by a lower-case name with a backslash, so the
    // lookup must ignore case and separator style.
    EXPECT_TRUE(waf.Load(&tmpl, "fish\\set.waf"));
    EXPECT_EQ(Types(), (std::vector<int>{3}));
}

TEST_F(WAFLoad, AFileTooShortForItsHeaderIsRefused) {
    CWafWriter w;
    w.SetPeriod(3.0f);
    w.AddEntry(0, Numbered(0));
    std::vector<std::uint8_t> bytes = w.Build();
    tmpl.AddDeformer(new CTwistDeformer(1, 1, ""));
    // Every cut, up to 263 bytes, is still short of the header. Each must fail, keep the one twist
    // deformer (type 2), keep period 1, and log exactly one line naming the file.
    for (size_t size : {0, 100, 260, 263}) {
        Save(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + size));
        // Cleared each round so the count covers only this attempt.
        log.clear();
        EXPECT_FALSE(waf.Load(&tmpl, "fish.waf")) << size;
        EXPECT_EQ(Types(), (std::vector<int>{2})) << size;
        EXPECT_EQ(waf.GetPeriod(), 1.0f);
        ASSERT_EQ(log.size(), 1u) << size;
        EXPECT_NE(log[0].find("fish.waf"), std::string::npos);
    }
}

// A corrupted count written into the header, how many bytes are trimmed from the end, and the
// deformer types that must survive.
struct Damage {
    const char* name;
    std::int32_t count;   // written in place of the real count
    size_t cut;           // bytes cut from the end
    std::vector<int> kept;
};

// Lets gtest print the case by its name instead of its raw bytes.
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

class WAFDamaged : public WAFLoad, public ::testing::WithParamInterface<Damage> {};

TEST_P(WAFDamaged, ReadingStopsAtTheEndOfTheData) {
    const Damage& d = GetParam();
    CWafWriter w;
    w.AddEntry(2, Numbered(0));
    // The tableless type 1 between the two tabled entries yields no deformer, so the survivors are
    // 2 then 3, with tables starting at 0 and 100.
    w.AddEntry(1);
    w.AddEntry(3, Numbered(100));
    w.SetCount(d.count);
    std::vector<std::uint8_t> bytes = w.Build();
    bytes.resize(bytes.size() - d.cut);
    Save(bytes);

    EXPECT_FALSE(waf.Load(&tmpl, "fish.waf"));
    // Survivors are checked with ExpectTable(i, 100 * i), which matches the starts 0 and 100
    // written above.
    EXPECT_EQ(Types(), d.kept);  // nothing made up for the entries that are not there
    for (size_t i = 0; i < d.kept.size(); ++i) ExpectTable(i, 100.0f * i);
    ASSERT_EQ(log.size(), 1u);
    // rfind with position 0 only matches at the start, so the single line must begin with "Err: ".
    EXPECT_EQ(log[0].rfind("Err: ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("fish.waf"), std::string::npos);
}

// A count past the data, even the largest one, keeps the three real entries (types 2 and 3).
// Negative counts keep nothing. Cutting one byte spoils the last table, and cutting 192 bytes
// drops it whole (48 four-byte floats), so only type 2 survives. Every case still returns false.
INSTANTIATE_TEST_SUITE_P(
    Files, WAFDamaged,
    ::testing::Values(Damage{"CountBeyondTheData", 5, 0, {2, 3}},
                      Damage{"HugeCount", 0x7FFFFFFF, 0, {2, 3}},
                      Damage{"NegativeCount", -4, 0, {}},
                      Damage{"MostNegativeCount", INT32_MIN, 0, {}},
                      Damage{"TruncatedTable", 3, 1, {2}},
                      Damage{"TableMissing", 3, 192, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WAFLoad, AnEntryTypeCutShortEndsTheReading) {
    CWafWriter w;
    w.AddEntry(4, Numbered(0));
    w.SetCount(2);
    std::vector<std::uint8_t> bytes = w.Build();
    // The count promises a second entry, but only two bytes of its type follow. Reading stops with
    // the first deformer kept and one logged line.
    bytes.insert(bytes.end(), {0, 0});  // half a type
    Save(bytes);
    EXPECT_FALSE(waf.Load(&tmpl, "fish.waf"));
    EXPECT_EQ(Types(), (std::vector<int>{4}));
    EXPECT_EQ(log.size(), 1u);
}

// The count of 1 covers only the first of two written entries. The rest of the data is skipped
// without failure or log output.
TEST_F(WAFLoad, DataAfterTheCountedEntriesIsIgnored) {
    CWafWriter w;
    w.AddEntry(0, Numbered(0));
    w.AddEntry(2, Numbered(100));
    w.SetCount(1);
    Save(w.Build());
    EXPECT_TRUE(waf.Load(&tmpl, "fish.waf"));
    EXPECT_EQ(Types(), (std::vector<int>{0}));
    EXPECT_TRUE(log.empty());
}

}  // namespace
