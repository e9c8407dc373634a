// Lua 4.0's I/O functions as globals (openfile, readfrom, read, write, ...), with the current
// input and output in _INPUT and _OUTPUT as 4.0 kept them. Every path goes through the path
// resolver; there are no pipes.
#pragma once

struct lua_State;

class CLua4IoLibrary {
public:
    static void Open(lua_State* L);
};
