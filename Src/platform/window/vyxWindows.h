// The window layer: the window, message queue, cursor, timers and message boxes the engine was
// written against, shaped like the Windows calls and implemented over SDL2 (vyxWindows.cpp).
// Engine code includes this header only; SDL stays inside the platform folder.
#pragma once

#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct PlWindow;                 // a window of the layer (an SDL window, or a window without display)
using HWND = PlWindow*;
using HINSTANCE = void*;
struct PlCursor;
using HCURSOR = PlCursor*;

struct POINT { LONG x = 0, y = 0; };
struct RECT { LONG left = 0, top = 0, right = 0, bottom = 0; };

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

// WM_GETMINMAXINFO's lParam: the procedure may raise the smallest size the window may take.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    HINSTANCE hInstance = nullptr;
    int iconResource = 0;        // resource number of the class icon (no icon resources on Linux: kept only)
    HCURSOR hCursor = nullptr;
    const char* lpszClassName = nullptr;
};

// Messages (the Windows numbers).
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2, SIZE_MAXSHOW = 3, SIZE_MAXHIDE = 4;
constexpr WPARAM SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                 SC_CLOSE = 0xF060, SC_KEYMENU = 0xF100, SC_MONITORPOWER = 0xF170;
constexpr LRESULT HTCLIENT = 1;
constexpr WPARAM PBT_APMQUERYSUSPEND = 0, PBT_APMRESUMESUSPEND = 7;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_VISIBLE = 0x10000000, WS_CAPTION = 0x00C00000,
                WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000, WS_MINIMIZEBOX = 0x00020000,
                WS_MAXIMIZEBOX = 0x00010000, WS_POPUP = 0x80000000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
constexpr int GWL_STYLE = -16;
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5;
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
               SWP_NOACTIVATE = 0x0010, SWP_SHOWWINDOW = 0x0040;

// PeekMessage options.
constexpr UINT PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001;

// Message boxes.
constexpr UINT MB_OK = 0x0000, MB_ICONERROR = 0x0010;
constexpr int IDOK = 1;

// Virtual-key codes.
constexpr int VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
              VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
              VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
              VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
              VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
              VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D,
              VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F12 = 0x7B, VK_NUMLOCK = 0x90,
              VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3,
              VK_LMENU = 0xA4, VK_RMENU = 0xA5, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC,
              VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0,
              VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE;

constexpr int VK_CLEAR = 0x0C, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_F10 = 0x79, VK_OEM_102 = 0xE2;

// Activation states (WM_ACTIVATE wParam) and the mouse-message key flags (wParam).
constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1;
constexpr WPARAM MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008,
                 MK_MBUTTON = 0x0010;
constexpr short WHEEL_DELTA = 120;

inline LONG MAKELONG(WORD low, WORD high) {
    return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
inline WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<short>(HIWORD(w)); }

// Windows and classes.
BOOL RegisterClass(const WNDCLASS* wc);
HWND CreateWindow(const char* className, const char* caption, DWORD style, int x, int y, int width,
                  int height, HWND parent, void* menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL UpdateWindow(HWND hwnd);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
LONG GetWindowLong(HWND hwnd, int index);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
HWND GetActiveWindow();
HWND GetForegroundWindow();
HINSTANCE GetModuleHandle(const char* name);

// Messages.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);   // 0 for WM_QUIT, -1 on error
BOOL TranslateMessage(const MSG* msg);   // WM_KEYDOWN of a character key queues its WM_CHAR
LRESULT DispatchMessage(const MSG* msg);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Cursor and keyboard.
constexpr const char* IDC_ARROW = "arrow";
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);
int ShowCursor(BOOL show);               // display counter: shown while >= 0
BOOL GetCursorPos(POINT* pt);            // screen coordinates
BOOL SetCursorPos(int x, int y);
short GetKeyState(int vk);               // high bit set while the key is down
short GetAsyncKeyState(int vk);

// Time.
DWORD GetTickCount();
void Sleep(DWORD ms);
BOOL QueryPerformanceCounter(std::int64_t* count);
BOOL QueryPerformanceFrequency(std::int64_t* freq);

// Dialogs and diagnostics: without a display a message box is logged and answered IDOK.
int MessageBox(HWND hwnd, const char* text, const char* caption, UINT type);
void OutputDebugString(const char* text);

// Hooks for tests and headless runs (not Windows calls).
namespace vyxPlatform {

// A clock that tests replace: counter ticks, frequency, sleep. The real one reads the monotonic clock.
class IClock {
public:
    virtual ~IClock() = default;
    virtual bool HasCounter() = 0;
    virtual std::int64_t Counter() = 0;
    virtual std::int64_t Frequency() = 0;
    virtual std::uint32_t TickCount() = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
};
void SetClock(IClock* clock);            // nullptr restores the real clock
IClock* GetClock();

// Windows created while this is on have no SDL window (tests drive them with PostMessage).
void SetHeadless(bool headless);
bool IsHeadless();
// Called by GetMessage when the queue is empty and no event can arrive (headless): the hook may
// post messages; when it posts none, GetMessage returns WM_QUIT so that nothing blocks forever.
void SetIdleHook(void (*hook)());
// The SDL window behind a window (nullptr for headless windows); for the gfx layer.
void* GetNativeWindow(HWND hwnd);
// Forgets every class, window and queued message; the cursor counter returns to 0.
void ResetForTests();
// Which window is the active one (tests of activation).
void SetActiveWindowForTests(HWND hwnd);
void SetKeyStateForTests(int vk, bool down);
// Where a message box goes when no display can show it: "caption: text" on stderr by default.
// nullptr restores the default.
void SetMessageBoxSink(void (*sink)(const char* caption, const char* text));

}  // namespace vyxPlatform
