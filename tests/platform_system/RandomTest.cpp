/*
 * Tests CRandom, a seeded generator whose state is shared across the process: Seed sets the state
 * and Next advances it. Fixed seeds must give fixed sequences, seeding again restarts a sequence,
 * and the values cover 0 through kMax.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/system/vyxRandom.h"

using vyxPlatform::CRandom;

namespace {

// Reseeds the shared state, so each call starts from the same point whatever ran before it.
std::vector<int> Draw(std::uint32_t seed, int count) {
    CRandom::Seed(seed);
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(CRandom::Next());
    return out;
}

TEST(RandomTest, ReproducesTheClassicRuntimeSequence) {
    EXPECT_EQ(Draw(1, 5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
    EXPECT_EQ(Draw(0, 3), (std::vector<int>{38, 7719, 21238}));
}

TEST(RandomTest, SeedingAgainRestartsTheSequence) {
    const std::vector<int> first = Draw(12345, 100);
    EXPECT_EQ(Draw(12345, 100), first);
    EXPECT_NE(Draw(12346, 100), first);
}

TEST(RandomTest, ValuesStayInRangeOverAFullRunOfTheState) {
    // Over 200000 draws from the all-ones seed, every value stays within range, and both ends, 0
    // and kMax, actually occur.
    CRandom::Seed(0xFFFFFFFFu);
    int lowest = CRandom::kMax, highest = 0;
    for (int i = 0; i < 200000; ++i) {
        const int v = CRandom::Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CRandom::kMax);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, CRandom::kMax);
}

}  // namespace
