// 4.0's debug functions as globals: getinfo, getlocal, setlocal, setcallhook, setlinehook, with
// 4.0's argument forms, tables and hook events.
#pragma once

struct lua_State;

class CLua4DebugLibrary {
public:
    static void Open(lua_State* L);

    // After a protected call failed: the functions the error left are not heard returning (4.0's
    // error jumped past its return hooks).
    static void ForgetUnwound(lua_State* L);
};
