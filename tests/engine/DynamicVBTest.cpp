/*
 * Checks how CDynamicVB locks on a recording device. The first lock, any lock after SetDiscardNext
 * and any lock that would overflow use DISCARD and start at vertex 0. Other locks append after the
 * last vertex with NOOVERWRITE. Each parameter case gives the vertex count of each lock, whether
 * SetDiscardNext comes before the last lock, and the expected first vertex and flag of each lock.
 */
#include <gtest/gtest.h>

#include "engine/vyxDynamicVB.h"
#include "support/ParamNames.h"
#include "support/RecordingDevice.h"

namespace {

struct LockCase {
    const char* name;
    std::vector<std::uint32_t> counts;
    bool newFrameBeforeLast;
    std::vector<std::uint32_t> firsts;
    std::vector<std::string> flags;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class DynamicVBTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(DynamicVBTest, AppendsWithNoOverwriteAndDiscardsAtAFrameOrWhenFull) {
    const LockCase& c = GetParam();
    RecordingDevice rec;
    CDynamicVB<32> vb(rec.Device(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DUSAGE_DYNAMIC, 3072);
    rec.Recorder()->ClearCalls();
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
        if (c.newFrameBeforeLast && i + 1 == c.counts.size()) vb.SetDiscardNext();
        // Preset to 99, so a Lock that does not write the first vertex fails the comparison.
        std::uint32_t first = 99;
        ASSERT_NE(vb.Lock(c.counts[i], &first), nullptr) << i;
        vb.Unlock();
        EXPECT_EQ(first, c.firsts[i]) << i;
    }
    const auto locks = rec.CallsStartingWith("Lock(");
    ASSERT_EQ(locks.size(), c.flags.size());
    for (std::size_t i = 0; i < locks.size(); ++i)
        EXPECT_NE(locks[i].find(c.flags[i] + ")"), std::string::npos) << locks[i];
}

// With 3072 vertices, three locks of 1000 fit at 0, 1000 and 2000. After 3000 vertices, 100 more
// would overflow, so that lock discards back to 0. Exactly 3072 fills the buffer, and one more
// vertex discards.
INSTANTIATE_TEST_SUITE_P(
    Locks, DynamicVBTest,
    ::testing::Values(
        LockCase{"AppendsWhileThereIsRoom", {1000, 1000, 1000}, false, {0, 1000, 2000},
                 {"DISCARD", "NOOVERWRITE", "NOOVERWRITE"}},
        LockCase{"DiscardsWhenFull", {3000, 100}, false, {0, 0}, {"DISCARD", "DISCARD"}},
        LockCase{"DiscardsAtANewFrame", {10, 10}, true, {0, 0}, {"DISCARD", "DISCARD"}},
        LockCase{"DiscardsAfterFillingExactly", {3072, 1}, false, {0, 0}, {"DISCARD", "DISCARD"}}),
    testsupport::CaseName());

TEST(DynamicVB, LockRangeIsTheAppendedVerticesInBytes) {
    RecordingDevice rec;
    CDynamicVB<24> vb(rec.Device(), D3DFVF_XYZ | D3DFVF_NORMAL, 0, 100);
    std::uint32_t first = 0;
    // With 24-byte vertices, 10 vertices lock bytes 0 to 240 with DISCARD, and 5 more lock 120
    // bytes from offset 240; the buffer holds 100 * 24 = 2400 bytes.
    vb.Lock(10, &first);
    vb.Unlock();
    vb.Lock(5, &first);
    vb.Unlock();
    const auto locks = rec.CallsStartingWith("Lock(");
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_NE(locks[0].find(", 0, 240, DISCARD)"), std::string::npos) << locks[0];
    EXPECT_NE(locks[1].find(", 240, 120, NOOVERWRITE)"), std::string::npos) << locks[1];
    const auto creates = rec.CallsStartingWith("CreateVertexBuffer(");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_NE(creates[0].find("(2400, 8, 0x00000012, DEFAULT)"), std::string::npos) << creates[0];  // WRITEONLY added
}

TEST(DynamicVB, TooManyVerticesOrNoBufferGiveNull) {
    RecordingDevice rec;
    CDynamicVB<40> vb(rec.Device(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, D3DUSAGE_DYNAMIC, 3072);
    std::uint32_t first = 7;
    // 3073 vertices exceed the 3072 capacity, so Lock returns null and sets the first vertex to 0;
    // a buffer made without a device also returns null.
    EXPECT_EQ(vb.Lock(3073, &first), nullptr);
    EXPECT_EQ(first, 0u);
    CDynamicVB<40> none(nullptr, D3DFVF_XYZ, 0, 16);
    EXPECT_EQ(none.Lock(1, &first), nullptr);
}

}  // namespace
