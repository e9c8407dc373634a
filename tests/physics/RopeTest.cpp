// Ropes: the text commands, the stepping rules (gravity only above the water line, constraints
// that only resist stretching, pinned ends), the tube's vertices and its draw in batches that fit
// the engine's dynamic buffer, and InsertRope.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PhysicsFixture.h"
#include "math/vyxMathFunctions.h"
#include "physics/vyxRope.h"

namespace {

// Command takes a writable char pointer, so the text is copied into a local string and that buffer
// is passed, leaving the caller's string untouched.
void Send(CRope& rope, const std::string& text) {
    std::string copy = text;
    rope.Command(nullptr, COMMAND_TEXT, copy.data());
}

TEST(Rope, InitLaysOutEvenlySpacedParticles) {
    CRope rope;
    // Four segments from (0,0,0) to (0,-400,0) give five particles and four constraints, each 400
    // / 4 = 100 long, so particle i sits at y = -100 i.
    Send(rope, "init 4 0 0 0 0 -400 0");
    ASSERT_EQ(rope.Particles().size(), 5u);
    ASSERT_EQ(rope.Constraints().size(), 4u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(rope.Particles()[i].position.y, -100.0f * static_cast<float>(i));
        EXPECT_EQ(rope.Particles()[i].invMass, 1.0f);
    }
    for (const CCPConstraint& c : rope.Constraints()) EXPECT_FLOAT_EQ(c.rest, 100.0f);
    // Command words are matched without regard to case, and an eighth number sets the inverse
    // mass, checked here on the last particle.
    Send(rope, "INIT 2 0 0 0 10 0 0 0.25");
    EXPECT_EQ(rope.Particles().size(), 3u);
    EXPECT_EQ(rope.Particles()[2].invMass, 0.25f);
    // Zero segments leaves both particles and constraints empty.
    Send(rope, "init 0 0 0 0 10 0 0");
    EXPECT_TRUE(rope.Particles().empty());
    EXPECT_TRUE(rope.Constraints().empty());
}

TEST(Rope, LengthCommandsSpreadOverTheConstraintsAndNeverGoNegative) {
    struct SCase {
        const char* command;
        float rest;
    };
    // The new length is spread evenly over the four constraints: wind 40 gives 100 - 40/4 = 90,
    // unwind 40 gives 110, setlength 200 gives 200/4 = 50, and wind 1000 or setlength -5 clamp at
    // 0 instead of going negative.
    for (const SCase& c : {SCase{"wind 40", 90.0f}, SCase{"unwind 40", 110.0f}, SCase{"setlength 200", 50.0f},
                           SCase{"wind 1000", 0.0f}, SCase{"setlength -5", 0.0f}}) {
        CRope rope;
        Send(rope, "init 4 0 0 0 0 -400 0");
        Send(rope, c.command);
        for (const CCPConstraint& k : rope.Constraints()) EXPECT_FLOAT_EQ(k.rest, c.rest) << c.command;
        // Twenty steps after each command show that even zero rest lengths keep every position
        // finite.
        for (int i = 0; i < 20; ++i) rope.Step(1.0f / 30.0f);
        for (const CCPParticle& p : rope.Particles()) EXPECT_TRUE(std::isfinite(p.position.y)) << c.command;
    }
    // With no constraints the length commands have nothing to spread over and must add none.
    CRope empty;
    Send(empty, "wind 40");
    Send(empty, "setlength 10");
    EXPECT_TRUE(empty.Constraints().empty());
}

TEST(Rope, SettingsAndParticleCommands) {
    CRope rope;
    Send(rope, "init 2 0 0 0 0 -200 0");
    // "invmass index value" pins particle 0; index 7 is past the end and is ignored.
    Send(rope, "invmass 0 0");
    Send(rope, "invmass 7 0");
    // "pos" sets both position and previous, so the particle starts at rest; a negative index is
    // ignored.
    Send(rope, "pos 2 5 6 7");
    Send(rope, "pos -1 5 6 7");
    // The colour's fourth value goes to the top byte, truncated to its low byte, so 260 becomes 4
    // and the colour reads 0x04010203.
    Send(rope, "clr 1 2 3 260");
    Send(rope, "gravity -9");
    Send(rope, "iterations 2");
    Send(rope, "radius 3");
    // An unknown word changes nothing, as the checks below show.
    Send(rope, "bogus 1 2 3");
    EXPECT_EQ(rope.Particles()[0].invMass, 0.0f);
    EXPECT_EQ(rope.Particles()[1].invMass, 1.0f);
    EXPECT_EQ(rope.Particles()[2].position.x, 5.0f);
    EXPECT_EQ(rope.Particles()[2].previous.z, 7.0f);
    EXPECT_EQ(rope.GetColour(), 0x04010203u);
    EXPECT_EQ(rope.GetGravity().y, -9.0f);
    EXPECT_EQ(rope.GetIterations(), 2);
    EXPECT_EQ(rope.GetRadius(), 3.0f);
    // Other statuses come back unchanged; a missing text does nothing.
    EXPECT_EQ(rope.Command(nullptr, 5, nullptr), 5);
    // COMMAND_TEXT with a null text is returned as is.
    EXPECT_EQ(rope.Command(nullptr, COMMAND_TEXT, nullptr), COMMAND_TEXT);
}

TEST(Rope, HangsStraightAboveWaterAndFloatsBelow) {
    CRope rope;
    // A rope from y 800 down to 400, pinned at its top, hangs under gravity and stays within 2
    // units of its starting spacing after 90 steps.
    Send(rope, "init 4 0 800 0 0 400 0");
    Send(rope, "invmass 0 0");
    for (int i = 0; i < 90; ++i) rope.Step(1.0f / 30.0f);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(rope.Particles()[i].position.x, 0.0f);
        EXPECT_NEAR(rope.Particles()[i].position.y, 800.0f - 100.0f * static_cast<float>(i), 2.0f);
    }
    // The pinned particle does not move at all.
    EXPECT_EQ(rope.Particles()[0].position.y, 800.0f);

    CRope under;
    // At y = -10 the whole rope lies below the water line, where no gravity acts, so the taut
    // horizontal rope keeps every particle exactly where it started.
    Send(under, "init 3 0 -10 0 50 -10 0");
    for (int i = 0; i < 30; ++i) under.Step(1.0f / 30.0f);
    EXPECT_EQ(under.Particles()[3].position.x, 50.0f);
    EXPECT_EQ(under.Particles()[3].position.y, -10.0f);
}

TEST(Rope, SlackIsLeftAlone) {
    CRope rope;
    // Unwinding 100 makes the single constraint 150 long over a 50-unit gap; because constraints
    // only resist stretching, the slack one leaves particle 1 where it is.
    Send(rope, "init 1 0 -10 0 50 -10 0");
    Send(rope, "unwind 100");
    rope.Step(0.1f);
    EXPECT_EQ(rope.Particles()[1].position.x, 50.0f);
}

TEST(Rope, TubeHasThirtyVerticesAConstraintWithUnitNormalsAcrossIt) {
    CRope rope;
    // Three segments give 90 vertices, 30 per constraint; the rope is straight, so every segment
    // shares one direction and every normal must be perpendicular to it.
    Send(rope, "init 3 0 0 0 100 -100 30");
    Send(rope, "radius 2");
    Send(rope, "maxuv 2 3");
    CTubeMesh mesh;
    rope.BuildMesh(mesh);
    ASSERT_EQ(mesh.Vertices().size(), 90u);
    const Vector3D along = (rope.Particles()[1].position - rope.Particles()[0].position).GetNormalized();
    for (const CTubeMesh::SVertex& v : mesh.Vertices()) {
        const Vector3D n(v.nx, v.ny, v.nz);
        EXPECT_NEAR(n.Length(), 1.0f, 1e-4f);
        EXPECT_NEAR(kivMath::Dot(n, along), 0.0f, 1e-4f);
        // "maxuv 2 3" sets u's upper end to 2 and places v at 0 or 3, one value at each end of a
        // segment.
        EXPECT_TRUE(v.v == 0.0f || v.v == 3.0f);
        EXPECT_LE(v.u, 2.0f + 1e-5f);
    }
    // The first vertex lies on the first particle's ring.
    const CTubeMesh::SVertex& first = mesh.Vertices()[0];
    // The first vertex lies one radius, 2, from the first particle.
    EXPECT_NEAR((Vector3D(first.x, first.y, first.z) - rope.Particles()[0].position).Length(), 2.0f, 1e-4f);
}

using RopeInLevel = physicstest::PhysicsFixture;

TEST_F(RopeInLevel, InsertRopeQueuesItAndCmdDrivesIt) {
    ASSERT_EQ(Run("rope = InsertRope() Cmd(rope, 'init 2 0 0 0 0 -200 0')"), 0);
    auto* rope = dynamic_cast<CRope*>(Handle("rope"));
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->Particles().size(), 3u);
    // The queued insert is handled before the rope is drawn.
    level->FlushPending(engine.get());
    // Not drawn without constraints in view; drawn in batches of at most 102 segments.
    Send(*rope, "init 150 0 0 0 0 -300 0");
    engine->LookAt(Vector3D(0, -150, -600), Vector3D(0, -150, 0), 0.0f);
    engine->UpdateFrustum();
    recorder->ClearCalls();
    rope->Render(engine->GetDevice(), engine.get());
    std::vector<std::string> draws;
    for (const std::string& call : recorder->Calls())
        if (call.rfind("DrawPrimitive(", 0) == 0) draws.push_back(call);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].find(", 1020)"), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find(", 480)"), std::string::npos) << draws[1];
    // Out of view: nothing.
    engine->LookAt(Vector3D(0, -150, -600), Vector3D(0, -150, -1200), 0.0f);
    engine->UpdateFrustum();
    recorder->ClearCalls();
    rope->Render(engine->GetDevice(), engine.get());
    for (const std::string& call : recorder->Calls()) EXPECT_NE(call.rfind("DrawPrimitive(", 0), 0u) << call;
}

// Counts far beyond any rope are cut down with a log line instead of hanging the engine.
TEST_F(RopeInLevel, HugeCountsAreLimited) {
    ASSERT_EQ(Run("rope = InsertRope() Cmd(rope, 'init 100000000 0 0 0 0 -300 0')"
                  " Cmd(rope, 'iterations 2000000000')"),
              0);
    auto* rope = dynamic_cast<CRope*>(Handle("rope"));
    ASSERT_NE(rope, nullptr);
    // 100000000 segments are cut to 10000, giving 10001 particles, and iterations to 1000; then
    // passes are cut so that segments times passes stays at most 100000, giving 100000 / 10000 =
    // 10.
    EXPECT_EQ(rope->Particles().size(), 10001u);
    EXPECT_EQ(rope->GetIterations(), 1000);
    EXPECT_TRUE(Logged("Rope: segments 100000000 limited to 10000"));
    EXPECT_TRUE(Logged("Rope: iterations 2000000000 limited to 1000"));
    EXPECT_EQ(rope->GetPasses(), 10);
    EXPECT_TRUE(Logged("Rope: 1000 passes over 10000 segments limited to 10"));
    // One step with the limited counts must finish.
    rope->Step(1.0f / 30.0f);
}

// Segments times passes stay within 100000 an update, whichever command comes first; the passes
// asked for return when the rope is short again.
TEST_F(RopeInLevel, LongRopesMakeFewerPasses) {
    struct SCase {
        const char* commands[2];
        int passes;
        const char* logged;
    };
    const SCase cases[] = {
        {{"init 10000 0 0 0 0 -300 0", "iterations 1000"}, 10, "Rope: 1000 passes over 10000 segments limited to 10"},
        {{"iterations 600", "init 2000 0 0 0 0 -300 0"}, 50, "Rope: 600 passes over 2000 segments limited to 50"},
        {{"init 100 0 0 0 0 -300 0", "iterations 1000"}, 1000, nullptr},
        {{"init 10000 0 0 0 0 -300 0", "iterations 5"}, 5, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.commands[0]);
        // Clearing the log means the empty check sees only this case's lines.
        log.clear();
        CRope rope;
        for (const char* command : c.commands) Send(rope, command);
        EXPECT_EQ(rope.GetPasses(), c.passes);
        if (c.logged) EXPECT_TRUE(Logged(c.logged));
        else EXPECT_TRUE(log.empty());
    }
    CRope rope;
    Send(rope, "iterations 1000");
    Send(rope, "init 10000 0 0 0 0 -300 0");
    // Shortening to 10 segments brings back the 1000 passes asked for, since 10 × 1000 is within
    // the limit.
    Send(rope, "init 10 0 0 0 0 -300 0");
    EXPECT_EQ(rope.GetPasses(), 1000);
}

TEST_F(RopeInLevel, InsertRopeWithoutALevelIsRefused) {
    // With the level unloaded, InsertRope returns 0 and logs the refusal.
    engine->UnloadLevel("sea");
    ASSERT_EQ(engine->GetLevel(), nullptr);
    EXPECT_EQ(Results("InsertRope()"), "0");
    EXPECT_TRUE(Logged("Can't insert rope in NULL level"));
}

}  // namespace
