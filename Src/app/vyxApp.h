// CApp: the program's shell around the engine: the main window and its procedure, the device
// creation, and the message pump with the paced frame step that each SystemUpdate runs.
#pragma once

#include <string>

#include "engine/vyxLogOnce.h"
#include "engine/vyxScene.h"
#include "platform/window/vyxWindows.h"

class CApp {
public:
    static constexpr DWORD kWindowStyle = 0x10CE0000;
    static constexpr float kFrameBudget = 1.0f / 30.0f;

    // Makes the one application object (and so the engine) and stores it globally.
    static CApp* Create();
    static CApp* Get();
    static void Destroy();
    // The program: start-up, the main script, shut-down. Returns the exit code.
    static constexpr const char* kMainScript = "scripts\\main.lua";
    // The exit status of a start outside a game folder.
    static constexpr int kNotAGameFolder = 2;
    // The exit status when the game's main is missing or fails.
    static constexpr int kMainFailed = 3;

    static int WinMain(HINSTANCE instance);
    // The current folder holds the game's main script (or its precompiled form), loose or archived.
    static bool IsGameFolder();
    // Makes `folder` the current folder (every game path is relative to it); false, with a line
    // on stderr, when it cannot be entered.
    static bool EnterGameFolder(const char* folder);

    // Window, device, key combos and the script functions: everything before the scripts run.
    void Start(HINSTANCE instance);
    // (Re)creates window and device and restores the engine's device objects.
    int Init(HINSTANCE instance);
    void CreateAppWindow(HINSTANCE instance);
    // 0 on success, -1 when no device could be made.
    int CreateDevice();
    void SetDefaultKeyBindings();
    // One pump pass: 1 once the quit message was seen, else 0.
    int ProcessMessages(bool runUpdate);
    // A pass asked for inside a frame or a callback, from the script place `site`: none runs, as it
    // would free what the caller is still using; logged once per place. Answers as a pass that goes
    // on does (1 once the quit message was seen).
    int NestedPass(const std::string& site);
    // One frame step.
    int RunFrame(bool runUpdate);
    void RequestRestart() { m_restartRequested = true; }
    void DestroyAppWindow();

    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    CEngine& Engine() { return m_engine; }
    HWND GetWindow() const { return m_window; }
    bool IsActive() const { return m_active; }
    bool CanRender() const { return m_canRender; }
    bool IsWindowed() const { return m_windowed; }
    float PacingCarry() const { return m_pacingCarry; }
    bool QuitSeen() const { return m_quitSeen; }

private:
    // How a frame takes the pointer: not at all, as the shown cursor's place, from the window's middle.
    enum class EMouseFrame { None, Cursor, Centred };

    CApp();
    ~CApp() = default;

    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void UpdateMouse();
    void SetMouseMove(EMouseFrame frame, int dx, int dy);
    void Restart();
    void ChangeButtons(int set, int clear);

    CEngine m_engine;
    HWND m_window = nullptr;
    bool m_quitSeen = false;
    bool m_windowed = false;
    bool m_active = false;
    bool m_restartRequested = false;
    bool m_recreating = false;
    bool m_canRender = false;
    // How the last frame measured the mouse: a move is measured only against a frame that took the
    // pointer the same way.
    EMouseFrame m_mouseFrame = EMouseFrame::None;
    int m_modalNesting = 0;
    bool m_autoexecDone = false;
    float m_pacingCarry = 0.0f;
    CLogOnce m_nestedPassSites;
};
