// An engine frame of 500 or 2,000 rotating textured boxes (one template, one material) on the GL
// device at 800x600, beside the same draws of the template's own vertex and index data with the
// same texture in plain GL, in a context of its own. Per object: the frame's time over the boxes.
// The 2,000 boxes stand on a grid twice as wide and high, seen from twice as far: the same pixels,
// four times the objects.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BareGL.h"
#include "BenchContexts.h"
#include "PairedFrames.h"
#include "PmWriter.h"
#include "content/models/vyxPMObject.h"
#include "content/models/vyxPMTemplate.h"
#include "content/textures/vyxImageFiles.h"
#include "content/textures/vyxMaterial.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "environment/sky/vyxSkyDome.h"
#include "math/vyxMatrix4D.h"
#include "platform/gfx/vyxGLDevice.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kTextureSize = 64;
constexpr float kHalf = 14.0f, kSpacing = 40.0f;

// A box of six faces, each with its own four corners and the whole texture.
vyxWriters::CPmWriter Box() {
    vyxWriters::CPmWriter pm;
    pm.AddMaterial("crate");
    // Per face: the outward axis and the two axes across it, wound for Direct3D's clockwise fronts.
    const float faces[6][3][3] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const auto& face : faces) {
        int corner[4];
        const float signs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int c = 0; c < 4; ++c) {
            float p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = kHalf * (face[0][k] + signs[c][0] * face[1][k] + signs[c][1] * face[2][k]);
            corner[c] = pm.AddVertex(p[0], p[1], p[2]);
            pm.SetNormal(corner[c], face[0][0], face[0][1], face[0][2]);
        }
        pm.AddTriangle(corner[0], corner[2], corner[1], 0, {0, 1, 1, 0, 0, 0});
        pm.AddTriangle(corner[0], corner[3], corner[2], 0, {0, 1, 1, 1, 1, 0});
    }
    return pm;
}

// A checked texture, RGB rows.
std::vector<std::uint8_t> CrateTexels() {
    std::vector<std::uint8_t> texels(kTextureSize * kTextureSize * 3);
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) {
            const bool dark = ((x / 16) + (y / 16)) & 1;
            std::uint8_t* p = &texels[(y * kTextureSize + x) * 3];
            p[0] = dark ? 90 : 200;
            p[1] = dark ? 60 : 150;
            p[2] = dark ? 30 : 90;
        }
    return texels;
}

// The grid of `objects` boxes: 25 columns for 500, 50 for 2,000.
int Columns(int objects) { return objects > 500 ? 50 : 25; }

// The camera's distance that shows the whole grid.
float Distance(int objects) { return 720.0f * static_cast<float>(Columns(objects)) / 25.0f; }

// Object i's placement at `angle`: turned about its own y axis, on a grid facing the camera.
Matrix4D Placement(int objects, int i, float angle) {
    const int columns = Columns(objects);
    const float x = static_cast<float>(i % columns) * kSpacing - kSpacing * static_cast<float>(columns - 1) / 2.0f;
    const float y = static_cast<float>(i / columns) * kSpacing - kSpacing * static_cast<float>(objects / columns - 1) / 2.0f;
    return Matrix4D::RotationY(angle + 0.1f * static_cast<float>(i)) * Matrix4D::Translation(x, y, 0.0f);
}

// The engine on the GL device with the boxes in its level.
class CEngineBoxes {
public:
    explicit CEngineBoxes(int objects) : m_bench(false), m_count(objects) {
        if (!m_bench.Ready()) return;
        const CBenchFolder& folder = m_bench.work.Folder();
        const std::vector<std::uint8_t> texels = CrateTexels();
        if (!folder.Write("box.pm", Box().Build()) || !folder.Write("Textures/.keep", std::string()) ||
            !vyxLib::WriteTGA((folder.Path() / "Textures" / "crate.tga").c_str(), kTextureSize, kTextureSize,
                              texels.data()))
            return;
        CEngine& engine = m_bench.Engine();
        engine.SetProjection(60.0f, 5.0f, 5000.0f);
        engine.LookAt(Vector3D(0, 0, -Distance(objects)), Vector3D(0, 0, 0), 0.0f);
        engine.SetBackground(0xFF203040, true);
        // The crate's engine material, lit by the sun.
        CMaterial* material = engine.GetMaterial("crate");
        material->colours.Diffuse = {1, 1, 1, 1};
        material->colours.Ambient = {0.25f, 0.25f, 0.25f, 1};
        m_template = engine.LoadTemplate("box", engine.GetLevel(), 0, 1, false, false);
        if (!m_template || m_template->Batches().size() != 1) return;
        for (int i = 0; i < objects; ++i) {
            auto* object = new CPMObject();
            object->SetTemplate(m_template);
            object->EnableClipDistance(false);
            object->SetLocalMatrix(Placement(objects, i, 0.0f));
            engine.AddObject(object, engine.GetLevel(), true);
            m_objects.push_back(object);
        }
        // As a device restore does: the level's objects join and its materials find their textures.
        CLevel* level = engine.GetLevel();
        level->FlushPending(&engine);
        for (std::size_t i = 0; i < level->GetObjectCount(); ++i) level->GetObjectAt(i)->OnReset(engine.GetDevice(), &engine);
        // A white sun, as the sky gives one; its dome hidden, as the bare scene has none.
        engine.EnableSky(true);
        engine.GetSkyDome()->SetRenderable(false);
        D3DLIGHT8 sun{};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = {1, 1, 1, 1};
        sun.Ambient = {1, 1, 1, 1};
        sun.Direction = {-0.3f, -0.8f, 0.5f};
        engine.GetDevice()->SetLight(0, &sun);
        for (int i = 0; i < 12; ++i) engine.Frame();   // past the frames that only clear
        m_ready = true;
    }

    bool Ready() const { return m_ready; }
    CEngine& Engine() { return m_bench.Engine(); }
    const CPMTemplate& Template() const { return *m_template; }
    void MakeCurrent() { Device().MakeCurrent(); }
    // One update and frame with the boxes turned to `angle`, waited for.
    void Frame(float angle) {
        for (int i = 0; i < m_count; ++i)
            m_objects[static_cast<std::size_t>(i)]->SetLocalMatrix(Placement(m_count, i, angle));
        CEngine& engine = m_bench.Engine();
        engine.Update(&engine);
        engine.Frame();
        Device().GL().glFinish();
    }

private:
    vyxPlatform::gfx::CGLDevice& Device() { return *static_cast<vyxPlatform::gfx::CGLDevice*>(m_bench.Engine().GetDevice()); }

    SWorkEngine m_bench;
    int m_count;
    CPMTemplate* m_template = nullptr;
    std::vector<CPMObject*> m_objects;   // owned by the level
    bool m_ready = false;
};

// The same boxes in plain GL: the template's static vertices and indices, the crate texture with
// its mipmaps filtered as the engine filters it, one directional light, a draw per box into an
// 800x600 framebuffer object.
class CBareBoxes : public CBareScene {
public:
    CBareBoxes(int objects, const CPMTemplate& tmpl, const Matrix4D& view, const Matrix4D& projection)
        : m_count(objects), m_viewProjection(view * projection) {
        if (!m_context.Ready()) return;
        m_target = std::make_unique<CBareTarget>(kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // Direct3D's clockwise fronts, seen in GL's rows from the bottom up.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);

        m_program = LinkProgram(
                        "#version 330 core\n"
                        "layout(location = 0) in vec3 position;\n"
                        "layout(location = 1) in vec3 normal;\n"
                        "layout(location = 2) in vec2 uv;\n"
                        "uniform mat4 world, viewProjection;\n"
                        "uniform vec3 sun;\n"
                        "out vec3 light; out vec2 t;\n"
                        "void main() {\n"
                        "    vec4 p = viewProjection * (world * vec4(position, 1.0));\n"
                        "    gl_Position = vec4(p.x, p.y, 2.0 * p.z - p.w, p.w);\n"
                        "    vec3 n = normalize(mat3(world) * normal);\n"
                        "    light = vec3(0.25) + vec3(max(dot(n, sun), 0.0));\n"
                        "    t = uv;\n"
                        "}\n",
                        "#version 330 core\n"
                        "in vec3 light; in vec2 t; uniform sampler2D tex;\n"
                        "layout(location = 0) out vec4 o;\n"
                        "void main() { vec4 c = texture(tex, t); o = vec4(c.rgb * min(light, 1.0), c.a); }\n");
        glUseProgram(m_program);
        m_world = glGetUniformLocation(m_program, "world");
        // Row vectors as Direct3D has them are GL's columns: the matrices go in as they are.
        glUniformMatrix4fv(glGetUniformLocation(m_program, "viewProjection"), 1, GL_FALSE, m_viewProjection.Data());
        glUniform3f(glGetUniformLocation(m_program, "sun"), 0.3f, 0.8f, -0.5f);

        const CPMTemplate::SStaticRecord& record = tmpl.GetStaticRecord();
        m_indices = static_cast<GLsizei>(record.indices.size());
        glGenVertexArrays(1, &m_vao);
        glBindVertexArray(m_vao);
        glGenBuffers(2, m_buffers);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(record.SizeInBytes()), record.vertices.data(), GL_STATIC_DRAW);
        std::vector<std::uint16_t> indices(record.indices.begin(), record.indices.end());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        const GLsizei stride = CPMTemplate::kStaticStride;
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
        for (GLuint a : {0u, 1u, 2u}) glEnableVertexAttribArray(a);

        const std::vector<std::uint8_t> texels = CrateTexels();
        glGenTextures(1, &m_textures[0]);
        glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kTextureSize, kTextureSize, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        // Filtered as the engine draws a model's material: bilinear within the nearest mip level
        // (the engine's stages filter linearly; a material picks the point mip filter).
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        m_ready = true;
    }
    bool Ready() const { return m_ready; }
    void Frame(float angle) {
        m_context.MakeCurrent();
        glClearColor(0.125f, 0.19f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < m_count; ++i) {
            const Matrix4D world = Placement(m_count, i, angle);
            glUniformMatrix4fv(m_world, 1, GL_FALSE, world.Data());
            glDrawElements(GL_TRIANGLES, m_indices, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }

private:
    int m_count;
    Matrix4D m_viewProjection;
    GLint m_world = -1;
    GLsizei m_indices = 0;
    bool m_ready = false;
};

void BM_EngineFrameBoxesGL(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const int objects = static_cast<int>(state.range(0));
    CEngineBoxes engine(objects);
    if (!engine.Ready()) {
        state.SkipWithError("no scratch folder, model files or GL device");
        return;
    }
    CBareBoxes bare(objects, engine.Template(), *engine.Engine().GetMatrix(CEngine::MATRIX_VIEW),
                    *engine.Engine().GetMatrix(CEngine::MATRIX_PROJECTION));
    if (!bare.Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    engine.MakeCurrent();
    const GLuint ours = pairedframes::SamplesPassed([&] { engine.Frame(0.5f); });
    bare.MakeCurrent();
    const GLuint theirs = pairedframes::SamplesPassed([&] { bare.Frame(0.5f); });
    if (!pairedframes::SameCoverage(ours, theirs)) {
        state.SkipWithError(("the engine and the bare GL draw different pixels: " + std::to_string(ours) + " and " +
                             std::to_string(theirs) + " samples")
                                .c_str());
        return;
    }
    // Each side turns its boxes on by the same step per frame.
    int ourFrames = 0, bareFrames = 0;
    const pairedframes::STotals totals = pairedframes::RunPaired(
        state, [&] { engine.Frame(0.01f * static_cast<float>(ourFrames++)); },
        [&] { bare.Frame(0.01f * static_cast<float>(bareFrames++)); });
    const double frames = static_cast<double>(state.iterations()) * objects;
    state.counters["us_per_object"] = totals.ours * 1e6 / frames;
    state.counters["bare_us_per_object"] = totals.bare * 1e6 / frames;
}
BENCHMARK(BM_EngineFrameBoxesGL)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
