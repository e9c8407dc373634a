// Particle sources: definition files read through the writer, spawning in the generator's order
// and through a Lua creation function, integration, emission and its catch-up, the sprites, bolts
// and ribbons handed to the sorted triangles, and the script functions that drive a source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "content/textures/vyxTexture.h"
#include "engine/vyxCommandArgs.h"
#include "engine/vyxLevel.h"
#include "environment/effects/EffectFixture.h"
#include "environment/water/vyxWater.h"
#include "math/vyxMathFunctions.h"

namespace {

using effecttest::CParticleWriter;
using effecttest::EffectFixture;
using effecttest::Near;
using vyxPlatform::CRandom;

// Reads the corner's position through the triangle's firstVertex, the index of its first vertex in
// the shared vertex list.
Vector3D VertexAt(const CSortedTriangles& sorted, int triangle, int corner) {
    const CSortedTriangles::SVertex& v = sorted.GetVertex(sorted.GetTriangle(triangle).firstVertex + corner);
    return Vector3D(v.x, v.y, v.z);
}

// Returns six floats, u then v for each of the triangle's three corners, in corner order.
std::vector<float> UVs(const CSortedTriangles& sorted, int triangle) {
    std::vector<float> uv;
    for (int corner = 0; corner < 3; ++corner) {
        const CSortedTriangles::SVertex& v = sorted.GetVertex(sorted.GetTriangle(triangle).firstVertex + corner);
        uv.push_back(v.u);
        uv.push_back(v.v);
    }
    return uv;
}

class ParticleSources : public EffectFixture {
protected:
    // Registering "spark" lets every definition below find its sprite in the registry; a travel
    // distance of 1e6 keeps particles alive in tests that are not about dying.
    void SetUp() override {
        EffectFixture::SetUp();
        // A sprite the engine's registry already holds, as every definition below names it.
        engine->RegisterTexture(new CTexture(std::string("spark")));
        definition.sprite = "spark";
        definition.travelDistance = 1.0e6f;
    }
    void TearDown() override {
        // The loose source is destroyed first, before the fixture's own teardown runs.
        loose.reset();
        EffectFixture::TearDown();
    }

    // A source outside any level on `definition`, its sprite set up and its burst emitted.
    CParticleSource& Loose() {
        // Each call replaces and so destroys the previous loose source; a test that loops over
        // cases gets a fresh source, with the current definition, on each pass.
        loose = std::make_unique<CParticleSource>();
        loose->SetDefinition(definition);
        loose->InitialUpdate(engine.get(), level);
        return *loose;
    }
    // One particle at `position` of the given size, not spinning.
    CParticle& Add(CParticleSource& source, const Vector3D& position, float width = 40.0f, float height = 20.0f) {
        CParticle p;
        p.position = position;
        p.width = width;
        p.height = height;
        source.Particles().push_back(p);
        return source.Particles().back();
    }
    int Draw(CParticleSource& source) {
        // The queue is cleared before rendering, so the count returned and the triangle indices
        // read afterwards all start at 0.
        Sorted().Clear();
        return source.Render(Device(), engine.get());
    }
    // Inserts "src" from a file written with `writer`.
    CParticleSource* Insert(const CParticleWriter& writer, const std::string& arguments = "") {
        WriteDefinition("fx/test.par", writer);
        // The C++ literal becomes fx\\test.par in Lua and fx\test.par once Lua reads it; a script
        // error gives a non-zero Run result, and the helper then returns nullptr.
        if (Run("src = InsertParticleSource('fx\\\\test.par'" + arguments + ")") != 0) return nullptr;
        return Source("src");
    }
    // Inserts "src" following the model object "obj" made at (100, 0, 0), then runs `chunk`.
    CParticleSource* InsertFollowing(const std::string& chunk) {
        WriteModel("boat");
        // Each step runs only if the one before it succeeded, so any failure along the way gives
        // nullptr.
        CParticleSource* source = Run("obj = InsertObject('boat', 100, 0, 0)") == 0 ? Insert(Writer()) : nullptr;
        return source && Run("SetParent(src, obj)\n" + chunk) == 0 ? source : nullptr;
    }
    // A definition of the registered sprite, travelling far; with a rate, and speeds when given.
    CParticleWriter Writer(int rate = 1, float speed = -1) const {
        CParticleWriter w;
        w.sprite = "spark";
        w.travelDistance = 1.0e6f;
        w.rate = rate;
        if (speed >= 0) w.minSpeed = w.maxSpeed = speed;
        return w;
    }

    SParticleDefinition definition;
    std::unique_ptr<CParticleSource> loose;
};

// ---------------------------------------------------------------------------------------------
// Definition files

TEST_F(ParticleSources, AFullDefinitionReadsBackEveryField) {
    CParticleWriter w;
    w.minWidth = 1, w.minHeight = 2, w.maxWidth = 3, w.maxHeight = 4;
    w.burst = 5, w.flags = 1, w.rate = 6;
    w.direction[0] = 0.5f, w.direction[1] = -1, w.direction[2] = 2;
    w.spread = 7, w.gravity = -8, w.blend = 0, w.fade = 3, w.angleRange = 9;
    w.sprite = "fx\\smoke.tga";
    w.travelDistance = 10, w.minSpeed = 11, w.maxSpeed = 12;
    w.colour[0] = 13, w.colour[1] = 14, w.colour[2] = 15;
    WriteDefinition("full.par", w);

    SParticleDefinition d;
    ASSERT_TRUE(vyxLib::LoadParticleDefinition("full.par", d));
    EXPECT_EQ(std::vector<float>({d.minWidth, d.minHeight, d.maxWidth, d.maxHeight}), std::vector<float>({1, 2, 3, 4}));
    EXPECT_EQ(d.burst, 5);
    EXPECT_TRUE(d.IsFlat());
    EXPECT_EQ(d.rate, 6);
    EXPECT_TRUE(Near(d.direction, Vector3D(0.5f, -1, 2), 0));
    EXPECT_EQ(d.spread, 7);
    EXPECT_EQ(d.gravity, -8);
    EXPECT_EQ(d.blend, 0);
    EXPECT_EQ(d.fade, 3);
    EXPECT_EQ(d.angleRange, 9);
    EXPECT_EQ(d.sprite, "fx\\smoke.tga");
    // The sprite's texture name drops both the folder and the extension: "fx\\smoke.tga" gives
    // "smoke".
    EXPECT_EQ(d.SpriteTextureName(), "smoke");
    EXPECT_EQ(d.travelDistance, 10);
    EXPECT_EQ(d.minSpeed, 11);
    EXPECT_EQ(d.maxSpeed, 12);
    // The channels 13, 14 and 15 pack as 0x0D, 0x0E and 0x0F under a full alpha byte.
    EXPECT_EQ(d.PackedColour(), 0xFF0D0E0Fu);
}

TEST_F(ParticleSources, AShortFileKeepsTheDefaultsBeyondItsEnd) {
    CParticleWriter w;
    w.minWidth = 1, w.rate = 6, w.direction[0] = 3, w.spread = 7, w.sprite = "smoke";
    w.Cut(40);   // up to the direction, without the spread
    WriteDefinition("short.par", w);

    SParticleDefinition d;
    ASSERT_TRUE(vyxLib::LoadParticleDefinition("short.par", d));
    const SParticleDefinition defaults;
    EXPECT_EQ(d.minWidth, 1);
    EXPECT_EQ(d.rate, 6);
    EXPECT_EQ(d.direction.x, 3);
    EXPECT_EQ(d.spread, defaults.spread);
    // The name written as "smoke" lay past the cut, so it is not read.
    EXPECT_EQ(d.sprite, "fire");
    EXPECT_EQ(d.travelDistance, defaults.travelDistance);
    // The colour fields lay past the cut as well, which leaves zero channels under a full alpha.
    EXPECT_EQ(d.PackedColour(), 0xFF000000u);

    // An empty file still loads, and its rate reads as 1.
    dir.Write("empty.par", "");
    ASSERT_TRUE(vyxLib::LoadParticleDefinition("empty.par", d));
    EXPECT_EQ(d.rate, 1);
    EXPECT_FALSE(vyxLib::LoadParticleDefinition("missing.par", d));
}

TEST_F(ParticleSources, ANameWithoutTerminatorStopsAtTheEndOfItsField) {
    CParticleWriter w;
    // FillName fills the whole name field with no terminator. The name reads as 256 characters,
    // and travelDistance, which comes after the field, still reads 77.
    w.FillName('x');
    w.travelDistance = 77;
    WriteDefinition("long.par", w);
    SParticleDefinition d;
    ASSERT_TRUE(vyxLib::LoadParticleDefinition("long.par", d));
    EXPECT_EQ(d.sprite, std::string(256, 'x'));
    EXPECT_EQ(d.travelDistance, 77);
}

TEST_F(ParticleSources, RatesReadAsGivenUpToTheCap) {
    CParticleWriter w;
    // A negative rate is kept exactly as written; only rates above the cap are changed, which the
    // next file checks.
    w.rate = -5;
    WriteDefinition("negative.par", w);
    w.rate = 2000000000;
    WriteDefinition("huge.par", w);
    SParticleDefinition d;
    ASSERT_TRUE(vyxLib::LoadParticleDefinition("negative.par", d));
    EXPECT_EQ(d.rate, -5);
    ASSERT_TRUE(vyxLib::LoadParticleDefinition("huge.par", d));
    // The cap is 10000, as the logged line states.
    EXPECT_EQ(d.rate, SParticleDefinition::kMaxRate);
    EXPECT_TRUE(Logged("Particle definition huge.par: rate 2000000000 capped at 10000"));
}

TEST_F(ParticleSources, AFileIsReadOncePerPathForTheProcess) {
    CParticleWriter w;
    w.burst = 3;
    WriteDefinition("fx/once.par", w);
    SParticleDefinition d;
    // The first load fixes what this path gives for the rest of the process, so rewriting the file
    // with burst 9 is not seen.
    ASSERT_TRUE(vyxLib::LoadParticleDefinition("fx/once.par", d));
    w.burst = 9;
    WriteDefinition("fx/once.par", w);
    ASSERT_TRUE(vyxLib::LoadParticleDefinition("fx/once.par", d));
    EXPECT_EQ(d.burst, 3) << "the changed file is not seen";
    // Another spelling of the path is another entry: the file is read again.
    ASSERT_TRUE(vyxLib::LoadParticleDefinition("fx\\once.par", d));
    EXPECT_EQ(d.burst, 9);
}

// ---------------------------------------------------------------------------------------------
// InsertParticleSource

TEST_F(ParticleSources, InsertingPlacesTheSourceStartsItsTimersAndEmitsItsBurst) {
    CParticleWriter w = Writer(0);
    w.burst = 4;
    // Position (10, 20, 30), then three zeros, then scale (2, 2, 2), then 1.5, 3 and 9; the 1.5 is
    // the delay, as the comment below says.
    CParticleSource* source = Insert(w, ", 10, 20, 30, 0, 0, 0, 2, 2, 2, 1.5, 3, 9");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(level->Contains(source));
    EXPECT_EQ(source->Particles().size(), 4u);
    EXPECT_TRUE(Near(source->GetPlacement().GetPosition(), Vector3D(10, 20, 30)));
    EXPECT_TRUE(Near(source->GetPlacement().GetScale(), Vector3D(2, 2, 2)));
    // The script sees the position as three results.
    ASSERT_EQ(Results("GetPosition(src)"), "10,20,30");
    ASSERT_NE(source->GetSprite(), nullptr);
    EXPECT_EQ(source->GetSprite()->GetName(), "spark");

    // The delay of 1.5 s holds emission back: nothing moves in the first update.
    const Vector3D before = source->Particles()[0].position;
    // One second is still inside the 1.5 s delay, so the first update moves nothing.
    SetFrameTime(1.0f);
    source->Update(engine.get());
    EXPECT_TRUE(Near(source->Particles()[0].position, before, 0));
}

TEST_F(ParticleSources, TheSpriteComesFromTheSpriteFolderWithoutFolderOrExtension) {
    WritePicture("Textures/Sprite", "smoke");
    CParticleWriter w;
    w.sprite = "fx\\smoke.tga";
    CParticleSource* source = Insert(w);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->GetSprite(), nullptr);
    EXPECT_EQ(source->GetSprite()->GetName(), "smoke");
    // The loaded sprite is also entered in the engine's registry under its stripped name.
    EXPECT_EQ(engine->FindTexture("smoke"), source->GetSprite());
}

TEST_F(ParticleSources, InsertionFailsWithoutALevelOrAFile) {
    // A missing file makes the call return 0 and log a line naming the file.
    EXPECT_EQ(Results("InsertParticleSource('nothing.par')"), "0");
    EXPECT_TRUE(Logged("Can't start nothing.par"));
    level->FlushPending(engine.get());
    EXPECT_EQ(level->GetObjectCount(), 0u) << "nothing joined the level";
    // With the level unloaded, a file that exists does not help: the call returns 0 and logs the
    // missing level.
    ASSERT_TRUE(engine->UnloadLevel("sea"));
    level = nullptr;
    WriteDefinition("fx/test.par", Writer());
    EXPECT_EQ(Results("InsertParticleSource('fx\\\\test.par')"), "0");
    EXPECT_TRUE(Logged("Can't insert particle source in NULL level"));
}

// ---------------------------------------------------------------------------------------------
// Spawning

TEST_F(ParticleSources, SpawningDrawsFromTheGeneratorInItsOrder) {
    definition.minWidth = 10, definition.maxWidth = 20, definition.minHeight = 30, definition.maxHeight = 60;
    definition.spread = 90, definition.angleRange = 360, definition.minSpeed = 30, definition.maxSpeed = 50;
    CParticleSource& source = Loose();
    source.SetEmitterPosition(Vector3D(1, 2, 3));

    // The twelve draws are taken ahead of time and the generator is then reseeded, so Spawn sees
    // the same sequence the test reads with r.
    CRandom::Seed(1234);
    std::vector<float> r;
    for (int i = 0; i < 12; ++i) r.push_back(static_cast<float>(CRandom::Next()));
    CRandom::Seed(1234);
    source.Spawn(engine.get(), 1);
    ASSERT_EQ(source.Particles().size(), 1u);
    const CParticle& p = source.Particles()[0];
    // m(i) maps draw i into the range [0, 255), which each expected value below scales as a
    // fraction of 255.
    const auto m = [&](int i) { return std::fmod(r[i], 255.0f); };

    // Draw 0 gives the angle as a share of 360 degrees, in radians; for example, m = 127.5 gives
    // 180 degrees, which is pi.
    EXPECT_NEAR(p.angle, m(0) / 255.0f * 360.0f * std::numbers::pi_v<float> / 180.0f, 1e-5f);
    const float spin = m(1) * 20.0f / 255.0f;
    // Draw 1 gives the spin's size, up to 20, and draw 2 modulo 100 gives its sign: above 50 means
    // negative.
    EXPECT_NEAR(p.spin, std::fmod(r[2], 100.0f) > 50 ? -spin : spin, 1e-4f);
    Vector3D d(m(3) / 255.0f - 0.5f, m(4) / 255.0f - 0.5f, m(5) / 255.0f - 0.5f);
    // Draws 3 to 5 give a random direction, which is made one long, weighted 0.25 against straight
    // up, and normalized again.
    d = (d.GetNormalized() * 0.25f + Vector3D(0, 1, 0)).GetNormalized();
    // Each axis gets its own speed between 30 and 50, from draws 6, 7 and 8.
    const Vector3D speeds(30 + m(6) * 20 / 255, 30 + m(7) * 20 / 255, 30 + m(8) * 20 / 255);
    EXPECT_TRUE(Near(p.velocity, Vector3D(d.x * speeds.x, d.y * speeds.y, d.z * speeds.z)));
    EXPECT_NEAR(p.width, 10 + m(9) * 10 / 255, 1e-4f);
    EXPECT_NEAR(p.height, 30 + m(10) * 30 / 255, 1e-4f);
    EXPECT_TRUE(Near(p.position, Vector3D(1, 2, 3), 0));
    EXPECT_TRUE(source.History(0).empty()) << "no trail, no positions kept";
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.travelled, 0);
    EXPECT_FALSE(p.dead);
    // Draws 0 to 10 went to the particle, so the next draw is r[11].
    EXPECT_EQ(static_cast<float>(CRandom::Next()), r[11]) << "eleven draws per particle";
}

TEST_F(ParticleSources, TheCreationFunctionSeesElevenNumbersAndReplacesNine) {
    // make returns eight values, one fewer than the nine the spawn can take.
    ASSERT_EQ(Run("function make(...) seen = {...}; return 1, 2, 3, 4, 5, 6, 7, 8 end"), 0);
    CParticleSource* source = Insert(Writer());
    ASSERT_NE(source, nullptr);
    // The trail is off but its length is set to kMaxTrail, and History(0) is checked as non-empty
    // further down.
    source->SetTraceParams(false, nullptr, CParticleSource::kMaxTrail, 0);
    ASSERT_EQ(Run("SetCreationFunction(src, 'make')\nFnc(src, 'pos', 7, 8, 9)\nFnc(src, 'spawn', 1)"), 0);
    ASSERT_EQ(source->Particles().size(), 1u);
    const CParticle& p = source->Particles()[0];
    // Eleven arguments reach the function: the emitter position first, the source's handle tenth,
    // and the parent eleventh, which is 0 when there is none.
    EXPECT_EQ(Results("getn(seen)"), "11");
    EXPECT_EQ(Results("seen[1], seen[2], seen[3]"), "7,8,9");
    EXPECT_EQ(Number("seen[10]"), Number("src"));
    EXPECT_EQ(Results("seen[11]"), "0") << "no parent";
    EXPECT_TRUE(Near(p.position, Vector3D(1, 2, 3), 0));
    // The results in order set the position, the width (4), the height (5), the angle (6) and the
    // velocity (7, 8 and a missing 0).
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.height, 5);
    EXPECT_EQ(p.angle, 6);
    EXPECT_TRUE(Near(p.velocity, Vector3D(7, 8, 0), 0)) << "a missing result reads 0";
    ASSERT_FALSE(source->History(0).empty());
    // History(0)[15] is the last of the kMaxTrail entries; it holds the position the function
    // gave.
    EXPECT_TRUE(Near(source->History(0)[15], Vector3D(1, 2, 3), 0)) << "the trail starts where the function put it";

    // A failing function leaves the particle as spawned.
    ASSERT_EQ(Run("function make() error('no') end\nFnc(src, 'spawn', 1)"), 0);
    // After the error the particle keeps the emitter position of (7, 8, 9) set earlier by 'pos'.
    EXPECT_TRUE(Near(source->Particles()[1].position, Vector3D(7, 8, 9), 0));
}

TEST_F(ParticleSources, VertexModeSpawnsAtTheParentsVerticesInTheWorld) {
    CParticleSource* source = InsertFollowing("Cmd(src, 'vtxmode 1')\nFnc(src, 'spawn', 8)");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->Particles().size(), 8u);
    for (const CParticle& p : source->Particles()) {
        // Every particle is expected to sit 10 from the object's x of 100 and 10 from y = 0.
        EXPECT_NEAR(std::fabs(p.position.x - 100), 10, 1e-4f);
        EXPECT_NEAR(std::fabs(p.position.y), 10, 1e-4f);
    }
}

// A destroyed parent's memory may go to the next model made: that model is not followed.
TEST_F(ParticleSources, ADestroyedParentIsNotFollowedThroughTheModelMadeAfterIt) {
    ASSERT_EQ(Run("function make(...) seen = {...} end"), 0);
    ASSERT_NE(InsertFollowing("SetCreationFunction(src, 'make')\nFnc(src, 'spawn', 1)"), nullptr);
    ASSERT_EQ(Results("seen[11] == obj"), "true");
    ASSERT_EQ(Run("Destroy(obj)"), 0);
    level->FlushPending(engine.get());
    // A new model of the same kind is made after the parent is gone; the spawn then reports parent
    // 0, not the new model.
    ASSERT_EQ(Run("newone = InsertObject('boat', 500, 0, 0)\nFnc(src, 'spawn', 1)"), 0);
    EXPECT_EQ(Results("seen[11]"), "0");
}

// ---------------------------------------------------------------------------------------------
// Motion

TEST_F(ParticleSources, AStepAddsGravitySpinTravelAndAge) {
    definition.gravity = 2;
    definition.travelDistance = 100;
    CParticleSource& source = Loose();
    CParticle& p = Add(source, Vector3D(0, 0, 0));
    p.velocity = Vector3D(10, 0, 0);
    p.spin = 4;
    // Worked step with dt 0.5: age grows by 15. Velocity y grows by gravity 2 times 15, giving 30.
    // The position moves by the new velocity times 0.5, to (5, 15, 0). travelled is |(5, 15, 0)|,
    // the square root of 250, about 15.81.
    source.Integrate(p, 0.5f, Vector3D());
    EXPECT_TRUE(Near(p.velocity, Vector3D(10, 30, 0)));
    EXPECT_TRUE(Near(p.position, Vector3D(5, 15, 0)));
    EXPECT_NEAR(p.travelled, std::sqrt(250.0f), 1e-4f);
    EXPECT_NEAR(p.angle, 0.2f, 1e-6f);
    EXPECT_NEAR(p.age, 15, 1e-5f);
    EXPECT_TRUE(source.History(0).empty()) << "a trail of 1 is the particle itself";
    EXPECT_FALSE(p.dead);

    // Reaching the travel distance kills it where it is, its age kept.
    p.velocity = Vector3D(0, 0, 200);
    // This step moves 100 along z, which takes travelled past 100, so the particle dies; its age
    // stays 15 rather than becoming 30.
    source.Integrate(p, 0.5f, Vector3D());
    EXPECT_TRUE(p.dead);
    EXPECT_NEAR(p.age, 15, 1e-5f);
}

TEST_F(ParticleSources, TheTrailKeepsTheNewestPositionsAtItsEnd) {
    CParticleSource& source = Loose();
    source.SetTraceParams(true, nullptr, 3, 1);
    CParticle& p = Add(source, Vector3D(0, 0, 0));
    p.velocity = Vector3D(1, 0, 0);
    // Four steps of 1 leave x at 1, 2, 3 and 4. With a trail of 3, entries 0 to 2 shift and hold
    // the newest three, 2 to 4.
    for (int i = 0; i < 4; ++i) source.Integrate(p, 1.0f, Vector3D());
    const std::span<const Vector3D> history = source.History(0);
    ASSERT_EQ(history.size(), static_cast<std::size_t>(CParticleSource::kMaxTrail));
    EXPECT_TRUE(Near(history[0], Vector3D(2, 0, 0), 0));
    EXPECT_TRUE(Near(history[1], Vector3D(3, 0, 0), 0));
    EXPECT_TRUE(Near(history[2], Vector3D(4, 0, 0), 0));
    EXPECT_TRUE(Near(history[3], Vector3D(0, 0, 0), 0)) << "beyond the trail nothing moves";
}

TEST_F(ParticleSources, OnlyATrailKeepsPositionsAndANewOneStartsWhereTheParticleIs) {
    CParticleSource& source = Loose();
    Add(source, Vector3D(0, 0, 0));
    Add(source, Vector3D(50, 0, 0)).dead = true;
    CParticle& p = source.Particles()[0];
    p.velocity = Vector3D(1, 0, 0);
    // Three steps leave the particle at x = 3 with no positions recorded.
    for (int i = 0; i < 3; ++i) source.Integrate(p, 1.0f, Vector3D());
    EXPECT_TRUE(source.History(0).empty());
    // Turned on later, the trail grows from where the particle is, not from where it was born.
    source.SetTraceParams(true, nullptr, 4, 1);
    ASSERT_EQ(source.History(0).size(), static_cast<std::size_t>(CParticleSource::kMaxTrail));
    for (const Vector3D& h : source.History(0)) EXPECT_TRUE(Near(h, Vector3D(3, 0, 0), 0));
    // The dead one goes with its positions: the living keep theirs.
    SetFrameTime(1.0f);
    source.Update(engine.get());
    ASSERT_EQ(source.Particles().size(), 1u);
    // With a trail of 4 the newest position, x = 4, goes in entry 3, and the one before it moves
    // down to entry 2.
    EXPECT_TRUE(Near(source.History(0)[3], Vector3D(4, 0, 0), 0));
    EXPECT_TRUE(Near(source.History(0)[2], Vector3D(3, 0, 0), 0));
    // Only one particle is left, so index 1 has no positions.
    EXPECT_TRUE(source.History(1).empty());
    source.SetTraceParams(true, nullptr, 1, 1);
    EXPECT_TRUE(source.History(0).empty()) << "a trail of one keeps none";
}

TEST_F(ParticleSources, UnderWaterParticlesWanderAtTheirSpeedAndStayNearTheCamera) {
    // A travel distance of 1 would kill any moving particle if distance counted here.
    definition.travelDistance = 1;
    CParticleSource& source = Loose();
    ASSERT_EQ(source.Command(engine.get(), COMMAND_TEXT, const_cast<char*>("uwmode 1")), COMMAND_TEXT);
    CParticle& p = Add(source, Vector3D(0, 0, 0));
    p.velocity = Vector3D(0, 20, 0);
    for (int i = 0; i < 10; ++i) source.Integrate(p, 0.5f, Vector3D());
    EXPECT_NEAR(p.velocity.Length(), 20, 1e-3f);
    EXPECT_GT(std::fabs(p.velocity.x) + std::fabs(p.velocity.z), 0) << "the heading wandered";
    // Ten steps at speed 20 turn the particle by 10 * 20 / 2048, about 0.098 radians.
    EXPECT_NEAR(p.angle, 10 * 20 / 2048.0f, 1e-5f);
    EXPECT_FALSE(p.dead) << "no travel distance under water";
    EXPECT_EQ(p.travelled, 0);

    struct Case {
        float start, camera, expected;
    };
    // Each coordinate is kept within 300 of the camera by moves of 600: 301 becomes -299, and 1000
    // becomes 400 and then -200. Offsets of exactly 300 or less stay put, as 250 and 5300 against
    // a camera at 5000 do.
    for (const Case& c : {Case{301, 0, -299}, Case{700, 0, 100}, Case{1000, 0, -200}, Case{-301, 0, 299},
                          Case{-700, 0, -100}, Case{250, 0, 250}, Case{5300, 5000, 5300}}) {
        SCOPED_TRACE(c.start);
        CParticle& q = Add(source, Vector3D(c.start, c.start, c.start));
        source.Integrate(q, 0.0f, Vector3D(c.camera, c.camera, c.camera));
        EXPECT_TRUE(Near(q.position, Vector3D(c.expected, c.expected, c.expected)));
    }
}

// ---------------------------------------------------------------------------------------------
// The update

TEST_F(ParticleSources, ALongFrameIsCaughtUpInWholeSeconds) {
    CParticleSource* source = Insert(Writer(4, 0));
    ASSERT_NE(source, nullptr);
    SetFrameTime(3.5f);
    source->Update(engine.get());
    std::vector<float> ages;
    // Ages are rounded because each is a float.
    for (const CParticle& p : source->Particles()) ages.push_back(std::round(p.age));
    // At 30 age units per second, 105, 75, 45 and 15 are 3.5, 2.5, 1.5 and 0.5 seconds. That makes
    // four batches of the rate, 4 and then 1, which is thirteen particles in all.
    EXPECT_EQ(ages, std::vector<float>({105, 105, 105, 105, 75, 75, 75, 75, 45, 45, 45, 45, 15}));
    EXPECT_NEAR(source->GetEmissionRemainder(), 0.25f, 1e-5f);
}

TEST_F(ParticleSources, ARateOfZeroOrBelowEmitsNothingAndLetsTheSourceGo) {
    for (const char* rate : {"0", "-5"}) {
        SCOPED_TRACE(rate);
        // A speed of 100 against a travel distance of 10 makes the burst of two die within the 3.5
        // s frame.
        CParticleWriter w = Writer(std::atoi(rate), 100);
        w.burst = 2;
        w.travelDistance = 10;
        CParticleSource* source = Insert(w);
        ASSERT_NE(source, nullptr);
        SetFrameTime(3.5f);
        source->Update(engine.get());
        EXPECT_TRUE(source->Particles().empty()) << "the burst died and nothing new came";
        level->FlushPending(engine.get());
        EXPECT_EQ(Handle("src"), nullptr) << "autoremove took it out";
        // The per-path cache is forgotten so that the next pass reads its own file at the same
        // path, not the first pass's definition.
        vyxLib::ForgetParticleDefinitionsForTests();
    }
    // Without autoremove it stays.
    CParticleSource* kept = Insert(Writer());
    // With autoremove off and pps 0 there are no particles, yet the source stays in the level.
    ASSERT_EQ(Run("Cmd(src, 'autoremove 0')\nCmd(src, 'pps 0')"), 0);
    SetFrameTime(0.1f);
    kept->Update(engine.get());
    level->FlushPending(engine.get());
    EXPECT_EQ(Handle("src"), kept);
}

TEST_F(ParticleSources, TheDelayAndTheEmissionTimeBoundTheActivityAndTheLifetimeTheSource) {
    // Delay 1, emission time 1.6 and lifetime 2.2, with a rate of 4.
    CParticleSource* source = Insert(Writer(4), ", 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1.6, 2.2");
    ASSERT_NE(source, nullptr);
    SetFrameTime(0.5f);
    std::vector<std::size_t> counts;
    for (int i = 0; i < 4; ++i) {
        source->Update(engine.get());
        counts.push_back(source->Particles().size());
    }
    // Updates end at 0.5, 1.0, 1.5 and 2.0 s; the first two fall inside the delay, and emission
    // then brings 1 and then 3 particles.
    EXPECT_EQ(counts, std::vector<std::size_t>({0, 0, 1, 3}));
    // Emission has ended: the particles stay where they are.
    const Vector3D frozen = source->Particles()[0].position;
    // This fifth update, ending at 2.5 s, is past the emission time, so nothing moves, and the
    // source still updates.
    source->Update(engine.get());
    EXPECT_TRUE(Near(source->Particles()[0].position, frozen, 0));
    EXPECT_TRUE(source->IsUpdatable());
    // The lifetime (2.2 s) ran out in the last update: the next one takes the source out.
    source->Update(engine.get());
    EXPECT_FALSE(source->IsUpdatable());
    EXPECT_FALSE(source->IsRenderable());
    level->FlushPending(engine.get());
    EXPECT_EQ(Handle("src"), nullptr);
}

TEST_F(ParticleSources, EachUpdateCallsTheFunctionNamedByThePrefix) {
    CParticleSource* source = Insert(Writer());
    // Each update calls the Lua function named here with the source's handle as its argument.
    ASSERT_EQ(Run("calls = 0\nfunction bubbling(s) calls = calls + 1; last = s end\nSetUpdateFunction(src, 'bubbling')"),
              0);
    SetFrameTime(0.1f);
    source->Update(engine.get());
    source->Update(engine.get());
    EXPECT_EQ(Number("calls"), 2);
    EXPECT_EQ(Number("last"), Number("src"));
}

TEST_F(ParticleSources, AnimationFramesReplaceTheSprite) {
    for (const char* frame : {"bub1", "bub2", "bub3"}) WritePicture("Textures", frame);
    CParticleSource* source = Insert(Writer());
    ASSERT_NE(source->GetSprite(), nullptr);
    // The arguments are: on, the prefix 'bub', 3 frames, 10 per second, and looping. Frames are
    // named bub1 to bub3 and read from Textures.
    ASSERT_EQ(Run("Fnc(src, 'Animate', 1, 'bub', 3, 10, 1)"), 0);
    EXPECT_EQ(source->GetSprite(), nullptr) << "forgotten until the next active update";
    // Each call advances time by dt, updates, and returns the current sprite's name, or "none"
    // when no sprite is set.
    const auto frameAfter = [&](float dt) {
        SetFrameTime(dt);
        source->Update(engine.get());
        return source->GetSprite() ? source->GetSprite()->GetName() : std::string("none");
    };
    EXPECT_EQ(frameAfter(0.05f), "bub1");
    EXPECT_EQ(frameAfter(0.1f), "bub2");
    EXPECT_EQ(frameAfter(0.1f), "bub1") << "beyond the last frame a loop starts again";
    // Loop is now off, and the frames run on to bub3 and hold there.
    ASSERT_EQ(Run("Fnc(src, 'Animate', 1, 'bub', 3, 10, 0)"), 0);
    EXPECT_EQ(frameAfter(0.15f), "bub2");
    EXPECT_EQ(frameAfter(0.1f), "bub3") << "without the loop it stays on the last frame";
    EXPECT_EQ(frameAfter(0.1f), "bub3");
    ASSERT_EQ(Run("Fnc(src, 'Animate', 0)"), 0);
    EXPECT_EQ(frameAfter(0.1f), "none");
    EXPECT_EQ(Draw(*source), 0) << "no sprite draws nothing";
}

// A sprite, animation frame or trace texture that cannot be loaded is named in the log once, however
// often it is asked for (each source, each frame change, each call).
TEST_F(ParticleSources, TexturesThatCannotBeLoadedAreLoggedOncePerName) {
    // Two sources name the same missing sprite, SetTraceParams names the missing trace twice, and
    // the animation asks for two missing frames on each of eight updates.
    CParticleWriter w = Writer();
    w.sprite = "nosuchsprite";
    ASSERT_NE(Insert(w), nullptr);
    CParticleSource* source = Insert(w);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetSprite(), nullptr);
    ASSERT_EQ(Run("SetTraceParams(src, 1, 'nosuchtrace', 4, 1) SetTraceParams(src, 1, 'nosuchtrace', 4, 1)"
                  "Fnc(src, 'Animate', 1, 'nosuchframe', 2, 10, 1)"),
              0);
    for (int i = 0; i < 8; ++i) {
        SetFrameTime(0.1f);
        source->Update(engine.get());
    }
    const auto count = [&](const std::string& part) {
        return std::count_if(log.begin(), log.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(Logged("Particle sprite 'nosuchsprite' could not be loaded from .\\Textures\\Sprite\\"));
    EXPECT_TRUE(Logged("Particle trace texture 'nosuchtrace' could not be loaded from .\\Textures\\"));
    EXPECT_EQ(count("'nosuchframe1' could not be loaded"), 1);
    EXPECT_EQ(count("'nosuchframe2' could not be loaded"), 1);
    // Four names fail (the sprite, the trace and two frames), so four lines are logged in all.
    EXPECT_EQ(count("could not be loaded"), 4);
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(ParticleSources, EveryFadeModeShowsInTheSpritesAlphaOrSize) {
    struct Case {
        int mode;
        float travelled, distance;
        int alpha;
        float size;
    };
    // Worked alpha: 255 * (1 - 50 / 200) = 191 for modes 1, 3 and 4. Modes 2 and 3 scale the size
    // to 0.75, and mode 4 scales it to 0.25. A distance of 0 and mode 7 leave alpha 255 and full
    // size.
    const Case cases[] = {{0, 50, 200, 255, 1}, {1, 50, 200, 191, 1},     {2, 50, 200, 255, 0.75f},
                          {3, 50, 200, 191, 0.75f}, {4, 50, 200, 191, 0.25f}, {1, 0, 0, 255, 1},
                          {2, 5, 0, 255, 1},     {7, 50, 200, 255, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " distance " + std::to_string(c.distance));
        definition.fade = static_cast<std::uint8_t>(c.mode);
        definition.travelDistance = c.distance;
        // The colour 10, 20, 30 gives the low bytes 0x0A141E of the texture factor.
        definition.red = 10, definition.green = 20, definition.blue = 30;
        CParticleSource& source = Loose();
        Add(source, Vector3D(0, 0, 0)).travelled = c.travelled;
        ASSERT_EQ(Draw(source), 2);
        EXPECT_EQ(Sorted().GetTriangle(0).textureFactor, static_cast<std::uint32_t>(c.alpha) << 24 | 0x0A141Eu);
        EXPECT_EQ(Sorted().GetTriangle(0).blendKind, CParticleSource::kAdditiveKind);
        // A 40 x 20 particle at the origin has its first corner at (-20, 10, 0) and its third at
        // (20, -10, 0), each scaled by the fade size.
        EXPECT_TRUE(Near(VertexAt(Sorted(), 0, 0), Vector3D(-20 * c.size, 10 * c.size, 0)));
        EXPECT_TRUE(Near(VertexAt(Sorted(), 0, 2), Vector3D(20 * c.size, -10 * c.size, 0)));
    }
}

TEST_F(ParticleSources, ASpriteFacesTheCameraWithTheWholeTexture) {
    definition.blend = 0;
    CParticleSource& source = Loose();
    Add(source, Vector3D(5, 6, 7));
    ASSERT_EQ(Draw(source), 2);
    const CSortedTriangles& s = Sorted();
    EXPECT_EQ(s.GetTriangle(0).texture, engine->FindTexture("spark"));
    EXPECT_EQ(s.GetTriangle(0).blendKind, CParticleSource::kAlphaKind);
    // (P - h - v, P + h - v, P + h + v) and (P - h + v, P - h - v, P + h + v); v points down the screen.
    EXPECT_TRUE(Near(VertexAt(s, 0, 0), Vector3D(-15, 16, 7)));
    EXPECT_TRUE(Near(VertexAt(s, 0, 1), Vector3D(25, 16, 7)));
    EXPECT_TRUE(Near(VertexAt(s, 0, 2), Vector3D(25, -4, 7)));
    EXPECT_TRUE(Near(VertexAt(s, 1, 0), Vector3D(-15, -4, 7)));
    EXPECT_TRUE(Near(VertexAt(s, 1, 1), Vector3D(-15, 16, 7)));
    EXPECT_TRUE(Near(VertexAt(s, 1, 2), Vector3D(25, -4, 7)));
    EXPECT_EQ(UVs(s, 0), std::vector<float>({0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(UVs(s, 1), std::vector<float>({0, 1, 0, 0, 1, 1}));
    const CSortedTriangles::SVertex& v = s.GetVertex(0);
    // The first vertex has the normal (0, 1, 0) and a zero second coordinate pair.
    EXPECT_EQ(std::vector<float>({v.nx, v.ny, v.nz, v.u2, v.v2}), std::vector<float>({0, 1, 0, 0, 0}));
}

TEST_F(ParticleSources, SpinningSpritesSortAsTrianglesWrittenOneByOneWithTheLibrarysTurns) {
    // A cloud of spinning sprites through a turned view: the run of sprites must give the corners
    // and the back-to-front order that single triangles with std::sin and std::cos give.
    engine->LookAt(Vector3D(300, 200, -900), Vector3D(0, 0, 0), 0.0f);
    CParticleSource& source = Loose();
    for (int i = 0; i < 400; ++i) {
        const float f = static_cast<float>(i);
        CParticle& p = Add(source, Vector3D(std::sin(f * 0.7f) * 300, std::cos(f * 1.3f) * 200, f - 200), 30 + f * 0.1f,
                           20 + f * 0.05f);
        // Every seventh sprite has angle 0, so the rebuild below takes its angle-0 branch as well
        // as the turned one.
        p.angle = i % 7 == 0 ? 0.0f : (f - 200) * 0.031f;
    }
    // 400 sprites of two triangles each give 800.
    ASSERT_EQ(Draw(source), 800);
    std::vector<Vector3D> corners;
    for (int t = 0; t < 800; ++t)
        for (int k = 0; k < 3; ++k) corners.push_back(VertexAt(Sorted(), t, k));
    // A sprite's two triangles lie in one plane facing the camera: their depths are equal but for
    // the last bit, and they do not overlap. The order that shows is the sprites'.
    const auto spriteOrder = [this] {
        Sorted().CollectSortedTriangles();
        std::vector<int> sprites;
        for (int t : Sorted().GetDrawOrder())
            if (std::find(sprites.begin(), sprites.end(), t / 2) == sprites.end()) sprites.push_back(t / 2);
        return sprites;
    };
    const std::vector<int> order = spriteOrder();
    // The queue is emptied, and the same quads are then rebuilt triangle by triangle in the same
    // order, so indices line up with the run's triangles.
    Sorted().Clear();
    const Matrix4D view = *engine->GetMatrix(CEngine::MATRIX_VIEW);
    const Vector3D right(view.m[0].x, view.m[1].x, view.m[2].x), up(view.m[0].y, view.m[1].y, view.m[2].y);
    for (const CParticle& p : source.Particles()) {
        const float c = std::cos(p.angle), s = std::sin(p.angle);
        // At angle 0 the axes are taken as right and -up directly; at other angles they are turned
        // with std::cos and std::sin.
        const Vector3D h = (p.angle == 0.0f ? right : right * c + up * s) * (p.width * 0.5f);
        const Vector3D v = (p.angle == 0.0f ? -up : up * c - right * s) * (p.height * 0.5f);
        const Vector3D q[4] = {p.position - h - v, p.position + h - v, p.position + h + v, p.position - h + v};
        const int triangles[2][3] = {{0, 1, 2}, {3, 0, 2}};
        for (const auto& tri : triangles) {
            // The blend kind 2 and factor 0 are the same for every triangle; only corners and
            // order are compared.
            CSortedTriangles::SVertex* out = Sorted().PrepareSortedTexturedTriangle(source.GetSprite(), 2, 0, false);
            ASSERT_NE(out, nullptr);
            for (int k = 0; k < 3; ++k) out[k] = {q[tri[k]].x, q[tri[k]].y, q[tri[k]].z, 0, 1, 0, 0, 0, 0, 0};
            Sorted().AddSortedTriangle();
        }
    }
    for (int t = 0; t < 800; ++t)
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(Near(corners[3 * t + k], VertexAt(Sorted(), t, k), 1e-3f)) << "triangle " << t << " corner " << k;
    EXPECT_EQ(order, spriteOrder());
}

TEST_F(ParticleSources, TurnedFlatAndUprightSprites) {
    struct Case {
        const char* name;
        float angle;
        bool flat, yMode;
        Vector3D first;   // P - h - v for a particle of 40 x 20 at the origin
    };
    // The camera looks down at 45 degrees: up on the screen is (0, 0.707, 0.707).
    engine->LookAt(Vector3D(0, 100, -100), Vector3D(0, 0, 0), 0.0f);
    // Half the height of 20 along up on the screen, (0, 0.707, 0.707), gives both y and z a value
    // of 10 * sqrt(0.5), about 7.07.
    const float r = std::sqrt(0.5f) * 10;
    for (const Case& c : {Case{"camera", 0, false, false, Vector3D(-20, r, r)},
                          Case{"upright", 0, false, true, Vector3D(-20, 10, 0)},
                          Case{"quarter turn", std::numbers::pi_v<float> / 2, false, true, Vector3D(10, -20 * std::sqrt(0.5f), -20 * std::sqrt(0.5f))},
                          Case{"flat", 1.0f, true, false, Vector3D(-20, 0, -10)}}) {
        SCOPED_TRACE(c.name);
        definition.flags = c.flat ? SParticleDefinition::kFlat : 0;
        CParticleSource& source = Loose();
        // Y mode is set on each fresh source before the particle is drawn.
        source.SetYMode(c.yMode);
        Add(source, Vector3D()).angle = c.angle;
        ASSERT_EQ(Draw(source), 2);
        EXPECT_TRUE(Near(VertexAt(Sorted(), 0, 0), c.first));
    }
}

TEST_F(ParticleSources, ThePlacementTurnsThePositionAndScalesAndMovesTheQuad) {
    CParticleSource& source = Loose();
    // The placement is position (100, 0, 0), scale 2, and a quarter turn about Y.
    source.SetPlacement(Vector3D(100, 0, 0), Vector3D(2, 2, 2),
                        Quaternion(Matrix3D(Matrix4D::RotationY(std::numbers::pi_v<float> / 2))));
    Add(source, Vector3D(10, 0, 0));
    ASSERT_EQ(Draw(source), 2);
    // P = (10, 0, 0) turned to (0, 0, -10); then (P - h - v) x 2 + (100, 0, 0).
    EXPECT_TRUE(Near(VertexAt(Sorted(), 0, 0), Vector3D(60, 20, -20)));
    EXPECT_TRUE(Near(VertexAt(Sorted(), 0, 2), Vector3D(140, -20, -20)));
}

TEST_F(ParticleSources, AChargeBoltRunsFromTheSourceToTheParticle) {
    CParticleSource& source = Loose();
    // The bolt is 6 wide, which gives a side vector 3 long, and it bends up to an amplitude of 12.
    source.SetChargeParams(true, 6, 12);
    Add(source, Vector3D(0, 160, 0));
    ASSERT_EQ(Draw(source), 2 * CParticleSource::kChargeSegments);
    const CSortedTriangles& s = Sorted();
    // The side vector: P x (up + forward) = (160, 0, 0), made 3 long.
    EXPECT_TRUE(Near(VertexAt(s, 0, 0), Vector3D(-3, 0, 0)));
    EXPECT_TRUE(Near(VertexAt(s, 0, 1), Vector3D(3, 0, 0)));
    EXPECT_TRUE(Near(VertexAt(s, 29, 2), Vector3D(3, 160, 0)));
    EXPECT_TRUE(Near(VertexAt(s, 28, 2), Vector3D(3, 160, 0)));
    EXPECT_EQ(UVs(s, 0), std::vector<float>({0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(UVs(s, 1), std::vector<float>({0, 1, 0, 0, 1, 1}));
    for (int k = 1; k < CParticleSource::kChargeSegments; ++k) {
        // Triangle 2k's first corner is bolt point k minus the side vector, so adding (3, 0, 0)
        // recovers the point; its distance from (0, 10k, 0) on the straight line must be the
        // amplitude.
        const Vector3D inner = VertexAt(s, 2 * k, 0) + Vector3D(3, 0, 0);
        const Vector3D off = inner - Vector3D(0, 10.0f * k, 0);
        EXPECT_NEAR(off.Length(), 12, 1e-3f) << "point " << k << " lies the amplitude away from the line";
    }
}

TEST_F(ParticleSources, ATraceRibbonRunsThroughTheRememberedPositions) {
    CParticleSource& source = Loose();
    CTexture* ribbon = new CTexture(std::string("ribbon"));
    engine->RegisterTexture(ribbon);
    // A trail of 4 with a width of 2 gives e a length of 1.
    source.SetTraceParams(true, ribbon, 4, 2);
    CParticle& p = Add(source, Vector3D(0, 0, 0));
    // Four steps of 10 up from the origin leave the remembered positions at 0, 10, 20, 30.
    p.velocity = Vector3D(0, 10, 0);
    for (int k = 0; k < 3; ++k) source.Integrate(p, 1.0f, Vector3D());
    // Two triangles for the sprite and two for each of the three segments between the four kept
    // positions.
    ASSERT_EQ(Draw(source), 2 + 2 * 3);
    const CSortedTriangles& s = Sorted();
    EXPECT_EQ(s.GetTriangle(2).texture, ribbon);
    // From the newest entry (3) back: (h3 - e, h3 + e, h2 + e), e = (1, 0, 0).
    EXPECT_TRUE(Near(VertexAt(s, 2, 0), Vector3D(-1, 30, 0)));
    EXPECT_TRUE(Near(VertexAt(s, 2, 1), Vector3D(1, 30, 0)));
    EXPECT_TRUE(Near(VertexAt(s, 2, 2), Vector3D(1, 20, 0)));
    // The first segment covers V from 0 to 0.25, a quarter for each step of a trail of 4.
    EXPECT_EQ(UVs(s, 2), std::vector<float>({0, 0, 1, 0, 1, 0.25f}));
    EXPECT_EQ(UVs(s, 3), std::vector<float>({0, 0.25f, 0, 0, 1, 0.25f}));
    // The last segment's second triangle covers V from 0.5 to 0.75, and its first corner is the
    // oldest position minus e.
    EXPECT_EQ(UVs(s, 7), std::vector<float>({0, 0.75f, 0, 0.5f, 1, 0.75f}));
    EXPECT_TRUE(Near(VertexAt(s, 7, 0), Vector3D(-1, 0, 0)));

    source.SetTraceParams(true, ribbon, 1, 2);
    EXPECT_EQ(Draw(source), 2) << "a trail of one position has no ribbon";
}

TEST_F(ParticleSources, NothingIsDrawnInTheWaterPassesOrAboveTheWaterWhenAskedNotTo) {
    CParticleSource& source = Loose();
    Add(source, Vector3D());
    EXPECT_EQ(Draw(source), 2);
    // The reflection pass draws nothing, and neither does a normal pass that is set to be skipped.
    engine->SetReflectionPass(true);
    EXPECT_EQ(Draw(source), 0);
    engine->SetReflectionPass(false);
    engine->SetSkipNormalPass(true);
    EXPECT_EQ(Draw(source), 0);
    engine->SetSkipNormalPass(false);
    for (const char* mode : {"onlybelow 1", "uwmode 1"}) {
        SCOPED_TRACE(mode);
        CParticleSource& other = Loose();
        Add(other, Vector3D());
        // Each mode is turned on through a text command on its own fresh source.
        other.Command(engine.get(), COMMAND_TEXT, const_cast<char*>(mode));
        EXPECT_EQ(Draw(other), 0) << "without water";
        level->SetWater(std::make_unique<CWater>());
        EXPECT_EQ(Draw(other), 0) << "the camera above the water";
        level->SetWater(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Script functions

TEST_F(ParticleSources, CommandsSwitchTheSourceOnlyThroughCmd) {
    CParticleSource* source = Insert(Writer());
    ASSERT_NE(source, nullptr);
    // 'PPS' is matched regardless of case, extra words after a value are ignored, an unknown
    // command changes nothing, and 2 counts as on.
    ASSERT_EQ(Run("Cmd(src, 'PPS 25')\nCmd(src, 'uwmode 1')\nCmd(src, 'autoremove 0')\n"
                  "Cmd(src, 'onlybelow 2')\nCmd(src, 'vtxmode 1 extra words')\nCmd(src, 'unknown 1')"),
              0);
    EXPECT_EQ(source->GetDefinition().rate, 25);
    EXPECT_TRUE(source->IsUnderWaterMode());
    EXPECT_FALSE(source->IsAutoRemove());
    EXPECT_TRUE(source->IsOnlyBelow());
    EXPECT_TRUE(source->IsVertexMode());
    // With no value, uwmode reads 0 and turns off; a rate above the cap is cut to 10000 and
    // logged.
    ASSERT_EQ(Run("Cmd(src, 'uwmode')\nCmd(src, 'pps 999999999')"), 0);
    EXPECT_FALSE(source->IsUnderWaterMode()) << "a missing value reads 0";
    EXPECT_EQ(source->GetDefinition().rate, SParticleDefinition::kMaxRate);
    EXPECT_TRUE(Logged("Particle source: rate 999999999 capped at 10000"));

    // A console line broadcast to the objects is not for the source.
    CCommandArgs args("pps 3");
    // A command sent as COMMAND_ARGS rather than text leaves the rate at the cap.
    source->Command(engine.get(), COMMAND_ARGS, &args);
    EXPECT_EQ(source->GetDefinition().rate, SParticleDefinition::kMaxRate);
}

TEST_F(ParticleSources, QueriesSetTheEmitterSpawnAndTurnAndReturnNothing) {
    CParticleSource* source = Insert(Writer());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Results("Fnc(src, 'pos', 1, 2, 3)"), "");
    EXPECT_TRUE(Near(source->GetEmitterPosition(), Vector3D(1, 2, 3), 0));
    // The name matches regardless of case, and the missing y and z read 0.
    ASSERT_EQ(Run("Fnc(src, 'POS', 4)"), 0);
    EXPECT_TRUE(Near(source->GetEmitterPosition(), Vector3D(4, 0, 0), 0));
    // 3.7 spawns 3, a missing count spawns none, and -2 spawns none, which leaves three particles
    // in all.
    ASSERT_EQ(Run("Fnc(src, 'spawn', 3.7)\nFnc(src, 'spawn')\nFnc(src, 'spawn', -2)"), 0);
    EXPECT_EQ(source->Particles().size(), 3u);
    // 1e12 becomes 2147483647 before the cap of 10000 applies, as the logged line shows.
    ASSERT_EQ(Run("Fnc(src, 'spawn', 1e12)"), 0);
    EXPECT_EQ(source->Particles().size(), 3u + SParticleDefinition::kMaxRate);
    EXPECT_TRUE(Logged("Particle source: spawn 2147483647 capped at 10000"));
    ASSERT_EQ(Run("Fnc(src, 'RotationSpeed', 2.5)"), 0);
    EXPECT_EQ(source->GetRotationSpeed(), 2.5f);
    // With no value the rotation speed goes back to 1.
    ASSERT_EQ(Run("Fnc(src, 'rotationspeed')"), 0);
    EXPECT_EQ(source->GetRotationSpeed(), 1.0f);
    ASSERT_EQ(Run("Fnc(src, 'YMode', 1)"), 0);
    EXPECT_TRUE(source->IsYMode());
    // Any non-zero value, 0.5 included, turns Y mode on; a missing value turns it off.
    ASSERT_EQ(Run("Fnc(src, 'YMode', 0.5)"), 0);
    EXPECT_TRUE(source->IsYMode());
    ASSERT_EQ(Run("Fnc(src, 'YMode')"), 0);
    EXPECT_FALSE(source->IsYMode());
    EXPECT_EQ(Run("Fnc(src, 'pos', 'x')"), 1) << "a wrong argument type is the script's error";
}

TEST_F(ParticleSources, TheParticleSettingsReachOnlyParticleSources) {
    CParticleSource* source = Insert(Writer());
    ASSERT_NE(source, nullptr);
    engine->RegisterTexture(new CTexture(std::string("ribbon")));
    // A trail of 40 is cut to kMaxTrail, and SetColor's fourth value, 128, becomes the colour's
    // alpha byte.
    ASSERT_EQ(Run("SetChargeParams(src, 1, 6, 12)\nSetTraceParams(src, 1, 'ribbon', 40, 3)\n"
                  "SetCreationFunction(src, 'make')\nSetColor(src, 10, 20, 30, 128)\nDispRefl(src, 1)"),
              0);
    EXPECT_TRUE(source->IsCharge());
    EXPECT_EQ(source->GetChargeWidth(), 6);
    EXPECT_EQ(source->GetChargeAmplitude(), 12);
    EXPECT_TRUE(source->IsTrace());
    EXPECT_EQ(source->GetTrailLength(), CParticleSource::kMaxTrail) << "the history holds 16 positions";
    EXPECT_EQ(source->GetTraceWidth(), 3);
    EXPECT_EQ(source->GetTraceTexture(), engine->FindTexture("ribbon"));
    EXPECT_EQ(source->GetCreationFunction(), "make");
    EXPECT_EQ(source->GetColour(), 0x800A141Eu);
    EXPECT_TRUE(source->IsReflectionDisplay());

    // Called without values, the charge goes off with its width back at 10, the trace goes off
    // with length 0 and no texture, and the creation function is cleared.
    ASSERT_EQ(Run("SetChargeParams(src)\nSetTraceParams(src, 0, 'nothing', -3)\nSetCreationFunction(src)"), 0);
    EXPECT_FALSE(source->IsCharge());
    EXPECT_EQ(source->GetChargeWidth(), 10);
    EXPECT_FALSE(source->IsTrace());
    EXPECT_EQ(source->GetTrailLength(), 0);
    EXPECT_EQ(source->GetTraceTexture(), nullptr);
    EXPECT_EQ(source->GetCreationFunction(), "");

    // The colour's alpha scales the sprites' alpha.
    source->Particles().clear();
    // One particle is spawned and pps 0 stops any more; its travelled of 0 leaves the colour's
    // alpha of 0x80 as the sprite's alpha.
    ASSERT_EQ(Run("Fnc(src, 'spawn', 1)\nCmd(src, 'pps 0')"), 0);
    source->Particles()[0].travelled = 0;
    ASSERT_EQ(Draw(*source), 2);
    EXPECT_EQ(Sorted().GetTriangle(0).textureFactor, 0x800A141Eu);
}

TEST_F(ParticleSources, RemoveAllParticlesEmptiesOnlyASource) {
    CParticleWriter w = Writer();
    w.burst = 5;
    CParticleSource* source = Insert(w);
    ASSERT_EQ(source->Particles().size(), 5u);
    WriteModel("boat");
    // A model, a handle that names nothing, and no argument at all each run without a script error
    // and leave the source's particles in place.
    ASSERT_EQ(Run("obj = InsertObject('boat')\nRemoveAllParticles(obj)\nRemoveAllParticles(12345)\nRemoveAllParticles()"),
              0);
    EXPECT_EQ(source->Particles().size(), 5u);
    // Called on the source, it returns no results and removes every particle.
    EXPECT_EQ(Results("RemoveAllParticles(src)"), "");
    EXPECT_TRUE(source->Particles().empty());
}

}  // namespace
