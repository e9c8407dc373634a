#include "engine/vyxConsole.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/vyxCommandArgs.h"
#include "engine/vyxKeyListener.h"
#include "engine/vyxScene.h"
#include "engine/vyxScriptHost.h"
#include "engine/vyxStringUtil.h"
#include "platform/system/vyxPathResolver.h"

extern "C" {
#include <lua.h>
}

using vyxPlatform::CPathResolver;

namespace {
constexpr size_t kMaxLines = 512;
}

CConsole::CConsole() { CPathResolver::Remove(kLogFile); }

void CConsole::Print(const char* format, ...) {
    if (!m_doLog) return;
    va_list args;
    va_start(args, format);
    const std::string text = vyxLib::FormatV(format, args);
    va_end(args);
    PrintText(text);
}

void CConsole::PrintText(const std::string& text) {
    if (!m_doLog) return;
    if (FILE* f = CPathResolver::Open(kLogFile, "at")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
    // Screen copy: printable bytes only, tabs as four blanks, one entry per line.
    std::string line;
    auto flush = [&] {
        m_lines.push_front(line);
        line.clear();
    };
    bool lastWasBreak = false;
    for (unsigned char c : text) {
        if (c == '\t') {
            line += "    ";
        } else if (c == '\n' || c == '\r') {
            flush();
            lastWasBreak = true;
            continue;
        } else if (c >= 0x20 && c <= 0x7D) {
            line += static_cast<char>(c);
        }
        lastWasBreak = false;
    }
    if (!lastWasBreak) flush();
    while (m_lines.size() > kMaxLines) m_lines.pop_back();
}

void CConsole::Execute(const char* line, bool privileged, CEngine* engine) {
    if (!line || !*line) return;
    CCommandArgs args(line, privileged);
    if (args.Empty() || args.Word(0)[0] == ';') return;
    if (privileged) {
        std::vector<std::string> words = args.Words();
        if (words[0][0] == '@') {
            words[0].erase(0, words[0].find_first_not_of('@') == std::string::npos
                                  ? words[0].size()
                                  : words[0].find_first_not_of('@'));
            if (words[0].empty()) words.erase(words.begin());
            if (words.empty()) return;
        } else {
            PrintText(line);
        }
        args = CCommandArgs(std::move(words), true);
    }
    if (!engine) return;
    engine->Command(engine, COMMAND_ARGS, &args);
    engine->GetScriptHost()->Command(engine, COMMAND_ARGS, &args);
}

bool CConsole::ExecFile(const char* path, bool privileged, CEngine* engine) {
    FILE* f = CPathResolver::Open(path, "rt");
    if (!f) {
        Print("File [%s] not found", path);
        return false;
    }
    std::string line;
    int c;
    auto run = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Execute(line.c_str(), privileged, engine);
        line.clear();
    };
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            run();
        else
            line += static_cast<char>(c);
    }
    if (!line.empty()) run();
    std::fclose(f);
    return true;
}

void CConsole::AddKeyListener(CKeyListener* listener) {
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CConsole::RemoveKeyListener(CKeyListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void CConsole::CallLuaKeyHook(CEngine* engine, const char* function, int value) {
    if (!engine) return;
    engine->GetScriptHost()->CallGlobalWithNumber(function, value);
}

void CConsole::OnKeyDown(int key, LPARAM keyData, CEngine* engine) {
    if (engine && engine->IsInputFrozen() && key != VK_ESCAPE) return;
    const auto data = static_cast<std::uintptr_t>(keyData);
    const std::vector<CKeyListener*> listeners = m_listeners;
    for (CKeyListener* l : listeners)
        l->OnKeyDown(key, static_cast<int>(data & 0xFFFF), static_cast<int>((data >> 16) & 0xFF), (data >> 24) & 1);
    CallLuaKeyHook(engine, "OnKeyDn", key);
    if (engine) engine->Command(engine, COMMAND_KEY, &key);
}

void CConsole::OnKeyUp(int key, LPARAM keyData, CEngine* engine) {
    const auto data = static_cast<std::uintptr_t>(keyData);
    const std::vector<CKeyListener*> listeners = m_listeners;
    for (CKeyListener* l : listeners)
        l->OnKeyUp(key, static_cast<int>(data & 0xFFFF), static_cast<int>((data >> 16) & 0xFF), (data >> 24) & 1);
    CallLuaKeyHook(engine, "OnKeyUp", key);
}

void CConsole::OnChar(int character, int repeat, CEngine* engine) {
    const std::vector<CKeyListener*> listeners = m_listeners;
    for (CKeyListener* l : listeners) l->OnChar(character, repeat);
    CallLuaKeyHook(engine, "OnChar", character);
}
