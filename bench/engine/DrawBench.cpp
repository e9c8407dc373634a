// 10,000 small indexed draws with state changes between them (texture, blending, world matrix),
// through the layer's device beside the same draws in plain GL into a framebuffer object of the
// same size, both finished with glFinish. The layer's benchmark runs bare frames beside its own
// and reports the ratio.
#include <benchmark/benchmark.h>

// Must precede SDL_opengl.h so the extension header declares prototypes for calls such as
// glGenVertexArrays.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxGLDevice.h"
#include "platform/window/vyxWindows.h"

#include "BareGL.h"
#include "BenchContexts.h"
#include "PairedFrames.h"

namespace {

// Draws per frame; with 100 quads each quad is drawn 100 times.
constexpr int kDraws = 10000;
constexpr int kQuads = 100;
// Side of the render target on both paths (the textures themselves are 4x4).
constexpr UINT kDrawTextureSide = 256;

// 24 bytes: position at 0, colour at 12, uv at 16, the offsets the bare path's attribute pointers
// use.
struct Vertex {   // XYZ | DIFFUSE | TEX1
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};

// One small quad per slot, spread over the target, and their world offsets.
void Geometry(std::vector<Vertex>& vertices, std::vector<std::uint16_t>& indices, std::vector<D3DMATRIX>& worlds) {
    for (int q = 0; q < kQuads; ++q) {
        // A 10x10 grid from -1.0 in steps of 0.2, e.g. q = 23 gives x = -0.4, y = -0.6; quads of
        // side 0.15 leave gaps of 0.05.
        const float x = -1.0f + 0.2f * (q % 10), y = -1.0f + 0.2f * (q / 10);
        // 400 vertices in all, well inside 16-bit indices.
        const auto base = static_cast<std::uint16_t>(vertices.size());
        // Half-transparent white (alpha 0x80 in ARGB), so blending on and off give different
        // pixels.
        vertices.push_back({x, y, 0.5f, 0x80FFFFFFu, 0, 1});
        vertices.push_back({x, y + 0.15f, 0.5f, 0x80FFFFFFu, 0, 0});
        vertices.push_back({x + 0.15f, y + 0.15f, 0.5f, 0x80FFFFFFu, 1, 0});
        vertices.push_back({x + 0.15f, y, 0.5f, 0x80FFFFFFu, 1, 1});
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
        D3DMATRIX world{};
        world._11 = world._22 = world._33 = world._44 = 1.0f;
        // Translation in x sits in _41 of the row-major matrix; the offset stays within ±0.01.
        world._41 = 0.01f * std::sin(static_cast<float>(q));
        worlds.push_back(world);
    }
}

// The draws through the layer's device.
class CLayerDraws {
public:
    // The device's back buffer is made the same 256x256 as the bare framebuffer object.
    CLayerDraws() : m_layer(kDrawTextureSide, kDrawTextureSide, true) {
        m_device = m_layer.Device();
        if (!m_device) return;
        std::vector<Vertex> vertices;
        std::vector<std::uint16_t> indices;
        Geometry(vertices, indices, m_worlds);
        const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
        m_device->CreateVertexBuffer(static_cast<UINT>(vertices.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, fvf,
                                     D3DPOOL_MANAGED, &m_vb);
        m_device->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                    D3DPOOL_MANAGED, &m_ib);
        BYTE* p = nullptr;
        // Any failed creation or lock returns with m_ready false; the destructor releases whatever
        // exists.
        if (!m_vb || !m_ib || FAILED(m_vb->Lock(0, 0, &p, 0))) return;
        std::memcpy(p, vertices.data(), vertices.size() * sizeof(Vertex));
        m_vb->Unlock();
        if (FAILED(m_ib->Lock(0, 0, &p, 0))) return;
        std::memcpy(p, indices.data(), indices.size() * 2);
        m_ib->Unlock();
        for (int t = 0; t < 2; ++t) {
            D3DLOCKED_RECT locked;
            // Two textures of different colour, so every texture switch in Frame is a real change.
            if (FAILED(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_textures[t])) ||
                FAILED(m_textures[t]->LockRect(0, &locked, nullptr, 0)))
                return;
            for (int i = 0; i < 16; ++i) static_cast<std::uint32_t*>(locked.pBits)[i] = t ? 0xFF80C040u : 0xFF4080C0u;
            m_textures[t]->UnlockRect(0);
        }
        // Lighting off so the vertex colour passes through as in the bare shader; blend factors
        // are set once and Frame only toggles blending.
        m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // In this interface the FVF code is passed as the vertex shader.
        m_device->SetVertexShader(fvf);
        m_device->SetStreamSource(0, m_vb, sizeof(Vertex));
        m_device->SetIndices(m_ib, 0);
        m_ready = true;
        Frame();   // builds the program outside the measure
    }
    // Unbinds texture, stream and indices before releasing them, so the device keeps no binding to
    // released objects.
    ~CLayerDraws() {
        if (!m_device) return;
        m_device->SetTexture(0, nullptr);
        m_device->SetStreamSource(0, nullptr, 0);
        m_device->SetIndices(nullptr, 0);
        for (auto* texture : m_textures)
            if (texture) texture->Release();
        if (m_vb) m_vb->Release();
        if (m_ib) m_ib->Release();
    }
    CLayerDraws(const CLayerDraws&) = delete;
    CLayerDraws& operator=(const CLayerDraws&) = delete;

    bool Ready() const { return m_ready; }
    // Assumes the device is the GL device, as both casts in this class do.
    void MakeCurrent() { static_cast<vyxPlatform::gfx::CGLDevice*>(m_device)->MakeCurrent(); }
    void Frame() {
        // Texture changes every draw (i & 1) and blending every second pair: i = 0, 1 off, 2, 3
        // on.
        for (int i = 0; i < kDraws; ++i) {
            const int q = i % kQuads;
            m_device->SetTexture(0, m_textures[i & 1]);
            m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, (i >> 1) & 1);
            m_device->SetTransform(D3DTS_WORLD, &m_worlds[q]);
            // Minimum vertex q*4, four vertices, first index q*6, two triangles: one quad.
            m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(q * 4), 4, static_cast<UINT>(q * 6), 2);
        }
        // Waits for GL to finish through the device's own function table, so queued work is inside
        // the frame.
        static_cast<vyxPlatform::gfx::CGLDevice*>(m_device)->GL().glFinish();
    }

private:
    CBenchDevice m_layer;
    IDirect3DDevice8* m_device = nullptr;
    IDirect3DVertexBuffer8* m_vb = nullptr;
    IDirect3DIndexBuffer8* m_ib = nullptr;
    IDirect3DTexture8* m_textures[2] = {};
    std::vector<D3DMATRIX> m_worlds;
    bool m_ready = false;
};

// The same draws in plain GL into a framebuffer object like the layer's back buffer, in a context
// of its own.
class CBareDraws : public CBareScene {
public:
    // Without a context it returns at once; Ready then reports false.
    CBareDraws() {
        if (!m_context.Ready()) return;
        std::vector<Vertex> vertices;
        std::vector<std::uint16_t> indices;
        Geometry(vertices, indices, m_worlds);

        m_target = std::make_unique<CBareTarget>(kDrawTextureSide, kDrawTextureSide);
        // As the layer's back buffer starts: black, the depth buffer at its far value.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // All quads sit at z 0.5, so LEQUAL lets each quad's 100 repeated draws pass the depth
        // test.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        // Attribute locations 0, 3 and 5 match the glVertexAttribPointer indices below.
        m_program = LinkProgram("#version 330 compatibility\n"
                                "layout(location = 0) in vec3 position;\n"
                                "layout(location = 3) in vec4 colour;\n"
                                "layout(location = 5) in vec2 uv;\n"
                                "uniform mat4 world;\n"
                                "out vec4 c; out vec2 t;\n"
                                "void main() { gl_Position = world * vec4(position, 1.0); c = colour; t = uv; }\n",
                                "#version 330 compatibility\n"
                                "in vec4 c; in vec2 t; uniform sampler2D tex;\n"
                                "layout(location = 0) out vec4 o;\n"
                                "void main() { o = texture(tex, t) * c; }\n");
        glUseProgram(m_program);
        m_world = glGetUniformLocation(m_program, "world");

        glGenVertexArrays(1, &m_vao);
        glBindVertexArray(m_vao);
        glGenBuffers(2, m_buffers);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        // Size GL_BGRA reads the ARGB dword's bytes (B, G, R, A in memory) as RGBA; it requires
        // normalized GL_TRUE.
        glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
        glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
        for (GLuint a : {0u, 3u, 5u}) glEnableVertexAttribArray(a);
        glGenTextures(2, m_textures);
        for (int t = 0; t < 2; ++t) {
            std::uint32_t texels[16];
            for (auto& texel : texels) texel = t ? 0xFF80C040u : 0xFF4080C0u;
            glBindTexture(GL_TEXTURE_2D, m_textures[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
            // Nearest filtering and max level 0 make the single-level texture complete without
            // mipmaps.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            // Point sampling, as the layer's stages filter by default.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        // A warm-up frame outside the measure, as the layer's constructor does.
        Frame();
    }
    bool Ready() const { return m_context.Ready(); }
    void Frame() {
        // Made current every frame because paired runs alternate between the layer's context and
        // this one.
        m_context.MakeCurrent();
        for (int i = 0; i < kDraws; ++i) {
            const int q = i % kQuads;
            glBindTexture(GL_TEXTURE_2D, m_textures[i & 1]);
            if ((i >> 1) & 1) glEnable(GL_BLEND);
            else glDisable(GL_BLEND);
            // The D3D matrix goes in untransposed: GL reads it column-major, so _41 (m[3][0])
            // lands as the x translation.
            glUniformMatrix4fv(m_world, 1, GL_FALSE, &m_worlds[q].m[0][0]);
            // Vertex range q*4..q*4+3 and byte offset q*12 (six 2-byte indices per quad), e.g. q =
            // 5 gives vertices 20..23 at byte 60.
            glDrawRangeElements(GL_TRIANGLES, static_cast<GLuint>(q * 4), static_cast<GLuint>(q * 4 + 3), 6,
                                GL_UNSIGNED_SHORT, reinterpret_cast<void*>(static_cast<std::uintptr_t>(q * 12)));
        }
        glFinish();
    }

private:
    std::vector<D3DMATRIX> m_worlds;
    // Location of the world uniform; -1 until looked up.
    GLint m_world = -1;
};

// The layer's frames beside bare ones in the same run (see PairedFrames.h).
void BM_LayerIndexedDraws(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Both scenes are built, each with its warm-up frame, before any check or timing.
    CLayerDraws layer;
    CBareDraws bare;
    if (!layer.Ready() || !bare.Ready()) {
        state.SkipWithError("no device or no GL context");
        return;
    }
    layer.MakeCurrent();
    const GLuint ours = pairedframes::SamplesPassed([&] { layer.Frame(); });
    bare.MakeCurrent();
    const GLuint theirs = pairedframes::SamplesPassed([&] { bare.Frame(); });
    // Times are only compared once both paths are shown to cover the same pixels; otherwise the
    // run is skipped.
    if (!pairedframes::SameCoverage(ours, theirs)) {
        state.SkipWithError("the layer and the bare GL draw different pixels");
        return;
    }
    // Registered with UseManualTime, so the reported time comes from RunPaired, not the loop's
    // wall clock.
    pairedframes::RunPaired(state, [&] { layer.Frame(); }, [&] { bare.Frame(); });
    // Items count draws, so the rate reads as draws per second.
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_LayerIndexedDraws)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareGLIndexedDraws(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    CBareDraws bare;
    if (!bare.Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    // Only the bare path, timed by the loop itself.
    for (auto _ : state) bare.Frame();
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_BareGLIndexedDraws)->Unit(benchmark::kMillisecond);

}  // namespace
