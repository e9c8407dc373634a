/*
 * Checks the platform layer's Windows-style cursor, key-state, clock and message-box calls when no
 * display is attached, mostly on the headless fixture. The cursor tests read CCursorState after
 * each ShowCursor or SetCursor call to see how the display counter and the current image together
 * decide visibility. The key tests drive the key table through SetKeyStateForTests. The clock
 * tests swap a FakeClock in with SetClock and put nullptr back at the end, so later tests get the
 * real clock again; the message-box test installs a recording sink and removes it the same way.
 */
#include <gtest/gtest.h>

#include <vector>

#include "WindowTestFixture.h"
#include "platform/window/vyxCursorState.h"

using Cursor = HeadlessWindowTest;

// The counter starts at 0 and each call moves it by one and returns the new value. The cursor
// counts as visible only while the counter is 0 or more, so after two hides it takes two shows (-2
// to -1 to 0) before Visible turns true again.
TEST_F(Cursor, ShowCursorKeepsTheWindowsDisplayCounter) {
    auto& state = vyxPlatform::CCursorState::Get();
    EXPECT_TRUE(state.Visible());
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_FALSE(state.Visible());
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_FALSE(state.Visible());
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(state.Visible());
    EXPECT_EQ(ShowCursor(TRUE), 1);
    // ResetForTests puts the counter back to 0, so the next show returns 1 rather than 2.
    vyxPlatform::ResetForTests();
    EXPECT_EQ(ShowCursor(TRUE), 1);
}

// Setting a null image hides the cursor although the counter is still 0. SetCursor returns the
// image it replaced, so the first call gives back the arrow and the second gives nullptr.
TEST_F(Cursor, NoCursorImageHidesTheCursorWhateverTheCounter) {
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    // A named cursor such as "hand" is not loaded and gives nullptr.
    EXPECT_EQ(LoadCursor(nullptr, "hand"), nullptr);
    auto& state = vyxPlatform::CCursorState::Get();
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_FALSE(state.Visible());
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_TRUE(state.Visible());
}

// With no display the position is only stored, so even a negative coordinate comes back unchanged;
// a null output pointer makes GetCursorPos fail.
TEST_F(Cursor, PositionWithoutADisplayIsTheLastOneSet) {
    ASSERT_TRUE(SetCursorPos(120, -7));
    POINT p;
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 120);
    EXPECT_EQ(p.y, -7);
    EXPECT_FALSE(GetCursorPos(nullptr));
}

TEST_F(Cursor, KeyStateHasTheHighBitWhileDownAndGenericModifiersFollowEitherSide) {
    EXPECT_EQ(GetKeyState('W'), 0);
    vyxPlatform::SetKeyStateForTests('W', true);
    // A held key reads negative because its state has the high bit set, the same bit
    // GetAsyncKeyState shows as 0x8000.
    EXPECT_LT(GetKeyState('W'), 0);
    EXPECT_EQ(GetAsyncKeyState('W') & 0x8000, 0x8000);
    vyxPlatform::SetKeyStateForTests('W', false);
    EXPECT_GE(GetKeyState('W'), 0);

    vyxPlatform::SetKeyStateForTests(VK_LSHIFT, true);
    vyxPlatform::SetKeyStateForTests(VK_RSHIFT, true);
    // Left shift goes up while right shift is still down, so the generic VK_SHIFT stays down until
    // both sides are released.
    vyxPlatform::SetKeyStateForTests(VK_LSHIFT, false);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    vyxPlatform::SetKeyStateForTests(VK_RSHIFT, false);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // Codes outside the table, such as -1 and 300, read as 0 instead of failing.
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(300), 0);
}

namespace {

// Clock under the test's control: the counter runs at 1000 a second and equals the tick count, and
// Sleep records each request and advances time by it, so sleeping 33 ms from 5000 moves both to
// 5033.
class FakeClock : public vyxPlatform::IClock {
public:
    // Turning this off makes both performance-counter calls fail.
    bool counter = true;
    std::int64_t now = 0;
    std::vector<std::uint32_t> sleeps;
    bool HasCounter() override { return counter; }
    std::int64_t Counter() override { return now; }
    std::int64_t Frequency() override { return 1000; }
    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(now); }
    void Sleep(std::uint32_t ms) override {
        sleeps.push_back(ms);
        now += ms;
    }
};

}  // namespace

TEST(Clock, TimeCallsGoThroughTheReplaceableClock) {
    FakeClock fake;
    fake.now = 5000;
    vyxPlatform::SetClock(&fake);
    EXPECT_EQ(vyxPlatform::GetClock(), &fake);
    EXPECT_EQ(GetTickCount(), 5000u);
    Sleep(33);
    EXPECT_EQ(fake.sleeps, std::vector<std::uint32_t>{33});
    std::int64_t count = 0, freq = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&count));
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));
    EXPECT_EQ(count, 5033);
    EXPECT_EQ(freq, 1000);

    fake.counter = false;
    EXPECT_FALSE(QueryPerformanceCounter(&count));
    EXPECT_FALSE(QueryPerformanceFrequency(&freq));
    // Restores the real clock so later calls stop using this stack object once it is gone.
    vyxPlatform::SetClock(nullptr);
}

TEST(Clock, TheRealClockCountsForwardAndSleepsAtLeastAsLongAsAsked) {
    vyxPlatform::SetClock(nullptr);
    std::int64_t freq = 0, before = 0, after = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));
    ASSERT_GT(freq, 0);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    // Multiplying before dividing keeps integer precision: 2,000,000 ticks at 100,000,000 a second
    // give 2,000,000,000 / 100,000,000 = 20 ms.
    EXPECT_GE((after - before) * 1000 / freq, 20);
}

namespace {
// Filled by RecordBox with the last caption and text the sink received.
std::string g_boxCaption, g_boxText;
void RecordBox(const char* caption, const char* text) {
    g_boxCaption = caption;
    g_boxText = text;
}
}  // namespace

TEST_F(Cursor, MessageBoxWithoutADisplayGoesToTheSinkAndAnswersOk) {
    vyxPlatform::SetMessageBoxSink(&RecordBox);
    EXPECT_EQ(MessageBox(MakeWindow(), "This format not suport", "Error", MB_OK), IDOK);
    EXPECT_EQ(g_boxCaption, "Error");
    EXPECT_EQ(g_boxText, "This format not suport");
    // Null caption and text reach the sink as empty text, and the answer is still IDOK.
    EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_ICONERROR), IDOK);
    EXPECT_EQ(g_boxText, "");
    vyxPlatform::SetMessageBoxSink(nullptr);
}
