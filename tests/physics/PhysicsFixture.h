// A physics world made by include("newton.dll") in a level of a recording-device engine, with the
// script functions registered and models written by code: a 100-unit cube, a flat quad and a large
// floor. The world is stepped directly at a fixed frame time.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "physics/vyxBodyData.h"
#include "physics/vyxPhysicsCallbacks.h"
#include "physics/vyxPhysicsWorld.h"
#include "script/ObjectScriptFixture.h"
#include "script/ScriptFunctionsFixture.h"

namespace physicstest {

using modeltest::CPmWriter;

// A box of half sizes hx, hy, hz centred on the origin, faces wound outward.
inline CPmWriter Block(float hx, float hy, float hz) {
    CPmWriter pm;
    for (int i = 0; i < 8; ++i) pm.AddVertex(i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz);
    static const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        pm.AddTriangle(f[0], f[1], f[2], 0, {0, 0, 1, 0, 1, 1});
        pm.AddTriangle(f[0], f[2], f[3], 0, {0, 0, 1, 1, 0, 1});
    }
    pm.AddMaterial("crate");
    return pm;
}

inline CPmWriter Cube(float h) { return Block(h, h, h); }

// A square floor of half size h at height y, two triangles.
inline CPmWriter Floor(float h, float y = 0.0f) {
    CPmWriter pm;
    pm.AddVertex(-h, y, -h);
    pm.AddVertex(h, y, -h);
    pm.AddVertex(h, y, h);
    pm.AddVertex(-h, y, h);
    pm.AddTriangle(0, 2, 1, 0, {0, 0, 1, 1, 1, 0});
    pm.AddTriangle(0, 3, 2, 0, {0, 0, 0, 1, 1, 1});
    pm.AddMaterial("sand");
    return pm;
}

class PhysicsFixture : public scripttest::ObjectScriptFixture {
protected:
    void SetUp() override {
        scripttest::ObjectScriptFixture::SetUp();
        WriteModel("cube", Cube(50));
        WriteModel("quad");
        WriteModel("floor", Floor(2000));
        WriteModel("plank", Block(50, 20, 100));
        ASSERT_EQ(Run("world = include('newton.dll')"), 0);
        world = dynamic_cast<CPhysicsWorld*>(Handle("world"));
        ASSERT_NE(world, nullptr);
        SetFrameTime(1.0f / 30.0f);
    }
    void TearDown() override {
        vyxLib::SetPhysicsGravity(980.0f);
        scripttest::ObjectScriptFixture::TearDown();
    }

    void SetFrameTime(float dt) {
        for (int i = 0; i < 60; ++i) engine->SmoothFrameTime(dt);
    }
    // Steps the world for about `seconds` at the frame time.
    void Step(float seconds) {
        const float dt = engine->GetFrameTime();
        for (float t = 0; t < seconds - 1e-4f; t += dt) world->Update(engine.get());
    }
    vyxPlatform::physics::CKitBody* Body(const std::string& expression) {
        CEngineObject* object = Handle(expression);
        return object && object->AsTransformable() ? world->FindBody(object->AsTransformable()) : nullptr;
    }
    CBodyData* Data(const std::string& expression) { return CBodyData::Of(Body(expression)); }
    // The object's world position.
    Vector3D Where(const std::string& expression) {
        CEngineObject* object = Handle(expression);
        return object && object->AsTransformable() ? object->AsTransformable()->GetWorldMatrix()->GetPosition()
                                                   : Vector3D(-1e9f, -1e9f, -1e9f);
    }
    // The body's own position in scene units.
    Vector3D BodyAt(const std::string& expression) {
        Matrix4D m;
        vyxPlatform::physics::BodyGetMatrix(Body(expression), m.Data());
        return m.GetPosition() * 100.0f;
    }
    std::vector<double> Numbers(const std::string& expression) {
        return scripttest::CallNumbers(L(), expression);
    }
    // A call and the line it logs.
    struct SLoggedCall {
        const char* call;
        const char* line;
    };
    // Each call is refused: it returns nothing and logs its line.
    void ExpectRefused(const std::vector<SLoggedCall>& refusals) {
        for (const SLoggedCall& r : refusals) {
            SCOPED_TRACE(r.call);
            EXPECT_EQ(Results(r.call), "");
            EXPECT_TRUE(Logged(r.line));
        }
    }
    // A cube `box` resting on a static `slab` at -1000, stepped until the kit has put it to sleep.
    void SleepBoxOnSlab() {
        ASSERT_EQ(Run("slab = InsertObject('floor', 0, -1000, 0) newbox(world, slab, 0)"
                      " box = InsertObject('cube', 0, -930, 0) newbox(world, box, 1)"),
                  0);
        Step(3.0f);
        ASSERT_TRUE(vyxPlatform::physics::IsBodyFrozen(Body("box")));
    }

    CPhysicsWorld* world = nullptr;
};

}  // namespace physicstest
