/*
 * Implements the in-game console: a scrollback of text lines whose front entry is the line being
 * typed, a command path that hands each line to the engine, script host, water, level objects and
 * then the console's own built-in commands, and a key path that either edits the input line or
 * forwards keys to registered listeners and script hooks. Printed output goes to a log file, to
 * stderr for error lines, and into the scrollback beneath the input line. Each print or command
 * raises a timeout that keeps recent lines visible as a screen overlay while the console is
 * closed. Listener changes made while keys are being dispatched are queued and applied once the
 * dispatch ends. Drawing needs OnReset to have built the font texture, either loaded from the
 * configured font file or rendered with a system font and saved there; Render then slides a tinted
 * panel in and draws the visible rows as textured glyph quads.
 */
#include "screen/vyxConsole.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/textures/vyxImageFiles.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxCommandArgs.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxLevel.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "environment/water/vyxWater.h"
#include "files/vyxVirtualFile.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxPathScope.h"
#include "screen/vyxConsoleLayout.h"
#include "screen/vyxKeyListener.h"
#include "screen/vyxScreen.h"
#include "script/host/vyxScriptHost.h"

using vyxPlatform::CPathResolver;

namespace {

// Error lines; they also reach stderr.
constexpr const char* kErrorPrefix = "Err:";

// Key under NumberProperties for how long recent output stays in the overlay; BumpTimeout raises
// it per print or command up to kMaxTimeout, and QueueOverlay spends it by frame time.
constexpr const char* kTimeout = "timeout";
constexpr float kMaxTimeout = 3.0f;
// Character codes: OnChar always passes kBackquote on to listeners, and kEnter runs the input
// line.
constexpr int kBackquote = 96;
constexpr int kEnter = 13;

// Display name for a virtual-key code; the constructor copies these into m_keyNames and adds
// digits, numpad digits, letters and function keys.
struct SKeyName {
    int key;
    const char* name;
};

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

// Deletes the previous log so each session's log starts empty, then fills the name table; codes
// not named here keep empty strings.
CConsole::CConsole() {
    CPathResolver::Remove(kLogFile);
    for (const SKeyName& k : kKeyNames) m_keyNames[k.key] = k.name;
    // Top-row digits use their character code (48 to 57) and numpad digits start at 96, so i = 3
    // names key 51 "3" and key 99 "NUM 3".
    for (int i = 0; i < 10; ++i) {
        m_keyNames['0' + i] = std::string(1, static_cast<char>('0' + i));
        m_keyNames[96 + i] = "NUM " + std::to_string(i);
    }
    for (int c = 'A'; c <= 'Z'; ++c) m_keyNames[c] = std::string(1, static_cast<char>(c));
    // F1 to F12 occupy codes 112 to 123.
    for (int i = 0; i < 12; ++i) m_keyNames[112 + i] = "F" + std::to_string(i + 1);
}

CConsole::~CConsole() {
    vyxLib::ReleaseInterface(m_fontTexture);
    // Cleared first so RemoveKeyListener detaches each listener at once instead of queuing it; the
    // loop walks a copy because removal erases from m_listeners.
    m_dispatching = false;
    const std::set<CKeyListener*> listeners = m_listeners;
    for (CKeyListener* listener : listeners) RemoveKeyListener(listener);
}

// ---------------------------------------------------------------------------------------------
// Log

void CConsole::BumpTimeout() {
    // Each call adds one up to the cap of 3, so 2.5 becomes 3.0, and a burst of many lines still
    // holds the overlay for at most three units of frame time.
    float& timeout = NumberProperties()[kTimeout];
    timeout = std::min(timeout + 1.0f, kMaxTimeout);
}

// The front of m_lines is always the line being typed; this creates it when the list is empty so
// callers can write to it.
std::string& CConsole::Input() {
    if (m_lines.empty()) m_lines.emplace_front();
    return m_lines.front();
}

// Const variant that never creates the line and gives an empty string instead.
const std::string& CConsole::InputLine() const {
    static const std::string empty;
    return m_lines.empty() ? empty : m_lines.front();
}

void CConsole::Print(const char* format, ...) {
    // With logging off, only formats beginning "Err:" go on, so error text still reaches stderr
    // through PrintLine.
    if (!format || (!m_doLog && std::strncmp(format, kErrorPrefix, std::strlen(kErrorPrefix)) != 0)) return;
    va_list args;
    va_start(args, format);
    std::string text = vyxLib::FormatV(format, args);
    va_end(args);
    // Output longer than kMaxFormatted is cut before it is printed.
    if (text.size() > kMaxFormatted) text.resize(kMaxFormatted);
    PrintText(text);
}

// An error is recognised only by "Err:" at position 0, so "x Err:" is not sent to stderr.
void CConsole::PrintText(const std::string& text) { PrintLine(text, text.rfind(kErrorPrefix, 0) == 0); }

void CConsole::PrintFailure(const std::string& text) { PrintLine(text, true); }

// The stderr copy is written first, even with logging off, and gets a newline if it lacks one; the
// log file and scrollback copies follow only when logging is on.
void CConsole::PrintLine(const std::string& text, bool toStderr) {
    if (toStderr) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
    }
    if (!m_doLog) return;
    BumpTimeout();
    const auto own = vyxPlatform::CPathScope::Engine();
    if (FILE* f = CPathResolver::Open(kLogFile, "at")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
    // The screen copy goes below the input line, which keeps what is being typed.
    const std::string input = Input();
    // The output is built in the front slot and pushed down. Example: input "ls", text "a\nb": the
    // front becomes "a", '\n' pushes a new front that gets "b", the final push adds a front that
    // receives "ls", leaving "ls", "b", "a".
    m_lines.front().clear();
    bool lastWasBreak = false;
    // Tabs become four spaces; other characters outside 0x20 to 0x7D are dropped. A trailing '\n'
    // already leaves an empty front, so no blank row is added.
    for (unsigned char c : text) {
        if (c == '\t') {
            m_lines.front() += "    ";
            continue;
        }
        lastWasBreak = c == '\n' || c == '\r';
        if (lastWasBreak)
            m_lines.emplace_front();
        else if (c >= 0x20 && c <= 0x7D)
            m_lines.front() += static_cast<char>(c);
    }
    if (!lastWasBreak) m_lines.emplace_front();
    // Restores the typed text; the trim below then keeps kMaxScrollBack output lines plus the
    // input line, dropping the oldest.
    m_lines.front() = input;
    while (m_lines.size() > kMaxScrollBack + 1) m_lines.pop_back();
}

// ---------------------------------------------------------------------------------------------
// Command lines

void CConsole::Execute(const char* line, bool privileged, CEngine* engine) {
    // Null and empty lines do nothing and do not bump the timeout.
    if (!line || !*line) return;
    BumpTimeout();
    CCommandArgs args(line, privileged);
    // A first word starting with ';' marks the line as a comment.
    if (args.Empty() || args.Word(0)[0] == ';') return;
    // Privileged lines are echoed unless their first word starts with '@'; other lines are
    // recorded in history instead of echoed.
    if (privileged) {
        std::vector<std::string> words = args.Words();
        // The run of '@' is stripped: "@run x" becomes "run x", and "@@ run x" leaves an empty
        // first word that is removed, giving "run x"; a line of only '@' does nothing.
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
        // Only a repeat of the newest entry is skipped, so "a", "b", "a" are all kept; browsing
        // and the edit cursor restart at the end.
        if (m_history.empty() || m_history.front() != line) m_history.emplace_front(line);
        m_historyCursor = -1;
        m_editCursor = -1;
    }
    // Without an engine the line is only echoed or recorded.
    if (!engine) return;
    // The built-in flag lets the receivers below see whether the console itself will handle the
    // word.
    args.SetBuiltIn(IsBuiltIn(args, engine));
    // Order is engine, script host, water, each level object, then the console's own built-ins
    // last, so every receiver sees every command.
    engine->Command(engine, COMMAND_ARGS, &args);
    engine->GetScriptHost()->Command(engine, COMMAND_ARGS, &args);
    if (CLevel* level = engine->GetLevel()) {
        if (CWater* water = level->GetWater()) water->Command(engine, COMMAND_ARGS, &args);
        // By index: a command may add objects to the level at once.
        for (size_t i = 0; i < level->GetObjectCount(); ++i)
            level->GetObjectAt(i)->Command(engine, COMMAND_ARGS, &args);
    }
    // RunBuiltIn dereferences engine, which is non-null here.
    RunBuiltIn(args, engine);
}

// One list drives IsBuiltIn, PrintHelp and the usage text shown to the player.
const std::vector<SConsoleCommand>& CConsole::BuiltInCommands() {
    static const std::vector<SConsoleCommand> commands = {
        {"load", "load empty level <name>", "loads an empty level (the current one stays current)"},
        {"set", "set level <name>", "makes a loaded level current at the next frame"},
        {"kill", "kill level [name]", "unloads a level at the next frame (the current one without a name)"},
        {"run", "run <file>", "runs a Lua script file"},
        {"console", "console [twidth|theight|cheight] [n]", "the console's text width, text height and rows"},
        {"fly", "fly", "free camera on or off"},
        {"frustum", "frustum [lock|unlock]", "keeps the view frustum where it is, or lets it follow the camera"},
        {"avi", "avi", "starts or stops recording the frames into video01.avi, video02.avi, ..."},
        {"exit", "exit", "ends the game"},
        {"help", "help", "this list"},
    };
    return commands;
}

// A word counts as built in when it is listed, or when it names a setting whose value is
// non-empty.
bool CConsole::IsBuiltIn(const CCommandArgs& args, const CEngine* engine) {
    const std::string& first = args.Word(0);
    for (const SConsoleCommand& command : BuiltInCommands())
        if (first == command.word) return true;
    return engine && !engine->GetConfig(first).empty();
}

void CConsole::PrintHelp() {
    Print("Console commands:");
    for (const SConsoleCommand& command : BuiltInCommands()) Print("  %s - %s", command.usage, command.what);
    Print("  <setting> [value] - shows a Config.ini setting, or sets it until the game ends");
    Print("Any other line runs as Lua. Every command and script function: docs/README.md");
}

// Called only from Execute with a non-null engine. A wrong second word such as "load foo" returns
// without a message; only a missing word prints the error.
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
        // On success the console shrinks to three fifths of the text rows, e.g. 40 rows gives 24.
        if (engine->LoadEmptyLevel(word(3).c_str()))
            m_consoleHeight = m_textHeight * 3 / 5;
        else
            Print("Err: Can't load level!\n");
    } else if (first == "kill") {
        if (count < 2) return needParameter();
        if (word(1) != "level") return;
        // Without a name the current level is unloaded by its stem; with no current level nothing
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
        // With no option it reports the lock state; any option other than lock or unlock prints a
        // message.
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
    } else if (first == "help") {
        PrintHelp();
    } else {
        // Any other word is tried as a setting. An empty value means no such setting, and the line
        // is left to the other receivers; one word shows the value, and more words set it to the
        // second word only.
        const std::string value = engine->GetConfig(first);
        if (value.empty()) return;
        if (count == 1)
            Print("  %s = %s", first.c_str(), value.c_str());
        else
            engine->SetConfig(first, word(1));
    }
}

// Sizes can be read from any line but changed only from privileged ones; an unknown option prints
// nothing.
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
    // cheight's upper bound is the text height at the time of the call, so the console can never
    // be taller than the row count.
    const SSize sizes[] = {
        {"twidth", "Text width = %d\n", &m_textWidth, 10, 300},
        {"theight", "Text height = %d\n", &m_textHeight, 10, 300},
        {"cheight", "Console height = %d\n", &m_consoleHeight, 0, m_textHeight},
    };
    for (const SSize& size : sizes) {
        if (option != size.option) continue;
        if (args.Count() < 3) {
            Print(size.report, *size.value);
            return;
        }
        if (!args.IsPrivileged()) {
            Print("Access denied\n");
            return;
        }
        // atoi turns non-numbers into 0, so "console twidth abc" reports Too low.
        const int n = std::atoi(args.Word(2).c_str());
        if (n < size.low) {
            Print("Err: Too low!\n");
        } else if (n > size.high) {
            Print("Err: Too high!\n");
        } else {
            *size.value = n;
            // Shrinking the text height pulls the console height down with it, e.g. a height of 30
            // with theight 20 leaves 20.
            if (size.value == &m_textHeight) m_consoleHeight = std::min(m_consoleHeight, n);
        }
        return;
    }
}

// Runs each line through Execute with the given privilege; returns false only when the file cannot
// be opened, not when a command fails.
bool CConsole::ExecFile(const char* path, bool privileged, CEngine* engine) {
    CVirtualFile* file = path ? CVirtualFile::Open(path, "rb") : nullptr;
    if (!file) {
        Print("File [%s] not found", path ? path : "");
        return false;
    }
    char buffer[kMaxFileLine + 1];
    // A read that does not end in '\n' is the first piece of a longer line: it runs, and later
    // reads are skipped until one ends with '\n'. A final line without a newline still runs.
    bool continued = false;   // the rest of an over-long line is dropped
    while (CVirtualFile::Gets(buffer, sizeof buffer, file)) {
        std::string line = buffer;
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
    // force always starts a new empty line, pushing the old one into scrollback; otherwise a line
    // is made only when none exists. Both end history browsing.
    if (force || m_lines.empty()) {
        m_lines.emplace_front();
        m_editCursor = -1;
    }
    m_historyCursor = -1;
}

// Makes sure an input line exists before the console shows.
void CConsole::SetOpen(bool open) {
    NewInputLine(false);
    m_open = open;
}

// Codes outside 0 to 255 give a shared empty string, and SetKeyName ignores them.
const std::string& CConsole::GetKeyName(int key) const {
    static const std::string empty;
    return key >= 0 && key < 256 ? m_keyNames[key] : empty;
}

void CConsole::SetKeyName(int key, const std::string& name) {
    if (key >= 0 && key < 256) m_keyNames[key] = name;
}

// m_editCursor is -1 when the cursor sits after the last character, otherwise it is the index of
// the character it is on. Keys other than the toggles act only while the console is open; a closed
// console passes Delete on.
void CConsole::OnConsoleKey(int key, CEngine* engine) {
    std::string& input = Input();
    const int length = static_cast<int>(input.size());
    switch (key) {
        case VK_BACK:
            if (!m_open || input.empty()) break;
            // At the end the last character goes; on a character the one before it goes and the
            // cursor follows; at index 0 nothing is erased. Example: "abc" with the cursor at 1
            // becomes "bc" at 0.
            if (m_editCursor == -1) {
                input.pop_back();
            } else if (m_editCursor > 0) {
                input.erase(static_cast<size_t>(m_editCursor - 1), 1);
                --m_editCursor;
            }
            if (input.empty()) m_editCursor = -1;
            break;
        case VK_TAB: {
            // Case-insensitive prefix match against setting names: a single match replaces the
            // input, several are listed, and none does nothing.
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
            // Leaving the end moves onto the last character, e.g. "abc" goes from -1 to 2; at
            // index 0 the cursor stays put.
            if (m_editCursor == -1)
                m_editCursor = length - 1;
            else if (m_editCursor > 0)
                --m_editCursor;
            break;
        case VK_RIGHT:
            if (!m_open || input.empty() || m_editCursor < 0) break;
            // Stepping past the last character returns to the end state -1.
            if (++m_editCursor >= length) m_editCursor = -1;
            break;
        case VK_UP:
        case VK_DOWN: {
            // The history front is the newest entry; m_historyCursor -1 means not browsing, and Up
            // moves toward older entries.
            if (!m_open || m_history.empty()) break;
            m_editCursor = -1;
            const int last = static_cast<int>(m_history.size()) - 1;
            const int wanted = m_historyCursor + (key == VK_UP ? 1 : -1);
            // At either end the cursor is clamped and the input left as it is. Example with three
            // entries: Up from -1 shows entry 0, two more Ups show 2, and a fourth keeps 2; Down
            // from 0 keeps 0 and the text.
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
            // A closed console sends Delete to listeners and the OnChar hook as a character.
            if (!m_open) {
                DispatchChar(VK_DELETE, 1, engine);
            } else if (!input.empty() && m_editCursor >= 0) {
                input.erase(static_cast<size_t>(m_editCursor), 1);
                // Deleting the last character returns the cursor to the end state.
                if (m_editCursor >= static_cast<int>(input.size())) m_editCursor = -1;
            }
            break;
        case VK_F12:
            // Both toggles require the ShowConsole setting to parse as true.
            if (engine && vyxLib::ParseBool(engine->GetConfig("ShowConsole"), false)) SetOpen(!m_open);
            break;
        case VK_OEM_3:
            // The back-quote key opens the console only with Control held (the high bit of
            // GetKeyState), but it closes the console without it.
            if (!(m_open || (GetKeyState(VK_CONTROL) & 0x8000))) break;
            if (engine && vyxLib::ParseBool(engine->GetConfig("ShowConsole"), false)) SetOpen(!m_open);
            break;
        default:
            break;
    }
}

// While closed, for a zero repeat, and always for the back-quote, characters go to listeners;
// otherwise they edit or submit the input line.
void CConsole::OnChar(int character, int repeat, CEngine* engine) {
    if (m_lines.empty()) NewInputLine(true);
    m_historyCursor = -1;
    if (!m_open || repeat <= 0 || character == kBackquote) {
        DispatchChar(character, repeat, engine);
        return;
    }
    // The printable range 32 to 125 is inserted repeat times; other characters, such as backspace,
    // are left to OnConsoleKey.
    if (character >= 32 && character <= 125) {
        std::string& input = Input();
        const std::string typed(static_cast<size_t>(repeat), static_cast<char>(character));
        if (m_editCursor == -1) {
            input += typed;
        } else {
            input.insert(static_cast<size_t>(m_editCursor), typed);
            // Moves the cursor one step through the Right-key logic.
            OnConsoleKey(VK_RIGHT, engine);
        }
    } else if (character == kEnter) {
        // A copy, since NewInputLine pushes a fresh input line first. The submitted text stays in
        // scrollback as the line above, and Execute runs it unprivileged, so it enters history.
        const std::string line = Input();
        NewInputLine(true);
        Execute(line.c_str(), false, engine);
    }
}

// ---------------------------------------------------------------------------------------------
// Key listeners

void CConsole::AddKeyListener(CKeyListener* listener) {
    // During a dispatch the change is queued for ApplyPendingListeners; otherwise the listener is
    // registered and attached at once.
    if (!listener) return;
    if (m_dispatching) {
        m_pendingAdditions.insert(listener);
        return;
    }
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

// Clears the flag first so the calls below act at once. Additions run before removals, so a
// listener added and removed in one dispatch ends up removed.
void CConsole::ApplyPendingListeners() {
    m_dispatching = false;
    std::set<CKeyListener*> additions, removals;
    additions.swap(m_pendingAdditions);
    removals.swap(m_pendingRemovals);
    for (CKeyListener* listener : additions) AddKeyListener(listener);
    for (CKeyListener* listener : removals) RemoveKeyListener(listener);
}

// Marks the dispatch so listener changes are queued; the membership check skips a listener that a
// nested dispatch removed mid-walk.
template <typename Call>
void CConsole::Dispatch(Call call) {
    m_dispatching = true;
    // A copy: a nested dispatch (a Lua key hook feeding keys again) applies the pending sets
    // while this walk is still going on.
    const std::set<CKeyListener*> listeners = m_listeners;
    for (CKeyListener* listener : listeners)
        if (m_listeners.count(listener)) call(listener);
}

// Listeners go first, then the script's OnChar with the character code, then the queued listener
// changes.
void CConsole::DispatchChar(int character, int repeat, CEngine* engine) {
    Dispatch([&](CKeyListener* l) { l->OnChar(character, repeat); });
    if (engine) engine->GetScriptHost()->CallGlobalWithNumber("OnChar", character);
    ApplyPendingListeners();
}

// Keys reach listeners only while the console is closed, and frozen input still lets Escape
// through. keyData follows the Windows key-message layout: repeat count in bits 0 to 15, scan code
// in 16 to 23, extended flag in bit 24.
void CConsole::OnKeyDown(int key, LPARAM keyData, CEngine* engine) {
    if (m_open) return;
    if (engine && engine->IsInputFrozen() && key != VK_ESCAPE) return;
    const auto data = static_cast<std::uintptr_t>(keyData);
    const int repeat = static_cast<int>(data & 0xFFFF), scan = static_cast<int>((data >> 16) & 0xFF);
    const bool extended = (data >> 24) & 1;
    Dispatch([&](CKeyListener* l) { l->OnKeyDown(key, repeat, scan, extended); });
    if (engine) {
        // Script hook OnKeyDn runs, then the engine gets a COMMAND_KEY command with a pointer to
        // the key code.
        engine->GetScriptHost()->CallGlobalWithNumber("OnKeyDn", key);
        engine->Command(engine, COMMAND_KEY, &key);
    }
    ApplyPendingListeners();
}

void CConsole::OnKeyUp(int key, LPARAM keyData, CEngine* engine) {
    // There is no frozen-input check here, so a release still arrives for a key pressed before
    // input froze.
    if (m_open) return;
    const auto data = static_cast<std::uintptr_t>(keyData);
    const int repeat = static_cast<int>(data & 0xFFFF), scan = static_cast<int>((data >> 16) & 0xFF);
    const bool extended = (data >> 24) & 1;
    Dispatch([&](CKeyListener* l) { l->OnKeyUp(key, repeat, scan, extended); });
    if (engine) engine->GetScriptHost()->CallGlobalWithNumber("OnKeyUp", key);
    ApplyPendingListeners();
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// True for formats carrying an alpha channel, including DXT2 to DXT5; LoadFontTexture uses this to
// spot fonts saved without alpha.
bool HasAlpha(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8R3G3B2:
        case D3DFMT_A8:
        case D3DFMT_A8P8:
        case D3DFMT_A8L8:
        case D3DFMT_A4L4:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return true;
        default:
            return false;
    }
}

constexpr const char* kPanelTexture = "interface\\console";
// Every panel, frame and glyph vertex shares this depth; depth testing is off while they draw.
constexpr float kPanelDepth = 0.9f;
// Low 24 bits of the frame colour; DrawPanel ORs an alpha scaled by the slide into the top byte.
constexpr D3DCOLOR kFrameRGB = 0x969680;

// Setting name and default for one panel corner colour. The order X1Y1, X2Y1, X1Y2, X2Y2 fills
// m_corners 0 to 3, which DrawPanel places top-left, top-right, bottom-left, bottom-right.
struct SCornerKey {
    const char* key;
    D3DCOLOR fallback;
};
constexpr SCornerKey kCornerKeys[4] = {
    {"Console_X1Y1_ARGB", 0x800a1080},
    {"Console_X2Y1_ARGB", 0x80100a80},
    {"Console_X1Y2_ARGB", 0x20200af0},
    {"Console_X2Y2_ARGB", 0x200a20f0},
};

// Position, one colour (diffuse or specular), one texture coordinate: 24 bytes.
struct SPanelVertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
// Keeps the layout matching the 24-byte dynamic buffers that both drawing paths write into.
static_assert(sizeof(SPanelVertex) == 24);

// Writes `count` vertices into the dynamic buffer and draws them; false when the buffer is missing
// or cannot be locked.
template <UINT N>
bool DrawThrough(IDirect3DDevice8* device, CDynamicVB<N>* buffer, D3DPRIMITIVETYPE type, UINT primitives,
                 const SPanelVertex* vertices, std::uint32_t count) {
    // The buffer's stride must equal the vertex size, or the memcpy below would misalign vertices.
    static_assert(N == sizeof(SPanelVertex));
    if (!buffer) return false;
    std::uint32_t first = 0;
    // Lock reports the buffer index where these vertices start, which becomes the first vertex of
    // the draw.
    void* out = buffer->Lock(count, &first);
    if (!out) return false;
    std::memcpy(out, vertices, count * sizeof(SPanelVertex));
    buffer->Unlock();
    device->SetVertexShader(*buffer->GetFVF());
    device->SetStreamSource(0, buffer->GetBuffer(), sizeof(SPanelVertex));
    device->DrawPrimitive(type, first, primitives);
    return true;
}

}  // namespace

// The font texture is created in the default pool, so it is released before a device reset and
// rebuilt by OnReset.
bool CConsole::OnEvict() {
    vyxLib::ReleaseInterface(m_fontTexture);
    return true;
}

// Rebuilds the 512 by 512 font and rereads the four corner colours from settings, falling back to
// the table; without an engine only the fallbacks apply.
bool CConsole::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    if (!OnEvict()) return false;
    CreateFontTexture(device, engine, 512, 512);
    for (int i = 0; i < 4; ++i)
        m_corners[i] = engine ? vyxLib::ParseHex(engine->GetConfig(kCornerKeys[i].key), kCornerKeys[i].fallback)
                              : kCornerKeys[i].fallback;
    return true;
}

// Releases any old font first; a loaded file wins, otherwise the font is rendered and saved under
// FontFile.
bool CConsole::CreateFontTexture(IDirect3DDevice8* device, CEngine* engine, UINT width, UINT height) {
    vyxLib::ReleaseInterface(m_fontTexture);
    if (!device || !engine) return false;
    const std::string path = engine->GetConfig("FontFile");
    if (LoadFontTexture(device, path, width, height)) return true;
    // Without a file name the rendered glyphs could not be kept, which fails the build anyway.
    if (path.empty()) return false;
    return RenderFontTexture(device, engine, path, width, height);
}

bool CConsole::LoadFontTexture(IDirect3DDevice8* device, const std::string& path, UINT width, UINT height) {
    std::string data;
    if (path.empty() || !CVirtualFile::ReadWhole(path.c_str(), data) || data.empty()) return false;
    // A picture without alpha (written by older builds) shows its black background as transparent.
    D3DXIMAGE_INFO info{};
    // For a picture without alpha, the texture is forced to A8R8G8B8 with opaque black as the
    // colour key, which D3DX turns into transparent black; a picture whose info cannot be read
    // loads in its own format.
    const bool opaque = SUCCEEDED(D3DXGetImageInfoFromFileInMemory(data.data(), static_cast<UINT>(data.size()), &info)) &&
                        !HasAlpha(info.Format);
    IDirect3DTexture8* texture = nullptr;
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device, data.data(), static_cast<UINT>(data.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
        opaque ? D3DFMT_A8R8G8B8 : D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
        opaque ? 0xFF000000 : 0, nullptr, nullptr, &texture);
    if (FAILED(hr) || !texture) {
        Print("Err: Can't load console font [%s]", path.c_str());
        return false;
    }
    m_fontTexture = texture;
    // The glyph table uses the requested width and height, not the file's own size.
    CConsoleLayout::FillGlyphTable(m_glyphs, width, height);
    return true;
}

bool CConsole::RenderFontTexture(IDirect3DDevice8* device, CEngine* engine, const std::string& path, UINT width,
                                 UINT height) {
    // D3DX may change the size and format to what the device supports; sizes below 16 are rejected
    // because the font height below is h / 16.
    UINT w = width, h = height, levels = 1;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    if (FAILED(D3DXCheckTextureRequirements(device, &w, &h, &levels, D3DUSAGE_RENDERTARGET, &format,
                                            D3DPOOL_DEFAULT)) ||
        w < 16 || h < 16)
        return false;

    IDirect3DTexture8* target = nullptr;
    IDirect3DSurface8* targetSurface = nullptr;
    ID3DXRenderToSurface* renderer = nullptr;
    ID3DXFont* font = nullptr;
    HFONT gdiFont = nullptr;
    IDirect3DSurface8* copy = nullptr;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* textureSurface = nullptr;
    // Releases every temporary; on success only these go and the finished texture is kept, while
    // fail also drops the texture.
    auto cleanUp = [&] {
        vyxLib::ReleaseInterface(textureSurface);
        vyxLib::ReleaseInterface(copy);
        vyxLib::ReleaseInterface(font);
        if (gdiFont) DeleteObject(gdiFont);
        vyxLib::ReleaseInterface(renderer);
        vyxLib::ReleaseInterface(targetSurface);
        vyxLib::ReleaseInterface(target);
    };
    auto fail = [&] {
        vyxLib::ReleaseInterface(texture);
        cleanUp();
        return false;
    };

    if (FAILED(device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &target)) ||
        FAILED(target->GetSurfaceLevel(0, &targetSurface)) ||
        FAILED(D3DXCreateRenderToSurface(device, w, h, format, FALSE, D3DFMT_UNKNOWN, &renderer)))
        return fail();
    const std::string face = engine->GetConfig("Font");
    // Cell height is h / 16 and width is w / 16 - 13: at 512 by 512 that is 32 by 19.
    gdiFont = CreateFontA(static_cast<int>(h / 16), static_cast<int>(w / 16) - 13, 0, 0, FW_NORMAL, 0, 0, 0,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                          FIXED_PITCH | FF_MODERN, face.c_str());
    if (!gdiFont || FAILED(D3DXCreateFont(device, gdiFont, &font))) return fail();
    if (FAILED(renderer->BeginScene(targetSurface, nullptr))) return fail();
    // Cleared to transparent black, so only the white glyphs carry alpha.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    font->Begin();
    // Draws all 256 character codes, each centred at the bottom of the cell GlyphCell gives it.
    for (int i = 0; i < 256; ++i) {
        const CConsoleLayout::SCell cell = CConsoleLayout::GlyphCell(i, w, h);
        RECT rect{cell.left, cell.top, cell.right, cell.bottom};
        const char character = static_cast<char>(i);
        font->DrawTextA(&character, 1, &rect, DT_SINGLELINE | DT_CENTER | DT_BOTTOM, 0xFFFFFFFF);
    }
    font->End();
    renderer->EndScene();
    CConsoleLayout::FillGlyphTable(m_glyphs, w, h);

    // The picture goes to FontFile, so that the next start loads it instead.
    if (FAILED(device->CreateImageSurface(w, h, D3DFMT_A8R8G8B8, &copy)) ||
        FAILED(device->CopyRects(targetSurface, nullptr, 0, copy, nullptr)))
        return fail();
    // With its alpha: the glyphs' background must stay transparent when the file is loaded again.
    D3DLOCKED_RECT locked{};
    if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return fail();
    // The locked rows are B, G, R, A bytes, and Pitch may exceed w * 4; each row is reordered to
    // R, G, B, A and written bottom row first for the TGA writer.
    std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (UINT y = 0; y < h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        std::uint8_t* out = rgba.data() + static_cast<size_t>(h - 1 - y) * w * 4;   // bottom row first
        for (UINT x = 0; x < w; ++x) {
            out[x * 4 + 0] = row[x * 4 + 2];
            out[x * 4 + 1] = row[x * 4 + 1];
            out[x * 4 + 2] = row[x * 4 + 0];
            out[x * 4 + 3] = row[x * 4 + 3];
        }
    }
    copy->UnlockRect();
    if (!vyxLib::WriteTGAWithAlpha(path.c_str(), static_cast<int>(w), static_cast<int>(h), rgba.data()))
        return fail();

    // The render target is copied into a plain texture, which becomes the font; cleanUp then
    // releases the render target and helpers.
    if (FAILED(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture)) ||
        FAILED(texture->GetSurfaceLevel(0, &textureSurface)) ||
        FAILED(D3DXLoadSurfaceFromSurface(textureSurface, nullptr, nullptr, targetSurface, nullptr, nullptr,
                                          D3DX_FILTER_NONE, 0)))
        return fail();
    m_fontTexture = texture;
    cleanUp();
    return true;
}

// StepSlide moves m_slide toward open or closed each frame; a fully closed console draws the
// overlay instead. Every path returns 0.
int CConsole::Render(IDirect3DDevice8* device, CEngine* engine) {
    m_slide = CConsoleLayout::StepSlide(m_slide, m_open);
    if (m_slide <= 0.0f) {
        QueueOverlay(engine);
        m_slide = 0.0f;
        return 0;
    }
    if (!device || !engine) return 0;
    D3DMATRIX saved[3];
    // Identity world, view and projection make vertex coordinates clip space, -1 to 1 across and
    // up; the saved matrices are restored at the end.
    const D3DTRANSFORMSTATETYPE kinds[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    for (int i = 0; i < 3; ++i) {
        device->GetTransform(kinds[i], &saved[i]);
        device->SetTransform(kinds[i], &identity);
    }
    // Standard alpha blending with the depth test and depth writes off keeps the console over the
    // scene.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetPixelShader(0);

    const float panelHeight = CConsoleLayout::PanelHeight(m_consoleHeight, m_textHeight, m_slide);
    // DrawPanel runs first because it sets the texture factor to white, which DrawRows' first
    // stage multiplies the glyphs by.
    DrawPanel(device, engine, panelHeight);
    DrawRows(device, engine, panelHeight);

    for (int i = 0; i < 3; ++i) device->SetTransform(kinds[i], &saved[i]);
    return 0;
}

void CConsole::QueueOverlay(CEngine* engine) {
    // Needs ConsoleDebugInfo on and at least one output line, since index 0 is the input line.
    if (!engine || m_lines.size() < 2 || !vyxLib::ParseBool(engine->GetConfig("ConsoleDebugInfo"), false)) return;
    float& timeout = NumberProperties()[kTimeout];
    if (timeout <= 0.0f) return;
    // The timeout counts down by frame time; at zero or below the overlay stops until new output
    // bumps it.
    timeout -= engine->GetFrameTime();
    const int count = CConsoleLayout::OverlayLineCount(timeout, m_lines.size());
    const D3DVIEWPORT8& viewport = engine->GetViewport();
    const int unit = CConsoleLayout::OverlayUnit(static_cast<int>(viewport.Width));
    CScreenItem item;
    item.w = item.h = static_cast<float>(20 * unit);
    item.clipX = static_cast<int>(viewport.X);
    item.clipY = static_cast<int>(viewport.Y);
    item.clipW = static_cast<int>(viewport.Width);
    item.clipH = static_cast<int>(viewport.Height);
    // The newest line lowest.
    for (int i = 0; i < count; ++i) {
        // The newest line, index 1, goes lowest: with count 3 and unit 1 the rows sit at y 60, 30
        // and 0, from newest to oldest.
        item.y = static_cast<float>((count - 1 - i) * 30 * unit);
        item.text = "#" + m_lines[static_cast<size_t>(i) + 1];
        engine->GetScreen()->AddItem(item);
    }
}

void CConsole::DrawPanel(IDirect3DDevice8* device, CEngine* engine, float panelHeight) {
    // Loads the panel texture on first use; when it is still missing, a warning is issued and the
    // panel is drawn without a texture.
    CTexture* texture = engine->FindTexture(kPanelTexture);
    if (!texture && engine->LoadTexture(CScreen::kTextureFolder, kPanelTexture, 1, D3DFMT_UNKNOWN))
        texture = engine->FindTexture(kPanelTexture);
    if (!texture) engine->WarnMissingTexture(CScreen::kTextureFolder, kPanelTexture);
    if (!texture || !texture->Bind(device, 0)) device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    // The panel hangs from the top edge y = 1, down by panelHeight; the strip's four vertices form
    // two triangles, with v running from 0 at the bottom to 1 at the top.
    const float bottom = 1.0f - panelHeight;
    const SPanelVertex quad[4] = {
        {-1.0f, bottom, kPanelDepth, m_corners[2], 0.0f, 0.0f},
        {-1.0f, 1.0f, kPanelDepth, m_corners[0], 0.0f, 1.0f},
        {1.0f, bottom, kPanelDepth, m_corners[3], 1.0f, 0.0f},
        {1.0f, 1.0f, kPanelDepth, m_corners[1], 1.0f, 1.0f},
    };
    CDynamicVBSet& buffers = engine->DynamicVBs();
    DrawThrough(device, buffers.PositionDiffuseTex(), D3DPT_TRIANGLESTRIP, 2, quad, 4);

    // Frame alpha follows the slide: at 0.5 the bottom edge gets 100 and the top 90.
    const D3DCOLOR low = static_cast<D3DCOLOR>(static_cast<int>(m_slide * 200.0f)) << 24 | kFrameRGB;
    const D3DCOLOR high = static_cast<D3DCOLOR>(static_cast<int>(m_slide * 180.0f)) << 24 | kFrameRGB;
    // The frame is inset by 0.01 from the panel; five points close the rectangle as four lines.
    const float frameBottom = bottom + 0.01f;
    const SPanelVertex frame[5] = {
        {-0.99f, frameBottom, kPanelDepth, low, 0.0f, 0.0f},
        {-0.99f, 0.99f, kPanelDepth, high, 0.0f, 0.0f},
        {0.99f, 0.99f, kPanelDepth, high, 0.0f, 0.0f},
        {0.99f, frameBottom, kPanelDepth, low, 0.0f, 0.0f},
        {-0.99f, frameBottom, kPanelDepth, low, 0.0f, 0.0f},
    };
    DrawThrough(device, buffers.PositionDiffuseTex(), D3DPT_LINESTRIP, 4, frame, 5);
}

void CConsole::DrawRows(IDirect3DDevice8* device, CEngine* engine, float panelHeight) {
    // Only rows the slid panel shows are built; BuildRows also applies the cursor blink and the
    // text width.
    const int visible = CConsoleLayout::VisibleRows(m_consoleHeight, m_slide);
    if (visible <= 0) return;
    CConsoleLayout::StepBlink(m_blinkCounter, m_blink);
    const std::vector<std::string> rows =
        CConsoleLayout::BuildRows(m_lines, m_editCursor, m_blink, m_textWidth, visible);

    device->SetTexture(0, m_fontTexture);
    // Stage 0 multiplies the glyph colour by the white texture factor and takes alpha from the
    // glyph; stage 1 adds the vertex specular colour, which the glyph vertices set to 0.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_SPECULAR);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    CDynamicVB<24>* buffer = engine->DynamicVBs().PositionSpecularTex();
    if (!buffer) return;
    // Each glyph takes six vertices, so a 600-vertex buffer draws 100 glyphs per call.
    const std::uint32_t perBatch = buffer->GetCapacity() / 6;
    const float rowHeight = CConsoleLayout::RowHeight(m_textHeight);
    const float cellWidth = CConsoleLayout::CellWidth(m_textWidth);
    std::vector<SPanelVertex> batch;
    batch.reserve(static_cast<size_t>(perBatch) * 6);
    auto flush = [&] {
        if (batch.empty()) return;
        DrawThrough(device, buffer, D3DPT_TRIANGLELIST, static_cast<UINT>(batch.size() / 3), batch.data(),
                    static_cast<std::uint32_t>(batch.size()));
        batch.clear();
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        // y rises upward in clip space, so the top of a row is its bottom plus rowHeight.
        const float y0 = CConsoleLayout::RowBottom(static_cast<int>(r), panelHeight, m_textHeight);
        const float y1 = y0 + rowHeight;
        const std::string& row = rows[r];
        for (size_t c = 0; c < row.size(); ++c) {
            // Indexed as unsigned, so characters above 127 select the upper half of the table.
            const SGlyphRect& g = m_glyphs[static_cast<unsigned char>(row[c])];
            const float x0 = CConsoleLayout::ColumnLeft(static_cast<int>(c), m_textWidth);
            const float x1 = x0 + cellWidth;
            const SPanelVertex tl{x0, y1, kPanelDepth, 0, g.left, g.top};
            const SPanelVertex tr{x1, y1, kPanelDepth, 0, g.right, g.top};
            const SPanelVertex br{x1, y0, kPanelDepth, 0, g.right, g.bottom};
            const SPanelVertex bl{x0, y0, kPanelDepth, 0, g.left, g.bottom};
            // Each glyph is two triangles, tl-tr-br and tl-br-bl.
            batch.insert(batch.end(), {tl, tr, br, tl, br, bl});
            if (batch.size() >= static_cast<size_t>(perBatch) * 6) flush();
        }
    }
    flush();
    // Leaves stage 1 off and no texture bound for whatever draws next.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTexture(0, nullptr);
}
