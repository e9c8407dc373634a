/*
 * Keeps the program's log twice, appended to log.txt and as scroll-back lines behind the input
 * line at the front of m_lines. It runs command lines by broadcasting them to the engine, script
 * host, water and level objects before its own built-in commands. It also edits the input line
 * from keys and forwards key events to listeners and script hooks. Listener changes made during a
 * dispatch are queued and applied by ApplyPendingListeners once that dispatch ends.
 */
#include "engine/vyxConsole.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/vyxCommandArgs.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxKeyListener.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "engine/vyxScriptHost.h"
#include "engine/vyxStringUtil.h"
#include "engine/vyxVirtualFile.h"
#include "environment/vyxWater.h"
#include "platform/system/vyxPathResolver.h"

using vyxPlatform::CPathResolver;

namespace {

// Number property raised by one for every logged line and executed command, up to kMaxTimeout.
constexpr const char* kTimeout = "timeout";
constexpr float kMaxTimeout = 3.0f;
constexpr int kBackquote = 96;
constexpr int kEnter = 13;

struct SKeyName {
    int key;
    const char* name;
};

// Names of the virtual-key codes that the constructor does not fill from ranges.
constexpr SKeyName kKeyNames[] = {
    {8, "BACKSPACE"}, {9, "TAB"},        {13, "ENTER"},      {16, "SHIFT"},        {17, "CTRL"},
    {18, "ALT"},      {19, "PAUSE"},     {20, "CAPS LOCK"},  {27, "ESC"},          {32, "SPACE"},
    {33, "PAGE UP"},  {34, "PAGE DOWN"}, {35, "END"},        {36, "HOME"},         {37, "LEFT"},
    {38, "UP"},       {39, "RIGHT"},     {40, "DOWN"},       {45, "INSERT"},       {46, "DELETE"},
    {61, "="},        {91, "["},         {93, "]"},          {106, "NUM *"},       {107, "NUM +"},
    {109, "NUM -"},   {110, "DECIMAL"},  {144, "NUM LOCK"},  {145, "SCROLL LOCK"}, {160, "LSHIFT"},
    {161, "RSHIFT"},  {162, "LCTRL"},    {163, "RCTRL"},     {164, "ALT"},         {186, ";"},
    {188, ","},       {190, "."},        {191, "/"},         {192, "~"},           {220, "\\"},
    {222, "'"},
};

}  // namespace

CConsole::CConsole() {
    // PrintText only appends, so removing the old log makes each run start a fresh file.
    CPathResolver::Remove(kLogFile);
    for (const SKeyName& k : kKeyNames) m_keyNames[k.key] = k.name;
    for (int i = 0; i < 10; ++i) {
        m_keyNames['0' + i] = std::string(1, static_cast<char>('0' + i));
        m_keyNames[96 + i] = "NUM " + std::to_string(i);
    }
    for (int c = 'A'; c <= 'Z'; ++c) m_keyNames[c] = std::string(1, static_cast<char>(c));
    for (int i = 0; i < 12; ++i) m_keyNames[112 + i] = "F" + std::to_string(i + 1);
}

CConsole::~CConsole() {
    // Cleared first so RemoveKeyListener detaches at once instead of queuing; the loop walks a
    // copy because each removal erases from m_listeners.
    m_dispatching = false;
    const std::set<CKeyListener*> listeners = m_listeners;
    for (CKeyListener* listener : listeners) RemoveKeyListener(listener);
}

// ---------------------------------------------------------------------------------------------
// Log

void CConsole::BumpTimeout() {
    float& timeout = NumberProperties()[kTimeout];
    // From 2.5 the value becomes 3.0, not 3.5.
    timeout = std::min(timeout + 1.0f, kMaxTimeout);
}

std::string& CConsole::Input() {
    // The input line is made on demand, so the returned reference always exists.
    if (m_lines.empty()) m_lines.emplace_front();
    return m_lines.front();
}

const std::string& CConsole::InputLine() const {
    static const std::string empty;
    return m_lines.empty() ? empty : m_lines.front();
}

void CConsole::Print(const char* format, ...) {
    if (!m_doLog || !format) return;
    va_list args;
    va_start(args, format);
    std::string text = vyxLib::FormatV(format, args);
    va_end(args);
    // Over-long formatted text is cut to kMaxFormatted characters.
    if (text.size() > kMaxFormatted) text.resize(kMaxFormatted);
    PrintText(text);
}

void CConsole::PrintText(const std::string& text) {
    if (!m_doLog) return;
    BumpTimeout();
    // Opened and closed per line, so each line is flushed at once; when the open fails only the
    // screen copy is made.
    if (FILE* f = CPathResolver::Open(kLogFile, "at")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
    // The screen copy goes below the input line, which keeps what is being typed.
    const std::string input = Input();
    // The input line is reused for the first output line and the input is restored to a new front
    // line at the end: input "ab" with text "x\ny" gives lines "ab", "y", "x".
    m_lines.front().clear();
    bool lastWasBreak = false;
    for (unsigned char c : text) {
        if (c == '\t') {
            m_lines.front() += "    ";
            continue;
        }
        lastWasBreak = c == '\n' || c == '\r';
        // CR and LF each start a line, so CRLF leaves an empty one; other characters outside 0x20
        // to 0x7D are dropped.
        if (lastWasBreak)
            m_lines.emplace_front();
        else if (c >= 0x20 && c <= 0x7D)
            m_lines.front() += static_cast<char>(c);
    }
    // A trailing break has already made the front line for the input; the trim then keeps
    // kMaxScrollBack printed lines besides it.
    if (!lastWasBreak) m_lines.emplace_front();
    m_lines.front() = input;
    while (m_lines.size() > kMaxScrollBack + 1) m_lines.pop_back();
}

// ---------------------------------------------------------------------------------------------
// Command lines

void CConsole::Execute(const char* line, bool privileged, CEngine* engine) {
    // Null or empty lines do nothing, not even bump the timeout.
    if (!line || !*line) return;
    BumpTimeout();
    CCommandArgs args(line, privileged);
    // A first word starting with ';' marks a comment line.
    if (args.Empty() || args.Word(0)[0] == ';') return;
    // Privileged lines are echoed unless the first word starts with '@': "@@set level x" runs
    // silently as "set level x", and a line of only '@'s runs nothing.
    if (privileged) {
        std::vector<std::string> words = args.Words();
        if (words[0][0] == '@') {
            const size_t rest = words[0].find_first_not_of('@');
            words[0].erase(0, rest == std::string::npos ? words[0].size() : rest);
            if (words[0].empty()) words.erase(words.begin());
            if (words.empty()) return;
            args = CCommandArgs(std::move(words), true);
        } else {
            PrintText(line);
        }
    } else {
        // Typed lines go to the front of the history unless they repeat the newest; both cursors
        // reset, so the next Up recalls the newest.
        if (m_history.empty() || m_history.front() != line) m_history.emplace_front(line);
        m_historyCursor = -1;
        m_editCursor = -1;
    }
    if (!engine) return;
    // Every receiver gets the same args in this order, built-ins last, so one word can act in
    // several places.
    engine->Command(engine, COMMAND_ARGS, &args);
    engine->GetScriptHost()->Command(engine, COMMAND_ARGS, &args);
    if (CLevel* level = engine->GetLevel()) {
        if (CWater* water = level->GetWater()) water->Command(engine, COMMAND_ARGS, &args);
        // By index: a command may add objects to the level at once.
        for (size_t i = 0; i < level->GetObjectCount(); ++i)
            level->GetObjectAt(i)->Command(engine, COMMAND_ARGS, &args);
    }
    RunBuiltIn(args, engine);
}

// Needs a non-null engine and at least one word, which Execute ensures. Words match
// case-sensitively; a wrong later word returns silently, a missing one prints the parameter error.
void CConsole::RunBuiltIn(const CCommandArgs& args, CEngine* engine) {
    const size_t count = args.Count();
    const std::string& first = args.Word(0);
    auto word = [&](size_t i) -> const std::string& { return args.Word(i); };
    auto needParameter = [this] { Print("Err: Need parameter!\n"); };

    if (first == "load") {
        if (count < 2) return needParameter();
        if (word(1) != "empty") return;
        if (count < 3) return needParameter();
        if (word(2) != "level") return;
        if (count < 4) return needParameter();
        // Success sets the console to three fifths of the text height: 100 gives 60.
        if (engine->LoadEmptyLevel(word(3).c_str()))
            m_consoleHeight = m_textHeight * 3 / 5;
        else
            Print("Err: Can't load level!\n");
    } else if (first == "kill") {
        if (count < 2) return needParameter();
        if (word(1) != "level") return;
        // Unloads the named level, otherwise the current one by its stem; with no level nothing
        // happens.
        if (count >= 3) {
            engine->RequestUnloadLevel(word(2).c_str());
        } else if (CLevel* level = engine->GetLevel()) {
            engine->RequestUnloadLevel(level->GetStem().c_str());
        }
    } else if (first == "set") {
        if (count < 2) return needParameter();
        if (word(1) != "level") return;
        if (count < 3) return needParameter();
        engine->RequestSwitchLevel(word(2).c_str());
    } else if (first == "console") {
        RunConsoleCommand(args);
    } else if (first == "fly") {
        engine->ToggleFreeFly();
    } else if (first == "frustum") {
        if (count < 2)
            Print(engine->IsFrustumLocked() ? "Frustum locked." : "Frustum unlocked.");
        else if (word(1) == "lock")
            engine->SetFrustumLocked(true);
        else if (word(1) == "unlock")
            engine->SetFrustumLocked(false);
        else
            Print("Unknown option!");
    } else if (first == "exit") {
        PostQuitMessage(0);
    } else {
        // Any other first word is a config key; an empty value counts as unknown, so nothing is
        // printed or set. "key" prints the value and "key v" sets v, ignoring further words.
        const std::string value = engine->GetConfig(first);
        if (value.empty()) return;
        if (count == 1)
            Print("  %s = %s", first.c_str(), value.c_str());
        else
            engine->SetConfig(first, word(1));
    }
}

void CConsole::RunConsoleCommand(const CCommandArgs& args) {
    if (args.Count() == 1) {
        Print("Console On-Line!\n");
        return;
    }
    const std::string& option = args.Word(1);
    struct SSize {
        const char* option;
        const char* report;
        int* value;
        int low;
        int high;
    };
    // The cheight ceiling is the text height at this call, so the console is never set taller than
    // the text.
    const SSize sizes[] = {
        {"twidth", "Text width = %d\n", &m_textWidth, 10, 300},
        {"theight", "Text height = %d\n", &m_textHeight, 10, 300},
        {"cheight", "Console height = %d\n", &m_consoleHeight, 0, m_textHeight},
    };
    for (const SSize& size : sizes) {
        if (option != size.option) continue;
        // Reading needs no privilege; only changing does.
        if (args.Count() < 3) {
            Print(size.report, *size.value);
            return;
        }
        if (!args.IsPrivileged()) {
            Print("Access denied\n");
            return;
        }
        // atoi reads "abc" as 0: too low for twidth and theight, valid for cheight.
        const int n = std::atoi(args.Word(2).c_str());
        if (n < size.low) {
            Print("Err: Too low!\n");
        } else if (n > size.high) {
            Print("Err: Too high!\n");
        } else {
            *size.value = n;
            // Lowering the text height drags the console along: theight 50 with cheight 80 leaves
            // cheight 50.
            if (size.value == &m_textHeight) m_consoleHeight = std::min(m_consoleHeight, n);
        }
        return;
    }
}

// Returns false only when the file cannot be opened; the commands' results do not count.
bool CConsole::ExecFile(const char* path, bool privileged, CEngine* engine) {
    CVirtualFile* file = path ? CVirtualFile::Open(path, "rb") : nullptr;
    if (!file) {
        Print("File [%s] not found", path ? path : "");
        return false;
    }
    char buffer[kMaxFileLine + 1];
    bool continued = false;   // the rest of an over-long line is dropped
    while (CVirtualFile::Gets(buffer, sizeof buffer, file)) {
        std::string line = buffer;
        // A piece without a trailing newline is the last line or the head of an over-long line;
        // the head runs cut short and the pieces up to the next newline are skipped.
        const bool complete = !line.empty() && line.back() == '\n';
        if (complete) line.pop_back();
        if (!continued) Execute(line.c_str(), privileged, engine);
        continued = !complete;
    }
    CVirtualFile::Close(file);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Input line

void CConsole::NewInputLine(bool force) {
    // Forced after Enter, a fresh input line is pushed and the old one stays as scroll-back.
    if (force || m_lines.empty()) {
        m_lines.emplace_front();
        m_editCursor = -1;
    }
    m_historyCursor = -1;
}

void CConsole::SetOpen(bool open) {
    NewInputLine(false);
    m_open = open;
}

const std::string& CConsole::GetKeyName(int key) const {
    static const std::string empty;
    // Codes outside 0 to 255 give an empty name instead of indexing past the table.
    return key >= 0 && key < 256 ? m_keyNames[key] : empty;
}

void CConsole::SetKeyName(int key, const std::string& name) {
    if (key >= 0 && key < 256) m_keyNames[key] = name;
}

// m_editCursor -1 puts the caret after the last character, otherwise before the character at that
// index. Apart from F12, VK_OEM_3 and Delete, keys act only while the console is open.
void CConsole::OnConsoleKey(int key, CEngine* engine) {
    std::string& input = Input();
    const int length = static_cast<int>(input.size());
    switch (key) {
        case VK_BACK:
            if (!m_open || input.empty()) break;
            // "abc" with the caret at 2 becomes "ac" with the caret at 1; at 0 nothing is erased.
            if (m_editCursor == -1) {
                input.pop_back();
            } else if (m_editCursor > 0) {
                input.erase(static_cast<size_t>(m_editCursor - 1), 1);
                --m_editCursor;
            }
            if (input.empty()) m_editCursor = -1;
            break;
        case VK_TAB: {
            // Completes config keys by case-insensitive prefix: one match replaces the input in
            // the key's own case, several are listed.
            if (!m_open || input.empty() || !engine) break;
            const std::string typed = vyxLib::ToLower(input);
            std::vector<std::string> matches;
            for (const std::string& configKey : engine->GetConfigKeys())
                if (vyxLib::ToLower(configKey).starts_with(typed)) matches.push_back(configKey);
            if (matches.size() == 1) {
                input = matches.front();
                m_editCursor = -1;
            } else if (matches.size() > 1) {
                Print("Matches:");
                for (const std::string& match : matches) Print("  %s", match.c_str());
            }
            break;
        }
        case VK_ESCAPE:
            if (!m_open) break;
            input.clear();
            m_editCursor = -1;
            m_historyCursor = -1;
            break;
        case VK_LEFT:
            if (!m_open || input.empty()) break;
            // Left from the end puts the caret before the last character: "abc" gives 2.
            if (m_editCursor == -1)
                m_editCursor = length - 1;
            else if (m_editCursor > 0)
                --m_editCursor;
            break;
        case VK_RIGHT:
            if (!m_open || input.empty() || m_editCursor < 0) break;
            if (++m_editCursor >= length) m_editCursor = -1;
            break;
        case VK_UP:
        case VK_DOWN: {
            // History is newest first, so Up goes to older entries; past either end the cursor
            // clamps and the input stays: with two entries, a third Up changes nothing.
            if (!m_open || m_history.empty()) break;
            m_editCursor = -1;
            const int last = static_cast<int>(m_history.size()) - 1;
            const int wanted = m_historyCursor + (key == VK_UP ? 1 : -1);
            if (wanted > last) {
                m_historyCursor = last;
            } else if (wanted < 0) {
                m_historyCursor = 0;
            } else {
                m_historyCursor = wanted;
                input = m_history[static_cast<size_t>(wanted)];
            }
            break;
        }
        case VK_DELETE:
            // With the console closed, Delete goes to the listeners as a character with a repeat
            // of 1.
            if (!m_open) {
                DispatchChar(VK_DELETE, 1, engine);
            } else if (!input.empty() && m_editCursor >= 0) {
                input.erase(static_cast<size_t>(m_editCursor), 1);
                if (m_editCursor >= static_cast<int>(input.size())) m_editCursor = -1;
            }
            break;
        case VK_F12:
            if (engine && vyxLib::ParseBool(engine->GetConfig("ShowConsole"), false)) SetOpen(!m_open);
            break;
        case VK_OEM_3:
            // Opening with this key needs Ctrl held (GetKeyState's high bit); closing does not.
            // Both need ShowConsole to parse true, and an empty value counts as false.
            if (!(m_open || (GetKeyState(VK_CONTROL) & 0x8000))) break;
            if (engine && vyxLib::ParseBool(engine->GetConfig("ShowConsole"), false)) SetOpen(!m_open);
            break;
        default:
            break;
    }
}

void CConsole::OnChar(int character, int repeat, CEngine* engine) {
    if (m_lines.empty()) NewInputLine(true);
    m_historyCursor = -1;
    // While closed, for a repeat of zero or less, or for the backquote, the character goes to the
    // listeners and the script host's OnChar instead of the input line.
    if (!m_open || repeat <= 0 || character == kBackquote) {
        DispatchChar(character, repeat, engine);
        return;
    }
    // Only 32 to 125 are typed, repeat times: "x" with repeat 3 adds "xxx".
    if (character >= 32 && character <= 125) {
        std::string& input = Input();
        const std::string typed(static_cast<size_t>(repeat), static_cast<char>(character));
        if (m_editCursor == -1) {
            input += typed;
        } else {
            input.insert(static_cast<size_t>(m_editCursor), typed);
            OnConsoleKey(VK_RIGHT, engine);
        }
    } else if (character == kEnter) {
        // Copied first: NewInputLine pushes a fresh front, leaving the typed line as scroll-back,
        // then the copy runs unprivileged.
        const std::string line = Input();
        NewInputLine(true);
        Execute(line.c_str(), false, engine);
    }
}

// ---------------------------------------------------------------------------------------------
// Key listeners

void CConsole::AddKeyListener(CKeyListener* listener) {
    if (!listener) return;
    if (m_dispatching) {
        m_pendingAdditions.insert(listener);
        return;
    }
    // m_listeners is a set, so a second add keeps one entry but attaches again.
    m_listeners.insert(listener);
    listener->AttachConsole(this);
}

void CConsole::RemoveKeyListener(CKeyListener* listener) {
    if (!listener) return;
    if (m_dispatching) {
        m_pendingRemovals.insert(listener);
        return;
    }
    m_listeners.erase(listener);
    listener->DetachConsole(this);
}

// Cleared first so the calls below apply at once; additions run before removals, so a listener
// added and removed in one dispatch ends removed.
void CConsole::ApplyPendingListeners() {
    m_dispatching = false;
    std::set<CKeyListener*> additions, removals;
    additions.swap(m_pendingAdditions);
    removals.swap(m_pendingRemovals);
    for (CKeyListener* listener : additions) AddKeyListener(listener);
    for (CKeyListener* listener : removals) RemoveKeyListener(listener);
}

template <typename Call>
void CConsole::Dispatch(Call call) {
    m_dispatching = true;
    // A copy: a nested dispatch (a Lua key hook feeding keys again) applies the pending sets
    // while this walk is still going on.
    const std::set<CKeyListener*> listeners = m_listeners;
    // Skips a listener removed after a nested dispatch has applied its pending sets and cleared
    // m_dispatching.
    for (CKeyListener* listener : listeners)
        if (m_listeners.count(listener)) call(listener);
}

void CConsole::DispatchChar(int character, int repeat, CEngine* engine) {
    Dispatch([&](CKeyListener* l) { l->OnChar(character, repeat); });
    if (engine) engine->GetScriptHost()->CallGlobalWithNumber("OnChar", character);
    ApplyPendingListeners();
}

void CConsole::OnKeyDown(int key, LPARAM keyData, CEngine* engine) {
    // While the console is open, key downs and ups reach no listener or script.
    if (m_open) return;
    if (engine && engine->IsInputFrozen() && key != VK_ESCAPE) return;
    const auto data = static_cast<std::uintptr_t>(keyData);
    // Bits 0 to 15 of the key data hold the repeat count, 16 to 23 the scan code, and bit 24 the
    // extended-key flag.
    const int repeat = static_cast<int>(data & 0xFFFF), scan = static_cast<int>((data >> 16) & 0xFF);
    const bool extended = (data >> 24) & 1;
    Dispatch([&](CKeyListener* l) { l->OnKeyDown(key, repeat, scan, extended); });
    if (engine) {
        engine->GetScriptHost()->CallGlobalWithNumber("OnKeyDn", key);
        engine->Command(engine, COMMAND_KEY, &key);
    }
    ApplyPendingListeners();
}

void CConsole::OnKeyUp(int key, LPARAM keyData, CEngine* engine) {
    // Frozen input does not hold key ups back, so listeners still see a key released after the
    // freeze.
    if (m_open) return;
    const auto data = static_cast<std::uintptr_t>(keyData);
    const int repeat = static_cast<int>(data & 0xFFFF), scan = static_cast<int>((data >> 16) & 0xFF);
    const bool extended = (data >> 24) & 1;
    Dispatch([&](CKeyListener* l) { l->OnKeyUp(key, repeat, scan, extended); });
    if (engine) engine->GetScriptHost()->CallGlobalWithNumber("OnKeyUp", key);
    ApplyPendingListeners();
}
