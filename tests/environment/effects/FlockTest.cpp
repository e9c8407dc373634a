// Flocks: members added through Lua, the pairwise steering of three boids at known places, the
// leader, the Lua hooks that move, block and respawn members, the wrap around the camera, and the
// limits and failures of adding members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "content/models/vyxPMObject.h"
#include "engine/vyxCommandArgs.h"
#include "engine/vyxLevel.h"
#include "environment/effects/EffectFixture.h"
#include "environment/effects/vyxFlock.h"

namespace {

using effecttest::EffectFixture;
using effecttest::Near;

// Each test starts with one empty flock made from Lua. The Lua join(x, y, z) inserts a 'boat'
// object with script prefix 'fish' and appends it to the 1-based members table. It then has the
// flock add the object that giveone returns. While every join succeeds, Lua members[k] is Boid(k -
// 1).
class Flocks : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        WriteModel("boat");
        // With a frame time of 0.05 s, a member at speed 100 moves 5 units per step.
        SetFrameTime(0.05f);
        ASSERT_EQ(Run("flock = InsertFlock()\n"
                      "members = {}\n"
                      "function join(x, y, z)\n"
                      "  nextone = InsertObject('boat', x, y, z, 0, 0, 0, 1, 1, 1, 'fish')\n"
                      "  tinsert(members, nextone)\n"
                      "  Cmd(flock, 'Add giveone')\n"
                      "end\n"
                      "function giveone() return nextone end"),
                  0);
        flock = dynamic_cast<CFlock*>(Handle("flock"));
        ASSERT_NE(flock, nullptr);
    }
    void Join(const Vector3D& p) {
        // std::to_string writes six decimals, exact enough for the whole-number places used here.
        ASSERT_EQ(Run("join(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")"),
                  0);
    }
    CBoid& Boid(std::size_t i) { return *flock->Members()[i]; }
    // Steady members: no new target for a while, heading only from their neighbours.
    void Hold(CBoid& boid, const Vector3D& direction) {
        boid.SetDirection(direction);
        boid.retargetTimer = 100;
        boid.targetWeight = 0;
        boid.target = boid.position + Vector3D(1000, 0, 0);
    }
    // Runs only the flock's own update, not a whole engine frame; some tests use engine->Update to
    // go through the level instead.
    void Step() { flock->Update(engine.get()); }

    CFlock* flock = nullptr;
};

TEST_F(Flocks, ThreeBoidsPullAndAlignByTheirCloseness) {
    // NoClip keeps members from being wrapped around the camera, so the far-apart places stay put.
    ASSERT_EQ(Run("Cmd(flock, 'NoClip 1')"), 0);
    Join(Vector3D(0, -500, 0));
    Join(Vector3D(1000, -500, 0));
    Join(Vector3D(0, -500, 3000));
    ASSERT_EQ(flock->Members().size(), 3u);
    Hold(Boid(0), Vector3D(1, 0, 0));
    Hold(Boid(1), Vector3D(0, 0, 1));
    Hold(Boid(2), Vector3D(-1, 0, 0));
    Step();

    // Weights (R2 - d2) / R2 with R2 = 5000^2: 0.96 for 0-1, 0.64 for 0-2, 0.6 for 1-2; each pair pulls
    // its members together by 0.25 x its weight and lends each the other's heading.
    const Vector3D u12 = Vector3D(1000, 0, -3000).GetNormalized();
    // Boid 0 is pulled 0.24 along +x toward boid 1 and 0.16 along +z toward boid 2.
    EXPECT_TRUE(Near(Boid(0).pull, Vector3D(0.24f, 0, 0.16f)));
    // u12 points from boid 2 toward boid 1, so u12 * -0.15 is 0.15 toward boid 2.
    EXPECT_TRUE(Near(Boid(1).pull, Vector3D(-0.24f, 0, 0) + u12 * -0.15f));
    EXPECT_TRUE(Near(Boid(2).pull, Vector3D(0, 0, -0.16f) - u12 * -0.15f));
    // All three distances (1000, 3000 and about 3162) lie within the 5000 radius, so each boid
    // counts both others.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Boid(i).neighbours, 2);
    EXPECT_TRUE(Near(Boid(0).alignment, Vector3D(-1.32f, 0, 0.48f)));
    EXPECT_TRUE(Near(Boid(1).alignment, Vector3D(0.18f, 0, -1)));
    EXPECT_TRUE(Near(Boid(2).alignment, Vector3D(1.32f, 0, 0.3f)));

    // Boid 0 heads for (-1.08, 0, 0.64): a left turn from +x, its yaw rate a twentieth of the turn.
    const Vector3D g = Vector3D(-1.08f, 0, 0.64f).GetNormalized();
    // The goal (-1.08, 0, 0.64) is the pull (0.24, 0, 0.16) plus the alignment (-1.32, 0, 0.48).
    // g.x is the cosine between the goal and the +x heading, so the turn runs from 0 when they
    // agree to 0.07 when they are opposite.
    const float turn = (1 - g.x) * 0.035f;
    EXPECT_NEAR(Boid(0).yawRate, turn * 0.05f, 1e-6f);
    EXPECT_NEAR(Boid(0).yaw, turn * 0.05f, 1e-6f);
    // No Speed command was given, so the default 500 stands.
    EXPECT_EQ(Boid(0).speed, 500.0f);
    // All three stand at y = -500, so nothing pitches the boid.
    EXPECT_EQ(Boid(0).pitch, 0.0f);
    // Oriented by its yaw: the new heading, and the object turned to it where it stands.
    EXPECT_TRUE(Near(Boid(0).direction, Vector3D(-std::sin(Boid(0).yaw), 0, std::cos(Boid(0).yaw))));
    // members[1] in Lua is Boid(0)'s object; it turns in place because the NoClip step left its
    // position alone.
    const CPMObject* object = Model("members[1]");
    EXPECT_TRUE(Near(object->GetWorldMatrix()->GetPosition(), Vector3D(0, -500, 0)));
    // The third row of the world matrix, the object's z axis, is the boid's new direction.
    EXPECT_TRUE(Near(object->GetWorldMatrix()->m[2].XYZ(), Boid(0).direction));
}

TEST_F(Flocks, TheLeaderHeadsForItsTargetWhileTheOthersStillFeelIt) {
    // Leader 0 makes the first member added the leader.
    ASSERT_EQ(Run("Cmd(flock, 'NoClip 1')\nCmd(flock, 'Leader 0')"), 0);
    Join(Vector3D(0, -500, 0));
    Join(Vector3D(1000, -500, 0));
    Hold(Boid(0), Vector3D(1, 0, 0));
    Hold(Boid(1), Vector3D(0, 0, 1));
    Step();
    // Straight at its target along +x: no turn, a little faster for heading where it looks.
    EXPECT_EQ(Boid(0).yawRate, 0.0f);
    EXPECT_NEAR(Boid(0).speed, 500 + 0.3f * 0.005f, 1e-4f);
    // The leader still counts as boid 1's neighbour.
    EXPECT_EQ(Boid(1).neighbours, 1);
    // With one neighbour at distance 1000 (weight 0.96), the alignment is 0.96 times the leader's
    // heading +x, minus boid 1's own heading +z.
    EXPECT_TRUE(Near(Boid(1).alignment, Vector3D(0.96f, 0, 0) - Vector3D(0, 0, 1)));
}

TEST_F(Flocks, TheUpdateHookMovesAMemberAndABlockedOneTurnsBack) {
    ASSERT_EQ(Run("Cmd(flock, 'NoClip 1')\nCmd(flock, 'Speed 100')\n"
                  "function fish_FlockUpdate(obj, dx, dy, dz)\n"
                  "  step = { dx, dy, dz }\n"
                  "  local x, y, z = GetPosition(obj)\n"
                  "  SetPosition(obj, x + dx, y + dy, z + dz)\n"
                  "  return blocked\n"
                  "end"),
              0);
    Join(Vector3D(0, -500, 0));
    Hold(Boid(0), Vector3D(0, 0, 1));
    Step();
    // Straight ahead at 100 units a second for 0.05 s.
    EXPECT_EQ(Results("step[1], step[2], step[3]"), "0,0,5");
    // The boid's position follows its object, which the hook moved.
    EXPECT_TRUE(Near(Boid(0).position, Vector3D(0, -500, 5)));
    EXPECT_TRUE(Near(Model("members[1]")->GetWorldMatrix()->GetPosition(), Vector3D(0, -500, 5)));
    // The retarget timer counts down by the frame time.
    EXPECT_NEAR(Boid(0).retargetTimer, 100 - 0.05f, 1e-5f);

    // From now on the hook returns 1, reporting the member as blocked.
    ASSERT_EQ(Run("blocked = 1"), 0);
    Step();
    EXPECT_TRUE(Near(Boid(0).target, Vector3D(0, -500, 5 - 100))) << "100 behind where it stood";
    // A blocked member gets a target behind it, at full weight, with 2 s before the next retarget.
    EXPECT_EQ(Boid(0).retargetTimer, 2.0f);
    EXPECT_EQ(Boid(0).targetWeight, 1.0f);
}

// A member without "<prefix>_Update" is no broken one: its flock hooks keep being called.
TEST_F(Flocks, MembersWithoutAnUpdateFunctionKeepMoving) {
    ASSERT_EQ(Run("Cmd(flock, 'NoClip 1')\n"
                  "calls = 0\n"
                  "function fish_FlockUpdate(obj, dx, dy, dz) calls = calls + 1 end"),
              0);
    Join(Vector3D(0, -500, 0));
    // Whole engine updates, so the flock runs from the level. Each of the three frames calls the
    // member's hook once, although no fish_Update exists.
    for (int frame = 0; frame < 3; ++frame) engine->Update(engine.get());
    EXPECT_EQ(Results("calls"), "3");
    EXPECT_EQ(Model("members[1]")->GetScriptPrefix(), "fish");
}

TEST_F(Flocks, AStrayMemberIsWrappedAcrossTheCameraAndOfferedToTheSpawnHook) {
    // The camera stands at (0, 0, -100).
    Join(Vector3D(1500, -500, -100));
    Join(Vector3D(-4700, -500, 2500));
    for (std::size_t i = 0; i < 2; ++i) {
        Hold(Boid(i), Vector3D(0, 0, 1));
        // A wrap timer just above 0 expires in this 0.05 s step, so the wrap check runs now.
        Boid(i).wrapTimer = 0.01f;
    }
    Step();
    EXPECT_TRUE(Near(Boid(0).position, Vector3D(-500, -500, -100))) << "2000 units west";
    EXPECT_TRUE(Near(Boid(1).position, Vector3D(-700, -500, 500))) << "4000 east and 2000 back north";
    EXPECT_EQ(Boid(0).wrapTimer, 2.0f) << "no spawn hook took it: the next check waits";

    // The hook moves it elsewhere and it looks for a new target; a refusal waits 2 s to try again.
    ASSERT_EQ(Run("function fish_FlockSpawn(obj, x, y, z)\n"
                  "  offered = x\n"
                  "  if obj == members[1] then return 7, -300, 9, 1 end\n"
                  "  return 0, 0, 0, 0\n"
                  "end"),
              0);
    Boid(0).position = Vector3D(1500, -500, -100);
    Model("members[1]")->SetLocalMatrix(Matrix4D::Translation(1500, -500, -100));
    Model("members[2]")->SetLocalMatrix(Matrix4D::Translation(-1500, -500, -100));
    for (std::size_t i = 0; i < 2; ++i) Boid(i).wrapTimer = 0.01f;
    Step();
    // An accepted offer puts the member at the hook's point (7, -300, 9).
    EXPECT_TRUE(Near(Boid(0).position, Vector3D(7, -300, 9)));
    EXPECT_LE(Boid(0).retargetTimer, 0.0f);
    // The refused member is still wrapped across the camera, from -1500 to 500, and waits 2 s
    // before the next check.
    EXPECT_TRUE(Near(Boid(1).position, Vector3D(500, -500, -100)));
    EXPECT_EQ(Boid(1).wrapTimer, 2.0f);

    // NoClip leaves strays where they are.
    ASSERT_EQ(Run("Cmd(flock, 'NoClip 1')"), 0);
    Model("members[1]")->SetLocalMatrix(Matrix4D::Translation(5000, -500, -100));
    Boid(0).wrapTimer = 0.01f;
    Step();
    // With NoClip on, a member 5000 away stays where it is.
    EXPECT_NEAR(Boid(0).position.x, 5000, 1e-3f);
}

TEST_F(Flocks, NewTargetsStayUnderTheSurface) {
    // Starts above the surface at y = 400; every new target must still lie at y = -100 or below.
    Join(Vector3D(0, 400, 0));
    // The fixture seeds the random generator with 1, so these 200 draws are the same on every run.
    for (int i = 0; i < 200; ++i) {
        Boid(0).retargetTimer = 0;
        Step();
        ASSERT_LE(Boid(0).target.y, -100.0f);
        ASSERT_GE(Boid(0).retargetTimer, 4.9f);
        ASSERT_LE(Boid(0).retargetTimer, 14.0f);
        ASSERT_GE(Boid(0).targetWeight, 0.8f);
        ASSERT_LE(Boid(0).targetWeight, 1.0f);
    }
    ASSERT_EQ(Run("Cmd(flock, 'FlockFactor 0.5')"), 0);
    Boid(0).retargetTimer = 0;
    Step();
    // After FlockFactor 0.5, a new target's weight is at most 0.5, below the usual 0.8 to 1.
    EXPECT_LE(Boid(0).targetWeight, 0.5f);
}

TEST_F(Flocks, ADeadMemberKeepsItsTargetAndRollsOver) {
    ASSERT_EQ(Run("Cmd(flock, 'NoClip 1')"), 0);
    Join(Vector3D(0, -500, 0));
    Hold(Boid(0), Vector3D(0, 0, 1));
    // A zero retarget timer would normally choose a new target during the steps.
    Boid(0).retargetTimer = 0;
    ASSERT_EQ(Run("SetNumber(members[1], 'health', 0)"), 0);
    const Vector3D target = Boid(0).target;
    // With 0.5 s steps the roll grows 0.5 each step while below pi/2 (about 1.571): 0.5, 1.0, 1.5,
    // then 2.0, where it stops.
    SetFrameTime(0.5f);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_TRUE(Near(Boid(0).target, target, 0));
    EXPECT_NEAR(Boid(0).roll, 2.0f, 1e-5f) << "grows while below pi/2, then stops";
    ASSERT_EQ(Run("SetNumber(members[1], 'health', 10)"), 0);
    Step();
    // Health above zero again sets the roll straight back to 0.
    EXPECT_EQ(Boid(0).roll, 0.0f);
}

TEST_F(Flocks, HiddenMembersAreSteeredButNeitherMovedNorOffered) {
    ASSERT_EQ(Run("calls = 0\nfunction fish_FlockUpdate() calls = calls + 1 end\nSetRenderable(nextone, 0)"), 0);
    ASSERT_EQ(flock->Members().size(), 0u);
    Join(Vector3D(3000, -500, 0));
    // The joined member is hidden before the step.
    ASSERT_EQ(Run("SetRenderable(nextone, 0)"), 0);
    // An already expired wrap timer would wrap a visible member standing 3000 to the side.
    Boid(0).wrapTimer = -1;
    Step();
    EXPECT_EQ(Number("calls"), 0);
    EXPECT_TRUE(Near(Boid(0).position, Vector3D(3000, -500, 0))) << "not wrapped either";
    // The timer keeps counting down past -1 although no wrap happens.
    EXPECT_LT(Boid(0).wrapTimer, -1.0f) << "its timers still run";
}

TEST_F(Flocks, TheFlocksNamedHookRunsEveryUpdateMembersOrNot) {
    ASSERT_EQ(Run("calls = 0\nfunction shoal_Update(f) calls = calls + 1; seen = f end"), 0);
    Step();
    // Without a name, no 'shoal_Update' is looked up.
    EXPECT_EQ(Number("calls"), 0) << "no name, no hook";
    ASSERT_EQ(Run("SetName(flock, 'shoal')"), 0);
    Step();
    Step();
    EXPECT_EQ(Number("calls"), 2);
    // The hook receives the flock's own handle.
    EXPECT_EQ(Number("seen"), Number("flock"));
}

TEST_F(Flocks, CommandsTuneTheFlockOnlyThroughCmd) {
    // Command names match in any case ('leader', 'SPEED').
    ASSERT_EQ(Run("Cmd(flock, 'leader 3')\nCmd(flock, 'SPEED 120.5')\nCmd(flock, 'FlockFactor 0.25')\n"
                  "Cmd(flock, 'FlockCentering 2')\nCmd(flock, 'NoClip 1')"),
              0);
    EXPECT_EQ(flock->GetLeader(), 3);
    EXPECT_EQ(flock->GetSpeed(), 120.5f);
    EXPECT_EQ(flock->GetFlockFactor(), 0.25f);
    EXPECT_EQ(flock->GetFlockCentering(), 2.0f);
    EXPECT_TRUE(flock->IsNoClip());
    // 0.9 turns NoClip off.
    ASSERT_EQ(Run("Cmd(flock, 'NoClip 0.9')"), 0);
    EXPECT_FALSE(flock->IsNoClip());
    CCommandArgs args("Speed 3");
    // The same line sent as COMMAND_ARGS through Command leaves the speed unchanged; only Cmd
    // tunes the flock.
    flock->Command(engine.get(), COMMAND_ARGS, &args);
    EXPECT_EQ(flock->GetSpeed(), 120.5f) << "console lines are not the flock's";
}

TEST_F(Flocks, OnlyLiveModelObjectsJoinAndAtMost64) {
    // Add is given a number, a string, nil, the flock itself, a function that does not exist, and
    // no name at all; none of them joins.
    ASSERT_EQ(Run("function number() return 12345 end\nfunction word() return 'x' end\nfunction none() end\n"
                  "function itself() return flock end\n"
                  "Cmd(flock, 'Add number')\nCmd(flock, 'Add word')\nCmd(flock, 'Add none')\n"
                  "Cmd(flock, 'Add itself')\nCmd(flock, 'Add missing')\nCmd(flock, 'Add')"),
              0);
    EXPECT_TRUE(flock->Members().empty());
    // 65 joins; the 65th is refused with the log line below.
    for (int i = 0; i < 65; ++i) Join(Vector3D(static_cast<float>(i), -500, 0));
    EXPECT_EQ(flock->Members().size(), CFlock::kMaxMembers);
    EXPECT_TRUE(Logged("Flock: can't add more than 64 members"));
}

TEST_F(Flocks, MembersWhoseObjectWentLeaveTheFlock) {
    Join(Vector3D(0, -500, 0));
    Join(Vector3D(100, -500, 0));
    Join(Vector3D(200, -500, 0));
    ASSERT_EQ(Run("Destroy(members[2])"), 0);
    // FlushPending carries out the deletion queued by Destroy.
    level->FlushPending(engine.get());
    Step();
    ASSERT_EQ(flock->Members().size(), 2u);
    // The remaining members keep their order, so the second boid is now members[3]'s object.
    EXPECT_EQ(Boid(1).GetObject(), Model("members[3]"));
}

// A destroyed member's object may leave its memory to the next object made: that object is no member.
TEST_F(Flocks, AMemberDestroyedLeavesThoughANewObjectTakesItsPlace) {
    ASSERT_EQ(Run("Cmd(flock, 'NoClip 1')"), 0);
    Join(Vector3D(0, -500, 0));
    ASSERT_EQ(Run("Destroy(members[1])"), 0);
    level->FlushPending(engine.get());
    ASSERT_EQ(Run("stranger = InsertObject('boat', 300, -500, 0, 0, 0, 0, 1, 1, 1, 'fish')"), 0);
    // Taken before the step so that any move by the flock would show.
    const Matrix4D before = *Model("stranger")->GetWorldMatrix();
    Step();
    EXPECT_TRUE(flock->Members().empty());
    const Matrix4D& after = *Model("stranger")->GetWorldMatrix();
    // All 16 floats must be bit-for-bit equal: the flock neither moved nor turned the stranger.
    EXPECT_TRUE(std::equal(before.Data(), before.Data() + 16, after.Data()));
}

// A destroyed flock's handle reaches no flock made after it.
TEST_F(Flocks, ADestroyedFlocksHandleNamesNoLaterFlock) {
    ASSERT_EQ(Run("Destroy(flock)"), 0);
    level->FlushPending(engine.get());
    // The global flock still holds the destroyed flock's handle, so this Add must not reach
    // school.
    ASSERT_EQ(Run("school = InsertFlock()\nnextone = InsertObject('boat', 0, -500, 0)\nCmd(flock, 'Add giveone')"), 0);
    auto* school = dynamic_cast<CFlock*>(Handle("school"));
    ASSERT_NE(school, nullptr);
    EXPECT_TRUE(school->Members().empty());
    EXPECT_EQ(Results("SameObjects(flock, school)"), "0");
}

TEST_F(Flocks, InsertFlockNeedsALevel) {
    ASSERT_TRUE(engine->UnloadLevel("sea"));
    // The fixture's pointer is cleared along with the unloaded level.
    level = nullptr;
    // Without a current level, InsertFlock gives 0 and logs the line checked next.
    EXPECT_EQ(Results("InsertFlock()"), "0");
    EXPECT_TRUE(Logged("Can't insert flock in NULL level"));
}

}  // namespace
