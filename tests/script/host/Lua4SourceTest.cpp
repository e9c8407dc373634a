// The 4.0 source forms: upvalues, table for-loops, arg, and the line numbers after the rewrite.
#include <algorithm>

#include "script/LuaStateFixture.h"
#include "script/host/vyxLua4Translator.h"

using Lua4Source = LuaStateFixture;

namespace {
// Counts newline characters only, so a text without a final newline counts one short; the tests
// only compare counts before and after the rewrite, where this cancels out.
size_t LineCount(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }
}  // namespace

// Each %name takes the value its variable holds when the inner function is made: add5(1) is 1 + 5
// + 10 = 16, read_x keeps x = 10 although x later becomes 20, and "% v" with a space is still an
// upvalue.
TEST_F(Lua4Source, UpvaluesAreCopiesTakenWhenTheFunctionIsMade) {
    RunOk(R"LUA(
x = 10
function make_adder(a)
  local b = a * 2
  return function (n) return n + %a + %b end
end
add5 = make_adder(5)
read_x = function() return %x end
x = 20
captured_x = read_x()
adder = add5(1)

function snapshot()
  local v = 1
  local f = function() return % v end
  v = 2
  return f()
end
snap = snapshot()

prefix = "P"
obj = { name = "o" }
function obj:label(suffix) return %prefix .. self.name .. suffix end
function obj.plain() return %prefix end
prefix = "Q"
label = obj:label("!")
plain = obj.plain()

function outer()
  local y = 3
  return function()
    local z = 4
    return function() return %z * 10 end
  end
end
nested = outer()()()
)LUA");
    EXPECT_EQ(Number("captured_x"), 10);
    EXPECT_EQ(Number("adder"), 16);
    EXPECT_EQ(Number("snap"), 1) << "4.0 captured the value, not the variable";
    // label is "P" .. "o" .. "!" because prefix still held "P" when the method was defined; the
    // later "Q" is not seen.
    EXPECT_EQ(String("label"), "Po!");
    EXPECT_EQ(String("plain"), "P");
    // Only z is captured; outer()()() goes three calls deep and gives 4 * 10 = 40.
    EXPECT_EQ(Number("nested"), 40);
}

// A % that follows a number, name, closing bracket or call is the operator and stays as it is;
// inside strings, comments and long strings it is left as text.
TEST_F(Lua4Source, PercentAfterAnOperandIsModulo) {
    RunOk(R"LUA(
local q = 9
function f() return 7 end
t = { 11 }
m1 = 17 % 5
m2 = q%4
m3 = (q + 1) % 3
m4 = f() % 4
m5 = t[1]%6
m6 = 2^3 % 5
s = format("%d%% of %s", 5, "x")  -- %q in a comment stays
long = [[%x %y]]
)LUA");
    EXPECT_EQ(Number("m1"), 2);
    EXPECT_EQ(Number("m2"), 1);
    EXPECT_EQ(Number("m3"), 1);
    EXPECT_EQ(Number("m4"), 3);
    EXPECT_EQ(Number("m5"), 5);
    // 2^3 % 5 is 8 % 5 = 3, so ^ still binds tighter than % after the rewrite.
    EXPECT_EQ(Number("m6"), 3);
    EXPECT_EQ(String("s"), "5% of x");
    EXPECT_EQ(String("long"), "%x %y");
}

// A for-in over a table value walks its pairs (1 + 2 + 4 = 7), while an explicit iterator, state
// and start value are passed through unchanged.
TEST_F(Lua4Source, ForInWalksTablesAndPassesIteratorsThrough) {
    RunOk(R"LUA(
t = { a = 1, b = 2, c = 4 }
sum, keys = 0, ""
for k, v in t do sum = sum + v end
sum_pairs = 0
for k, v in pairs(t) do sum_pairs = sum_pairs + v end
function squares(n)
  return function(limit, i) if i < limit then return i + 1, (i + 1) * (i + 1) end end, n, 0
end
sq = 0
for i, s in squares(3) do sq = sq + s end
nested = 0
for k, v in { function() for a, b in { 1, 2 } do nested = nested + b end end } do v() end
numeric = 0
for i = 1, 4 do numeric = numeric + i end
)LUA");
    EXPECT_EQ(Number("sum"), 7);
    EXPECT_EQ(Number("sum_pairs"), 7);
    // squares(3) yields i = 1, 2, 3 with squares 1 + 4 + 9 = 14; at i = 3 the test 3 < 3 fails,
    // the iterator returns nothing and the loop ends.
    EXPECT_EQ(Number("sq"), 14);
    // The inner table loop runs inside a function stored in the outer table and adds 1 + 2 = 3.
    EXPECT_EQ(Number("nested"), 3);
    EXPECT_EQ(Number("numeric"), 10);
}

// A vararg function gets the 4.0 arg table: arg.n counts the nil in the middle (3), call spreads
// arg into format, %arg copies the table into a closure, and a function using select('#', ...)
// still sees its ... (4).
TEST_F(Lua4Source, VarargFunctionsSeeArgWithN) {
    RunOk(R"LUA(
function count(...) return arg.n end
function show(...) return call(format, arg) end
function captured(...) return function() return %arg.n end end
function modern(...) return select('#', ...) end
c = count(1, nil, 3)
s = show("%d-%s", 7, "x")
k = captured(1, 2)()
m = modern(1, 2, 3, 4)
)LUA");
    EXPECT_EQ(Number("c"), 3);
    EXPECT_EQ(String("s"), "7-x");
    EXPECT_EQ(Number("k"), 2);
    EXPECT_EQ(Number("m"), 4);
}

// Each case must keep its count of newlines after the rewrite, fail to run, and report the line
// where the fault stands in the text as written.
TEST_F(Lua4Source, ErrorsReportTheLinesOfTheOriginalText) {
    struct Case {
        const char* source;
        int line;
    };
    const Case cases[] = {
        {"x = 1\nfunction f(a)\n  return function() return %a end\nend\n\nerror('boom')\n", 6},
        {"t = {1}\nfor k, v in t do\n  y = v\nend\nlocal g = function(b)\n return %y\nend\nerror('x')\n", 8},
        {"obj_ = {}\nfunction obj_\n.f() return %q end\nerror('x')\n", 4},
        {"--[[ a 4.0 line comment\nx = 1\nerror('x')\n", 3},
        {"function f(...)\n  return arg.n\nend\n\n\nlocal a = 1 +\n", 7},
        {"local s = [[\n%x\n]]\nfunction f() return %s end\nf(\n", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineCount(CLua4Compat::TranslateSource(c.source)), LineCount(c.source)) << c.source;
        // A chunk name starting with "=" is used as is in Lua's messages, which then read
        // "chunk:N:".
        EXPECT_NE(Run(c.source, "=chunk"), 0) << c.source;
        EXPECT_NE(CLua4Compat::LastError().find("chunk:" + std::to_string(c.line) + ":"), std::string::npos)
            << c.source << "\n-> " << CLua4Compat::LastError();
    }
}

TEST_F(Lua4Source, LocalFunctionsWithUpvaluesStayRecursive) {
    RunOk(R"LUA(
local base = 100
local function fact(n) if n <= 1 then return %base end return n * fact(n - 1) end
base = 0
r = fact(4)
)LUA");
    // base is copied as 100 before it is set to 0, and fact still calls itself: 4 * 3 * 2 * 100 =
    // 2400.
    EXPECT_EQ(Number("r"), 2400);
}

// Both texts carry forms the rewriter would change in source, a %name and a for-in over a table;
// each must come back byte for byte.
TEST_F(Lua4Source, PrecompiledChunksAreNotRewritten) {
    const std::string bytes("\x1bLJ\x02%x for k, v in t do", 24);
    EXPECT_EQ(CLua4Compat::TranslateSource(bytes), bytes);
    const std::string lua("\x1bLua\x51%a", 7);
    EXPECT_EQ(CLua4Compat::TranslateSource(lua), lua);
}

TEST_F(Lua4Source, UpvalueAtTheTopLevelReadsTheGlobal) {
    // At the top level no function encloses the %, so %g reads the global g: 5 + 1 = 6.
    RunOk("g = 5\nh = %g + 1\n");
    EXPECT_EQ(Number("h"), 6);
}

// Hostile texts the rewriter meets in time proportional to their length (before, each of these
// took seconds): each stays on its lines and still runs.
TEST_F(Lua4Source, LongTextsOfOpenersAndNestingAreRewrittenWhole) {
    const auto repeat = [](const std::string& piece, size_t times) {
        std::string out;
        out.reserve(piece.size() * times);
        for (size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    // value is the number the global named by check must hold after the run.
    struct Case {
        const char* what;
        std::string source;
        const char* check;  // a global the text sets; null: too deep for the compiler, rewritten only
        double value;
    } cases[] = {
        {"unclosed long comments", repeat("--[[\n", 400000) + repeat("n = (n or 0) + 1 --[[ note\n", 1000), "n", 1000},
        {"unclosed comments of many levels", repeat("--[==[\n", 30000) + repeat("--[=[\n", 30000) + "m = 2\n", "m", 2},
        {"deep blocks, then arg", repeat("do ", 10000) + repeat("a = arg ", 30000) + repeat("end ", 10000), nullptr, 0},
        {"long strings whose nesting never balances", repeat("s = [[ [[ ]]\n", 30000) + "k = 3\n", "k", 3},
        {"balanced nested long strings", repeat("s = [[ [[ ]=] ]]\n", 30000) + "q = 4\n", "q", 4},
    };
    // The first case expects n = 1000, so each of the 400000 leading --[[ openers comments out
    // only its own line; the third case is rewritten but never run.
    for (const Case& c : cases) {
        const std::string rewritten = CLua4Compat::TranslateSource(c.source);
        EXPECT_EQ(LineCount(rewritten), LineCount(c.source)) << c.what;
        if (!c.check) continue;
        RunOk(c.source);
        EXPECT_EQ(Number(c.check), c.value) << c.what;
    }
}

// A chunk counts as 4.0 unless text outside its strings and comments shows a 5.1-only form: #,
// select, local function, true, a [=[ bracket, or % between two operands; a "Lua 5.1" marker
// counts only as a comment on the first line, in either letter case.
TEST(Lua4Dialect, ChunksAreFortyUnlessTheyShowFiveOne) {
    struct Case {
        const char* source;
        bool lua51;
    };
    const Case cases[] = {
        {"y = %f(x)\n%c[x] = y\n", false},
        {"function f(...) return arg.n end\n", false},
        {"s = '#' .. \"...\" -- # true local function\n", false},
        {"t = [[ [[ # ]] ]]\n", false},
        {"-- Lua 5.1\nx = a % b\n", true},
        {"--lua 5.1 style\n", true},
        {"x = 1 -- Lua 5.1\n", false},
        {"n = #t\n", true},
        {"function f(...) return select('#', ...) end\n", true},
        {"local function f() end\n", true},
        {"ok = true\n", true},
        {"s = [=[ x ]=]\n", true},
        {"m = i % 2\n", true},
        {"m = i % (n + 1)\n", true},
    };
    for (const Case& c : cases) {
        const auto expected = c.lua51 ? CLua4Translator::EDialect::Lua51 : CLua4Translator::EDialect::Lua40;
        EXPECT_EQ(CLua4Translator::Dialect(c.source), expected) << c.source;
    }
}

// Each nested string must come back whole, with its lines, whatever closing brackets its text
// holds; an unbalanced one ends where 5.1 ends it.
TEST_F(Lua4Source, NestedLongStringsKeepTheirText) {
    // The texts hold inner [[ ]] pairs and stray ]=] or ]]= closers that must not end the outer
    // string early.
    const char* const texts[] = {
        "a [[b]] c",
        "[[x]] ]=] ]==] [[y]]",
        "\n[[\n]]\n",
        "[[ ]=",
        "[[ ]]=",
    };
    for (const char* text : texts) {
        const std::string source = std::string("s = [[") + text + "]]\n";
        EXPECT_EQ(LineCount(CLua4Compat::TranslateSource(source)), LineCount(source)) << text;
        RunOk(source);
        std::string expected = text;
        if (expected[0] == '\n') expected.erase(0, 1);  // the first newline of a long string is dropped
        EXPECT_EQ(String("s"), expected) << text;
    }
    // The inner [[ has no closer of its own, so the string ends at the first ]] as 5.1 ends it,
    // and v = 1 on the next line still runs.
    RunOk("u = [[a [[b]]\nv = 1\n");
    EXPECT_EQ(String("u"), "a [[b");
    EXPECT_EQ(Number("v"), 1);
}
