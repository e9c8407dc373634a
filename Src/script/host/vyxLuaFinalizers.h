// The finalizers (__gc) that scripts give their userdata run protected: an error in one is reported
// and the game goes on. The LuaJIT the engine runs on raises a finalizer's error again from whatever
// allocation ran the collector: inside an engine function, inside the engine's own calls, or at the
// exit of a compiled trace, where its unwinder cannot pass and the program dies.
//
// So the finalizer LuaJIT sees is always the engine's own: newproxy(true) gives the userdata a guard
// metatable whose __gc calls the script's, and getmetatable gives the script a stand-in table that
// passes every field on to the guard except __gc, which the guard keeps and looks up at collection.
// debug.setmetatable and debug.getmetatable do the same for the metatables scripts give userdata
// themselves (the fields of such a table are taken when it is given; its __gc is read at collection).
// The 4.0 "gc" tag methods run through the same protected call.
#pragma once

struct lua_State;

class CLuaFinalizers {
public:
    using Reporter = void (*)(void* context, const char* message);

    // Puts newproxy, debug.getmetatable and debug.setmetatable in place.
    static void Open(lua_State* L);
    // Who hears of a finalizer's error (the script host); without one it is logged as it is.
    static void SetReporter(lua_State* L, Reporter report, void* context);
    // Calls the function below the `nargs` arguments on top of the stack as a finalizer: protected,
    // as a call from the engine into the script, its error reported. Pops function and arguments.
    static void Call(lua_State* L, int nargs);
};
