// The file functions of the 5.1 library that a script keeps (io, os, require), each confined to the
// game folder through the path resolver, and the debug functions that could reach past them closed.
#pragma once

struct lua_State;

class CLuaFileAccess {
public:
    // io.open, io.lines, io.input and io.output, os.remove and os.rename check their paths in a
    // scope named after them; os.tmpname and io.tmpfile make their files in the game folder;
    // require reads its files through the virtual file system, in the scope "require";
    // debug.getupvalue and debug.setupvalue leave C functions alone, which hold the library's own.
    static void Open(lua_State* L);
};
