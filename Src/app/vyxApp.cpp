/*
 * Runs the program around the engine: WinMain checks the game folder, builds the single CApp
 * through Create, and Start makes the window, the Direct3D 8 device, the key combos and the script
 * functions before the main script runs. Each ProcessMessages pass drains the Windows queue into
 * HandleMessage through the static WindowProc, then runs one paced RunFrame if the window is
 * active and rendering is allowed. The pump and the window procedure share m_active, m_canRender
 * and m_recreating. Minimising, losing focus and modal size or menu loops stop frames, and Restart
 * or a full-screen reactivation rebuilds the window and device through Init.
 */
#include "app/vyxApp.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/vyxConfigParsers.h"
#include "engine/vyxLog.h"
#include "files/vyxVirtualFile.h"
#include "media/sound/vyxMixer.h"
#include "media/video/vyxVideoPlayback.h"
#include "platform/system/vyxAlsaMixer.h"
#include "platform/system/vyxSystem.h"
#include "screen/vyxConsole.h"
#include "screen/vyxKeyCombos.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lua.h>
}

namespace {

// The single application object. Within this file only Create and Destroy write it, and WindowProc
// forwards messages to it only while it is set.
CApp* g_app = nullptr;
constexpr const char* kClassName = "Pelagon";
constexpr int kIconResource = 128;
// The smallest client size the window may be dragged to.
constexpr LONG kMinimumSize = 100;

}  // namespace

CApp::CApp() = default;

// Later calls return the existing object, so a second Create makes no second engine.
CApp* CApp::Create() {
    if (!g_app) g_app = new CApp();
    return g_app;
}

CApp* CApp::Get() { return g_app; }

void CApp::Destroy() {
    // The video's texture goes while its device still exists.
    vyxLib::ReleaseVideo();
    vyxLib::ReleaseVideoTextures();
    // Deleting the object destroys its engine. The pointer is cleared so that later window
    // messages fall through to DefWindowProc.
    delete g_app;
    g_app = nullptr;
}

int CApp::Init(HINSTANCE instance) {
    m_engine.GetScriptHost()->SetGlobalNumber("_VL", 1.0f);
    CreateAppWindow(instance);
    // A failed device is only logged. The engine objects are still restored and m_canRender is
    // still set, so Init returns 0 either way.
    if (CreateDevice() == -1) vyxLib::LogFailure("Pelagon: Can't create D3D");
    m_engine.RestoreAll();
    CConsole* console = m_engine.GetConsole();
    console->Execute("@console twidth  58", true, &m_engine);
    console->Execute("@console theight 30", true, &m_engine);
    console->Execute("@console cheight 30", true, &m_engine);
    // Rendering is allowed only from here on. Restart and full-screen deactivation clear this
    // before tearing the device down.
    m_canRender = true;
    return 0;
}

void CApp::CreateAppWindow(HINSTANCE instance) {
    // Init calls this again on restart and on reactivation, and an existing window is kept. Only
    // Restart, which destroys the window first, gets a new one.
    if (m_window) return;
    WNDCLASS wc;
    wc.lpfnWndProc = &CApp::WindowProc;
    wc.hInstance = instance;
    wc.iconResource = kIconResource;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    RegisterClass(&wc);

    const int width = vyxLib::ParseInt(m_engine.GetConfig("ScreenWidth"), 800);
    const int height = vyxLib::ParseInt(m_engine.GetConfig("ScreenHeight"), 600);
    RECT rect{0, 0, width, height};
    // Grows the rectangle by the frame and caption of kWindowStyle, so that the client area, not
    // the outer window, has the configured size; with the defaults the client is 800 by 600.
    AdjustWindowRect(&rect, kWindowStyle, FALSE);
    m_window = CreateWindow(kClassName, kClassName, kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    m_engine.SetWindowHandles(instance, m_window);
    ShowWindow(m_window, SW_SHOW);
    UpdateWindow(m_window);
}

void CApp::DestroyAppWindow() {
    if (m_window) DestroyWindow(m_window);
    m_window = nullptr;
    // The instance is kept; only the engine's window handle is cleared.
    m_engine.SetWindowHandles(m_engine.GetInstance(), nullptr);
}

int CApp::CreateDevice() {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) return -1;

    const bool fullScreen = vyxLib::ParseBool(m_engine.GetConfig("FullScreen"), false);
    const int width = vyxLib::ParseInt(m_engine.GetConfig("ScreenWidth"), 800);
    const int height = vyxLib::ParseInt(m_engine.GetConfig("ScreenHeight"), 600);

    D3DPRESENT_PARAMETERS pp{};
    // The back buffer is at least 640 by 480 whatever the config says: a ScreenWidth of 320 gives
    // a 640-wide buffer.
    pp.BackBufferWidth = static_cast<UINT>(std::max(width, 640));
    pp.BackBufferHeight = static_cast<UINT>(std::max(height, 480));
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = m_window;
    pp.EnableAutoDepthStencil = FALSE;
    m_windowed = !fullScreen;
    pp.Windowed = m_windowed ? TRUE : FALSE;
    // In full screen the window loses every style bit, so no border or caption covers the device's
    // area.
    SetWindowLong(m_window, GWL_STYLE, m_windowed ? static_cast<LONG>(kWindowStyle) : 0);

    D3DDISPLAYMODE mode{};
    d3d->GetAdapterDisplayMode(0, &mode);
    D3DCAPS8 caps{};
    d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    const bool forceSoftware = vyxLib::ParseBool(m_engine.GetConfig("ForceSVP"), false);

    // These config values are written before the device exists. A vertex shader major version of
    // zero turns bump mapping off, and missing bump-environment or modulate texture ops turn off
    // EMBM or bump mapping.
    if (((caps.VertexShaderVersion >> 8) & 0xFF) == 0) m_engine.SetConfig("BumpMapping", "false");
    if (!(caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP)) m_engine.SetConfig("EMBM", "false");
    if (!(caps.TextureOpCaps & (D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X)))
        m_engine.SetConfig("BumpMapping", "false");

    DWORD behaviour;
    CConsole* console = m_engine.GetConsole();
    if ((caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) && !forceSoftware) {
        behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        console->Print("Engine: Using hardware vertex processing");
    } else {
        behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        console->Print("Engine: Using software vertex processing");
    }

    // Makes up to three tries with the same behaviour: A8R8G8B8, then the desktop's current
    // format, then R5G6B5. Only when all three fail is the Direct3D object released and -1
    // returned.
    if (!m_engine.CreateDevice(d3d, pp, 0, behaviour)) {
        console->Print("Engine: trying to create device with default format");
        pp.BackBufferFormat = mode.Format;
        if (!m_engine.CreateDevice(d3d, pp, 0, behaviour)) {
            console->Print("Engine: trying to create device with 16 bit format");
            pp.BackBufferFormat = D3DFMT_R5G6B5;
            if (!m_engine.CreateDevice(d3d, pp, 0, behaviour)) {
                vyxLib::LogFailure("Engine: D3D device creation failed");
                d3d->Release();
                return -1;
            }
        }
    }
    // Named, as vertex processing says "hardware" over a software rasteriser too.
    D3DADAPTER_IDENTIFIER8 adapter;
    if (SUCCEEDED(d3d->GetAdapterIdentifier(0, 0, &adapter)) && adapter.Description[0])
        console->Print("Engine: Renderer: %s, %s", adapter.Description, adapter.Driver);
    d3d->Release();
    // In full screen the window is moved to the origin and sized to match the back buffer.
    if (!m_windowed)
        SetWindowPos(m_window, nullptr, 0, 0, static_cast<int>(pp.BackBufferWidth),
                     static_cast<int>(pp.BackBufferHeight), SWP_NOZORDER | SWP_NOREDRAW);
    return 0;
}

void CApp::SetDefaultKeyBindings() {
    struct Binding {
        int key;
        char id;
        int alternate;
    };
    static constexpr Binding kBindings[] = {
        {'W', 'U', VK_UP},  {'S', 'D', VK_DOWN}, {'A', 'L', VK_LEFT},   {'D', 'R', VK_RIGHT},
        {'Q', 'Q', -1},     {'E', 'E', -1},      {VK_SPACE, 'O', -1},   {VK_SHIFT, '+', -1},
        {VK_RETURN, 'A', -1}, {VK_ESCAPE, '~', -1}, {VK_CONTROL, 'S', -1}, {VK_TAB, 'C', -1},
    };
    // Each entry is handed to the key combos as key, id and alternate. W, S, A and D take the
    // arrow keys as their alternates.
    for (const Binding& b : kBindings) m_engine.GetKeyCombos()->AddCombo(b.key, b.id, b.alternate);
}

int CApp::ProcessMessages(bool runUpdate) {
    // Once quit has been seen, every later pass returns 1 without touching the queue.
    if (m_quitSeen) return 1;
    MSG msg;
    // A WM_QUIT at the head of the queue is caught here without being removed.
    if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT) {
        m_quitSeen = true;
        return 1;
    }
    for (;;) {
        BOOL got;
        // When active, the loop drains the queue and falls through to a frame. When inactive,
        // GetMessage blocks until a message arrives, so a minimised or background game waits
        // instead of spinning.
        if (m_active) {
            got = PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
            if (!got) break;
        } else {
            got = GetMessage(&msg, nullptr, 0, 0);
            if (got == 0) {   // WM_QUIT
                m_quitSeen = true;
                return 1;
            }
            // -1 is an error from GetMessage: draining stops and the pass goes on.
            if (got < 0) break;
        }
        if (msg.message == WM_QUIT) {
            m_quitSeen = true;
            return 1;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }

    // A hidden engine runs no frame and waits half a second per pass.
    if (m_engine.IsHidden()) {
        ::Sleep(500);
        return 0;
    }
    if (m_active && m_canRender) RunFrame(runUpdate);
    // A restart comes from RequestRestart or from the NeedRestart config value, and runs after
    // this pass's frame.
    const bool restartDue =
        m_restartRequested || vyxLib::ParseBool(m_engine.GetConfig("NeedRestart"), false);
    if (!restartDue) return 0;
    Restart();
    return 0;
}

int CApp::NestedPass(const std::string& site) {
    // First answers true only for a site not seen before, so each site logs once. No messages are
    // pumped and no frame runs.
    if (m_nestedPassSites.First(site))
        vyxLib::LogPrint("SystemUpdate at %s runs no frame: it was called inside a frame or a callback",
                         site.empty() ? "?" : site.c_str());
    return m_quitSeen ? 1 : 0;
}

void CApp::Restart() {
    // Cleared first so that the next pass does not restart again.
    m_engine.SetConfig("NeedRestart", "0");
    vyxLib::ReleaseVideo();
    vyxLib::ReleaseVideoTextures();
    m_engine.ReleaseDevice();
    DestroyAppWindow();
    m_canRender = false;
    // m_recreating keeps the new window's activation messages from releasing or re-creating the
    // device while Init is building it.
    m_recreating = true;
    Init(m_engine.GetInstance());
    m_recreating = false;
    // Materials are reloaded only after the new device exists; then the scripts hear OnRestart.
    m_engine.LoadMaterials();
    m_restartRequested = false;
    m_engine.GetScriptHost()->CallGlobal("OnRestart", 0, 0);
}

int CApp::RunFrame(bool runUpdate) {
    // autoexec.cfg runs once, on the first frame that actually runs, not at start-up.
    if (!m_autoexecDone) {
        m_autoexecDone = true;
        m_engine.GetConsole()->ExecFile("autoexec.cfg", false, &m_engine);
    }
    std::int64_t start = 0;
    const bool hasCounter = QueryPerformanceCounter(&start) != 0;
    m_engine.GetScriptHost()->SetGlobalNumber("_VL", 1.0f);

    // A false Update skips the rest of the step, including the pacing and the frame-time update.
    if (runUpdate && !m_engine.Update(&m_engine)) return 0;
    m_engine.ProcessLevelRequests();
    m_engine.Frame();
    UpdateMouse();

    // Without a performance counter, the frame time stays at this fixed value.
    float dt = 0.33333334f;
    std::int64_t frequency = 0;
    if (hasCounter && QueryPerformanceFrequency(&frequency) && frequency > 0) {
        std::int64_t now = 0;
        QueryPerformanceCounter(&now);
        const float elapsed = static_cast<float>(now - start) / static_cast<float>(frequency);
        // The previous frame's overshoot is taken off this frame's wait. With elapsed 0.020 s and
        // no carry, the wait is about 0.0133 s, so Sleep gets 13 ms; if the frame then totals
        // 0.034 s, the carry becomes about 0.0007 s.
        const float wait = kFrameBudget - elapsed - m_pacingCarry;
        if (wait > 0) ::Sleep(static_cast<DWORD>(wait * 1000.0f));
        QueryPerformanceCounter(&now);
        const float total = static_cast<float>(now - start) / static_cast<float>(frequency);
        m_pacingCarry = std::max(0.0f, total - kFrameBudget);
        // The frame time is capped at 0.1 s, so that one long stall does not become one huge step.
        dt = std::min(total, 0.1f);
    }
    m_engine.SmoothFrameTime(dt);
    return 0;
}

void CApp::UpdateMouse() {
    // Without focus the cursor is shown and the frame mode is reset, so the first frame back
    // measures no move.
    if (!m_active || GetActiveWindow() != m_window || !m_window) {
        ShowCursor(TRUE);
        m_mouseFrame = EMouseFrame::None;
        return;
    }
    if (vyxLib::ParseBool(m_engine.GetConfig("ShowCursor"), true)) {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(m_window, &pt);
        RECT client;
        GetClientRect(m_window, &client);
        const D3DVIEWPORT8& vp = m_engine.GetViewport();
        const int cw = client.right - client.left, ch = client.bottom - client.top;
        // Scales the cursor from client pixels to viewport pixels. A 400 by 300 client and an 800
        // by 600 viewport map (100, 50) to (200, 100); a client of zero size gives 0.
        const int x = cw > 0 ? static_cast<int>(static_cast<float>(vp.Width) * pt.x / cw) : 0;
        const int y = ch > 0 ? static_cast<int>(static_cast<float>(vp.Height) * pt.y / ch) : 0;
        int oldX, oldY;
        m_engine.GetMousePos(oldX, oldY);
        m_engine.SetMousePos(x, y);
        SetMouseMove(EMouseFrame::Cursor, x - oldX, y - oldY);
        // ShowCursor keeps a display counter. Stepping it back down whenever it passes 1 stops
        // repeated frames from piling up show calls.
        if (ShowCursor(TRUE) > 1) ShowCursor(FALSE);
    } else {
        POINT pt;
        GetCursorPos(&pt);
        int oldX, oldY;
        m_engine.GetMousePos(oldX, oldY);
        // In mouse look the move is measured in screen pixels from the centre set on the last
        // frame. The cursor is then put back at the window's centre, and the position read back
        // afterwards is the one stored.
        SetMouseMove(EMouseFrame::Centred, pt.x - oldX, pt.y - oldY);
        RECT r;
        GetWindowRect(m_window, &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        GetCursorPos(&pt);
        m_engine.SetMousePos(pt.x, pt.y);
        // Keeps the hidden counter at -1, so a single show call makes the cursor visible again.
        if (ShowCursor(FALSE) < -1) ShowCursor(TRUE);
    }
}

void CApp::SetMouseMove(EMouseFrame frame, int dx, int dy) {
    // The first frame of a way of taking the pointer (the game's first, the first of mouse look, the
    // first back from another program) has only a position left by someone else: no move.
    if (m_mouseFrame == frame) m_engine.SetMouseDelta(dx, dy);
    else m_engine.SetMouseDelta(0, 0);
    m_mouseFrame = frame;
}

void CApp::ChangeButtons(int set, int clear) {
    // Clear is applied before set, so a bit named in both ends up set.
    m_engine.SetMouseButtons((m_engine.GetMouseButtons() & ~clear) | set);
}

LRESULT CApp::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_app) return g_app->HandleMessage(hwnd, message, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CApp::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CConsole* console = m_engine.GetConsole();
    switch (message) {
        case WM_SIZE:
            // Minimising stops frames; restoring or maximising resumes them.
            m_active = !(wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE);
            break;
        case WM_CLOSE:
            vyxLib::ReleaseVideo();
            // Returning here skips DefWindowProc, so the window is not destroyed by the close;
            // WinMain destroys it after the main script returns.
            PostQuitMessage(0);
            return 0;
        case WM_ACTIVATEAPP:
            m_active = wParam != 0 && !m_engine.IsHidden();
            if (!m_active) m_mouseFrame = EMouseFrame::None;   // the pointer roams while another program has it
            // In full screen, losing focus drops the device and rendering, and regaining focus
            // rebuilds through Init only if no device exists. Both are skipped while m_recreating
            // is set.
            if (!m_windowed && !m_recreating) {
                if (!wParam) {
                    vyxLib::ReleaseVideo();
                    vyxLib::ReleaseVideoTextures();
                    m_engine.ReleaseDevice();
                    m_canRender = false;
                } else if (!m_engine.GetDevice()) {
                    Init(m_engine.GetInstance());
                }
            }
            break;
        case WM_SETCURSOR:
            // Returning TRUE keeps DefWindowProc from setting the class cursor again. With
            // ShowCursor false in the config, no cursor is set.
            SetCursor(vyxLib::ParseBool(m_engine.GetConfig("ShowCursor"), true) ? LoadCursor(nullptr, IDC_ARROW)
                                                                                 : nullptr);
            return TRUE;
        case WM_GETMINMAXINFO:
            if (auto* info = reinterpret_cast<MINMAXINFO*>(lParam))
                info->ptMinTrackSize = POINT{kMinimumSize, kMinimumSize};
            break;
        case WM_KEYDOWN:
            // Each key reaches the console's key handler first, then the ordinary key-down
            // handler.
            console->OnConsoleKey(static_cast<int>(wParam), &m_engine);
            console->OnKeyDown(static_cast<int>(wParam), lParam, &m_engine);
            break;
        case WM_KEYUP:
            console->OnKeyUp(static_cast<int>(wParam), lParam, &m_engine);
            break;
        case WM_CHAR:
            console->OnChar(static_cast<int>(wParam), static_cast<int>(lParam & 0xFFFF), &m_engine);
            break;
        case WM_SYSCOMMAND:
            // In full screen, the move, size, maximise, keyboard-menu and monitor-power commands
            // are swallowed by returning before DefWindowProc.
            if (!m_windowed && (wParam == SC_SIZE || wParam == SC_MOVE || wParam == SC_MAXIMIZE ||
                                wParam == SC_KEYMENU || wParam == SC_MONITORPOWER))
                return 1;
            break;
        case WM_NCHITTEST:
            // In full screen every point reports as client area, so no border or caption can be
            // grabbed.
            if (!m_windowed) return HTCLIENT;
            break;
        // A press sets its bits, and the matching release sets another bit and clears the press
        // bits. For example, left down sets 0x22, and left up clears 0x22 and sets 0x08.
        case WM_LBUTTONDOWN: ChangeButtons(0x22, 0); break;
        case WM_LBUTTONUP: ChangeButtons(0x08, 0x22); break;
        case WM_RBUTTONDOWN: ChangeButtons(0x11, 0); break;
        case WM_RBUTTONUP: ChangeButtons(0x04, 0x11); break;
        case WM_MBUTTONDOWN: ChangeButtons(0x140, 0); break;
        case WM_MBUTTONUP: ChangeButtons(0x80, 0x140); break;
        case WM_MOUSEWHEEL: {
            const short delta = GET_WHEEL_DELTA_WPARAM(wParam);
            if (delta > 0) ChangeButtons(0x200, 0);
            else if (delta < 0) ChangeButtons(0x400, 0);
            break;
        }
        case WM_ENTERMENULOOP:
        case WM_ENTERSIZEMOVE:
            // Nested modal loops are counted, and rendering resumes only once every loop entered
            // has exited.
            ++m_modalNesting;
            m_canRender = m_modalNesting == 0;
            break;
        case WM_EXITMENULOOP:
        case WM_EXITSIZEMOVE:
            --m_modalNesting;
            m_canRender = m_modalNesting == 0;
            break;
        case WM_POWERBROADCAST:
            if (wParam == PBT_APMQUERYSUSPEND || wParam == PBT_APMRESUMESUSPEND) return TRUE;
            break;
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void CApp::Start(HINSTANCE instance) {
    // Init runs under m_recreating, so activation while the first window appears does not build a
    // second device.
    m_recreating = true;
    Init(instance);
    m_recreating = false;
    SetDefaultKeyBindings();
    vyxLib::RegisterScriptFunctions();
}

bool CApp::IsGameFolder() {
    // The source script is tried before the precompiled one, and finding either makes the folder a
    // game folder.
    for (const char* script : {kMainScript, "scripts\\main.luab"}) {
        if (CVirtualFile* file = CVirtualFile::Open(script, "rb")) {
            CVirtualFile::Close(file);
            return true;
        }
    }
    return false;
}

bool CApp::EnterGameFolder(const char* folder) {
    std::error_code error;
    // The error_code form reports a failure without throwing.
    std::filesystem::current_path(folder, error);
    if (!error) return true;
    std::fprintf(stderr, "Pelagon: cannot enter the game folder %s: %s\n", folder, error.message().c_str());
    return false;
}

int CApp::WinMain(HINSTANCE instance) {
    // Checked before the engine exists: it would begin by deleting the folder's "log.txt".
    if (!IsGameFolder()) {
        std::fprintf(stderr,
                     "Pelagon: %s is not a game folder: it holds no %s (loose or in data.pak). Start the engine "
                     "in a game's folder, or name the folder: pelagon path/to/game\n",
                     vyxPlatform::GetCurrentDirectory().c_str(), kMainScript);
        return kNotAGameFolder;
    }
    CApp* app = Create();
    CEngine& engine = app->m_engine;
    CConsole* console = engine.GetConsole();
    console->Print("Current dir: %s", vyxPlatform::GetCurrentDirectory().c_str());
    OutputDebugString("Engine: Programm started\n");
    console->Print("Create App");
    // The user's volumes, saved before any script changes them and put back when this returns.
    const CMixer mixer(vyxPlatform::CAlsaMixer::Open());
    app->Start(instance);
    // Materials are loaded only after Start has made the device.
    engine.LoadMaterials();
    const bool mainRan = engine.RunMainScript();
    console->Print("Quit message loop");
    app->DestroyAppWindow();
    Destroy();
    // The main script's result picks the exit code: 0 or kMainFailed.
    return mainRan ? 0 : kMainFailed;
}
