// Whole Lua 4.0 programs and what 4.0 prints for them: upvalues where statements begin, numbers
// as 4.0 writes them, the debug functions and their hooks, tag methods, raw access, nested long
// strings; 5.1-style chunks beside them; and programs traced by a tracer run before them.
#include <gtest/gtest.h>

#include "script/LuaStateFixture.h"

namespace {

// Pairs a program with the exact text it must write to stdout. name also becomes the gtest suffix
// of the case, so each must be unique and hold only letters, digits and underscores. tracer
// defaults to nullptr, so entries written with three fields run without one.
struct ProgramCase {
    const char* name;
    const char* source;
    const char* output;
    // Run first as a chunk of its own, as the 4.0 interpreter runs the files it is given in turn:
    // the source is then the chunk "@program.lua" (else "test").
    const char* tracer = nullptr;
};

// gtest calls this to show a parameter in messages. Printing only the name keeps failure output
// readable instead of a dump of the struct's bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// Every call and return, with the function's name, where it was defined and the line it runs.
const char* kCallTracer = R"LUA(
function hook(event)
  local t = getinfo(2)
  write(">>> ")
  if t.what == "main" then
    if event == "call" then write("begin ", t.source) else write("end ", t.source) end
  elseif t.what == "Lua" then
    write(event, " ", t.name or "?", " <", t.linedefined, ":", t.source, ">")
  else
    write(event, " ", t.name or "?", " [", t.what, "]")
  end
  if t.currentline >= 0 then write(":", t.currentline) end
  write("\n")
end
setcallhook(hook)
)LUA";

// Every assignment to a global, with the line that made it: a global first written (or read) is
// put in a table of a tag of its own, whose methods report each write and give the value to reads.
const char* kGlobalTracer = R"LUA(
do
  local T = newtag()
  local quoted = function (v)
    if tag(v) == tag("") then return format("%q", v) end
    return tostring(v)
  end
  local report = function (name, old, new)
    local place = getinfo(3, "Sl")
    write(place.source)
    if place.currentline >= 0 then write(":", place.currentline) end
    write(" -- ", name, " is now ", %quoted(new), " (was ", %quoted(old), ")\n")
  end
  function trace(name)
    rawset(globals(), name, settag({ value = rawget(globals(), name) }, %T))
  end
  settagmethod(T, "getglobal", function (name, wrapper) return wrapper.value end)
  settagmethod(T, "setglobal", function (name, wrapper, new)
    %report(name, wrapper.value, new)
    wrapper.value = new
  end)
  settagmethod(tag(nil), "getglobal", function (name)
    rawset(globals(), name, settag({}, %T))
    return nil
  end)
  settagmethod(tag(nil), "setglobal", function (name, old, new)
    %report(name, old, new)
    rawset(globals(), name, settag({ value = new }, %T))
  end)
end
)LUA";

// Expected outputs follow from the code. fib(70) through the memoized closure is 190392490709135.
// g(3) writes 6 twice because make stores the doubled value in cache.
// TableLoopsOverVariablesAndCalls adds 10+20, 1+2, 5 and then the indices 1+2, giving 41. Thirty
// halvings of [1, 2] for x*x - 2 give 1.414213561918586. In OperatorTagMethods, sub and pow return
// the event name, so vec(1,1)^3 writes pow3. In the traced cases sum(2) is 1 + 4 = 5, and c is
// reported as 22 because a became 11.
const ProgramCase kPrograms[] = {
    {"UpvalueStatementAfterExpressionStatement", R"LUA(
function memoize(f)
  local cache = {}
  return function (n)
    local v = %cache[n]
    if v then return v end
    v = %f(n)
    %cache[n] = v
    return v
  end
end
fib = memoize(function (n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end)
write(fib(70), "\n")
function make(f, c)
  return function (x)
    local y = %f(x)
    %c[x] = y
    %f(y)
    return y
  end
end
cache = {}
g = make(function (x) return x * 2 end, cache)
write(g(3), " ", cache[3], "\n")
)LUA", "190392490709135\n6 6\n"},

    {"UpvaluesInConstructorsAndArguments", R"LUA(
function point(x, y)
  return function () return { x = %x, y = %y, %x + %y; n = %x*%y } end
end
p = point(1, 2)()
write(p.x, p.y, p[1], p.n, "\n")
function sum(a, b) return a + b end
function adder(n) return function (m) return sum(%n, m) + %n end end
write(adder(10)(5), "\n")
)LUA", "1232\n25\n"},

    {"TableLoopsOverVariablesAndCalls", R"LUA(
cfg = { items = { 10, 20 }, [1] = { 5 } }
function pairs_of(t) return t end
function sum(t)
  local s = 0
  for i, v in %cfg.items do s = s + v end
  for i, v in t do s = s + v end
  for i, v in cfg[1] do s = s + v end
  for i, v in pairs_of(t) do s = s + i end
  return s
end
write(sum({ 1, 2 }), "\n")
)LUA", "41\n"},

    {"BisectionWithUpvalues", R"LUA(
function bisect(f, a, b, n)
  local c = (a + b) / 2
  if n == 0 then return c end
  if f(c) < 0 then return bisect(f, c, b, n - 1) end
  return bisect(f, a, c, n - 1)
end
target = 2
root = bisect(function (x) return x * x - %target end, 1, 2, 30)
write(root, "\n")
)LUA", "1.414213561918586\n"},

    {"NumbersAsFortyWritesThem", R"LUA(
print(sin(60))
write(1/3, " ", tostring(2/3), "\n")
write(format("%s|%s|%d", 0.1 + 0.2, 1e15, 7), "\n")
print(2^53, 100, -2.5, 1e100)
)LUA", "0.8660254037844386\n0.3333333333333333 0.6666666666666666\n0.3|1000000000000000|7\n"
       "9007199254740992\t100\t-2.5\t1e+100\n"},

    {"CallHookGivesFortyEvents", R"LUA(
function f(x) return x + 1 end
function hook(event)
  local info = getinfo(2, "nS")
  if info.what == "Lua" then write(event, " ", info.name or "?", "\n") end
end
function make(n) return function () return %n + 1 end end
old = setcallhook(hook)
y = f(1)
g = make(1)
z = g()
previous = setcallhook()
write(y, " ", z, " ", tostring(old), " ", previous == hook and "same" or "other", "\n")
)LUA", "call f\nreturn f\ncall make\nreturn make\ncall g\nreturn g\n2 2 nil same\n"},

    {"CallHookLeavesOutTheLoopMachinery", R"LUA(
function list() return { 1, 2 } end
setcallhook(function (event)
  local i = getinfo(2, "nS")
  write(event, " ", i.what, " ", i.name or "?", "\n")
end)
for k, v in list() do end
setcallhook()
)LUA", "call Lua list\nreturn Lua list\ncall C setcallhook\nreturn C setcallhook\n"},

    // A C function's return is heard too, by the hook that heard its call (also when that call
    // cleared it), with the function still on the stack; one left by an error is not heard.
    {"CallHookHearsCFunctionsReturn", R"LUA(
function hook(event)
  local i = getinfo(2, "nS")
  local caller = getinfo(3, "S")
  write(event, " ", i.what, " ", i.name or "?", " from ", caller.what, "\n")
end
setcallhook(hook)
n = strlen("abc")
foreachi({ 10 }, function (i, v) return nil end)
r = call(error, { "boom" }, "x")
setcallhook()
)LUA", "call C strlen from main\nreturn C strlen from main\n"
       "call C foreachi from main\ncall Lua ? from C\nreturn Lua ? from C\nreturn C foreachi from main\n"
       "call C call from main\ncall C ? from C\ncall C ? from C\ncall C ? from C\nreturn C ? from C\n"
       "return C ? from C\nreturn C call from main\ncall C setcallhook from main\nreturn C setcallhook from main\n"},

    {"CallAndReturnEventsHaveNoCurrentLine", R"LUA(
function f()
  return 1
end
setcallhook(function (event)
  local i = getinfo(2, "Sl")
  write(event, " ", i.what, " ", i.currentline, " ", getinfo(3, "l").currentline, "\n")
end)
f()
setcallhook()
)LUA", "call Lua -1 9\nreturn Lua -1 9\ncall C -1 10\nreturn C -1 10\n"},

    {"SetglobalMethodSeesTheLineThatSetsTheGlobal", R"LUA(
function f(a)
  g = a
end
settagmethod(tag(nil), "setglobal", function (name, old, new)
  local i = getinfo(2, "Sl")
  write(name, " set at ", i.currentline, " in ", i.what, " ", tostring(getlocal(2, 1)), "\n")
  rawsetglobal(name, new)
end)
f(5)
h = 1
settagmethod(tag(nil), "setglobal", nil)
)LUA", "g set at 3 in Lua a\nh set at 11 in main nil\n"},
    {"LineHookLeavesLibraryFunctionsOut", R"LUA(
lines = ""
setlinehook(function (line) lines = lines .. line .. " " end)
x = strlen("ab")
y = tostring(2) .. format("%d", 3)
setlinehook()
write(lines, "\n")
)LUA", "4 5 6 \n"},

    {"LineHookGivesLineNumbers", R"LUA(
function g()
  local a = 1
  local b = 2
  return a + b
end
lines = ""
setlinehook(function (line) lines = lines .. line .. " " end)
g()
h = (function (n) return function () return %n end end)(1)
setlinehook()
write(lines, "\n")
)LUA", "9 3 4 5 10 10 11 \n"},

    {"GetinfoTables", R"LUA(
function named() local info = getinfo(1) return info end
local t = named()
write(t.what, " ", t.name, " ", t.namewhat, " ", t.linedefined, " ", t.currentline, " ")
write(t.short_src, " ", type(t.func), " ", t.nups, "\n")
local p = getinfo(print)
write(p.what, " ", tostring(getinfo(99)), " ", tostring(getinfo(1, "l").currentline), "\n")
s = getinfo(named, "S")
write(tostring(s.currentline), " ", s.linedefined, "\n")
)LUA", "Lua named global 2 2 [string \"test\"] function 0\nC nil 7\nnil 2\n"},

    {"GetlocalAndSetlocal", R"LUA(
function f(a, b)
  local c = a + b
  local out = ""
  local i = 1
  local name, value = getlocal(1, i)
  while name do
    out = out .. name .. " "
    i = i + 1
    name, value = getlocal(1, i)
  end
  local n3, v3 = getlocal(1, 3)
  return out .. n3 .. "=" .. v3
end
write(f(1, 2), "\n")
function h()
  local v = 1
  local set = setlocal(1, 1, 42)
  return set .. " " .. v
end
write(h(), " ", tostring(setlocal(1, 9, 0)), "\n")
)LUA", "a b c out i name value c=3\nv 42 nil\n"},

    {"UndefinedGlobalsGuard", R"LUA(
x = 1
settagmethod(tag(nil), "getglobal", function (name, value)
  error("undefined global " .. name)
end)
write(x, " ", tostring(call(function () return undefined_var end, {}, "x", function () end)), "\n")
write(tostring(rawgetglobal("undefined_var")), "\n")
settagmethod(tag(nil), "getglobal", function (name, value) return "<" .. name .. ">" end)
write(missing, "\n")
local old = settagmethod(tag(nil), "setglobal", function (name, old, new) rawsetglobal(name, new * 10) end)
y = 5
y = 6
write(y, " ", tostring(old), "\n")
settagmethod(tag(nil), "setglobal", nil)
settagmethod(tag(nil), "getglobal", nil)
z = 7
write(z, " ", tostring(gone), "\n")
settagmethod(tag(nil), "getglobal", function (name) return "?" .. name end)
globals({ write = write, _OUTPUT = _OUTPUT })
write(nothing, "\n")
)LUA", "1 nil\nnil\n<missing>\n6 nil\n7 nil\n?nothing\n"},

    {"GlobalTracerOnEveryTag", R"LUA(
out = {}
function trace(name, old, new)
  tinsert(%out, name .. ":" .. tostring(old) .. "->" .. tostring(new))
  rawsetglobal(name, new)
end
settagmethod(tag(nil), "setglobal", trace)
settagmethod(tag(1), "setglobal", trace)
settagmethod(tag(""), "setglobal", trace)
x = 1
x = 2
s = "a"
x = nil
settagmethod(tag(1), "setglobal", nil)
settagmethod(tag(nil), "setglobal", nil)
y = 5
settagmethod(tag(1), "getglobal", function (name, value) return value * 10 end)
write(y, " ", rawgetglobal("y"), " ", getglobal("y"), " ", tostring(x), "\n")
settagmethod(tag(1), "getglobal", nil)
seen = 0
foreachvar(function (name, value) if name == "y" then seen = value end end)
s = "b"
write(seen, " ", s, "\n")
for i = 1, getn(out) do write(out[i], " ") end
write("\n")
)LUA", "50 5 50 nil\n5 b\nx:nil->1 x:1->2 s:nil->a x:2->nil s:a->b \n"},

    {"InheritedFields", R"LUA(
Base = { greet = function (self) return "hello " .. self.name end, kind = "base" }
T = newtag()
settagmethod(T, "index", function (t, k) return %Base[k] end)
obj = settag({ name = "Ann" }, T)
write(obj:greet(), " ", obj.kind, " ", tostring(obj.none), " ", tag(obj) == T and "T" or "?", "\n")
U = newtag()
copytagmethods(U, T)
other = settag({ name = "Bo" }, U)
write(other:greet(), " ", gettagmethod(U, "index") == gettagmethod(T, "index") and "copied" or "?", "\n")
settag(other, tag({}))
write(tostring(other.kind), " ", tag(other) == tag({}) and "plain" or "?", "\n")
)LUA", "hello Ann base nil T\nhello Bo copied\nnil plain\n"},

    {"OperatorTagMethods", R"LUA(
V = newtag()
function vec(x, y) return settag({ x = x, y = y }, V) end
settagmethod(V, "add", function (a, b) return vec(a.x + b.x, a.y + b.y) end)
settagmethod(V, "mul", function (a, b)
  if type(a) == "number" then return vec(a * b.x, a * b.y) end
  return vec(a.x * b, a.y * b)
end)
settagmethod(V, "unm", function (a, b, event) return vec(-a.x, -a.y) end)
settagmethod(V, "sub", function (a, b, event) return event end)
settagmethod(V, "pow", function (a, b, event) return event .. b end)
settagmethod(V, "lt", function (a, b) return a.x < b.x end)
settagmethod(V, "concat", function (a, b) return "V" .. b end)
settagmethod(V, "function", function (self, a) return self.x + a end)
local v = vec(1, 2) + vec(3, 4)
local w = 2 * vec(1, 2)
local n = -vec(1, 2)
write(v.x, ",", v.y, " ", w.x, ",", w.y, " ", n.x, ",", n.y, "\n")
write(vec(1, 0) - vec(0, 0), " ", vec(1, 1)^3, " ", vec(1, 1) .. "!", " ", vec(5, 0)(1), "\n")
if vec(1, 0) < vec(2, 0) then write("lt ") end
if vec(3, 0) > vec(2, 0) then write("gt ") end
if vec(2, 0) <= vec(2, 0) then write("le ") end
if not (vec(3, 0) <= vec(2, 0)) then write("not-le") end
write("\n")
ok = call(function () return vec(1, 1) / 2 end, {}, "x", function () end)
write(tostring(ok), "\n")
)LUA", "4,6 2,4 -1,-2\nsub pow3 V! 6\nlt gt le not-le\nnil\n"},

    {"GettableSettableAndRawAccess", R"LUA(
R = newtag()
log = ""
settagmethod(R, "gettable", function (t, k) log = log .. "get " .. k .. ";" return rawgettable(t, "_" .. k) end)
settagmethod(R, "settable", function (t, k, v) log = log .. "set " .. k .. ";" rawsettable(t, "_" .. k, v) end)
p = settag({}, R)
p.a = 1
write(p.a, " ", tostring(rawgettable(p, "a")), " ", rawgettable(p, "_a"), "\n")
write(log, "\n")
)LUA", "1 nil 1\nset a;get a;\n"},

    {"NestedLongStrings", R"LUA(
s = [[a [[b]] c]]
write(s, "|", strlen(s), "\n")
t = [[
one
[[two]] ]=] [[three]]
]]
write(t)
u = [[x]]
write(u, "\n")
)LUA", "a [[b]] c|9\none\n[[two]] ]=] [[three]]\nx\n"},

    {"VersionIs40", "write(_VERSION, \"\\n\")\n", "Lua 4.0\n"},

    {"MarkedFiveOneChunkKeepsModulo", R"LUA(-- Lua 5.1
local n = 7
local k = 3
local r = n % k
print(r, n %k)
)LUA", "1\t1\n"},

    {"FiveOneFormsMakeAFiveOneChunk", R"LUA(
local t = { 1, 2, 3 }
local n = 2
print(#t % n, t[1] %n)
local s = [[a [[b]]
print(s)
)LUA", "1\t1\na [[b\n"},

    {"FiveOneBooleansAndVarargs", R"LUA(
local m = 5
function count(...) return select("#", ...) % m end
print(true, count(1, 2, 3, 4, 5, 6) % m)
)LUA", "true\t1\n"},

    // The tracing programs, each run after its tracer.
    {"CallsAndReturns", R"LUA(function square(x)
  return x * x
end
function sum(n)
  local s = 0
  for i = 1, n do s = s + square(i) end
  return s
end
write(sum(2), "\n")
)LUA", ">>> begin @program.lua\n>>> call sum <4:@program.lua>\n>>> call square <1:@program.lua>\n"
       ">>> return square <1:@program.lua>\n>>> call square <1:@program.lua>\n>>> return square <1:@program.lua>\n"
       ">>> return sum <4:@program.lua>\n>>> call write [C]\n5\n>>> return write [C]\n>>> end @program.lua\n", kCallTracer},

    {"AssignmentsToGlobals", R"LUA(a = 1
b = "two"
a = a + 10
b = nil
c = a * 2
print(a, b, c, d)
d = b
)LUA", "@program.lua:1 -- a is now 1 (was nil)\n@program.lua:2 -- b is now \"two\" (was nil)\n"
       "@program.lua:3 -- a is now 11 (was 1)\n@program.lua:4 -- b is now nil (was \"two\")\n"
       "@program.lua:5 -- c is now 22 (was nil)\n11\tnil\t22\tnil\n@program.lua:7 -- d is now nil (was nil)\n", kGlobalTracer},

    // A chunk run by a chunk begins and ends inside the C function that runs it.
    {"ChunkRunByAChunk", R"LUA(function f() return 1 end
dostring("x = f()", "inner")
)LUA", ">>> begin @program.lua\n>>> call dostring [C]\n>>> begin inner\n>>> call f <1:@program.lua>\n"
       ">>> return f <1:@program.lua>\n>>> end inner\n>>> return dostring [C]\n>>> end @program.lua\n", kCallTracer},

    // Only the globals named to trace() are traced; globals() is the table that holds them all.
    {"SelectedGlobals", R"LUA(settagmethod(tag(nil), "getglobal", nil)
settagmethod(tag(nil), "setglobal", nil)
x = 1
y = 1
trace("x")
x = x + 1
y = y + 1
listed = 0
foreach(globals(), function (name, value) if name == "y" then listed = value end end)
print(x, y, rawget(globals(), "y"), type(rawget(globals(), "x")), listed)
)LUA", "@program.lua:6 -- x is now 2 (was 1)\n2\t2\t2\ttable\t2\n", kGlobalTracer},
};

// Combines the Lua-state fixture with a ProgramCase parameter; gtest constructs a separate fixture
// object for each entry of kPrograms.
class Lua4Programs : public LuaStateFixture, public ::testing::WithParamInterface<ProgramCase> {};

// Runs the tracer, if any, and then the program, capturing everything both write to stdout. It
// checks that both succeeded and that the captured text equals the expected output exactly, tabs
// and newlines included.
TEST_P(Lua4Programs, PrintWhat40Prints) {
    const ProgramCase& c = GetParam();
    ::testing::internal::CaptureStdout();
    // The tracer runs first in the same state as its own chunk "@tracer.lua", so the call hook or
    // tag methods it installs are active while the program runs. Without a tracer the status is
    // taken as 0, so the check below passes.
    const int tracerStatus = c.tracer ? Run(c.tracer, "@tracer.lua") : 0;
    // Read now, because the program's run that follows can replace the last error.
    const std::string tracerError = CLua4Compat::LastError();
    // Traced programs run as "@program.lua", the source the tracers print, as in ">>> begin
    // @program.lua". Others run as "test", which getinfo shows as [string "test"] in
    // GetinfoTables.
    const int status = Run(c.source, c.tracer ? "@program.lua" : "test");
    // Capture ends before any expectation, so the tracer's output and the program's come back as
    // one string in the order written, and gtest's own messages are not captured.
    const std::string output = ::testing::internal::GetCapturedStdout();
    // The saved error text is attached so that a failed run explains the output mismatch that
    // would follow it.
    EXPECT_EQ(tracerStatus, 0) << tracerError;
    EXPECT_EQ(status, 0) << CLua4Compat::LastError();
    // Exact comparison: a number written in another format, or one extra hook event, fails the
    // case.
    EXPECT_EQ(output, c.output);
}

// Cases are named by ProgramCase::name, so a failure shows as, for example,
// Table/Lua4Programs.PrintWhat40Prints/NestedLongStrings.
INSTANTIATE_TEST_SUITE_P(Table, Lua4Programs, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
