// The 4.0 library as globals: base, string, math in degrees, random, bit functions, I/O, and what
// scripts may not reach.
#include <cmath>

#include "platform/system/vyxRandom.h"
#include "script/LuaStateFixture.h"
#include "support/TempDir.h"

using Lua4Library = LuaStateFixture;

// Each expression goes through Eval and its result is compared as text, so numbers come back in
// 4.0 form (1 rather than 1.0). The global math functions work in degrees: sin(90) is 1, atan2(1,
// -1) is 135 and rad(180) is about 3.141593. math.sin in the last case still takes radians. mod
// keeps the dividend's sign, so mod(-7, 3) is -1, and format's %d truncates 3.7 to 3.
TEST_F(Lua4Library, StringAndMathNamesBehaveAs40) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"strlen('abc')", "3"},
        {"strsub('abcdef', 2, 4)", "bcd"},
        {"strupper('aB') .. strlower('Cd')", "ABcd"},
        {"strchar(72, 105) .. strbyte('A')", "Hi65"},
        {"strrep('ab', 3)", "ababab"},
        {"strfind('hello world', 'o w')", "5"},
        {"gsub('a-b-c', '-', '+')", "a+b+c"},
        {"format('%05.1f|%d', 3.14159, 3.7)", "003.1|3"},
        {"sin(90)", "1"},
        {"cos(180)", "-1"},
        {"floor(tan(45) * 1e6 + 0.5)", "1000000"},
        {"asin(1)", "90"},
        {"acos(0)", "90"},
        {"atan(1)", "45"},
        {"atan2(1, -1)", "135"},
        {"deg(PI)", "180"},
        {"format('%.6f', rad(180))", "3.141593"},
        {"mod(7, 3) .. ' ' .. mod(-7, 3)", "1 -1"},
        {"floor(-1.5) .. ' ' .. ceil(1.2)", "-2 2"},
        {"min(3, 1, 2) .. max(3, 7, 2)", "17"},
        {"abs(-4) + sqrt(16)", "8"},
        {"ldexp(frexp(12), 4)", "12"},
        {"log10(1000) + exp(0) + log(1)", "4"},
        {"math.sin(math.pi / 2)", "1"},
    };
    // Streaming the expression names the failing case, since every case shares this one EXPECT.
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(Lua4Library, TablesFollowGetnAndFieldN) {
    // t goes from {10,20,30} to {10,20,30,40} and then to {5,10,20,30,40}, so n is 5. tremove(t)
    // takes the last element (40) and tremove(t, 1) the first (5), which leaves three elements for
    // getn and foreachi.
    RunOk(R"LUA(
t = { 10, 20, 30 }
tinsert(t, 40)
tinsert(t, 1, 5)
first_n = t.n
removed = tremove(t)
removed_first = tremove(t, 1)
after_n = getn(t)
listed = ""
foreachi(t, function(i, v) listed = listed .. i .. "=" .. v .. " " end)
sparse = getn({ [7] = 1, [2] = 1 })
declared = getn({ 1, 2, 3; n = 1 })
found = foreach({ a = 1, b = 2 }, function(k, v) if v == 2 then return k end end)
u = { 3, 1, 2, n = 2 }
sort(u)
sorted = u[1] .. u[2] .. u[3]
desc = { 1, 3, 2 }
sort(desc, function(a, b) return a > b end)
sorted_desc = desc[1] .. desc[2] .. desc[3]
empty_remove = tremove({})
)LUA");
    EXPECT_EQ(Number("first_n"), 5);
    EXPECT_EQ(Number("removed"), 40);
    EXPECT_EQ(Number("removed_first"), 5);
    EXPECT_EQ(Number("after_n"), 3);
    EXPECT_EQ(String("listed"), "1=10 2=20 3=30 ");
    // getn on a table without an n field gives its largest numeric key, 7 here, not a count. An n
    // field wins over the elements, so declared is 1 although the table holds three.
    EXPECT_EQ(Number("sparse"), 7);
    EXPECT_EQ(Number("declared"), 1);
    EXPECT_EQ(String("found"), "b");
    // sort orders only u[1]..u[n] with n = 2, turning 3,1 into 1,3 and leaving u[3] = 2 where it
    // was.
    EXPECT_EQ(String("sorted"), "132") << "only 1..n are sorted";
    EXPECT_EQ(String("sorted_desc"), "321");
    // Removing from an empty table gives nil, which String reports as <nil>.
    EXPECT_EQ(String("empty_remove"), "<nil>");
}

TEST_F(Lua4Library, CallDostringAndGlobals) {
    // call spreads the table into arguments and returns every result. An n field limits what is
    // passed, so only 1, 2, 3 of the four values are summed, giving 6. With an error method ("x"),
    // an error makes call return nil, and a fourth argument receives the message. dostring returns
    // the chunk's results, or nil with "syntax error" or "run-time error". The last line checks
    // that a chunk compiled by dostring accepts the %a upvalue form.
    RunOk(R"LUA(
function sum3(a, b, c) return a + b + c, "second" end
s, second = call(sum3, { 1, 2, 3 })
short = call(sum3, { 1, 2, 3, 4; n = 3 })
protected = call(error, { "bad" }, "x")
handled = nil
protected2 = call(error, { "bad" }, "x", function(m) handled = m end)
d1, d2 = dostring("return 6 * 7, 'x'")
ok = dostring("local q = 1")
bad, why = dostring("this is not lua")
failed, whyrun = dostring("error('e')")
setglobal("g1", 9)
g1_read = getglobal("g1")
rawsetglobal("g2", 8)
g2_read = rawgetglobal("g2")
same = globals() == _G
up = dostring("local a = 3  return function() return %a end")()
)LUA");
    EXPECT_EQ(Number("s"), 6);
    EXPECT_EQ(String("second"), "second");
    EXPECT_EQ(Number("short"), 6);
    EXPECT_EQ(String("protected"), "<nil>");
    EXPECT_NE(String("handled").find("bad"), std::string::npos);
    EXPECT_EQ(Number("d1"), 42);
    EXPECT_EQ(String("d2"), "x");
    // A chunk that returns nothing still makes dostring return a non-nil value.
    EXPECT_EQ(Eval("ok ~= nil"), "true");
    EXPECT_EQ(String("bad"), "<nil>");
    EXPECT_EQ(String("why"), "syntax error");
    EXPECT_EQ(String("whyrun"), "run-time error");
    EXPECT_EQ(Number("g1_read"), 9);
    EXPECT_EQ(Number("g2_read"), 8);
    EXPECT_EQ(Eval("same"), "true");
    EXPECT_EQ(Number("up"), 3);

    // Without an error method the error leaves call, and the chunk fails with 4.0's run-time
    // status 1, keeping the message in LastError.
    EXPECT_EQ(Run("call(error, { 'propagated' })"), 1);
    EXPECT_NE(CLua4Compat::LastError().find("propagated"), std::string::npos);
}

TEST_F(Lua4Library, ErrorMessageHandlerSeesEachErrorOnce) {
    // The counts tell the handlers apart: the call's handler adds 10 and _ERRORMESSAGE adds 1. The
    // caught error propagating out of the chunk adds nothing more (10). A plain error adds 1 (11).
    // The syntax error of "x =" returns status 3 and still reaches _ERRORMESSAGE (12).
    RunOk("seen = 0  _ERRORMESSAGE = function(m) seen = seen + 1 end");
    EXPECT_EQ(Run("call(error, { 'once' }, '', function(m) seen = seen + 10 end)"), 1);
    EXPECT_EQ(Number("seen"), 10) << "the call's handler reports it; the chunk does not again";
    EXPECT_EQ(Run("error('two')"), 1);
    EXPECT_EQ(Number("seen"), 11);
    EXPECT_EQ(Run("x ="), 3);
    EXPECT_EQ(Number("seen"), 12);
}

// Global tag methods of a tag other than nil's hold the globals apart; scripts still see one table
// of globals through globals(), and errors still reach _ERRORMESSAGE.
TEST_F(Lua4Library, GlobalsHeldApartStayOneTable) {
    // rawget sees x stored plainly in the globals table. w is stored raw as a table of tag T, and
    // reading it as a global goes through T's getglobal method, which yields the wrapper's value
    // field.
    RunOk(R"LUA(
x = 1
T = newtag()
settagmethod(T, "getglobal", function (name, wrapper) return wrapper.value end)
raw_x = rawget(globals(), "x")
listed = next(globals()) ~= nil
rawset(globals(), "w", settag({ value = "wrapped" }, T))
read_w = w
_ERRORMESSAGE = function (m) heard = m end
)LUA");
    EXPECT_EQ(Number("raw_x"), 1);
    EXPECT_EQ(Eval("listed"), "true");
    EXPECT_EQ(String("read_w"), "wrapped");
    EXPECT_EQ(Run("error('reported')"), 1);
    EXPECT_NE(String("heard").find("reported"), std::string::npos);

    // globals(new) installs the new table and returns the old one. Afterwards y is found in the
    // new table and unwrapped by T's method to 7, x is no longer visible, and old.x still holds 1.
    RunOk("old = globals({ y = settag({ value = 7 }, T), T = T })  kept = old.x");
    EXPECT_EQ(Number("y"), 7) << "the new table holds the globals, read through the methods";
    EXPECT_EQ(Number("kept"), 1);
    EXPECT_EQ(String("x"), "<nil>");
}

TEST_F(Lua4Library, BitFunctions) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    // set(a, i) sets bit i, and i = 32 acts as 0, so set(4, 32) is 5. Results are signed 32-bit,
    // so bit 31 gives -2147483648. Shift counts also wrap (shl(1, 33) is 2), and shr keeps the
    // sign (-8 becomes -4). test is a bitwise and of its arguments after truncation toward zero
    // and wrapping: 7.9 and -2.5 become 7 and -2, giving 6. 4294967295 becomes -1, and the string
    // '12' converts to 12.
    const Case cases[] = {
        {"set(5, 0)", "5"},       {"set(4, 0)", "5"},        {"set(5, 0, 1)", "4"},
        {"set(4, 32)", "5"},      {"set(5, 0, 0.5)", "5"},   {"set(4, 0, -3)", "5"},
        {"set(0, 31)", "-2147483648"},
        {"shr(-8, 1)", "-4"},     {"shl(1, 33)", "2"},       {"shl(1, 31)", "-2147483648"},
        {"test(6, 3)", "2"},      {"test(-1, 255)", "255"},  {"test(7.9, -2.5)", "6"},
        {"test(4294967295, 15)", "15"}, {"test('12', 4)", "4"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;

    const Case errors[] = {
        {"shl(1)", "bad argument #2 to 'shl' (number expected, got no value)"},
        {"test('x', 1)", "bad argument #1 to 'test' (number expected, got string)"},
        {"shr(nil, 1)", "bad argument #1 to 'shr' (number expected, got nil)"},
        {"set(1)", "bad argument #2 to 'set' (number expected, got no value)"},
    };
    // Each refused call must fail the chunk with status 1 and the standard bad-argument message,
    // naming the position and the type found.
    for (const Case& c : errors) {
        EXPECT_EQ(Run(c.expression), 1) << c.expression;
        EXPECT_NE(CLua4Compat::LastError().find(c.expected), std::string::npos) << CLua4Compat::LastError();
    }
}

TEST_F(Lua4Library, RandomDrawsFromTheEngineGenerator) {
    // randomseed reaches the engine generator, so seeding it again with 7 from C++ replays the
    // same draws. a, then b, then c each consume one draw in that order.
    RunOk("randomseed(7)  a = random()  b = random(10)  c = random(3, 5)");
    vyxPlatform::CRandom::Seed(7);
    // Each draw is scaled into [0, 1) by Next() % 32767 / 32767.0. random(m) is floor(r*m)+1, and
    // random(m, n) is floor(r*(n-m+1))+m, so random(3, 5) is floor(r3*3)+3.
    const auto next = [] { return (vyxPlatform::CRandom::Next() % 32767) / 32767.0; };
    const double r1 = next(), r2 = next(), r3 = next();
    EXPECT_DOUBLE_EQ(Number("a"), r1);
    EXPECT_EQ(Number("b"), std::floor(r2 * 10) + 1);
    EXPECT_EQ(Number("c"), std::floor(r3 * 3) + 3);

    // lo becomes 99 if any of 200 draws of random(2, 4) falls outside 2..4.
    RunOk("lo, hi = 1, 0  for i = 1, 200 do local v = random(2, 4)  if v < 2 or v > 4 then lo = 99 end end");
    EXPECT_EQ(Number("lo"), 1);
    // An empty range fails with status 1, whether the upper bound 0 is below the implied lower 1
    // or 5 is above 4; a third argument fails the same way.
    EXPECT_EQ(Run("random(0)"), 1);
    EXPECT_NE(CLua4Compat::LastError().find("interval is empty"), std::string::npos);
    EXPECT_EQ(Run("random(5, 4)"), 1);
    EXPECT_EQ(Run("random(1, 2, 3)"), 1);
}

TEST_F(Lua4Library, FilesThroughTheResolverWithMixedCaseBackslashPaths) {
    testsupport::TempDir dir;
    dir.Write("Data/Notes.txt", "old");
    RunOk(R"LUA(
h = openfile("data\\NOTES.TXT", "w")
write(h, "first line\r\n", 42, " word  rest\n")
closefile(h)
writeto("DATA\\extra.txt")
write("via current output")
writeto()
readfrom(".\\Data\\notes.txt")
line = read()
num, word = read("*n", "*w")
rest = read("*a")
at_end = read("*l")
readfrom()
h = openfile("data\\notes.txt", "rb")
raw = read(h, "*l")
pos = seek(h, "set", 6)
four = read(h, 4)
closefile(h)
closed_again, why = closefile(h)
missing, miss_why = openfile("data\\none.txt", "r")
bad_mode = openfile("data\\notes.txt", "rw")
pipe = openfile("|ls", "r")
appendto("Data\\Notes.txt")  write("!")  writeto()
removed = remove("DATA\\EXTRA.TXT")
h51 = io.open("DATA\\notes.TXT", "r")
first51 = h51:read("*l")
h51:close()
)LUA");
    // Opening with "w" dropped "old", 42 was written as text, and appendto added "!" at the end.
    // extra.txt was written through writeto and then deleted by remove, which returned 1.
    EXPECT_EQ(dir.Read("Data/Notes.txt"), "first line\r\n42 word  rest\n!");
    EXPECT_FALSE(dir.Exists("Data/extra.txt"));
    // Text-mode read drops the \r before \n, so line is "first line". "*n" then takes 42, "*w" the
    // next word, "*a" the rest with its leading blanks, and "*l" at end of file gives nil.
    EXPECT_EQ(String("line"), "first line");
    EXPECT_EQ(Number("num"), 42);
    EXPECT_EQ(String("word"), "word");
    EXPECT_EQ(String("rest"), "  rest\n");
    EXPECT_EQ(String("at_end"), "<nil>");
    // Opened with "rb", the \r stays. seek to 6 returns the new position, and four bytes from
    // there spell "line".
    EXPECT_EQ(String("raw"), "first line\r");
    EXPECT_EQ(Number("pos"), 6);
    EXPECT_EQ(String("four"), "line");
    // A second closefile, a missing file (which also gives a message), the mode "rw" and a "|"
    // pipe name each give nil.
    EXPECT_EQ(String("closed_again"), "<nil>");
    EXPECT_EQ(String("missing"), "<nil>");
    EXPECT_NE(String("miss_why"), "<nil>");
    EXPECT_EQ(String("bad_mode"), "<nil>");
    EXPECT_EQ(String("pipe"), "<nil>");
    EXPECT_EQ(Number("removed"), 1);
    EXPECT_EQ(String("first51"), "first line\r") << "5.1's io.open resolves paths too";
}

TEST_F(Lua4Library, DofileResolvesAndRewrites) {
    testsupport::TempDir dir;
    // The first line, which starts with #, is skipped, and the %v upvalue form is accepted. dofile
    // returns the chunk's return value, 5, and get() defined by the file stays global. A missing
    // file gives nil and "file error".
    dir.Write("scripts/lib.lua", "#!/ignored first line\nlocal v = 4\nfunction get() return %v end\nreturn 5\n");
    RunOk("r = dofile('Scripts\\\\LIB.lua')  g = get()  none, why = dofile('scripts\\\\none.lua')");
    EXPECT_EQ(Number("r"), 5);
    EXPECT_EQ(Number("g"), 4);
    EXPECT_EQ(String("none"), "<nil>");
    EXPECT_EQ(String("why"), "file error");
}

TEST_F(Lua4Library, ScriptsCannotRunCommandsOrNativeCode) {
    // Each name must evaluate to nil, package.cpath must be empty and require of ffi must fail.
    // The standard string, table and debug functions must stay callable.
    const char* const absent[] = {"ffi", "jit", "os.execute", "io.popen", "package.loadlib",
                                  "package.loaded.ffi", "package.loaded.jit", "package.preload.ffi"};
    for (const char* name : absent) EXPECT_EQ(Eval(name), "<nil>") << name;
    EXPECT_EQ(Eval("package.cpath"), "");
    EXPECT_EQ(Eval("pcall(require, 'ffi')"), "false");
    EXPECT_EQ(Eval("type(string.format) .. type(table.insert) .. type(debug.traceback)"),
              "functionfunctionfunction");
}

// The 5.1 libraries hold what the 5.1 manual lists (less what scripts may not have) and nothing
// LuaJIT adds: no preloaded module, no jit module, no function of a later Lua.
TEST_F(Lua4Library, ScriptsGetNothingOfLuaJITBeyondLua51) {
    // names lists the keys each expression must hold; an empty string means the table has none.
    const struct {
        const char* library;
        const char* names;   // sorted, one blank between
    } libraries[] = {
        {"string", "byte char dump find format gmatch gsub len lower match rep reverse sub upper"},
        {"table", "concat foreach foreachi getn insert maxn remove sort"},
        {"math", "abs acos asin atan atan2 ceil cos cosh deg exp floor fmod frexp huge ldexp log log10 max min "
                 "modf pi pow rad random randomseed sin sinh sqrt tan tanh"},
        {"io", "close flush input lines open output read stderr stdin stdout tmpfile type write"},
        {"os", "clock date difftime exit getenv remove rename setlocale time tmpname"},
        {"debug", "debug getfenv gethook getinfo getlocal getmetatable getregistry getupvalue setfenv sethook "
                  "setlocal setmetatable setupvalue traceback"},
        {"package", "config cpath loaded loaders path preload seeall"},
        {"coroutine", "create resume running status wrap yield"},
        {"package.loaded", "_G coroutine debug io math os package string table"},
        {"package.preload", ""},
        {"debug.getregistry()._PRELOAD", ""},
    };
    // names collects a table's keys with pairs, sorts them and joins them with single blanks, so
    // each library compares as one string whatever the iteration order.
    RunOk("function names(t) local list = {} for k in pairs(t) do table.insert(list, k) end table.sort(list) "
          "return table.concat(list, ' ') end");
    for (const auto& l : libraries) EXPECT_EQ(Eval(std::string("names(") + l.library + ")"), l.names) << l.library;
    // None of these modules can be required, so pcall returns false for each.
    for (const char* module : {"jit", "jit.util", "jit.profile", "jit.opt", "string.buffer", "table.new",
                               "table.clear", "ffi", "bit"})
        EXPECT_EQ(Eval(std::string("pcall(require, '") + module + "')"), "false") << module;
}

TEST(Lua4Status, MapsTo40Numbers) {
    // Each pair maps a Lua status constant to the 4.0 number the engine reports: run-time 1, file
    // 2, syntax 3, memory 4, error in the error handler 5. Success stays 0.
    const int map[][2] = {{0, 0}, {LUA_ERRRUN, 1}, {LUA_ERRSYNTAX, 3}, {LUA_ERRMEM, 4}, {LUA_ERRERR, 5}, {LUA_ERRFILE, 2}};
    for (const auto& m : map) EXPECT_EQ(CLua4Compat::ToLua4Status(m[0]), m[1]) << m[0];
}

TEST_F(Lua4Library, DoBufferLeavesTheStackAsItWas) {
    // The two values pushed here must be the only ones left after each of four calls. These are a
    // chunk returning three values, a run-time error (1), a syntax error (3), and a DoBuffer call
    // with null pointers, which returns 0.
    lua_pushinteger(L, 1);
    lua_pushstring(L, "keep");
    EXPECT_EQ(Run("return 1, 2, 3"), 0);
    EXPECT_EQ(Run("error('x')"), 1);
    EXPECT_EQ(Run("x = = 1"), 3);
    EXPECT_EQ(CLua4Compat::DoBuffer(L, nullptr, 10, nullptr), 0);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_STREQ(lua_tostring(L, 2), "keep");
}

TEST(Lua4Int32, TruncatesTowardZeroAndWraps) {
    // The value is truncated toward zero and wrapped modulo 2^32 into signed range. 2147483648
    // becomes -2147483648. 4294967297.5 becomes 4294967297 and then 1, and -4294967297 becomes -1.
    // NaN and 1e300 give 0.
    EXPECT_EQ(CLua4Compat::ToInt32(-2.9), -2);
    EXPECT_EQ(CLua4Compat::ToInt32(2147483648.0), -2147483647 - 1);
    EXPECT_EQ(CLua4Compat::ToInt32(4294967297.5), 1);
    EXPECT_EQ(CLua4Compat::ToInt32(-4294967297.0), -1);
    EXPECT_EQ(CLua4Compat::ToInt32(std::nan("")), 0);
    EXPECT_EQ(CLua4Compat::ToInt32(1e300), 0);
}

TEST_F(Lua4Library, TagsAndDebugFunctionsRefuseWrongArguments) {
    struct Case {
        const char* statement;
        const char* expected;
    };
    // Each statement must fail with status 1 and a message containing the given text. eq is
    // refused as an event name, and 99, 1000, 1.5 and tag(1) are refused as tags. A number and the
    // engine's _STDOUT handle refuse a new tag.
    const Case errors[] = {
        {"settagmethod(newtag(), 'eq', print)", "invalid event name"},
        {"settagmethod(99, 'add', print)", "invalid tag"},
        {"settagmethod(newtag(), 'add', 3)", "function or nil expected"},
        {"gettagmethod(1.5, 'add')", "invalid tag"},
        {"settag(5, newtag())", "cannot change the tag of a number"},
        {"settag({}, tag(1))", "invalid tag"},
        {"settag(_STDOUT, newtag())", "cannot change the tag of this userdata"},
        {"copytagmethods(newtag(), 1000)", "invalid tag"},
        {"getinfo('x')", "function or level expected"},
        {"getinfo(1, 'z')", "invalid option"},
        {"getlocal(50, 1)", "level out of range"},
        {"setlocal(50, 1, 0)", "level out of range"},
        {"setcallhook(1)", "function expected"},
        {"setlinehook('x')", "function expected"},
    };
    for (const Case& c : errors) {
        EXPECT_EQ(Run(c.statement), 1) << c.statement;
        EXPECT_NE(CLua4Compat::LastError().find(c.expected), std::string::npos) << c.statement << ": " << CLua4Compat::LastError();
    }
    // the engine's file handles still work after the refused settag
    EXPECT_EQ(Eval("tostring(write(_STDOUT, ''))"), "1");
}

TEST_F(Lua4Library, EachHookIsClearedOnItsOwn) {
    // setcallhook() with no argument removes only the call hook. calls stops changing after c0,
    // while lines keeps rising until setlinehook() removes the line hook too.
    RunOk(R"LUA(
calls, lines = 0, 0
setcallhook(function () calls = calls + 1 end)
setlinehook(function () lines = lines + 1 end)
setcallhook()
c0, l0 = calls, lines
function f() return 1 end
f()
c1, l1 = calls, lines
setlinehook()
l2 = lines
f()
l3 = lines
)LUA");
    EXPECT_EQ(Number("c1"), Number("c0")) << "the call hook is off";
    EXPECT_GT(Number("l1"), Number("l0")) << "the line hook is still on";
    EXPECT_EQ(Number("l3"), Number("l2")) << "the line hook is off";
}
