// 4.0's tags and tag methods (newtag, tag, settag, settagmethod, gettagmethod, copytagmethods) on
// 5.1 metatables. A tag made by newtag owns one metatable, shared by the tables it is set on; the
// tags of nil, numbers, strings and functions use the metatable of their type. Each metamethod is
// one shared dispatcher that finds the 4.0 method by the operands' tags, so operands of different
// tags meet the same metamethod as 4.0's lookup of the first, then the second operand expects.
// What 5.1 cannot call:
//   "gettable"/"settable" run, like "index", only for fields a table does not hold;
//   "getglobal"/"setglobal" run only for globals whose value is nil (tag(nil));
//   methods of the tag of all tables or all userdata are kept but not called;
//   "gc" runs for userdata only.
#pragma once

struct lua_State;

class CLua4TagMethods {
public:
    static void Open(lua_State* L);
};
