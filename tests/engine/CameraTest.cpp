/*
 * Checks the engine's camera state through its public calls: the per-kind matrix store, how
 * setting the view derives the inverse view, camera position and frustum, how projections follow
 * the viewport, how LookAt consults a Lua LookAt_modifier, and how IntersectLine picks the nearest
 * level object. The Camera fixture starts each test with an engine that has no device. Restore
 * attaches a recording device of a given size and restores the engine's objects. Restart tears
 * everything down and builds a new engine, so one test can try several sizes. Lua runs script text
 * in the engine's host, and LuaNumber reads a global back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/TestObject.h"
#include "engine/vyxErrors.h"
#include "engine/vyxIntersectInfo.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/gfx/vyxRecordingDevice.h"
#include "script/host/vyxScriptHost.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/TestWindow.h"

extern "C" {
#include <lua.h>
}

using testsupport::HeadlessPlatform;
using testsupport::TempDir;

namespace {

// Compares all sixteen entries with a tolerance scaled by the expected entry's magnitude, so an
// entry of 250 allows 1e-4 * 250 = 0.025 of drift, while entries below 1 keep the plain 1e-4.
void ExpectMatrixClose(const Matrix4D& expected, const Matrix4D& actual, float tolerance = 1e-4f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected(r, c), actual(r, c), tolerance * std::max(1.0f, std::fabs(expected(r, c))))
                << "at " << r << "," << c;
}

// Uses a fixed absolute tolerance of 1e-3 per component, looser than the matrix check's base of
// 1e-4.
void ExpectVectorNear(const Vector3D& expected, const Vector3D& actual) {
    EXPECT_NEAR(expected.x, actual.x, 1e-3f);
    EXPECT_NEAR(expected.y, actual.y, 1e-3f);
    EXPECT_NEAR(expected.z, actual.z, 1e-3f);
}

// Builds the reference view that the engine's LookAt results are compared against, using D3DX with
// a fixed +Y up vector; the result is turned into a Matrix4D from its sixteen floats.
Matrix4D LookAtLH(const Vector3D& eye, const Vector3D& target) {
    const D3DXVECTOR3 from(eye.x, eye.y, eye.z), to(target.x, target.y, target.z), up(0, 1, 0);
    D3DXMATRIX m;
    D3DXMatrixLookAtLH(&m, &from, &to, &up);
    return Matrix4D(&m.m[0][0]);
}

// Flattens every frustum plane into x, y, z, w order, so two frustum states can be compared with
// one vector equality.
std::vector<float> Planes(CEngine& engine) {
    std::vector<float> planes;
    for (int i = 0; i < CFrustum::PlaneCount; ++i) {
        const kivMath::Vector4D& p = *engine.GetFrustum()->GetPlane(i);
        planes.insert(planes.end(), {p.x, p.y, p.z, p.w});
    }
    return planes;
}

class Camera : public ::testing::Test {
protected:
    void SetUp() override { engine = std::make_unique<CEngine>(); }
    // The engine is destroyed first, so the Direct3D object's Release must then drop its count to
    // zero; the window and graphics hooks are cleaned up afterwards.
    void TearDown() override {
        engine.reset();
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        if (window) DestroyWindow(window);
        vyxPlatform::gfx::ResetHooks();
    }

    // A fresh engine without a device.
    void Restart() {
        // Calls TearDown directly, so the zero-reference check and the hook reset also run between
        // cases; the pointers are cleared so the real TearDown at the end does not release or
        // destroy them a second time.
        TearDown();
        window = nullptr;
        d3d = nullptr;
        engine = std::make_unique<CEngine>();
    }
    // Gives the engine a recording device of that back-buffer size and makes its objects.
    void Restore(UINT width, UINT height) {
        vyxPlatform::gfx::ResetHooks();
        // Recording devices must be switched on before CreateDevice, otherwise the dynamic_cast
        // below yields null and the assert fails.
        vyxPlatform::gfx::UseRecordingDevices(true);
        window = CreateTestWindow("Camera", static_cast<int>(width), static_cast<int>(height));
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_TRUE(engine->CreateDevice(d3d, WindowedParams(window, width, height), 0,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING));
        // The reset that RestoreAll performs sets the default states the projection test reads.
        ASSERT_TRUE(engine->RestoreAll());
        recorder = dynamic_cast<vyxPlatform::gfx::CRecordingDevice*>(engine->GetDevice());
        ASSERT_NE(recorder, nullptr);
    }
    // The length comes from strlen, so code must be NUL-terminated; "test" names the chunk.
    void Lua(const char* code) { engine->GetScriptHost()->RunBuffer(engine.get(), code, std::strlen(code), "test"); }
    // Pushes the global, converts it with lua_tonumber, which gives 0 for nil or a non-number, and
    // pops it so the Lua stack is left as it was.
    double LuaNumber(const char* name) {
        lua_State* L = engine->GetScriptHost()->GetLuaState();
        lua_getglobal(L, name);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    // Creates and switches to an empty level named sea only on first use, so repeated calls in one
    // test share the same level.
    CLevel* Level() {
        if (!engine->GetLevel()) {
            engine->LoadEmptyLevel("sea");
            engine->SwitchLevel("sea");
        }
        return engine->GetLevel();
    }

    HeadlessPlatform platform;
    TempDir dir;
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    std::unique_ptr<CEngine> engine;
    vyxPlatform::gfx::CRecordingDevice* recorder = nullptr;
};

// The product of a 0.3-radian Y rotation and a translation to (12, -4, 250), so tests see both
// rotation and offset terms.
const Matrix4D kPlace = Matrix4D::RotationY(0.3f) * Matrix4D::Translation(12, -4, 250);

}  // namespace

// Each kind gets a distinct matrix by scaling x by 1 + kind, so a store that mixed kinds up would
// fail; GetMatrix and FindMatrix must also return the same pointer.
TEST_F(Camera, EveryMatrixKindIsSetAndReadBack) {
    for (int kind = CEngine::MATRIX_WORLD; kind < CEngine::MATRIX_KINDS; ++kind) {
        const Matrix4D m = kPlace * Matrix4D::Scaling(1.0f + kind, 1, 1);
        engine->SetMatrix(kind, m);
        ExpectMatrixClose(m, *engine->GetMatrix(kind));
        EXPECT_EQ(engine->GetMatrix(kind), engine->FindMatrix(kind));
    }
}

TEST_F(Camera, AnUnknownMatrixKindThrowsOnGetIsIgnoredOnSetAndFoundNowhere) {
    // Tries both out-of-range neighbours and a far value. FindMatrix gives null, GetMatrix throws
    // ErrorInvalidParam naming an invalid matrix type, and SetMatrix leaves every known kind at
    // identity.
    for (int kind : {-1, int{CEngine::MATRIX_KINDS}, 1000}) {
        EXPECT_EQ(engine->FindMatrix(kind), nullptr);
        try {
            engine->GetMatrix(kind);
            ADD_FAILURE() << "no throw for kind " << kind;
        } catch (const vyxLib::ErrorInvalidParam& e) {
            EXPECT_NE(std::string(e.what()).find("Invalid matrix type"), std::string::npos);
        }
        engine->SetMatrix(kind, kPlace);
        for (int k = CEngine::MATRIX_WORLD; k < CEngine::MATRIX_KINDS; ++k)
            ExpectMatrixClose(Matrix4D(1.0f), *engine->GetMatrix(k));
    }
}

// Setting the view must also derive the inverse view, take the camera position from the inverse's
// translation, and rebuild the frustum from view times projection. The plane w terms are checked
// to 1e-3, the others to 1e-4.
TEST_F(Camera, SettingTheViewPlacesTheCameraAndItsFrustum) {
    engine->SetMatrix(CEngine::MATRIX_VIEW, kPlace);
    ExpectMatrixClose(kPlace.GetInverse(), *engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW));
    ExpectVectorNear(kPlace.GetInverse().GetPosition(), *engine->GetCameraPos());
    CFrustum expected;
    expected.FromMatrix(kPlace * *engine->GetMatrix(CEngine::MATRIX_PROJECTION));
    for (int i = 0; i < CFrustum::PlaneCount; ++i) {
        const kivMath::Vector4D& want = *expected.GetPlane(i);
        const kivMath::Vector4D& got = *engine->GetFrustum()->GetPlane(i);
        EXPECT_NEAR(want.x, got.x, 1e-4f);
        EXPECT_NEAR(want.y, got.y, 1e-4f);
        EXPECT_NEAR(want.z, got.z, 1e-4f);
        EXPECT_NEAR(want.w, got.w, 1e-3f);
    }
}

TEST_F(Camera, ALockedFrustumKeepsFrustumAndCameraPositionWhileTheViewChanges) {
    engine->SetMatrix(CEngine::MATRIX_VIEW, kPlace);
    const std::vector<float> planes = Planes(*engine);
    const Vector3D position = *engine->GetCameraPos();
    // While the frustum is locked, view, projection and LookAt changes must leave the planes and
    // the reported camera position as they were. The matrices themselves still change, so the
    // inverse view follows LookAt's eye at (1, 2, 3).
    engine->SetFrustumLocked(true);
    const Matrix4D moved = Matrix4D::Translation(500, 0, 0);
    engine->SetMatrix(CEngine::MATRIX_VIEW, moved);
    engine->SetProjection(45, 1, 100);
    engine->LookAt(Vector3D(1, 2, 3), Vector3D(0, 0, 0), 0);
    EXPECT_EQ(planes, Planes(*engine));
    ExpectVectorNear(position, *engine->GetCameraPos());
    ExpectVectorNear(Vector3D(1, 2, 3), engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW)->GetPosition());
    // After unlocking, the next view set refreshes both: a view translated by (500, 0, 0) puts the
    // camera at its inverse, (-500, 0, 0).
    engine->SetFrustumLocked(false);
    engine->SetMatrix(CEngine::MATRIX_VIEW, moved);
    ExpectVectorNear(Vector3D(-500, 0, 0), *engine->GetCameraPos());
    EXPECT_NE(planes, Planes(*engine));
}

TEST_F(Camera, ProjectionAspectFollowsTheViewport) {
    struct Case {
        UINT width, height;
        float aspect;
    };
    // 800 / 600 gives the 4:3 aspect and 1024 / 600 gives 1.7066667; each size rebuilds the engine
    // and restores at that back-buffer size.
    for (const Case& c : {Case{800, 600, 4.0f / 3.0f}, Case{1024, 600, 1.7066667f}}) {
        SCOPED_TRACE(c.width);
        Restart();
        Restore(c.width, c.height);
        // The reset's default states build the projection from 60 degrees, 5 and 20000.
        const Matrix4D& p = *engine->GetMatrix(CEngine::MATRIX_PROJECTION);
        // A 60-degree vertical field gives a y scale of cot(30 degrees), about 1.732; the x scale
        // divides that by the aspect, for example 1.732 / (4/3) = 1.299.
        const float yScale = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
        EXPECT_NEAR(yScale, p(1, 1), 1e-4f);
        EXPECT_NEAR(yScale / c.aspect, p(0, 0), 1e-4f);
        ExpectMatrixClose(engine->GetMainProjection(), p);
    }
}

TEST_F(Camera, WithoutAViewportTheAspectIsFourToThree) {
    // With no device, SetProjection uses a 4:3 aspect: a 90-degree field gives a y scale of cot(45
    // degrees) = 1 and an x scale of 1 / (4/3) = 0.75.
    engine->SetProjection(90, 1, 101);
    const Matrix4D& p = *engine->GetMatrix(CEngine::MATRIX_PROJECTION);
    EXPECT_NEAR(1.0f, p(1, 1), 1e-5f);
    EXPECT_NEAR(0.75f, p(0, 0), 1e-5f);
}

TEST_F(Camera, TheSecondProjectionPullsBothPlanesBack) {
    const float nearPlane = 10, farPlane = 20010;
    engine->SetProjection(60, nearPlane, farPlane);
    // The second projection moves both planes out by 5e-6 of the depth range, here to 10.1 and
    // 20010.1, while its x scale stays identical to the main one.
    const float d = (farPlane - nearPlane) * 5e-6f;   // 0.1
    struct Case {
        const Matrix4D* projection;
        float zn, zf;
    };
    for (const Case& c : {Case{&engine->GetMainProjection(), nearPlane, farPlane},
                          Case{&engine->GetSecondProjection(), nearPlane + d, farPlane + d}}) {
        // These are the left-handed depth terms zf / (zf - zn) and -zn * zf / (zf - zn).
        EXPECT_NEAR(c.zf / (c.zf - c.zn), (*c.projection)(2, 2), 1e-6f);
        EXPECT_NEAR(-c.zn * c.zf / (c.zf - c.zn), (*c.projection)(3, 2), 1e-3f);
        EXPECT_EQ(engine->GetMainProjection()(0, 0), (*c.projection)(0, 0));
    }
}

TEST_F(Camera, ApplyTransformsSetsWorldViewAndProjectionOnTheDevice) {
    Restore(640, 480);
    engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D::Translation(1, 2, 3));
    engine->SetMatrix(CEngine::MATRIX_VIEW, kPlace);
    // Clears the log so the SetTransform calls made during restore are not counted.
    recorder->ClearCalls();
    engine->ApplyTransforms(engine->GetDevice());
    std::vector<std::string> calls;
    for (const std::string& call : recorder->Calls())
        if (call.rfind("SetTransform(", 0) == 0) calls.push_back(call);
    // ApplyTransforms must issue exactly world, view and projection, in that order; afterwards the
    // device must report the engine's own matrices.
    EXPECT_EQ((std::vector<std::string>{"SetTransform(WORLD)", "SetTransform(VIEW)", "SetTransform(PROJECTION)"}),
              calls);
    struct Case {
        D3DTRANSFORMSTATETYPE state;
        int kind;
    };
    for (const Case& c : {Case{D3DTS_WORLD, CEngine::MATRIX_WORLD}, Case{D3DTS_VIEW, CEngine::MATRIX_VIEW},
                          Case{D3DTS_PROJECTION, CEngine::MATRIX_PROJECTION}}) {
        D3DMATRIX m;
        ASSERT_EQ(engine->GetDevice()->GetTransform(c.state, &m), D3D_OK);
        ExpectMatrixClose(*engine->GetMatrix(c.kind), Matrix4D(&m.m[0][0]));
    }
}

TEST_F(Camera, LookAtPlacesTheCameraAndRollsAboutTheViewingAxis) {
    const Vector3D eye(10, 20, -30), target(0, 5, 40);
    engine->LookAt(eye, target, 0.5f);
    // The roll multiplies the plain look-at view by a Z rotation of the roll angle, and the eye
    // becomes the camera position.
    ExpectMatrixClose(LookAtLH(eye, target) * Matrix4D::RotationZ(0.5f), *engine->GetMatrix(CEngine::MATRIX_VIEW));
    ExpectVectorNear(eye, *engine->GetCameraPos());
    // The roll keeps the camera's viewing direction.
    const Matrix4D& inverse = *engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW);
    // The inverse view's third row is the camera's forward axis in world space. It must match the
    // normalized eye-to-target direction, so the roll turned the camera only about that axis.
    Vector3D forward(inverse(2, 0), inverse(2, 1), inverse(2, 2));
    Vector3D wanted = target - eye;
    wanted.Normalize();
    ExpectVectorNear(wanted, forward);
}

TEST_F(Camera, LookAtModifierReplacesTheSixValues) {
    lua_State* L = engine->GetScriptHost()->GetLuaState();
    const int top = lua_gettop(L);
    // The modifier's six results replace the coordinates. The eye x becomes 1 + 1 = 2, and the
    // non-number 'far' ends up as target z 0, giving a target of (4, 5, 0). The Lua stack top must
    // be unchanged afterwards.
    Lua("function LookAt_modifier(ex, ey, ez, tx, ty, tz) return ex + 1, ey, ez, tx, ty, 'far' end");
    engine->LookAt(Vector3D(1, 2, 3), Vector3D(4, 5, 6), 0);
    ExpectMatrixClose(LookAtLH(Vector3D(2, 2, 3), Vector3D(4, 5, 0)), *engine->GetMatrix(CEngine::MATRIX_VIEW));
    EXPECT_EQ(top, lua_gettop(L));
}

TEST_F(Camera, AFailingLookAtModifierLeavesTheRequestedCamera) {
    lua_State* L = engine->GetScriptHost()->GetLuaState();
    const int top = lua_gettop(L);
    // An absent modifier and one that raises an error both leave LookAt using its own arguments,
    // with the stack balanced either way.
    for (const char* script : {"LookAt_modifier = nil", "function LookAt_modifier() error('broken') end"}) {
        SCOPED_TRACE(script);
        Lua(script);
        engine->LookAt(Vector3D(1, 2, 3), Vector3D(4, 5, 6), 0);
        ExpectMatrixClose(LookAtLH(Vector3D(1, 2, 3), Vector3D(4, 5, 6)), *engine->GetMatrix(CEngine::MATRIX_VIEW));
        EXPECT_EQ(top, lua_gettop(L));
    }
}

TEST_F(Camera, LookAtDuringFreeFlyChangesNothingAndSkipsTheModifier) {
    engine->LookAt(Vector3D(1, 2, 3), Vector3D(4, 5, 6), 0);
    const Matrix4D view = *engine->GetMatrix(CEngine::MATRIX_VIEW);
    Lua("calls = 0\nfunction LookAt_modifier(...) calls = calls + 1 return ... end");
    // While free fly is on, LookAt leaves the view alone and never calls the modifier.
    // ToggleFreeFly returns the new state, so the call after it reaches the modifier exactly once.
    EXPECT_TRUE(engine->ToggleFreeFly());
    engine->LookAt(Vector3D(100, 0, 0), Vector3D(0, 0, 0), 1);
    ExpectMatrixClose(view, *engine->GetMatrix(CEngine::MATRIX_VIEW));
    EXPECT_EQ(0, LuaNumber("calls"));
    EXPECT_FALSE(engine->ToggleFreeFly());
    engine->LookAt(Vector3D(100, 0, 0), Vector3D(0, 0, 0), 1);
    EXPECT_EQ(1, LuaNumber("calls"));
    const std::string log = dir.Read("log.txt");
    const size_t enabled = log.find("Free fly enabled\n");
    ASSERT_NE(enabled, std::string::npos);
    // The disabled line is searched for only after the enabled one, so their order is checked too.
    EXPECT_NE(log.find("Free fly disabled\n", enabled), std::string::npos);
}

TEST_F(Camera, IntersectLineFillsTheNearestHitWhateverTheOrder) {
    CLevel* level = Level();
    // Two obstacles that report hits at z 10 and z 30 are added in both orders, and the nearer one
    // must win each time. FlushPending applies the queued adds, and later the queued removals,
    // around the query.
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst);
        auto* near = new TestObject();
        auto* far = new TestObject();
        near->obstacle = far->obstacle = true;
        near->hitAt = Vector3D(0, 0, 10);
        far->hitAt = Vector3D(0, 0, 30);
        for (TestObject* object : nearFirst ? std::vector{near, far} : std::vector{far, near})
            engine->AddObject(object, level, true);
        level->FlushPending(engine.get());
        CIntersectInfo hit;
        EXPECT_TRUE(engine->IntersectLine(engine.get(), hit, Vector3D(0, 0, 0), Vector3D(0, 0, 100)));
        EXPECT_EQ(near, hit.object);
        ExpectVectorNear(Vector3D(0, 0, 10), hit.point);
        engine->RemoveObject(near, level);
        engine->RemoveObject(far, level);
        level->FlushPending(engine.get());
    }
}

TEST_F(Camera, IntersectLineWithoutLevelOrHitReportsNothing) {
    CIntersectInfo hit;
    // With no level at all the result is false. Then a hit at z 500, past the segment end at z
    // 100, also gives false and leaves the info empty: a null object and triangle -1.
    EXPECT_FALSE(engine->IntersectLine(engine.get(), hit, Vector3D(0, 0, 0), Vector3D(0, 0, 100)));
    auto* beyond = new TestObject();
    beyond->obstacle = true;
    beyond->hitAt = Vector3D(0, 0, 500);   // past the end of the segment
    engine->AddObject(beyond, Level(), true);
    Level()->FlushPending(engine.get());
    EXPECT_FALSE(engine->IntersectLine(engine.get(), hit, Vector3D(0, 0, 0), Vector3D(0, 0, 100)));
    EXPECT_EQ(nullptr, hit.object);
    EXPECT_EQ(-1, hit.triangle);
}
