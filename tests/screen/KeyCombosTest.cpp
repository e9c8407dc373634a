/*
 * Drives key combos through a fake clock and checks the status each combo id reports. Status packs
 * the id into the low byte and a state into the bits above it. The tests show state 1 after a
 * press, 4 after a release and 2 after a quick repress. Down asks whether the first entry of the
 * id is held. SetUp adds three entries in order, two of them sharing the id 'U', so tests reach
 * them as Combos()[0] to [2].
 */
#include <gtest/gtest.h>

#include "platform/window/vyxWindows.h"
#include "screen/vyxKeyCombos.h"
#include "support/FakeClock.h"

using testsupport::HeadlessPlatform;

namespace {

class KeyCombosTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform.clock.now = 10'000'000;   // 10 s, in counter microseconds
        combos.AddCombo('W', 'U', VK_UP);
        combos.AddCombo('Q', 'Q', -1);
        combos.AddCombo('S', 'U', -1);   // a second entry of the same id
    }
    // Each wait adds milliseconds times 1000 to the counter, so Wait(500) moves it from 10'000'000
    // to 10'500'000.
    void Wait(int ms) { platform.clock.now += static_cast<std::int64_t>(ms) * 1000; }
    int Status(char id, int state) { return combos.GetComboStatus(id | state << 8); }
    int Down(char id) { return combos.GetComboStatus(id | CKeyCombos::kDownQuery); }

    HeadlessPlatform platform;
    CKeyCombos combos;
};

}  // namespace

TEST_F(KeyCombosTest, PressReleaseAndQuickRepress) {
    Wait(500);
    combos.KeyDown('W');
    EXPECT_EQ(Status('U', 1), 1);
    EXPECT_EQ(Down('U'), 1);
    Wait(30);
    combos.KeyUp('W');
    EXPECT_EQ(Status('U', 4), 1);
    EXPECT_EQ(Down('U'), 0);
    Wait(50);
    combos.KeyDown(VK_UP);   // the alternate key, soon after the release
    // A press 50 ms after the release turns state 4 into 2, not 1, even through the alternate key.
    EXPECT_EQ(Status('U', 2), 1);
    Wait(300);
    combos.KeyUp(VK_UP);   // a release keeps "pressed again"
    EXPECT_EQ(Status('U', 2), 1);
    Wait(200);
    combos.KeyDown('W');
    // After 200 ms of waiting, a press reads as an ordinary press, state 1, again.
    EXPECT_EQ(Status('U', 1), 1);
}

TEST_F(KeyCombosTest, HeldKeyStaysPressedThroughFastRepeats) {
    Wait(500);
    combos.KeyDown('Q');
    for (int i = 0; i < 5; ++i) {
        Wait(30);
        combos.KeyDown('Q');
    }
    EXPECT_EQ(Status('Q', 1), 1);
    // Presses 30 ms apart with no release between them keep state 1; none of them counts as a
    // repress.
    EXPECT_EQ(Status('Q', 2), 0);
}

TEST_F(KeyCombosTest, OnlyTheFirstMatchingEntryAnswersAndMoves) {
    Wait(500);
    combos.KeyDown('S');   // the second 'U' entry moves, the first answers
    EXPECT_EQ(Down('U'), 0);
    EXPECT_EQ(combos.Combos()[2].down, true);
    EXPECT_EQ(combos.GetComboStatus('Z' | 1 << 8), 0);
    EXPECT_EQ(combos.GetComboStatus('Z' | CKeyCombos::kDownQuery), 0);
    combos.KeyDown('X');   // no combo: nothing
}

TEST_F(KeyCombosTest, ResetMasks) {
    Wait(500);
    combos.KeyDown('W');
    combos.KeyUp('W');   // state 4
    Wait(500);
    combos.KeyDown('Q');   // state 1, held
    // ResetCombos takes a bit mask of states: mask 2 leaves the state-4 entry alone, and mask 4
    // clears it while the state-1 entry stays.
    combos.ResetCombos(2);
    EXPECT_EQ(Status('U', 4), 1);
    combos.ResetCombos(4);
    EXPECT_EQ(Status('U', 4), 0);
    EXPECT_EQ(Status('Q', 1), 1);
    combos.ResetCombos(CKeyCombos::kResetDown);
    EXPECT_EQ(Status('Q', 1), 1);   // the state stays
    EXPECT_EQ(Down('Q'), 0);
    EXPECT_TRUE(combos.Combos()[1].wasDown);
    // -1 sets every bit, so even the held Q loses its state.
    combos.ResetCombos(-1);
    EXPECT_EQ(Status('Q', 1), 0);
}

TEST_F(KeyCombosTest, SetComboChangesEveryEntryOfTheId) {
    // With -1 as the alternate, SetCombo changes only the key and keeps VK_UP; both 'U' entries,
    // at indexes 0 and 2, take the new key.
    combos.SetCombo('I', 'U', -1);
    EXPECT_EQ(combos.Combos()[0].key, 'I');
    EXPECT_EQ(combos.Combos()[0].alternateKey, VK_UP);
    EXPECT_EQ(combos.Combos()[2].key, 'I');
    combos.SetCombo('K', 'U', VK_DOWN);
    EXPECT_EQ(combos.Combos()[0].alternateKey, VK_DOWN);
}
