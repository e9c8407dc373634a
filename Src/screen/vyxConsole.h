// The console: the one log of the program ("log.txt" and the scroll-back lines), the command line
// runner that broadcasts every line to the engine's objects, and the first stop of key events.
#pragma once

#include <array>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "engine/vyxConsoleCommand.h"
#include "engine/vyxEngineObject.h"
#include "platform/gfx/vyxD3D8.h"
#include "platform/window/vyxWindows.h"
#include "screen/vyxGlyphRect.h"

class CCommandArgs;
class CKeyListener;

class CConsole : public CEngineObject {
public:
    static constexpr const char* kLogFile = "log.txt";
    static constexpr const char* kLogName = "Log";   // names the log file where its path is refused
    static constexpr size_t kMaxFormatted = 8191;    // longer messages are cut
    static constexpr size_t kMaxScrollBack = 1000;   // printed lines kept (at most 300 rows show)
    static constexpr size_t kMaxFileLine = 255;      // longer lines of a console file are cut

    CConsole();   // deletes the old "log.txt" (not one leading out of the game folder: no log file then)
    ~CConsole() override;

    // printf-style; outside text must be an argument, never the format. A line beginning "Err:"
    // also goes to stderr, where the user started the engine (with DoLog off too).
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the text as it is.
    void PrintText(const std::string& text);
    // A failure the user must see: logged, and written to stderr whatever it begins with.
    void PrintFailure(const std::string& text);
    void SetLogging(bool on) { m_doLog = on; }
    bool IsLogging() const { return m_doLog; }

    void Execute(const char* line, bool privileged, CEngine* engine);
    // A line of the console's own commands (and the engine's): Lua still sees it, and the script's
    // OnConsoleCmd, but its failure as code is not logged.
    static bool IsBuiltIn(const CCommandArgs& args, const CEngine* engine);
    // The commands the console knows, with the engine's "avi" and the script host's "run", in the
    // order `help` lists them. A setting's name is a command too (it shows or sets the setting).
    static const std::vector<SConsoleCommand>& BuiltInCommands();
    // Runs every line of a text file (a loose file first, then the archives); "File [%s] not found"
    // when it cannot be opened.
    bool ExecFile(const char* path, bool privileged, CEngine* engine);

    void NewInputLine(bool force);
    void SetOpen(bool open);
    bool IsOpen() const { return m_open; }

    void AddKeyListener(CKeyListener* listener);
    void RemoveKeyListener(CKeyListener* listener);
    void ApplyPendingListeners();
    const std::set<CKeyListener*>& Listeners() const { return m_listeners; }

    void OnConsoleKey(int key, CEngine* engine);
    void OnKeyDown(int key, LPARAM keyData, CEngine* engine);
    void OnKeyUp(int key, LPARAM keyData, CEngine* engine);
    void OnChar(int character, int repeat, CEngine* engine);

    // The input line first, then the printed lines, newest first.
    const std::deque<std::string>& Lines() const { return m_lines; }
    const std::string& InputLine() const;
    const std::deque<std::string>& History() const { return m_history; }
    int GetEditCursor() const { return m_editCursor; }
    int GetTextWidth() const { return m_textWidth; }
    int GetTextHeight() const { return m_textHeight; }
    int GetConsoleHeight() const { return m_consoleHeight; }
    const std::string& GetKeyName(int key) const;
    void SetKeyName(int key, const std::string& name);

    // The glyph texture (16 x 16 cells) from the file `FontFile`, else rendered from the face `Font`
    // and written to `FontFile` for the next start. False, and no texture, when a step fails.
    bool CreateFontTexture(IDirect3DDevice8* device, CEngine* engine, UINT width, UINT height);
    IDirect3DTexture8* GetFontTexture() const { return m_fontTexture; }
    const SGlyphRect* GetGlyphTable() const { return m_glyphs; }
    float GetSlide() const { return m_slide; }
    bool IsBlinkOn() const { return m_blink; }
    int GetBlinkCounter() const { return m_blinkCounter; }
    // Panel colours: top left, top right, bottom left, bottom right.
    const D3DCOLOR* GetCornerColours() const { return m_corners; }

    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool Update(CEngine*) override { return true; }
    // The panel sliding down from the top; closed, the overlay of the newest lines.
    int Render(IDirect3DDevice8* device, CEngine* engine) override;

private:
    void BumpTimeout();
    std::string& Input();
    void RunBuiltIn(const CCommandArgs& args, CEngine* engine);
    void RunConsoleCommand(const CCommandArgs& args);
    void PrintHelp();
    void DispatchChar(int character, int repeat, CEngine* engine);
    bool LoadFontTexture(IDirect3DDevice8* device, const std::string& path, UINT width, UINT height);
    bool RenderFontTexture(IDirect3DDevice8* device, CEngine* engine, const std::string& path, UINT width,
                           UINT height);
    void QueueOverlay(CEngine* engine);
    void DrawPanel(IDirect3DDevice8* device, CEngine* engine, float panelHeight);
    void DrawRows(IDirect3DDevice8* device, CEngine* engine, float panelHeight);
    // Walks the listeners; changes made meanwhile wait in the pending sets.
    template <typename Call>
    void Dispatch(Call call);

    IDirect3DTexture8* m_fontTexture = nullptr;
    SGlyphRect m_glyphs[256];
    std::array<std::string, 256> m_keyNames;
    float m_slide = 0.0f;
    bool m_open = false;
    void PrintLine(const std::string& text, bool toStderr);
    void AppendToLogFile(const std::string& text);

    bool m_doLog = false;
    bool m_logRefused = false;    // log.txt leads out of the game folder
    bool m_appendingLog = false;
    int m_textWidth = 58;
    int m_textHeight = 30;
    int m_consoleHeight = 20;
    std::deque<std::string> m_lines;
    std::deque<std::string> m_history;
    int m_historyCursor = -1;
    bool m_blink = false;
    int m_blinkCounter = 0;
    int m_editCursor = -1;
    D3DCOLOR m_corners[4] = {0x800a1080, 0x80100a80, 0x20200af0, 0x200a20f0};
    bool m_dispatching = false;
    std::set<CKeyListener*> m_listeners;
    std::set<CKeyListener*> m_pendingAdditions;
    std::set<CKeyListener*> m_pendingRemovals;
};
