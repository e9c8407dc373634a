// The console: the one log of the program ("log.txt" and the scroll-back lines), the command line
// runner that broadcasts every line to the engine's objects, and the first stop of key events.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/vyxEngineObject.h"
#include "platform/window/vyxWindows.h"

class CKeyListener;

class CConsole : public CEngineObject {
public:
    static constexpr const char* kLogFile = "log.txt";

    CConsole();   // deletes the old "log.txt"

    // printf-style; outside text must be an argument, never the format.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the text as it is.
    void PrintText(const std::string& text);
    void SetLogging(bool on) { m_doLog = on; }
    bool IsLogging() const { return m_doLog; }

    void Execute(const char* line, bool privileged, CEngine* engine);
    // Runs every line of a text file from disk; "File [%s] not found" when it cannot be opened.
    bool ExecFile(const char* path, bool privileged, CEngine* engine);

    void AddKeyListener(CKeyListener* listener);
    void RemoveKeyListener(CKeyListener* listener);

    void OnConsoleKey(int key, CEngine* engine) {}
    void OnKeyDown(int key, LPARAM keyData, CEngine* engine);
    void OnKeyUp(int key, LPARAM keyData, CEngine* engine);
    void OnChar(int character, int repeat, CEngine* engine);

    // Printed lines, newest first.
    const std::deque<std::string>& Lines() const { return m_lines; }

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }

private:
    void CallLuaKeyHook(CEngine* engine, const char* function, int value);

    bool m_doLog = true;
    std::deque<std::string> m_lines;
    std::vector<CKeyListener*> m_listeners;
};
