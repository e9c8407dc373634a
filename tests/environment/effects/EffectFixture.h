// Particle sources and flocks driven from Lua: an engine with a recording device, a current level
// and a camera at (0, 0, -100) looking along +z (right is +x, up is +y), definition files written by
// the particle writer, and the frame time set exactly.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "ParticleWriter.h"
#include "content/textures/vyxImageFiles.h"
#include "engine/vyxSortedTriangles.h"
#include "environment/effects/vyxParticleDefinition.h"
#include "environment/effects/vyxParticleSource.h"
#include "platform/system/vyxRandom.h"
#include "script/ObjectScriptFixture.h"

namespace effecttest {

using vyxWriters::CParticleWriter;

inline ::testing::AssertionResult Near(const Vector3D& actual, const Vector3D& expected, float tolerance = 1e-3f) {
    const Vector3D d = actual - expected;
    if (std::fabs(d.x) <= tolerance && std::fabs(d.y) <= tolerance && std::fabs(d.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

class EffectFixture : public scripttest::ObjectScriptFixture {
protected:
    void SetUp() override {
        ObjectScriptFixture::SetUp();
        // Definitions are kept per path for the process: every test starts from the files it writes.
        vyxLib::ForgetParticleDefinitionsForTests();
        vyxPlatform::CRandom::Seed(1);
    }
    void TearDown() override {
        vyxLib::ForgetParticleDefinitionsForTests();
        ObjectScriptFixture::TearDown();
    }

    void WriteDefinition(const std::string& path, const CParticleWriter& writer) {
        dir.Write(path, modeltest::AsText(writer.Build()));
    }
    // A grey 4 x 4 picture "<folder>/<name>.tga".
    void WritePicture(const std::string& folder, const std::string& name) {
        const std::vector<std::uint8_t> pixels(4 * 4 * 3, 128);
        dir.Write(folder + "/.keep", "");
        ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/" + folder + "/" + name + ".tga").c_str(), 4, 4, pixels.data()));
    }
    // The engine's frame time, exactly (the engine smooths it halfway toward each new value).
    void SetFrameTime(float dt) {
        for (int i = 0; i < 64; ++i) engine->SmoothFrameTime(dt);
        // The last halving step can stop an ulp short: one step aimed past it lands on it.
        if (engine->GetFrameTime() != dt) engine->SmoothFrameTime(2 * dt - engine->GetFrameTime());
        ASSERT_EQ(engine->GetFrameTime(), dt);
    }
    CParticleSource* Source(const std::string& expression) {
        return dynamic_cast<CParticleSource*>(Handle(expression));
    }
    CSortedTriangles& Sorted() { return engine->SortedTriangles(); }
};

}  // namespace effecttest
