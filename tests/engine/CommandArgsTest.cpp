/*
 * Checks that CCommandArgs splits on runs of spaces and tabs, keeps backslashes, records the
 * privileged flag, rejoins with single blanks, and treats blank input as empty.
 */
#include <gtest/gtest.h>

#include "engine/vyxCommandArgs.h"

TEST(CommandArgs, SplitsAtRunsOfBlanksAndJoinsWithOne) {
    CCommandArgs args("  run\t scripts\\main.lua   now ", true);
    ASSERT_EQ(args.Count(), 3u);
    EXPECT_EQ(args.Word(0), "run");
    EXPECT_EQ(args.Word(1), "scripts\\main.lua");
    EXPECT_TRUE(args.IsPrivileged());
    EXPECT_EQ(args.Joined(), "run scripts\\main.lua now");
    EXPECT_TRUE(CCommandArgs("   ").Empty());
}
