// AI agents: the probing turn, the free way to the goal, a wall in the way, face marks and their
// ageing, disabled faces, and the functions from Lua.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "PhysicsFixture.h"
#include "physics/vyxAIAgent.h"

namespace {

using physicstest::PhysicsFixture;
namespace kit = vyxPlatform::physics;

// A wall across the x axis at x = 10 m, from z = -5 m to z = 15 m, 100 m high; one face per
// triangle, attributes 1 and 2.
class AgentWall : public ::testing::Test {
protected:
    void SetUp() override {
        world = kit::CreateWorld();
        wall = kit::CreateTreeCollision(world);
        kit::TreeCollisionBeginBuild(wall);
        const float a[9] = {10, -50, -5, 10, 50, -5, 10, 50, 15};
        const float b[9] = {10, -50, -5, 10, 50, 15, 10, -50, 15};
        kit::TreeCollisionAddFace(wall, 3, a, 12, 1);
        kit::TreeCollisionAddFace(wall, 3, b, 12, 2);
        kit::TreeCollisionEndBuild(wall, false);
        faces.faces = {{100, 0}, {101, 0}};
    }
    void TearDown() override {
        kit::ReleaseShape(world, wall);
        kit::DestroyWorld(world);
    }

    kit::CKitWorld* world = nullptr;
    kit::CKitShape* wall = nullptr;
    CBodyData faces{nullptr};
    const Vector3D from{0, 0, 0};
    const Vector3D goal{20, 0, 0};
};

TEST_F(AgentWall, ProbesOfAWallMarkItsFaceAndTheMarksAge) {
    CAIAgent agent(100);   // 1 m
    // No time passes: every probe goes straight at the goal, into face 1 or 2, 10 m out of 30.
    EXPECT_EQ(agent.Path(wall, &faces, from, goal, 0.0f), 1);
    ASSERT_EQ(agent.Marks().size(), 1u);
    const int face = agent.Marks().begin()->first;
    EXPECT_EQ(agent.Marks().at(face), 0.0f);
    const float h = 10.0f / 30.0f;
    EXPECT_EQ(agent.Path(wall, &faces, from, goal, 0.0f), 1);
    EXPECT_NEAR(agent.Marks().at(face), -(1.0f - h), 1e-4f);
    // Raised once per ageing cycle only.
    agent.Path(wall, &faces, from, goal, 0.0f);
    EXPECT_NEAR(agent.Marks().at(face), -(1.0f - h), 1e-4f);
    agent.Age(1.0f);   // three calls since the last ageing
    EXPECT_NEAR(agent.Marks().at(face), (1.0f - h) - 3 * 0.05f, 1e-4f);
    agent.Path(wall, &faces, from, goal, 0.0f);
    EXPECT_NEAR(agent.Marks().at(face), -(1.0f - h + (1.0f - h) - 0.15f), 1e-4f);
    // Never beyond 5.
    for (int i = 0; i < 20; ++i) {
        agent.Age(0.0f);
        agent.Path(wall, &faces, from, goal, 0.0f);
    }
    EXPECT_NEAR(agent.Marks().at(face), -5.0f, 1e-4f);
}

TEST_F(AgentWall, AFullTurnOfProbesFindsAWayAroundTheWall) {
    CAIAgent agent(100);
    int calls = 0;
    // 2 pi / (4 x 1/30) = 47.1: the 48th call closes the turn.
    for (; calls < 47; ++calls) {
        EXPECT_EQ(agent.Path(wall, &faces, from, goal, 1.0f / 30.0f), 1);
        EXPECT_EQ(agent.GetTarget().Length(), 0.0f);
    }
    agent.Path(wall, &faces, from, goal, 1.0f / 30.0f);
    const Vector3D target = agent.GetTarget();
    EXPECT_GT((target - goal).Length(), 1.0f);
    EXPECT_GT(target.Length(), 5.0f);
    // The way to the target is free of the wall, and it leads past the wall's nearer end.
    float normal[3];
    int attribute = 0;
    EXPECT_GT(kit::ShapeRayCast(wall, &from.x, &target.x, normal, &attribute), 1.0f);
    EXPECT_LT(target.z, 0.0f);
}

TEST_F(AgentWall, AProbeOfADisabledFaceIsNotScored) {
    for (const bool disabled : {false, true}) {
        faces.faces[0].disabled = faces.faces[1].disabled = disabled;
        CAIAgent agent(100);
        // Each call closes a turn: the target becomes the best point of the turn before.
        agent.Path(wall, &faces, from, goal, 1.6f);
        agent.Path(wall, &faces, from, goal, 1.6f);
        if (disabled) EXPECT_EQ(agent.GetTarget().Length(), 0.0f);
        else EXPECT_NEAR(agent.GetTarget().x, 9.0f, 1e-3f);   // pushed off the wall by the radius
    }
}

TEST_F(AgentWall, AnAgentAtItsGoalStaysThere) {
    CAIAgent agent(100);
    EXPECT_EQ(agent.Path(wall, &faces, goal, goal, 1.0f / 30.0f), 0);
    EXPECT_EQ((agent.GetTarget() - goal).Length(), 0.0f);
    EXPECT_TRUE(std::isfinite(agent.GetProbeAngle()));
}

TEST_F(PhysicsFixture, AgentsFromLua) {
    ASSERT_EQ(Run("aiagent(world, 'fish', 50) aiagent(world, 'fish', 999)"), 0);
    EXPECT_EQ(world->FindAgent("fish")->GetRadius(), 0.5f);
    EXPECT_EQ(Results("aiagent_target(world, 'fish')"), "0,0,0");
    EXPECT_EQ(Results("aiagent_target(world, 'shark')"), "");
    // No level yet: nothing to probe.
    EXPECT_EQ(Results("aiagent_path(world, 'fish', 0, 0, 0, 2000, 0, 0)"), "");
    ASSERT_EQ(Run("f = InsertObject('floor', 0, -5000, 0) geometry(world, f)"), 0);
    EXPECT_EQ(Results("aiagent_path(world, 'shark', 0, 0, 0, 2000, 0, 0)"), "");
    EXPECT_EQ(Results("aiagent_path(world, 'fish', 0, 0, 0, 2000, 0, 0)"), "1");
    // An open sea: once the turn is done the goal itself is the target, and the way stays direct.
    for (int i = 0; i < 47; ++i) ASSERT_EQ(Run("aiagent_path(world, 'fish', 0, 0, 0, 2000, 0, 0)"), 0);
    EXPECT_EQ(Results("aiagent_target(world, 'fish')"), "2000,0,0");
    EXPECT_EQ(Results("aiagent_path(world, 'fish', 0, 0, 0, 2000, 0, 0)"), "0");
    // The world's update ages the marks every frame.
    world->Update(engine.get());
    EXPECT_EQ(Results("aiagent_path(world, 'fish', 100, 0, 0, 100, 0, 0)"), "0");
    EXPECT_EQ(Results("aiagent_target(world, 'fish')"), "100,0,0");
}

}  // namespace
