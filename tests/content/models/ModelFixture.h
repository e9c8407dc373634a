// An engine with a device (recording, or a real headless GL one), a current level and helpers to
// write model templates and animations and to make model objects on them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AlfWriter.h"
#include "PmWriter.h"
#include "content/models/vyxPMObject.h"
#include "content/models/vyxPMTemplate.h"
#include "content/textures/vyxImageFiles.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/gfx/vyxRecordingDevice.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/TestWindow.h"

namespace modeltest {

using vyxWriters::CAlfWriter;
using vyxWriters::CPmWriter;

using testsupport::AsText;

// A quad in the x/y plane facing -z (toward a camera at negative z), two triangles with explicit
// coordinates; material 0 on triangle 0, material 1 on triangle 1.
inline CPmWriter FacingQuad(float half = 10.0f, bool secondTransparent = false) {
    CPmWriter pm;
    pm.AddVertex(-half, -half, 0);
    pm.AddVertex(half, -half, 0);
    pm.AddVertex(half, half, 0);
    pm.AddVertex(-half, half, 0);
    // Wound so that the reversed index order is clockwise on screen. Triangle 0 is the upper-left
    // half, triangle 1 the lower-right one; u runs from 0 at the left edge to 1 at the right one.
    pm.AddTriangle(0, 2, 3, 0, {0, 1, 1, 0, 0, 0});
    pm.AddTriangle(0, 1, 2, 1, {0, 1, 1, 1, 1, 0});
    pm.AddHelper("Mast", 0, 8, 0);
    pm.AddMaterial("hull");
    pm.AddMaterial("sail", secondTransparent ? vyxPM::kMaterialTransparent : 0);
    return pm;
}

// One bone; frame k moves every vertex by (k * step, 0, 0).
inline CAlfWriter Slide(int vertices, float step, int frames = 2, const std::vector<CPmWriter::Vec3>& rest = {}) {
    CAlfWriter alf("slide");
    const int bone = alf.AddBone("root");
    for (int k = 0; k < frames; ++k) alf.AddFrame(bone, CAlfWriter::Translation(step * static_cast<float>(k), 0, 0));
    for (int i = 0; i < vertices; ++i) {
        const CPmWriter::Vec3 p = i < static_cast<int>(rest.size()) ? rest[i] : CPmWriter::Vec3{0, 0, 0};
        alf.AddVertex(p[0], p[1], p[2], bone);
    }
    return alf;
}

class ModelFixture : public ::testing::Test {
protected:
    // With `gl` a real headless device; the test skips when the machine has none.
    void Open(bool gl) {
        vyxPlatform::gfx::ResetHooks();
        vyxPlatform::gfx::UseRecordingDevices(!gl);
        CVirtualFile::ResetArchivesForTests();
        window = CreateTestWindow("ModelTest", 320, 240);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        engine = std::make_unique<CEngine>();
        created = engine->CreateDevice(d3d, WindowedParams(window, 320, 240), 0, D3DCREATE_HARDWARE_VERTEXPROCESSING);
        if (!created) return;
        ASSERT_TRUE(engine->RestoreAll());
        recorder = dynamic_cast<vyxPlatform::gfx::CRecordingDevice*>(engine->GetDevice());
        engine->LoadEmptyLevel("sea");
        engine->SwitchLevel("sea");
        level = engine->GetLevel();
        engine->SetProjection(60.0f, 5.0f, 20000.0f);
        engine->LookAt(Vector3D(0, 0, -100), Vector3D(0, 0, 0), 0.0f);
    }
    void SetUp() override { Open(false); }
    void TearDown() override {
        objects.clear();
        engine.reset();
        if (d3d) d3d->Release();
        if (window) DestroyWindow(window);
        vyxPlatform::gfx::ResetHooks();
        CVirtualFile::ResetArchivesForTests();
    }

    IDirect3DDevice8* Device() const { return engine->GetDevice(); }

    // Writes "<name>.pm" (and animations under "animations/<name>/") and loads the template.
    CPMTemplate* Template(const std::string& name, const CPmWriter& pm, bool buildMaterials = true) {
        dir.Write(name + ".pm", AsText(pm.Build()));
        return engine->LoadTemplate(name, level, 0, buildMaterials ? 1 : 0, false, false);
    }
    // What a device restore does for the level: its queued objects join and every object resets
    // (level materials find their textures).
    void RestoreLevel() {
        level->FlushPending(engine.get());
        for (std::size_t i = 0; i < level->GetObjectCount(); ++i)
            level->GetObjectAt(i)->OnReset(Device(), engine.get());
    }
    void Animation(const std::string& model, const std::string& name, const CAlfWriter& alf) {
        dir.Write("animations/" + model + "/" + name + ".alf", AsText(alf.Build()));
    }
    // A solid texture "Textures/<name>.tga", left half `left`, right half `right` (RGB).
    void Texture(const std::string& name, std::uint32_t left, std::uint32_t right) {
        constexpr int size = 8;
        std::vector<std::uint8_t> pixels(size * size * 3);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const std::uint32_t c = x < size / 2 ? left : right;
                std::uint8_t* p = &pixels[(y * size + x) * 3];
                p[0] = static_cast<std::uint8_t>(c >> 16);
                p[1] = static_cast<std::uint8_t>(c >> 8);
                p[2] = static_cast<std::uint8_t>(c);
            }
        dir.Write("Textures/" + name + ".keep", "");
        ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/Textures/" + name + ".tga").c_str(), size, size, pixels.data()));
    }

    CPMObject* Object(CPMTemplate* tmpl, const Vector3D& position = Vector3D(), float scale = 1.0f) {
        objects.push_back(std::make_unique<CPMObject>());
        CPMObject* object = objects.back().get();
        object->SetTemplate(tmpl);
        object->SetTransform(position, Vector3D(scale, scale, scale), Quaternion());
        return object;
    }
    // Moves the engine's clock to `seconds` (frame time unchanged).
    void SetTime(float seconds) {
        const float step = seconds - engine->GetTime();
        const float frame = engine->GetFrameTime();
        // Update advances the total time by the frame time: set it to the step for one update.
        for (int i = 0; i < 40; ++i) engine->SmoothFrameTime(step);
        engine->Update(engine.get());
        for (int i = 0; i < 40; ++i) engine->SmoothFrameTime(frame);
    }
    int CountCalls(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : recorder->Calls()) n += call.rfind(prefix, 0) == 0;
        return n;
    }
    // The positions the template's static vertex buffer holds now.
    std::vector<CPMTemplate::SStaticVertex> StaticBuffer(CPMTemplate* tmpl) {
        std::vector<CPMTemplate::SStaticVertex> out(tmpl->GetStaticRecord().vertices.size());
        IDirect3DVertexBuffer8* vb = tmpl->GetStaticVB();
        BYTE* data = nullptr;
        if (!vb || FAILED(vb->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data) return {};
        std::memcpy(out.data(), data, out.size() * sizeof out[0]);
        vb->Unlock();
        return out;
    }

    testsupport::HeadlessPlatform platform;
    testsupport::TempDir dir;
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    std::unique_ptr<CEngine> engine;
    bool created = false;
    vyxPlatform::gfx::CRecordingDevice* recorder = nullptr;
    CLevel* level = nullptr;
    std::vector<std::unique_ptr<CPMObject>> objects;
};

}  // namespace modeltest
