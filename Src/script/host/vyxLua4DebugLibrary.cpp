#include "script/host/vyxLua4DebugLibrary.h"

#include <cstring>
#include <string>
#include <lua.hpp>

#include "script/host/vyxLua4Compat.h"
#include "script/host/vyxLua4Translator.h"

namespace {

constexpr const char* kCallHookKey = "lua4.callhook";
constexpr const char* kLineHookKey = "lua4.linehook";
constexpr const char* kReturnLineKey = "lua4.returnline";
// thread -> the functions the call hook saw called and not yet returned, innermost last, each
// { depth, hook (the call hook when it was called), c (a C function), info (getinfo of a C one) }
constexpr const char* kEnteredKey = "lua4.entered";
// The getinfo tables of returned C functions shown while the hook hears of their return.
constexpr const char* kShownKey = "lua4.shown";

// What getinfo, getlocal and setlocal see while a hook runs: 4.0 reported a C function's return
// with the function still on its stack, and gave the function of a call or return event (a
// chunk's end too) no current line.
struct SHookView {
    lua_State* L = nullptr;
    int hookDepth = 0;    // frames below the hook function
    int eventDepth = -1;  // the frame of a call or return event: no current line
    int shown = 0;        // returned C frames shown above the real ones (kShownKey, innermost first)
    int hiddenFrom = 0;   // real frames from this depth up to the hook are hidden under them
};

const SHookView* g_view = nullptr;

// Runs a hook under a view; the old view comes back however the hook ends.
class CViewScope {
public:
    explicit CViewScope(const SHookView& view) : m_old(g_view) { g_view = &view; }
    ~CViewScope() { g_view = m_old; }
    CViewScope(const CViewScope&) = delete;
    CViewScope& operator=(const CViewScope&) = delete;

private:
    const SHookView* m_old;
};

// Frames on the thread's stack (lua_getstack walks from the top, so the count is searched).
int FrameCount(lua_State* L) {
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar)) return 0;
    int low = 0, high = 1;
    while (lua_getstack(L, high, &ar)) {
        low = high;
        high *= 2;
    }
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        if (lua_getstack(L, mid, &ar)) low = mid;
        else high = mid;
    }
    return low + 1;
}

// The calls the compatibility layer adds, which 4.0 did not make, so hooks and stack levels leave
// them out: the function that captures a closure's %upvalues, and the layer's own C functions
// (table loops, tag method dispatch, numbers as text).
bool IsAddedCall(lua_State* L, lua_Debug* ar) {
    if (const char* name = lua_getlocal(L, ar, 1)) {
        lua_pop(L, 1);
        if (std::strncmp(name, CLua4Translator::kUpvaluePrefix, std::strlen(CLua4Translator::kUpvaluePrefix)) == 0)
            return true;
    }
    if (!lua_getinfo(L, "f", ar)) return false;
    const bool added = CLua4Compat::IsMachinery(lua_tocfunction(L, -1));
    lua_pop(L, 1);
    return added;
}

struct SStackFrame {
    lua_Debug ar;
    int shown = -1;       // index of a shown returned C frame, or -1 for a frame on the stack
    bool noLine = false;  // the frame of a call or return event
};

// The frame at 4.0's `level` (0 is the calling C function itself).
bool FindFrame(lua_State* L, int level, SStackFrame& frame) {
    if (level < 0) return false;
    const SHookView* view = g_view && g_view->L == L ? g_view : nullptr;
    const int total = view ? FrameCount(L) : 0;
    bool shownPassed = !view || view->shown == 0;
    int count = 0;
    for (int r = 0; lua_getstack(L, r, &frame.ar); ++r) {
        bool noLine = false;
        if (view) {
            const int depth = total - 1 - r;
            if (depth < view->hookDepth) {
                if (!shownPassed) {
                    shownPassed = true;
                    if (level - count < view->shown) {
                        frame.shown = level - count;
                        return true;
                    }
                    count += view->shown;
                }
                if (depth >= view->hiddenFrom) continue;
            }
            noLine = depth == view->eventDepth;
        }
        if (IsAddedCall(L, &frame.ar)) continue;
        if (count++ == level) {
            frame.noLine = noLine;
            return true;
        }
    }
    if (!shownPassed && level - count < view->shown) {
        frame.shown = level - count;
        return true;
    }
    return false;
}

void SetField(lua_State* L, const char* key, const char* value) {
    if (!value) return;  // 4.0 left unknown fields out
    lua_pushstring(L, value);
    lua_setfield(L, -2, key);
}

void SetField(lua_State* L, const char* key, int value) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

// LuaJIT writes a few library functions in Lua ("[builtin:...]"); 4.0's were all C.
bool IsBuiltin(const lua_Debug& ar) { return std::strncmp(ar.short_src, "[builtin:", 9) == 0; }

// getinfo's table of what `options` asked for; lua_getinfo filled `ar` (and pushed the function
// for 'f').
void PushInfo(lua_State* L, const lua_Debug& ar, const char* options, bool noLine) {
    const bool builtin = std::strchr(options, 'S') && IsBuiltin(ar);
    lua_newtable(L);
    for (const char* o = options; *o; ++o) {
        switch (*o) {
            case 'S':
                SetField(L, "source", builtin ? "=C" : ar.source);
                SetField(L, "short_src", builtin ? "[C]" : ar.short_src);
                SetField(L, "linedefined", builtin ? -1 : ar.linedefined);
                SetField(L, "what", builtin ? "C" : ar.what);
                break;
            case 'l': SetField(L, "currentline", noLine || ar.currentline == 0 ? -1 : ar.currentline); break;
            case 'u': SetField(L, "nups", ar.nups); break;
            case 'n':
                SetField(L, "name", ar.name);
                SetField(L, "namewhat", ar.namewhat);
                break;
            case 'f':
                lua_pushvalue(L, -2);
                lua_setfield(L, -2, "func");
                break;
        }
    }
}

// The fields of `options` from the saved table of a shown returned C frame.
void PushShownInfo(lua_State* L, int index, const char* options) {
    static const char* const kFields[][5] = {
        {"S", "source", "short_src", "linedefined", "what"},
        {"l", "currentline", nullptr, nullptr, nullptr},
        {"u", "nups", nullptr, nullptr, nullptr},
        {"n", "name", "namewhat", nullptr, nullptr},
        {"f", "func", nullptr, nullptr, nullptr},
    };
    lua_getfield(L, LUA_REGISTRYINDEX, kShownKey);
    lua_rawgeti(L, -1, index + 1);
    lua_newtable(L);
    for (const char* o = options; *o; ++o) {
        for (const auto& group : kFields) {
            if (group[0][0] != *o) continue;
            for (int i = 1; i < 5 && group[i]; ++i) {
                lua_getfield(L, -2, group[i]);
                lua_setfield(L, -2, group[i]);
            }
        }
    }
    lua_replace(L, -3);
    lua_pop(L, 1);
}

// getinfo(function or level [, what]): a table of what was asked ("flnSu" by default), or nil for
// a level beyond the stack.
int L4_getinfo(lua_State* L) {
    const char* options = luaL_optstring(L, 2, "flnSu");
    if (options[std::strspn(options, "flnSu")] != '\0') return luaL_argerror(L, 2, "invalid option");
    SStackFrame frame;
    std::string what = options;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        if (!FindFrame(L, static_cast<int>(lua_tonumber(L, 1)), frame)) {
            lua_pushnil(L);
            return 1;
        }
        if (frame.shown >= 0) {
            PushShownInfo(L, frame.shown, options);
            return 1;
        }
    } else if (lua_isfunction(L, 1)) {
        lua_pushvalue(L, 1);
        what = ">" + what;
    } else {
        return luaL_argerror(L, 1, "function or level expected");
    }
    if (!lua_getinfo(L, what.c_str(), &frame.ar)) return luaL_argerror(L, 2, "invalid option");
    PushInfo(L, frame.ar, options, frame.noLine);  // the function 'f' pushed, if asked, is just below
    return 1;
}

// The frame at the level given by argument 1; a level beyond the stack is an error, as in 4.0.
void CheckLevel(lua_State* L, SStackFrame& frame) {
    if (!FindFrame(L, static_cast<int>(luaL_checknumber(L, 1)), frame)) luaL_argerror(L, 1, "level out of range");
}

// 5.1 also names the frame's scratch slots ("(*temporary)"); 4.0 knew only declared locals. A
// shown returned C function has none.
const char* GetLocal(lua_State* L, SStackFrame& frame, int index) {
    if (frame.shown >= 0) return nullptr;
    const char* name = lua_getlocal(L, &frame.ar, index);
    if (name && name[0] == '(' && name[1] == '*') {
        lua_pop(L, 1);
        return nullptr;
    }
    return name;
}

// getlocal(level, index): the name and value of the local, or nil.
int L4_getlocal(lua_State* L) {
    SStackFrame frame;
    CheckLevel(L, frame);
    const char* name = GetLocal(L, frame, static_cast<int>(luaL_checknumber(L, 2)));
    if (!name) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, name);
    lua_insert(L, -2);
    return 2;
}

// setlocal(level, index, value): the local's name, or nil when there is no such local.
int L4_setlocal(lua_State* L) {
    SStackFrame frame;
    CheckLevel(L, frame);
    const int index = static_cast<int>(luaL_checknumber(L, 2));
    luaL_checkany(L, 3);
    if (!GetLocal(L, frame, index)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 3);
    lua_pushstring(L, lua_setlocal(L, &frame.ar, index));
    return 1;
}

bool HookSet(lua_State* L, const char* key) {
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    const bool set = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return set;
}

// Pushes this thread's list of entered functions; nil (false) when it has none and `create` is
// not set.
bool PushEntered(lua_State* L, bool create) {
    lua_getfield(L, LUA_REGISTRYINDEX, kEnteredKey);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        if (!create) {
            lua_pushnil(L);
            return false;
        }
        lua_newtable(L);
        lua_createtable(L, 0, 1);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kEnteredKey);
    }
    lua_pushthread(L);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1) && create) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushthread(L);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    return !lua_isnil(L, -1);
}

int EnteredCount(lua_State* L) {
    const int count = PushEntered(L, false) ? static_cast<int>(lua_objlen(L, -1)) : 0;
    lua_pop(L, 1);
    return count;
}

// Field `key` of entry `index` of the list on top, as a number.
int EntryDepth(lua_State* L, int index) {
    lua_rawgeti(L, -1, index);
    lua_getfield(L, -1, "depth");
    const int depth = static_cast<int>(lua_tonumber(L, -1));
    lua_pop(L, 2);
    return depth;
}

bool EntryIsC(lua_State* L, int index) {
    lua_rawgeti(L, -1, index);
    lua_getfield(L, -1, "c");
    const bool c = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    return c;
}

// 4.0's call hook heard "return" on the hook that was set when the function was called, also once
// it was changed or cleared; the hook is kept for the functions entered, so a hook is needed
// (and kept) until they have returned.
void UpdateHook(lua_State* L);

void Dispatch(lua_State* L, lua_Debug* ar);

// Calls the hook on top (popping it) with `event`.
void CallHook(lua_State* L, const char* event, const SHookView& view) {
    const CViewScope scope(view);
    lua_pushstring(L, event);
    lua_call(L, 1, 0);
}

// LuaJIT calls no hook when a C function returns: the entered functions from depth `bound` up
// have returned (or were left by an error or a tail call). The C ones' returns are heard now, the
// innermost first, each with the C functions still returning shown on the stack; the Lua ones
// were heard already or never return.
void SettleReturned(lua_State* L, int bound, int hookDepth) {
    if (!PushEntered(L, false)) {
        lua_pop(L, 1);
        return;
    }
    const int list = lua_gettop(L);
    const int count = static_cast<int>(lua_objlen(L, list));
    int first = count + 1;
    while (first > 1 && EntryDepth(L, first - 1) >= bound) --first;
    if (first > count) {
        lua_pop(L, 1);
        return;
    }
    SHookView view;
    view.L = L;
    view.hookDepth = hookDepth;
    view.hiddenFrom = EntryDepth(L, first);
    for (int i = count; i >= first; --i) {
        const bool c = EntryIsC(L, i);
        lua_rawgeti(L, list, i);
        const int entry = lua_gettop(L);
        lua_pushnil(L);
        lua_rawseti(L, list, i);
        lua_getfield(L, entry, "hook");
        if (!c || !lua_isfunction(L, -1)) {
            lua_pop(L, 2);
            continue;
        }
        lua_newtable(L);
        view.shown = 0;
        for (int j = i; j >= first; --j) {
            lua_rawgeti(L, list, j);
            if (j == i) {
                lua_pop(L, 1);
                lua_pushvalue(L, entry);
            }
            lua_getfield(L, -1, "info");
            lua_remove(L, -2);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                continue;
            }
            lua_rawseti(L, -2, ++view.shown);
        }
        lua_setfield(L, LUA_REGISTRYINDEX, kShownKey);
        CallHook(L, "return", view);
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, kShownKey);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// LuaJIT reports the caller's line again when a Lua function returns to it; 4.0 kept each
// frame's line and did not. The caller's line at a return is noted, and a line event for it next
// is dropped (a loop jumping back on one line still reports it, as no return comes between).
void NoteReturn(lua_State* L, lua_Debug* ar) {
    lua_Debug caller;
    const bool lua = lua_getinfo(L, "S", ar) && std::strcmp(ar->what, "C") != 0;
    if (lua && lua_getstack(L, 1, &caller) && lua_getinfo(L, "l", &caller)) lua_pushnumber(L, caller.currentline);
    else lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kReturnLineKey);
}

bool RepeatsReturnLine(lua_State* L, int line) {
    lua_getfield(L, LUA_REGISTRYINDEX, kReturnLineKey);
    const bool repeats = lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == line;
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kReturnLineKey);
    return repeats;
}

// The view of a call or return event of the frame at `depth`.
SHookView EventView(lua_State* L, int depth) {
    SHookView view;
    view.L = L;
    view.hookDepth = depth + 1;
    view.eventDepth = depth;
    view.hiddenFrom = view.hookDepth;
    return view;
}

void OnCall(lua_State* L, lua_Debug* ar, int depth) {
    if (IsAddedCall(L, ar)) return;
    lua_getfield(L, LUA_REGISTRYINDEX, kCallHookKey);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const int hook = lua_gettop(L);
    PushEntered(L, true);
    lua_createtable(L, 0, 4);
    SetField(L, "depth", depth);
    lua_pushvalue(L, hook);
    lua_setfield(L, -2, "hook");
    if (lua_getinfo(L, "fnSlu", ar)) {
        if (std::strcmp(ar->what, "C") == 0) {
            lua_pushboolean(L, 1);
            lua_setfield(L, -3, "c");
            PushInfo(L, *ar, "flnSu", true);
            lua_setfield(L, -3, "info");
        }
        lua_pop(L, 1);  // the function pushed by 'f'
    }
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);
    CallHook(L, "call", EventView(L, depth));
}

// A Lua function's return goes to the hook that heard its call.
void OnReturn(lua_State* L, lua_Debug* ar, int depth) {
    NoteReturn(L, ar);
    if (!PushEntered(L, false) || lua_objlen(L, -1) == 0 ||
        EntryDepth(L, static_cast<int>(lua_objlen(L, -1))) != depth) {
        lua_pop(L, 1);
        return;
    }
    const int last = static_cast<int>(lua_objlen(L, -1));
    lua_rawgeti(L, -1, last);
    lua_pushnil(L);
    lua_rawseti(L, -3, last);
    lua_getfield(L, -1, "hook");
    lua_replace(L, -3);
    lua_pop(L, 1);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    CallHook(L, "return", EventView(L, depth));
}

// 4.0's call hook gets "call" or "return", its line hook the line number; the hook runs with
// hooks off, so what it calls is not traced.
void Dispatch(lua_State* L, lua_Debug* ar) {
    const int depth = FrameCount(L) - 1;  // the frame of the event
    switch (ar->event) {
        case LUA_HOOKCALL:
            SettleReturned(L, depth, depth + 1);
            OnCall(L, ar, depth);
            break;
        case LUA_HOOKLINE:
            SettleReturned(L, depth + 1, depth + 1);
            // lines of LuaJIT's library functions written in Lua (line 0) were C in 4.0
            if (RepeatsReturnLine(L, ar->currentline) || ar->currentline <= 0 || IsAddedCall(L, ar)) break;
            lua_getfield(L, LUA_REGISTRYINDEX, kLineHookKey);
            if (!lua_isfunction(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            lua_pushnumber(L, ar->currentline);
            lua_call(L, 1, 0);
            break;
        default:  // a return, a tail return too
            SettleReturned(L, depth + 1, depth + 1);
            OnReturn(L, ar, depth);
            break;
    }
    UpdateHook(L);
}

void UpdateHook(lua_State* L) {
    int mask = 0;
    if (HookSet(L, kCallHookKey)) mask |= LUA_MASKCALL | LUA_MASKRET;
    // the line hook needs the returns too (NoteReturn)
    if (HookSet(L, kLineHookKey)) mask |= LUA_MASKLINE | LUA_MASKRET;
    // functions still to be heard returning: every event may be the first after their return
    if (EnteredCount(L) > 0) mask |= LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE;
    if (mask == lua_gethookmask(L) && (mask == 0 || lua_gethook(L) == Dispatch)) return;
    lua_sethook(L, mask ? Dispatch : nullptr, mask, 0);
}

// setcallhook([hook]) / setlinehook([hook]): the new hook (none switches it off); the old one back.
int SetHook(lua_State* L, const char* key) {
    lua_settop(L, 1);
    if (!lua_isnil(L, 1)) luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    lua_pushvalue(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
    UpdateHook(L);
    return 1;
}

int L4_setcallhook(lua_State* L) { return SetHook(L, kCallHookKey); }
int L4_setlinehook(lua_State* L) { return SetHook(L, kLineHookKey); }

}  // namespace

void CLua4DebugLibrary::Open(lua_State* L) {
    static const luaL_Reg kFunctions[] = {
        {"getinfo", L4_getinfo},         {"getlocal", L4_getlocal},       {"setlocal", L4_setlocal},
        {"setcallhook", L4_setcallhook}, {"setlinehook", L4_setlinehook}, {nullptr, nullptr},
    };
    CLua4Compat::RegisterGlobals(L, kFunctions);
}

void CLua4DebugLibrary::ForgetUnwound(lua_State* L) {
    if (!PushEntered(L, false)) {
        lua_pop(L, 1);
        return;
    }
    const int bound = FrameCount(L);
    for (int i = static_cast<int>(lua_objlen(L, -1)); i > 0 && EntryDepth(L, i) >= bound; --i) {
        lua_pushnil(L);
        lua_rawseti(L, -2, i);
    }
    lua_pop(L, 1);
    UpdateHook(L);
}
