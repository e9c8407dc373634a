// 4.0's tags and tag methods (newtag, tag, settag, settagmethod, gettagmethod, copytagmethods) on
// 5.1 metatables. A tag made by newtag owns one metatable, shared by the tables it is set on; the
// tags of nil, numbers, strings and functions use the metatable of their type. Each metamethod is
// one shared dispatcher that finds the 4.0 method by the operands' tags, so operands of different
// tags meet the same metamethod as 4.0's lookup of the first, then the second operand expects.
// What 5.1 cannot call:
//   "gettable"/"settable" run, like "index", only for fields a table does not hold;
//   "getglobal"/"setglobal" of tag(nil) run for globals that are nil; once a method of another
//   tag is set for them, the globals move to a table held apart and every global read and write
//   goes through the methods: globals() then gives the table they are held in, and the functions'
//   environment (also _G, or a reference to the globals kept from before) is empty to next and
//   rawget;
//   methods of the tag of all tables or all userdata are kept but not called;
//   "gc" runs for userdata only.
#pragma once

struct lua_State;

class CLua4TagMethods {
public:
    static void Open(lua_State* L);

    // Pushes the table that holds the global values: the globals table, or the table the values
    // moved to when global tag methods of tags other than nil's were set.
    static void PushGlobalValues(lua_State* L);
    static bool GlobalsHeldApart(lua_State* L);
    // While the globals are held apart: the table at `index` holds them from now on.
    static void HoldGlobalsIn(lua_State* L, int index);

    // The C functions that call the methods (4.0 called them from its virtual machine).
    static bool IsDispatcher(int (*function)(lua_State*));
};
