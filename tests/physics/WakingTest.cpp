// Bodies the kit put to sleep wake when the world changes under them: a new gravity wakes every
// body (but one frozen by enable), and a body removed wakes what rested on it.
#include <gtest/gtest.h>

#include <string>

#include "PhysicsFixture.h"
#include "engine/vyxLevel.h"

namespace {

using physicstest::PhysicsFixture;
namespace kit = vyxPlatform::physics;

TEST_F(PhysicsFixture, ABoxAsleepWithoutGravityFallsOnceGravityReturns) {
    ASSERT_EQ(Run("gravity(0) box = InsertObject('cube', 0, -500, 0) newbox(world, box, 1)"
                  " held = InsertObject('cube', 500, -500, 0) newbox(world, held, 1) enable(world, held, 0)"),
              0);
    Step(2.0f);
    ASSERT_TRUE(kit::IsBodyFrozen(Body("box")));
    ASSERT_EQ(Run("gravity(980)"), 0);
    Step(0.5f);
    EXPECT_LT(BodyAt("box").y, -1000.0f);
    // A body frozen by enable stays where it was put.
    EXPECT_TRUE(kit::IsBodyFrozen(Body("held")));
    EXPECT_NEAR(BodyAt("held").y, -500.0f, 1e-3f);
}

TEST_F(PhysicsFixture, ABoxAsleepOnTheFloorRisesUnderGravityUpward) {
    ASSERT_NO_FATAL_FAILURE(SleepBoxOnSlab());
    const float resting = BodyAt("box").y;
    ASSERT_EQ(Run("gravity(-980)"), 0);
    Step(0.5f);
    EXPECT_GT(BodyAt("box").y, resting + 1000.0f);
}

// Two boxes stacked on a slab and asleep; the lower one goes, by deleteobj or by Destroy (its body
// goes when the level applies the removal), and the upper one comes down onto the slab.
TEST_F(PhysicsFixture, TheUpperOfTwoStackedBoxesFallsWhenTheLowerGoes) {
    for (const char* removal : {"deleteobj(world, low)", "Destroy(low)"}) {
        SCOPED_TRACE(removal);
        ASSERT_EQ(Run("slab = InsertObject('floor', 0, -1000, 0) newbox(world, slab, 0)"
                      " low = InsertObject('cube', 0, -940, 0) newbox(world, low, 1)"
                      " high = InsertObject('cube', 0, -830, 0) newbox(world, high, 1)"),
                  0);
        Step(3.0f);
        ASSERT_TRUE(kit::IsBodyFrozen(Body("low")));
        ASSERT_TRUE(kit::IsBodyFrozen(Body("high")));
        const float stacked = BodyAt("high").y;
        ASSERT_EQ(Run(removal), 0);
        level->FlushPending(engine.get());
        ASSERT_EQ(Body("low"), nullptr);
        Step(2.0f);
        // One box height lower: on the slab, whose top is 10 units above its middle.
        EXPECT_NEAR(BodyAt("high").y, stacked - 100.0f, 5.0f);
        EXPECT_NEAR(BodyAt("high").y, -1000.0f + 10.0f + 50.0f, 5.0f);
        ASSERT_EQ(Run("deleteobj(world, high) Destroy(high) deleteobj(world, slab) Destroy(slab)"), 0);
        level->FlushPending(engine.get());
    }
}

}  // namespace
