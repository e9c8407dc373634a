// 10,000 small indexed draws with state changes between them (texture, blending, world matrix),
// through the layer's device beside the same draws in plain GL into a framebuffer object of the
// same size, both finished with glFinish.
#include <benchmark/benchmark.h>

// Makes SDL_opengl.h declare the framebuffer, buffer and shader entry points as prototypes, which
// the bare side calls directly; it must come before that include.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxGLDevice.h"
#include "platform/window/vyxWindows.h"

#include "BenchContexts.h"

namespace {

// Each frame's 10,000 draws cycle over the 100 quads, so each quad is drawn 100 times; kSize is
// the side of both targets in pixels.
constexpr int kDraws = 10000;
constexpr int kQuads = 100;
constexpr UINT kSize = 256;

// The layout matches fvf: position in bytes 0-11, packed colour at 12, UV at 16, 24 bytes in all;
// the bare side's attribute offsets and stride rely on it.
struct Vertex {   // XYZ | DIFFUSE | TEX1
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};

// One small quad per slot, spread over the target, and their world offsets.
void Geometry(std::vector<Vertex>& vertices, std::vector<std::uint16_t>& indices, std::vector<D3DMATRIX>& worlds) {
    for (int q = 0; q < kQuads; ++q) {
        // Quads lie on a 10 by 10 grid, 0.2 apart, each 0.15 wide: q = 23 gives x = -1 + 0.2*3 =
        // -0.4 and y = -1 + 0.2*2 = -0.6.
        const float x = -1.0f + 0.2f * (q % 10), y = -1.0f + 0.2f * (q / 10);
        const auto base = static_cast<std::uint16_t>(vertices.size());
        // Alpha 0x80 is half, so enabling blending changes how the quads combine.
        vertices.push_back({x, y, 0.5f, 0x80FFFFFFu, 0, 1});
        vertices.push_back({x, y + 0.15f, 0.5f, 0x80FFFFFFu, 0, 0});
        vertices.push_back({x + 0.15f, y + 0.15f, 0.5f, 0x80FFFFFFu, 1, 0});
        vertices.push_back({x + 0.15f, y, 0.5f, 0x80FFFFFFu, 1, 1});
        // Two triangles, 0-1-2 and 0-2-3, offset by base; 100 quads make 400 vertices, well inside
        // 16-bit indices.
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
        D3DMATRIX world{};
        world._11 = world._22 = world._33 = world._44 = 1.0f;
        // Only the X translation varies, in row 4 as D3D places it, and sin keeps it within 0.01,
        // so each quad has its own matrix.
        world._41 = 0.01f * std::sin(static_cast<float>(q));
        worlds.push_back(world);
    }
}


void BM_LayerIndexedDraws(benchmark::State& state) {
    // With depth true the back buffer gets a D24S8 depth-stencil, the same as the bare side's
    // renderbuffer.
    CBenchDevice layer(kSize, kSize, true);
    IDirect3DDevice8* device = layer.Device();
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    std::vector<D3DMATRIX> worlds;
    Geometry(vertices, indices, worlds);
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    device->CreateVertexBuffer(static_cast<UINT>(vertices.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, fvf,
                               D3DPOOL_MANAGED, &vb);
    // Two bytes for each 16-bit index.
    device->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                              D3DPOOL_MANAGED, &ib);
    BYTE* p = nullptr;
    // Offset 0 and size 0 lock the whole buffer.
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, vertices.data(), vertices.size() * sizeof(Vertex));
    vb->Unlock();
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, indices.data(), indices.size() * 2);
    ib->Unlock();
    IDirect3DTexture8* textures[2] = {};
    for (int t = 0; t < 2; ++t) {
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t]);
        D3DLOCKED_RECT locked;
        textures[t]->LockRect(0, &locked, nullptr, 0);
        for (int i = 0; i < 16; ++i) static_cast<std::uint32_t*>(locked.pBits)[i] = t ? 0xFF80C040u : 0xFF4080C0u;
        textures[t]->UnlockRect(0);
    }
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetVertexShader(fvf);
    device->SetStreamSource(0, vb, sizeof(Vertex));
    device->SetIndices(ib, 0);
    // Taken as the GL device only to reach glFinish, so each frame's GL work is finished inside
    // the measure.
    auto* gl = static_cast<vyxPlatform::gfx::CGLDevice*>(device);
    auto frame = [&] {
        for (int i = 0; i < kDraws; ++i) {
            const int q = i % kQuads;
            device->SetTexture(0, textures[i & 1]);
            // Blending flips every two draws while the texture flips every draw: i = 0..3 gives
            // texture 0 off, 1 off, 0 on, 1 on, so every draw changes the texture and every other
            // draw changes blending.
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, (i >> 1) & 1);
            device->SetTransform(D3DTS_WORLD, &worlds[q]);
            // Quad q uses base vertex q*4, 4 vertices from index q*6, 2 triangles: q = 7 takes
            // vertices 28..31 and indices 42..47.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(q * 4), 4, static_cast<UINT>(q * 6), 2);
        }
        gl->GL().glFinish();
    };
    frame();   // builds the program outside the measure
    for (auto _ : state) frame();
    state.SetItemsProcessed(state.iterations() * kDraws);
    // Unbinds the texture, stream and indices before the objects are released, so the device keeps
    // no binding to them.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    for (auto* texture : textures) texture->Release();
    vb->Release();
    ib->Release();
}
BENCHMARK(BM_LayerIndexedDraws)->Unit(benchmark::kMillisecond);

GLuint Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void BM_BareGLIndexedDraws(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The 16x16 window only carries the context; drawing goes to the kSize framebuffer below.
    CBareGLContext context(16, 16);
    if (!context.Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    std::vector<D3DMATRIX> worlds;
    Geometry(vertices, indices, worlds);

    // The same target as the layer's back buffer: a colour texture and a depth buffer.
    GLuint target = 0, depth = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, kSize, kSize);
    // All quads sit at z 0.5; with LEQUAL, later draws at the same depth still pass.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const GLuint program = glCreateProgram();
    // Locations 0, 3 and 5 match the attribute pointers below. The D3DMATRIX is handed over
    // untransposed: GL reads it column-major, so world * position applies the same translation in
    // _41.
    glAttachShader(program, Compile(GL_VERTEX_SHADER,
                                    "#version 330 compatibility\n"
                                    "layout(location = 0) in vec3 position;\n"
                                    "layout(location = 3) in vec4 colour;\n"
                                    "layout(location = 5) in vec2 uv;\n"
                                    "uniform mat4 world;\n"
                                    "out vec4 c; out vec2 t;\n"
                                    "void main() { gl_Position = world * vec4(position, 1.0); c = colour; t = uv; }\n"));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER,
                                    "#version 330 compatibility\n"
                                    "in vec4 c; in vec2 t; uniform sampler2D tex;\n"
                                    "layout(location = 0) out vec4 o;\n"
                                    "void main() { o = texture(tex, t) * c; }\n"));
    glLinkProgram(program);
    glUseProgram(program);
    const GLint world = glGetUniformLocation(program, "world");

    GLuint vao = 0, buffers[2] = {}, textures[2] = {};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    // Size GL_BGRA reads the packed D3D colour as four normalized bytes, with red and blue swapped
    // into place.
    glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    for (GLuint a : {0u, 3u, 5u}) glEnableVertexAttribArray(a);
    glGenTextures(2, textures);
    for (int t = 0; t < 2; ++t) {
        std::uint32_t texels[16];
        for (auto& texel : texels) texel = t ? 0xFF80C040u : 0xFF4080C0u;
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
        // Nearest filtering and max level 0 make the single-level texture complete; under the
        // default mipmapped min filter it would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    auto frame = [&] {
        for (int i = 0; i < kDraws; ++i) {
            const int q = i % kQuads;
            glBindTexture(GL_TEXTURE_2D, textures[i & 1]);
            if ((i >> 1) & 1) glEnable(GL_BLEND);
            else glDisable(GL_BLEND);
            glUniformMatrix4fv(world, 1, GL_FALSE, &worlds[q].m[0][0]);
            // Indices span vertices q*4 to q*4+3 inclusive; the byte offset is q*6 indices of 2
            // bytes, so q = 7 starts at 84.
            glDrawRangeElements(GL_TRIANGLES, static_cast<GLuint>(q * 4), static_cast<GLuint>(q * 4 + 3), 6,
                                GL_UNSIGNED_SHORT, reinterpret_cast<void*>(static_cast<std::uintptr_t>(q * 12)));
        }
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
    state.SetItemsProcessed(state.iterations() * kDraws);
    // Deleted while the context is still current, before it is destroyed at the end of the
    // function.
    glDeleteTextures(2, textures);
    glDeleteTextures(1, &target);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depth);
}
BENCHMARK(BM_BareGLIndexedDraws)->Unit(benchmark::kMillisecond);

}  // namespace
