/*
 * Drives one CConsole inside a real CEngine built over a temporary directory, and checks what
 * shows up in log.txt, on stderr, in the console's lines, in the configuration, in Lua globals and
 * in level objects. Areas covered are printing, scroll-back and cut limits, privilege markers,
 * built-in commands and their messages, forwarding of lines to Lua and to objects, history and
 * line editing, toggle keys, key routing to Lua and to key listeners, exec files on disk or in a
 * pak, and key names. Most tests take a mark at the log's current size before acting and then
 * compare only the text written after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PakWriter.h"
#include "engine/TestObject.h"
#include "engine/vyxCommandArgs.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "screen/vyxConsole.h"
#include "screen/vyxKeyListener.h"
#include "script/host/vyxScriptHost.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

extern "C" {
#include <lua.h>
}

using testsupport::TempDir;

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() {
        // Written before the engine is made, so the engine created next finds 800 x 600, a console
        // that may be shown, and gamma 1.
        dir.Write("Config.ini", "[OPTIONS]\nScreenWidth=800\nScreenHeight=600\nShowConsole=1\nGamma=1\n");
        engine = std::make_unique<CEngine>();
        console = engine->GetConsole();
    }
    // Runs the text as a Lua chunk named "test" through the engine's script host; any error goes
    // to the log, not to the test.
    void Lua(const char* code) { engine->GetScriptHost()->RunBuffer(engine.get(), code, std::strlen(code), "test"); }
    // Reads a Lua global as a number and pops it again so the Lua stack stays balanced;
    // lua_tonumber gives 0 for a value that is not a number.
    double Number(const char* name) {
        lua_State* L = engine->GetScriptHost()->GetLuaState();
        lua_getglobal(L, name);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    // The log written since the mark.
    std::string LogSince(size_t mark) { return dir.Read("log.txt").substr(mark); }
    // Size of the log so far, to be passed later to LogSince.
    size_t Mark() { return dir.Read("log.txt").size(); }
    // What the line adds to the log, without the status lines of Lua, which sees every other line
    // as code.
    std::string Run(const char* line, bool privileged) {
        // Only the log text written by this one Execute call is returned.
        const size_t mark = Mark();
        console->Execute(line, privileged, engine.get());
        std::string log = LogSince(mark);
        // Each "Generic script: " line is removed from its start through its line break, so only
        // the console's own messages stay.
        for (size_t at; (at = log.find("Generic script: ")) != std::string::npos;)
            log.erase(at, log.find('\n', at) + 1 - at);
        return log;
    }
    std::vector<std::string> Printed() {
        // Lines()[0] is the input line, so printed lines begin at index 1, newest first.
        return std::vector<std::string>(console->Lines().begin() + 1, console->Lines().end());
    }
    void Type(const std::string& text) {
        // Each byte goes in as a character with repeat count 1; the cast to unsigned char keeps
        // bytes above 127 from turning negative.
        for (char c : text) console->OnChar(static_cast<unsigned char>(c), 1, engine.get());
    }
    void Key(int key) { console->OnConsoleKey(key, engine.get()); }
    // The overlay timeout is kept among the console's number properties under "timeout".
    float Timeout() { return console->NumberProperties()["timeout"]; }

    TempDir dir;
    std::unique_ptr<CEngine> engine;
    CConsole* console = nullptr;
};

}  // namespace

// The log gets the formatted text unchanged, with its tab, 0x7e and 0x01 bytes. The screen line
// turns the tab into four blanks and drops both 0x7e and 0x01, and the '%' inside the argument is
// not read as a format. Printing leaves the typed "abc" in place.
TEST_F(ConsoleTest, PrintKeepsTheInputLineAndShowsOnlyPrintableBytes) {
    console->SetOpen(true);
    Type("abc");
    const size_t mark = Mark();
    console->Print("a\tb %s\x7e\x01z", "100%");
    EXPECT_EQ(LogSince(mark), "a\tb 100%\x7e\x01z\n");
    EXPECT_EQ(console->InputLine(), "abc");
    EXPECT_EQ(Printed().front(), "a    b 100%z");

    // A message with line breaks becomes one screen line per piece, and a final break adds no
    // empty line; newest comes first.
    console->Print("one\ntwo\n");
    console->Print("three");
    std::vector<std::string> printed = Printed();
    printed.resize(4);
    EXPECT_EQ(printed, (std::vector<std::string>{"three", "two", "one", "a    b 100%z"}));
}

// Printing "same" twice, once with a final break and once without, gives one more identical line
// on top, and the older lines below it are unchanged.
TEST_F(ConsoleTest, MessageWithAndWithoutFinalLineBreakLeaveTheSameScreen) {
    console->Print("same\n");
    const std::vector<std::string> first = Printed();
    console->Print("same");
    std::vector<std::string> second = Printed();
    second.erase(second.begin());
    EXPECT_EQ(second, first);
}

TEST_F(ConsoleTest, ScrollBackKeepsTheNewestThousandLines) {
    for (int i = 0; i < 1500; ++i) console->Print("line %d", i);
    EXPECT_EQ(Printed().size(), CConsole::kMaxScrollBack);
    EXPECT_EQ(Printed().front(), "line 1499");
    EXPECT_EQ(Printed().back(), "line 500");
}

// A 10000-character message reaches the log as kMaxFormatted characters plus its line break.
TEST_F(ConsoleTest, LongMessagesAreCut) {
    const std::string longText(10000, 'x');
    const size_t mark = Mark();
    console->Print("%s", longText.c_str());
    EXPECT_EQ(LogSince(mark).size(), CConsole::kMaxFormatted + 1);
}

// With logging off, neither Print nor PrintText writes the log, adds a line or raises the timeout.
TEST_F(ConsoleTest, DoLogOffPrintsNothing) {
    console->SetLogging(false);
    const size_t lines = console->Lines().size();
    const float timeout = Timeout();
    console->Print("hidden");
    console->PrintText("hidden");
    EXPECT_EQ(dir.Read("log.txt").find("hidden"), std::string::npos);
    EXPECT_EQ(console->Lines().size(), lines);
    EXPECT_EQ(Timeout(), timeout);
}

// Error lines and failures also reach the terminal, with DoLog off too; other lines do not.
TEST_F(ConsoleTest, ErrorLinesAlsoGoToStderr) {
    ::testing::internal::CaptureStderr();
    // Lines starting "Err:" and failures reach stderr, other lines do not. The "Err:" line printed
    // with logging off still reaches stderr but stays out of log.txt.
    console->Print("Err: Can't load level!\n");
    console->Print("Engine: fine");
    console->PrintText("Err: from a script");
    console->PrintFailure("scripts\\x.lua: syntax error: near '='");
    console->SetLogging(false);
    console->Print("Err: %s", "while not logging");
    console->Print("quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Err: Can't load level!\nErr: from a script\nscripts\\x.lua: syntax error: near '='\n"
              "Err: while not logging\n");
    EXPECT_EQ(dir.Read("log.txt").find("while not logging"), std::string::npos);
}

// From 0 each message adds one second up to a cap of three. Executing a comment line counts as one
// message.
TEST_F(ConsoleTest, TimeoutGrowsPerMessageUpToThree) {
    console->NumberProperties()["timeout"] = 0;
    console->Print("a");
    EXPECT_EQ(Timeout(), 1.0f);
    console->Execute(";comment", false, engine.get());
    EXPECT_EQ(Timeout(), 2.0f);
    for (int i = 0; i < 5; ++i) console->Print("b");
    EXPECT_EQ(Timeout(), 3.0f);
}

// A privileged line without '@' is echoed, and "Gamma %s %d" sets Gamma to "%s": only the first
// word after the key is taken. '@' silences the echo, and the double blank still parses as 58.
// "@@@" does nothing, and "@@ console" still runs the command. Unprivileged "console twidth" is
// denied and leaves 58. Blank and ';' lines write nothing.
TEST_F(ConsoleTest, PrivilegeMarkersAndEchoes) {
    // A privileged line without '@' is echoed verbatim, percent signs and all.
    EXPECT_EQ(Run("Gamma %s %d", true), "Gamma %s %d\n");
    EXPECT_EQ(engine->GetConfig("Gamma"), "%s");
    EXPECT_EQ(Run("@console twidth  58", true), "");
    EXPECT_EQ(console->GetTextWidth(), 58);
    EXPECT_EQ(Run("@@@", true), "");
    EXPECT_EQ(Run("@@ console", true), "Console On-Line!\n\n");
    EXPECT_EQ(Run("console twidth 40", false), "Access denied\n\n");
    EXPECT_EQ(console->GetTextWidth(), 58);
    EXPECT_EQ(Run("   ", false), "");
    EXPECT_EQ(Run("; console", false), "");
}

// The table runs in order and each row depends on the ones before it: twidth rejects 301 and 9 and
// takes 120, and cheight rejects 31 and -1. After "theight 10" the console height reads 10 where
// it was 20, so it stays within the text height. "load" needs four words before it is silent,
// frustum and fly flip their state on each call, setting names match only with their exact case,
// and extra words after a value are ignored.
TEST_F(ConsoleTest, BuiltInCommandsAndTheirMessages) {
    struct Case {
        const char* line;
        bool privileged;
        const char* log;   // what the line adds to log.txt (privileged lines here use '@')
    };
    const Case cases[] = {
        {"console", false, "Console On-Line!\n\n"},
        {"console twidth", false, "Text width = 58\n\n"},
        {"@console twidth 301", true, "Err: Too high!\n\n"},
        {"@console twidth 9", true, "Err: Too low!\n\n"},
        {"@console twidth 120", true, ""},
        {"console twidth", false, "Text width = 120\n\n"},
        {"console theight", false, "Text height = 30\n\n"},
        {"console cheight", false, "Console height = 20\n\n"},
        {"@console cheight 31", true, "Err: Too high!\n\n"},
        {"@console cheight -1", true, "Err: Too low!\n\n"},
        {"@console theight 10", true, ""},
        {"console cheight", false, "Console height = 10\n\n"},
        {"console bogus", false, ""},
        {"load", false, "Err: Need parameter!\n\n"},
        {"load empty", false, "Err: Need parameter!\n\n"},
        {"load empty level", false, "Err: Need parameter!\n\n"},
        {"load full level x", false, ""},
        {"kill", false, "Err: Need parameter!\n\n"},
        {"set", false, "Err: Need parameter!\n\n"},
        {"set level", false, "Err: Need parameter!\n\n"},
        {"set speed 3", false, ""},
        {"frustum", false, "Frustum unlocked.\n"},
        {"frustum lock", false, ""},
        {"frustum", false, "Frustum locked.\n"},
        {"frustum twist", false, "Unknown option!\n"},
        {"fly", false, "Free fly enabled\n"},
        {"fly", false, "Free fly disabled\n"},
        {"ScreenWidth", false, "  ScreenWidth = 800\n"},
        {"ScreenWidth 1024 more", false, ""},
        {"ScreenWidth", false, "  ScreenWidth = 1024\n"},
        {"screenwidth", false, ""},
        {"NoSuchKey 5", false, ""},
    };
    for (const Case& c : cases) {
        // The line goes into the failure message so the failing row can be found.
        EXPECT_EQ(Run(c.line, c.privileged), c.log) << c.line;
    }
    // An unknown setting is not created by assigning it from the console.
    EXPECT_EQ(engine->GetConfig("NoSuchKey"), "");
}

// Built-in lines are not run as Lua code, yet OnConsoleCmd hears each one, the line no command
// takes included.
TEST_F(ConsoleTest, BuiltInLinesAreNoCodeButStillReachTheScript) {
    Lua("heard = '' function OnConsoleCmd(line) heard = heard .. '[' .. line .. ']' end");
    const size_t mark = Mark();
    for (const char* line : {"fly", "ScreenWidth", "set level nowhere", "console", "avi", "swim to the moon"})
        console->Execute(line, false, engine.get());
    const std::string log = LogSince(mark);
    // Only the one line that no command takes is Lua's syntax error.
    const std::string error = "Generic script: syntax error: [string \"swim to the moon\"]:1:";
    // Exactly one syntax error is logged: the first and the last occurrence both sit where the
    // error for "swim to the moon" begins.
    EXPECT_NE(log.find(error), std::string::npos) << log;
    EXPECT_EQ(log.find("Generic script: syntax error"), log.find(error)) << log;
    EXPECT_EQ(log.find("Generic script: syntax error"), log.rfind("Generic script: syntax error")) << log;
    lua_State* L = engine->GetScriptHost()->GetLuaState();
    lua_getglobal(L, "heard");
    EXPECT_STREQ(lua_tostring(L, -1), "[fly][ScreenWidth][set level nowhere][console][avi][swim to the moon]");
    lua_pop(L, 1);
}

// Each entry of BuiltInCommands appears in help as "  usage - what", along with the setting syntax
// and the README path.
TEST_F(ConsoleTest, HelpListsEveryBuiltInCommandAndNamesTheReference) {
    const size_t mark = Mark();
    console->Execute("help", false, engine.get());
    const std::string log = LogSince(mark);
    for (const SConsoleCommand& command : CConsole::BuiltInCommands())
        EXPECT_NE(log.find(std::string("  ") + command.usage + " - " + command.what + "\n"), std::string::npos)
            << command.word << "\n" << log;
    EXPECT_NE(log.find("<setting> [value]"), std::string::npos) << log;
    EXPECT_NE(log.find("docs/README.md"), std::string::npos) << log;
    // Each listed word is one the console takes as its own: Lua does not log the line as code.
    EXPECT_EQ(log.find("Generic script"), std::string::npos) << log;
    // Each listed word is also taken by IsBuiltIn, which is why Lua logs none of these lines as
    // code.
    for (const SConsoleCommand& command : CConsole::BuiltInCommands())
        EXPECT_TRUE(CConsole::IsBuiltIn(CCommandArgs(command.word), engine.get())) << command.word;
}

// The unknown name is reported only when ProcessLevelRequests runs, not when the command is typed.
TEST_F(ConsoleTest, SetLevelWithAnUnknownNameSaysSo) {
    Run("load empty level sea", false);
    Run("set level sea", false);
    engine->ProcessLevelRequests();
    Run("set level see", false);
    const size_t mark = Mark();
    engine->ProcessLevelRequests();
    EXPECT_NE(LogSince(mark).find("Err: Level [see] not found\n"), std::string::npos) << LogSince(mark);
}

TEST_F(ConsoleTest, LevelCommands) {
    Run("load empty level sea", false);
    EXPECT_NE(engine->FindLevel("sea"), nullptr);
    // Loading a level sets the console height to 3/5 of the text height of 30, which is 18.
    EXPECT_EQ(console->GetConsoleHeight(), 30 * 3 / 5);
    Run("set level sea", false);
    EXPECT_EQ(engine->GetLevel(), nullptr);   // applied at the frame step
    engine->ProcessLevelRequests();
    ASSERT_NE(engine->GetLevel(), nullptr);
}

// A kill naming no loaded level leaves ProcessLevelRequests still returning true. A level that is
// not current goes at once, the current one waits for ProcessLevelRequests, and with no current
// level nothing happens.
TEST_F(ConsoleTest, KillLevelUnloadsTheNamedOrTheCurrentLevel) {
    engine->LoadEmptyLevel("sea");
    engine->LoadEmptyLevel("bay");
    Run("kill level nowhere", false);
    EXPECT_TRUE(engine->ProcessLevelRequests());
    engine->SwitchLevel("bay");
    Run("kill level sea", false);   // not current: at once
    EXPECT_EQ(engine->FindLevel("sea"), nullptr);
    Run("kill level", false);   // the current level, by its stem: deferred
    EXPECT_NE(engine->GetLevel(), nullptr);
    engine->ProcessLevelRequests();
    EXPECT_EQ(engine->FindLevel("bay"), nullptr);
    EXPECT_EQ(engine->GetLevel(), nullptr);
    Run("kill level", false);   // no current level: nothing
    EXPECT_TRUE(engine->ProcessLevelRequests());
}

// Each executed line reaches both level objects once and Lua's OnConsoleCmd; runs of blanks
// collapse to one and the '@' marker is stripped. FlushPending is called first so the added
// objects count as part of the level.
TEST_F(ConsoleTest, LinesReachEngineScriptHostAndEveryObjectOfTheLevel) {
    Lua("seen = ''; function OnConsoleCmd(line) seen = seen .. line .. ';' end");
    engine->LoadEmptyLevel("sea");
    engine->SwitchLevel("sea");
    auto* a = new TestObject;
    auto* b = new TestObject;
    engine->AddObject(a, engine->GetLevel(), true);
    engine->AddObject(b, engine->GetLevel(), true);
    engine->GetLevel()->FlushPending(engine.get());
    console->Execute("hello   there", false, engine.get());
    console->Execute("@marked", true, engine.get());
    EXPECT_EQ(a->commands, 2);
    EXPECT_EQ(b->commands, 2);
    lua_State* L = engine->GetScriptHost()->GetLuaState();
    lua_getglobal(L, "seen");
    EXPECT_STREQ(lua_tostring(L, -1), "hello there;marked;");
    lua_pop(L, 1);
}

// History is newest first and skips a repeat of the line just before it. A line run through
// Execute with privilege does not enter it. Up walks toward the oldest and stops there; down walks
// back and stops at the newest.
TEST_F(ConsoleTest, HistoryKeepsNoConsecutiveDuplicatesAndWalks) {
    console->SetOpen(true);
    for (const char* line : {"one", "two", "two", "three"}) {
        Type(line);
        Type("\r");
    }
    console->Execute("@privileged", true, engine.get());
    EXPECT_EQ(console->History(), (std::deque<std::string>{"three", "two", "one"}));
    Key(VK_UP);
    EXPECT_EQ(console->InputLine(), "three");
    Key(VK_UP);
    Key(VK_UP);
    Key(VK_UP);   // beyond the oldest: stays
    EXPECT_EQ(console->InputLine(), "one");
    Key(VK_DOWN);
    EXPECT_EQ(console->InputLine(), "two");
    Key(VK_DOWN);
    Key(VK_DOWN);   // below the newest: stays at it
    EXPECT_EQ(console->InputLine(), "three");
}

// Enter runs the line, clears the input and leaves the typed text among the printed lines.
TEST_F(ConsoleTest, EnterKeepsTheTypedLineOnScreenAndRunsIt) {
    console->SetOpen(true);
    Type("frustum lock\r");
    EXPECT_TRUE(engine->IsFrustumLocked());
    EXPECT_EQ(console->InputLine(), "");
    const std::vector<std::string> printed = Printed();
    EXPECT_NE(std::find(printed.begin(), printed.end(), "frustum lock"), printed.end());
}

// Cursor -1 means the end of the line. Two lefts on "abc" put the cursor at 1: backspace then
// removes 'a' and leaves 0, while delete removes 'b' and keeps 1. Delete at the end does nothing,
// and deleting the last character puts the cursor back to -1. Four lefts stop at 0, one right
// after a single left returns to -1, and escape clears everything.
TEST_F(ConsoleTest, EditingKeys) {
    struct Case {
        const char* typed;
        std::vector<int> keys;
        const char* input;
        int cursor;
    };
    const Case cases[] = {
        {"abc", {VK_BACK}, "ab", -1},
        {"abc", {VK_LEFT, VK_LEFT, VK_BACK}, "bc", 0},
        {"abc", {VK_LEFT, VK_LEFT, VK_DELETE}, "ac", 1},
        {"abc", {VK_DELETE}, "abc", -1},
        {"abc", {VK_LEFT, VK_DELETE}, "ab", -1},
        {"a", {VK_BACK}, "", -1},
        {"abc", {VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT}, "abc", 0},
        {"abc", {VK_LEFT, VK_RIGHT}, "abc", -1},
        {"abc", {VK_LEFT, VK_LEFT, VK_ESCAPE}, "", -1},
    };
    for (const Case& c : cases) {
        console->SetOpen(true);
        // Escape clears the input and cursor left by the previous case.
        Key(VK_ESCAPE);
        Type(c.typed);
        for (int key : c.keys) Key(key);
        EXPECT_EQ(console->InputLine(), c.input) << c.typed;
        EXPECT_EQ(console->GetEditCursor(), c.cursor) << c.typed;
    }
}

// A character typed at cursor 1 is inserted there and moves the cursor to 2. A repeat count of 0
// types nothing, and control character 7 is ignored.
TEST_F(ConsoleTest, TypingAtTheCursorInsertsAndMovesRight) {
    console->SetOpen(true);
    Type("ac");
    Key(VK_LEFT);
    Type("b");
    EXPECT_EQ(console->InputLine(), "abc");
    EXPECT_EQ(console->GetEditCursor(), 2);
    console->OnChar('x', 0, engine.get());   // no repeat: not typed
    console->OnChar(7, 1, engine.get());     // control character: ignored
    EXPECT_EQ(console->InputLine(), "abc");
}

// With several settings matching "scr", Tab lists them under "Matches:" and leaves the input. With
// one match it puts the setting's own spelling in place of the input, and with none it leaves the
// input unchanged.
TEST_F(ConsoleTest, TabCompletesConfigurationKeys) {
    console->SetOpen(true);
    Type("scr");
    const size_t mark = Mark();
    Key(VK_TAB);
    const std::string log = LogSince(mark);
    EXPECT_EQ(log.rfind("Matches:\n", 0), 0u) << log;
    EXPECT_NE(log.find("  ScreenWidth\n"), std::string::npos);
    EXPECT_NE(log.find("  ScreenHeight\n"), std::string::npos);
    EXPECT_EQ(console->InputLine(), "scr");
    Type("eenw");
    Key(VK_TAB);
    EXPECT_EQ(console->InputLine(), "ScreenWidth");
    Key(VK_ESCAPE);
    Type("zz");
    Key(VK_TAB);
    EXPECT_EQ(console->InputLine(), "zz");
}

// Closed and without Ctrl the backquote key does not open the console, but it does close it when
// open. F12 opens it unless ShowConsole is 0.
TEST_F(ConsoleTest, ToggleKeysOpenAndClose) {
    testsupport::HeadlessPlatform platform;
    Key(VK_OEM_3);   // closed and no Ctrl: stays closed
    EXPECT_FALSE(console->IsOpen());
    Key(VK_F12);
    EXPECT_TRUE(console->IsOpen());
    Key(VK_OEM_3);
    EXPECT_FALSE(console->IsOpen());
    engine->SetConfig("ShowConsole", "0");
    Key(VK_F12);
    EXPECT_FALSE(console->IsOpen());
}

// Unfrozen, 'W' (87) reaches OnKeyDn. While frozen only escape (27) gets through, yet both key-ups
// count, which gives ups = 2. Open, 'W' goes to the console, not to Lua. Characters reaching
// OnChar are 'a', DELETE as 46 while closed, and the backquote 96 even while open, which leaves
// the input line empty.
TEST_F(ConsoleTest, ClosedConsolePassesKeysToLuaAndFrozenControlsPassOnlyEscape) {
    Lua("downs = ''; ups = 0; chars = ''\n"
        "function OnKeyDn(k) downs = downs .. k .. ';' end\n"
        "function OnKeyUp(k) ups = ups + 1 end\n"
        "function OnChar(c) chars = chars .. c .. ';' end");
    console->OnKeyDown('W', 1, engine.get());
    console->OnKeyUp('W', 1, engine.get());
    engine->SetInputFrozen(true);
    console->OnKeyDown('W', 1, engine.get());
    console->OnKeyDown(VK_ESCAPE, 1, engine.get());
    console->OnKeyUp('W', 1, engine.get());
    engine->SetInputFrozen(false);
    console->OnChar('a', 1, engine.get());
    Key(VK_DELETE);   // closed: DELETE is a character for the game
    console->SetOpen(true);
    console->OnKeyDown('W', 1, engine.get());
    console->OnChar('`', 1, engine.get());   // the backquote always goes to the game
    EXPECT_EQ(console->InputLine(), "");
    lua_State* L = engine->GetScriptHost()->GetLuaState();
    lua_getglobal(L, "downs");
    EXPECT_STREQ(lua_tostring(L, -1), "87;27;");
    lua_getglobal(L, "chars");
    EXPECT_STREQ(lua_tostring(L, -1), "97;46;96;");
    lua_pop(L, 2);
    EXPECT_EQ(Number("ups"), 2);
}

namespace {

// Records what it receives; can add or remove another listener from inside a key-down.
class RecordingListener : public CKeyListener {
public:
    explicit RecordingListener(CConsole* c) : console(c) {}
    void OnKeyDown(int key, int repeat, int scanCode, bool extended) override {
        downs.push_back(key);
        lastRepeat = repeat;
        lastScan = scanCode;
        lastExtended = extended;
        // Adds or removes a listener from inside a dispatch, so the tests can see when such
        // changes take effect.
        if (toAdd) console->AddKeyListener(toAdd);
        if (toRemove) console->RemoveKeyListener(toRemove);
    }
    void OnChar(int character, int) override { chars.push_back(character); }
    CConsole* console;
    std::vector<int> downs, chars;
    int lastRepeat = 0, lastScan = 0;
    bool lastExtended = false;
    CKeyListener* toAdd = nullptr;
    CKeyListener* toRemove = nullptr;
};

}  // namespace

TEST_F(ConsoleTest, ListenersGetKeyDataAndChangesWaitForTheNextEvent) {
    RecordingListener first(console), late(console);
    console->AddKeyListener(&first);
    first.toAdd = &late;
    // The key data packs repeat 3 in the low bits, scan code 0x1E from bit 16 and the extended
    // flag at bit 24; the expectations check each piece is split out.
    console->OnKeyDown('A', 3 | (0x1E << 16) | (1 << 24), engine.get());
    EXPECT_EQ(first.lastRepeat, 3);
    EXPECT_EQ(first.lastScan, 0x1E);
    EXPECT_TRUE(first.lastExtended);
    // A listener added during a dispatch misses that event and gets the next one, and from then on
    // it counts this console among its Consoles().
    EXPECT_TRUE(late.downs.empty());   // added during the dispatch
    first.toAdd = nullptr;
    console->OnKeyDown('B', 1, engine.get());
    EXPECT_EQ(late.downs, std::vector<int>{'B'});
    EXPECT_EQ(late.Consoles().count(console), 1u);

    first.toRemove = &late;
    late.toRemove = nullptr;
    // Removal during 'C' takes effect by 'D', and the listener no longer counts the console.
    console->OnKeyDown('C', 1, engine.get());
    console->OnKeyDown('D', 1, engine.get());
    // 'C' may or may not reach `late` (no order among listeners), 'D' never does.
    EXPECT_EQ(std::count(late.downs.begin(), late.downs.end(), 'D'), 0);
    EXPECT_EQ(late.Consoles().count(console), 0u);
    // The stack listener leaves the console before the test ends.
    console->RemoveKeyListener(&first);
}

TEST_F(ConsoleTest, DestroyedListenerLeavesTheConsole) {
    {
        RecordingListener temporary(console);
        console->AddKeyListener(&temporary);
        EXPECT_EQ(console->Listeners().count(&temporary), 1u);
    }
    // After the listener's scope ends it is gone from Listeners(), and only the engine's key-combo
    // listener is left. The OnChar that follows reaches only that one.
    EXPECT_EQ(console->Listeners().size(), 1u);   // the engine's key combos
    console->OnChar('x', 1, engine.get());
}

// The file mixes CRLF and LF endings, a comment, a blank line, a 300-character line that gets cut,
// a Lua assignment and a last line with no break. "console twidth 80" is denied because the file
// runs unprivileged. Gamma ends at 3, so the " Gamma 9" after the cut is never run. The last line
// also ends up at the front of the history. The file was written in lower case and is found under
// "AutoExec.cfg".
TEST_F(ConsoleTest, ExecFileRunsLinesUnprivilegedAndCutsLongOnes) {
    dir.Write("autoexec.cfg", "; settings\r\nconsole twidth 80\r\n\r\nGamma 3\n" + std::string(300, 'x') +
                                  " Gamma 9\nframes_left = 4\nset level sea");
    Lua("frames_left = 0");
    const size_t mark = Mark();
    EXPECT_TRUE(console->ExecFile("AutoExec.cfg", false, engine.get()));
    const std::string log = LogSince(mark);
    EXPECT_NE(log.find("Access denied"), std::string::npos) << log;
    EXPECT_EQ(engine->GetConfig("Gamma"), "3");   // the cut line's tail is not run
    EXPECT_EQ(Number("frames_left"), 4);
    EXPECT_EQ(console->History().front(), "set level sea");

    // An empty line writes nothing. A missing file's name is logged unchanged, '%s' included.
    EXPECT_EQ(Run("", false), "");
    const size_t missing = Mark();
    EXPECT_FALSE(console->ExecFile("none%s.cfg", false, engine.get()));
    EXPECT_EQ(LogSince(missing), "File [none%s.cfg] not found\n");
}

TEST_F(ConsoleTest, ExecFileReadsAnArchivedFileWhenNoneLiesOnDisk) {
    vyxWriters::CPakWriter pak;
    ASSERT_TRUE(pak.AddFile("autoexec.cfg", "packed = 1\r\nGamma 5\r\n"));
    ASSERT_TRUE(pak.Save(dir.Path() + "/data.pak"));
    // Archives are reset before the call so data.pak is found, and again after it so it does not
    // reach later tests.
    CVirtualFile::ResetArchivesForTests();
    EXPECT_TRUE(console->ExecFile("autoexec.cfg", false, engine.get()));
    CVirtualFile::ResetArchivesForTests();
    EXPECT_EQ(Number("packed"), 1);
    EXPECT_EQ(engine->GetConfig("Gamma"), "5");
}

// Virtual-key 0x63 is "NUM 3" and 220 is a backslash. Codes 1 and 999 have no name, and SetKeyName
// gives code 1 one.
TEST_F(ConsoleTest, KeyNames) {
    EXPECT_EQ(console->GetKeyName(VK_SPACE), "SPACE");
    EXPECT_EQ(console->GetKeyName('Q'), "Q");
    EXPECT_EQ(console->GetKeyName('7'), "7");
    EXPECT_EQ(console->GetKeyName(0x63), "NUM 3");
    EXPECT_EQ(console->GetKeyName(VK_F12), "F12");
    EXPECT_EQ(console->GetKeyName(220), "\\");
    EXPECT_EQ(console->GetKeyName(1), "");
    EXPECT_EQ(console->GetKeyName(999), "");
    console->SetKeyName(1, "MOUSE");
    EXPECT_EQ(console->GetKeyName(1), "MOUSE");
}
