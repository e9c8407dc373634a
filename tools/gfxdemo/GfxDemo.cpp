// pelagon-gfxdemo: a lit, textured box turning in a window, drawn with the Direct3D-shaped calls
// the engine uses. Headless (PELAGON_HEADLESS_FRAMES=N, SDL_VIDEODRIVER=offscreen) it stops after
// N frames and saves the last one to PELAGON_SCREENSHOT.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/gfx/vyxD3DX8.h"
#include "platform/window/vyxWindows.h"

namespace {

// Field order follows kFVF: position, normal, then one pair of texture coordinates, the order that
// FVF layout puts them in.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Set by the window procedure or by WM_QUIT in the loop; the loop checks it before each frame.
bool g_quit = false;

// Closing the window or pressing Escape ends the loop; those messages are handled here and not
// passed on.
LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY || (message == WM_KEYDOWN && wParam == VK_ESCAPE)) {
        g_quit = true;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Six faces of four vertices, each face with its own normal and the whole texture.
void BuildBox(Vertex* vertices, WORD* indices) {
    // Each row is one face's outward normal, its right axis and its up axis; the face centre is
    // the normal, so the box spans -1 to 1 on every axis.
    static const float kFaces[6][3][3] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (int f = 0; f < 6; ++f) {
        const float* n = kFaces[f][0];
        const float* right = kFaces[f][1];
        const float* up = kFaces[f][2];
        for (int corner = 0; corner < 4; ++corner) {
            // Corners go top-left, top-right, bottom-right, bottom-left: corner 1 has sx = 1, sy =
            // 1, so on face 0 it lands at (1, 1, -1) with u = 1, v = 0.
            const float sx = (corner == 1 || corner == 2) ? 1.0f : -1.0f;
            const float sy = (corner >= 2) ? -1.0f : 1.0f;
            Vertex& vertex = vertices[f * 4 + corner];
            vertex.x = n[0] + sx * right[0] + sy * up[0];
            vertex.y = n[1] + sx * right[1] + sy * up[1];
            vertex.z = n[2] + sx * right[2] + sy * up[2];
            vertex.nx = n[0], vertex.ny = n[1], vertex.nz = n[2];
            vertex.u = sx > 0 ? 1.0f : 0.0f;
            vertex.v = sy > 0 ? 0.0f : 1.0f;
        }
        // Clockwise as seen from outside: Direct3D's front faces.
        const WORD base = static_cast<WORD>(f * 4);
        const WORD face[6] = {base, WORD(base + 1), WORD(base + 2), base, WORD(base + 2), WORD(base + 3)};
        for (int i = 0; i < 6; ++i) indices[f * 6 + i] = face[i];
    }
}

IDirect3DTexture8* MakeChecker(IDirect3DDevice8* device) {
    IDirect3DTexture8* texture = nullptr;
    // Zero levels asks for the full mip chain, 64 down to 1, and the managed pool lets every level
    // be locked and filled here.
    if (FAILED(device->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) return nullptr;
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        texture->GetLevelDesc(level, &desc);
        if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) continue;
        for (UINT y = 0; y < desc.Height; ++y) {
            auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x) {
                // Eight squares across each level: at 64 texels, x = 8 gives 8 * 8 / 64 = 1, so
                // column 8 starts the second square.
                const bool light = ((x * 8 / desc.Width) + (y * 8 / desc.Height)) % 2 == 0;
                row[x] = light ? D3DCOLOR_XRGB(240, 200, 90) : D3DCOLOR_XRGB(30, 90, 160);
            }
        }
        texture->UnlockRect(level);
    }
    return texture;
}

}  // namespace

int main() {
    WNDCLASS wc;
    wc.lpfnWndProc = &Procedure;
    wc.lpszClassName = "PelagonGfxDemo";
    if (!RegisterClass(&wc)) return 1;
    HWND window = CreateWindow("PelagonGfxDemo", "Pelagon graphics layer", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                               CW_USEDEFAULT, 640, 480, nullptr, nullptr, nullptr, nullptr);
    if (!window) return 1;
    ShowWindow(window, SW_SHOW);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) return 1;
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    // This depth buffer is what D3DCLEAR_ZBUFFER and D3DRS_ZENABLE use each frame.
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice8* device = nullptr;
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device))) {
        std::fprintf(stderr, "pelagon-gfxdemo: no device\n");
        return 1;
    }

    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    device->CreateVertexBuffer(24 * sizeof(Vertex), D3DUSAGE_WRITEONLY, kFVF, D3DPOOL_MANAGED, &vb);
    device->CreateIndexBuffer(36 * sizeof(WORD), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
    BYTE* vertices = nullptr;
    BYTE* indices = nullptr;
    // Locking with size 0 maps the whole buffer; BuildBox then writes all 24 vertices and 36
    // indices.
    if (!vb || !ib || FAILED(vb->Lock(0, 0, &vertices, 0)) || FAILED(ib->Lock(0, 0, &indices, 0))) {
        std::fprintf(stderr, "pelagon-gfxdemo: no buffers\n");
        return 1;
    }
    BuildBox(reinterpret_cast<Vertex*>(vertices), reinterpret_cast<WORD*>(indices));
    vb->Unlock();
    ib->Unlock();
    IDirect3DTexture8* texture = MakeChecker(device);

    D3DLIGHT8 sun;
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1.0f, 0.95f, 0.85f, 1.0f};
    sun.Direction = {-0.4f, -0.7f, 0.6f};
    sun.Range = std::sqrt(3.4e38f);
    sun.Falloff = 1.0f;
    D3DMATERIAL8 material;
    material.Diffuse = {1, 1, 1, 1};
    // With D3DRS_AMBIENT white, this ambient colour is the dim bluish base that faces turned away
    // from the sun still show.
    material.Ambient = {0.25f, 0.25f, 0.3f, 1};

    D3DXMATRIX view, projection;
    // The eye sits 5 units back and 1.5 up looking at the centre, with a 45-degree field of view
    // at 640/480, near plane 0.5 and far plane 100.
    const D3DXVECTOR3 eye(0, 1.5f, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 4, 640.0f / 480.0f, 0.5f, 100.0f);

    // Time from frames at 60 a second, so headless runs turn the box as a window would.
    unsigned frame = 0;
    MSG msg;
    while (!g_quit) {
        // PeekMessage drains the queue without waiting, so a frame is drawn on every pass even
        // when no messages arrive.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) g_quit = true;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        // A quit seen while draining skips the frame rather than drawing once more.
        if (g_quit) break;
        const float t = static_cast<float>(frame++) / 60.0f;
        D3DXMATRIX spin, tilt, world;
        D3DXMatrixRotationY(&spin, 0.6f + t * 0.9f);
        D3DXMatrixRotationX(&tilt, -0.45f);
        // D3DX matrices act on row vectors, so world = spin * tilt turns the box about Y first and
        // then tilts it; at frame 60 the spin angle is 0.6 + 0.9 = 1.5 radians.
        D3DXMatrixMultiply(&world, &spin, &tilt);

        // Depth is cleared to 1.0, the far end, so each frame's box is tested against an empty
        // depth buffer.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(12, 40, 70), 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
        device->SetLight(0, &sun);
        device->LightEnable(0, TRUE);
        device->SetMaterial(&material);
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        device->SetVertexShader(kFVF);
        device->SetStreamSource(0, vb, sizeof(Vertex));
        device->SetIndices(ib, 0);
        // Twelve triangles from 36 indices, over vertices 0 to 23.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 24, 0, 12);
        device->EndScene();
        // On a lost device the frame is dropped and the loop waits 100 ms before trying again.
        if (device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) Sleep(100);
    }

    // The texture and buffers are unbound before release so the device holds no references to
    // them; the device goes before the Direct3D object, and the window goes last.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    if (texture) texture->Release();
    vb->Release();
    ib->Release();
    device->Release();
    d3d->Release();
    DestroyWindow(window);
    return 0;
}
