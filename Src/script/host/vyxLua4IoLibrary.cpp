/*
 * Provides Lua 4.0's file functions as globals on the host Lua state. Each handle is a "lua4.file"
 * userdata that wraps a C FILE* and carries flags for standard streams and text mode; its
 * metatable closes the file on collection and names it in tostring. The current input and output
 * live in the globals _INPUT and _OUTPUT: readfrom, writeto and appendto replace them, and read
 * and write fall back to them when their first argument is not a handle. Every name passes
 * CPathResolver inside a CPathScope that names the calling script function. Open must run first,
 * because PushFile looks up the metatable that Open registers.
 */
#include "script/host/vyxLua4IoLibrary.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <lua.hpp>

#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxPathScope.h"
#include "script/host/vyxLua4Compat.h"

using vyxPlatform::CPathResolver;
using vyxPlatform::CPathScope;

namespace {

// Registry name of the handle metatable; ToFile gives null for any value whose metatable is not
// this one.
constexpr const char* kFileType = "lua4.file";

// A closed handle stays a valid userdata with a null stream, so later calls on it report "file is
// closed" instead of touching a closed FILE.
struct SFile {
    FILE* stream;
    bool standard;  // stdin, stdout, stderr: never closed by scripts
    bool text;      // opened without 'b': "\r\n" reads as "\n", as Windows text mode did
};

// Gives null for nil, strings and foreign userdata, so callers use it both to test for a handle
// and to fetch it.
SFile* ToFile(lua_State* L, int index) { return static_cast<SFile*>(luaL_testudata(L, index, kFileType)); }

// The SFile is stored by value inside the userdata; Open must have registered the metatable, or
// the handle gets no __gc and no __tostring.
void PushFile(lua_State* L, FILE* stream, bool standard, bool text) {
    auto* file = static_cast<SFile*>(lua_newuserdata(L, sizeof(SFile)));
    *file = SFile{stream, standard, text};
    luaL_getmetatable(L, kFileType);
    lua_setmetatable(L, -2);
}

// 4.0's failure convention: nil and a message, as two results.
int PushFailure(lua_State* L, const char* message) {
    lua_pushnil(L);
    lua_pushstring(L, message);
    return 2;
}

// Callers clear errno before the operation so that a stale value is not reported; success is the
// number 1, as in 4.0.
int PushResult(lua_State* L, bool ok) {
    if (!ok) return PushFailure(L, errno ? std::strerror(errno) : "I/O error");
    lua_pushnumber(L, 1);
    return 1;
}

// An open handle at `index`, or a script error.
FILE* CheckOpen(lua_State* L, int index) {
    SFile* file = ToFile(L, index);
    if (!file) luaL_typerror(L, index, "file handle");
    if (!file->stream) luaL_argerror(L, index, "file is closed");
    return file->stream;
}

// fopen modes: r, w or a, then at most one '+' and one 'b'.
bool ValidMode(const char* mode) {
    if (!mode || mode[0] == '\0' || !std::strchr("rwa", mode[0])) return false;
    bool plus = false, binary = false;
    for (const char* c = mode + 1; *c; ++c) {
        if (*c == '+' && !plus) plus = true;
        else if (*c == 'b' && !binary) binary = true;
        else return false;
    }
    return true;
}

// Opens a file that the script function `function` names and pushes its handle; nil and a message
// when it fails.
int OpenAndPush(lua_State* L, const char* function, const char* name, const char* mode) {
    if (!ValidMode(mode)) return PushFailure(L, "invalid mode");
    // A name that starts with '|' asks for a pipe, which is refused before any path check.
    if (name[0] == '|') return PushFailure(L, "pipes are not supported");
    // Held until return, so Admits and Open both run inside the scope of `function`.
    const auto scope = CPathScope::Script(function);
    if (!CPathResolver::Admits(name)) return PushFailure(L, CPathResolver::kOutsideReason);
    // Cleared so that a failure that sets no errno reports "cannot open file" instead of an older
    // error.
    errno = 0;
    FILE* stream = CPathResolver::Open(name, mode);
    if (!stream) return PushFailure(L, errno ? std::strerror(errno) : "cannot open file");
    // Text whenever the mode has no 'b': "r" gives a text handle, "rb" a binary one.
    PushFile(L, stream, false, std::strchr(mode, 'b') == nullptr);
    return 1;
}

// Skips standard streams and handles that are already closed; nulling the stream makes a second
// close and the later __gc do nothing. The result of fclose is ignored here, unlike in closefile.
void CloseFile(SFile* file) {
    if (file && file->stream && !file->standard) {
        std::fclose(file->stream);
        file->stream = nullptr;
    }
}

int L4_openfile(lua_State* L) {
    return OpenAndPush(L, "openfile", luaL_checkstring(L, 1), luaL_checkstring(L, 2));
}

int L4_closefile(lua_State* L) {
    SFile* file = ToFile(L, 1);
    if (!file) return luaL_typerror(L, 1, "file handle");
    if (!file->stream) return PushFailure(L, "file is already closed");
    if (file->standard) return PushFailure(L, "cannot close standard file");
    errno = 0;
    const bool ok = std::fclose(file->stream) == 0;
    // Nulled even when fclose fails, because the stream cannot be used after fclose either way.
    file->stream = nullptr;
    return PushResult(L, ok);
}

// readfrom/writeto/appendto: nothing closes the current file and goes back to the standard one,
// a handle becomes current, a name is opened with `mode` and becomes current.
int Redirect(lua_State* L, const char* function, const char* current, const char* standard, const char* mode) {
    // With no argument, the current file is closed (left open if it is standard) and the standard
    // handle becomes current again; for example, writeto() after writeto("log") closes log and
    // restores _STDOUT.
    if (lua_isnoneornil(L, 1)) {
        lua_getglobal(L, current);
        CloseFile(ToFile(L, -1));
        lua_getglobal(L, standard);
        lua_setglobal(L, current);
        lua_pushnumber(L, 1);
        return 1;
    }
    if (ToFile(L, 1)) {
        // Drops extra arguments so that the handle is on top for the copy below.
        lua_settop(L, 1);
    } else {
        const int results = OpenAndPush(L, function, luaL_checkstring(L, 1), mode);
        // When opening fails, nil and the message are returned and the current file stays as it
        // was.
        if (results != 1) return results;
    }
    // The handle on top is both stored in the global and returned.
    lua_pushvalue(L, -1);
    lua_setglobal(L, current);
    return 1;
}

int L4_readfrom(lua_State* L) { return Redirect(L, "readfrom", "_INPUT", "_STDIN", "r"); }
int L4_writeto(lua_State* L) { return Redirect(L, "writeto", "_OUTPUT", "_STDOUT", "w"); }

int L4_appendto(lua_State* L) {
    // Requires a name, so appendto() and appendto(handle) raise instead of resetting or switching
    // the output.
    luaL_checkstring(L, 1);
    return Redirect(L, "appendto", "_OUTPUT", "_STDOUT", "a");
}

// Puts the current file of `global` at index 1 unless the first argument is a handle.
void UseCurrentUnlessGiven(lua_State* L, const char* global) {
    // Afterwards index 1 is the target and formats or values start at 2; if the global holds no
    // handle, CheckOpen rejects it.
    if (ToFile(L, 1)) return;
    lua_getglobal(L, global);
    lua_insert(L, 1);
}

// Compacts in place and drops only a '\r' that comes right before '\n': "a\r\nb\r" becomes
// "a\nb\r".
void DropCarriageReturns(std::string& s) {
    size_t out = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) s[out++] = s[i];
    s.resize(out);
}

// The newline is consumed but not returned. The call fails only at end of file with nothing read,
// so a last line without a newline is still returned and an empty line gives "".
bool ReadLine(lua_State* L, FILE* f, bool text) {
    std::string line;
    int c;
    while ((c = std::getc(f)) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && line.empty()) return false;
    if (text && !line.empty() && line.back() == '\r') line.pop_back();
    lua_pushlstring(L, line.data(), line.size());
    return true;
}

// Never fails: at end of file it pushes "", so "*a" never gives nil.
bool ReadAll(lua_State* L, FILE* f, bool text) {
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) all.append(buffer, n);
    if (text) DropCarriageReturns(all);
    lua_pushlstring(L, all.data(), all.size());
    return true;
}

// Reads in blocks of up to 4096 bytes until `count` is reached or a read comes up short, and
// returns a partial result; for example 10 with 4 bytes left gives those 4 bytes. No carriage
// returns are dropped here.
bool ReadChars(lua_State* L, FILE* f, size_t count) {
    // Peeks one character and pushes it back, so the position does not change.
    if (count == 0) {  // a test for the end of the file
        const int c = std::getc(f);
        if (c == EOF) return false;
        std::ungetc(c, f);
        lua_pushliteral(L, "");
        return true;
    }
    std::string chars;
    char buffer[4096];
    while (chars.size() < count) {
        const size_t want = std::min(sizeof buffer, count - chars.size());
        const size_t got = std::fread(buffer, 1, want, f);
        chars.append(buffer, got);
        if (got < want) break;
    }
    if (chars.empty()) return false;
    lua_pushlstring(L, chars.data(), chars.size());
    return true;
}

// Uses C's "%lf" syntax, which skips leading whitespace.
bool ReadNumber(lua_State* L, FILE* f) {
    double value = 0;
    if (std::fscanf(f, "%lf", &value) != 1) return false;
    lua_pushnumber(L, value);
    return true;
}

bool ReadWord(lua_State* L, FILE* f) {
    int c;
    // Skips leading whitespace, then collects up to the next whitespace, which is pushed back for
    // the next read.
    while ((c = std::getc(f)) != EOF && std::isspace(c)) {}
    if (c == EOF) return false;
    std::string word;
    do {
        word += static_cast<char>(c);
    } while ((c = std::getc(f)) != EOF && !std::isspace(c));
    if (c != EOF) std::ungetc(c, f);
    lua_pushlstring(L, word.data(), word.size());
    return true;
}

// read([handle,] formats...): "*l" line, "*n" number, "*a" the rest, "*w" word, or a count of
// characters. Reading stops at the first format that fails, which gives nil.
int L4_read(lua_State* L) {
    UseCurrentUnlessGiven(L, "_INPUT");
    FILE* f = CheckOpen(L, 1);
    // Cannot be null here, because CheckOpen has already accepted index 1.
    const bool text = ToFile(L, 1)->text;
    // With no formats, one line is read.
    if (lua_gettop(L) == 1) lua_pushliteral(L, "*l");
    const int last = lua_gettop(L);
    // Each format pushes at most one value, so this is enough room for all results.
    luaL_checkstack(L, last + LUA_MINSTACK, "too many arguments");
    // Clears the sticky end-of-file and error flags from earlier reads, so each call starts fresh
    // on the stream.
    std::clearerr(f);
    int results = 0;
    for (int i = 2; i <= last; ++i) {
        bool ok = false;
        if (lua_type(L, i) == LUA_TNUMBER) {
            const double count = lua_tonumber(L, i);
            // A zero or negative count becomes 0, the end-of-file test. Counts are capped at 1e15
            // before the cast so it stays in range, and fractions are truncated: 2.7 reads 2
            // characters.
            ok = ReadChars(L, f, count > 0 ? static_cast<size_t>(std::min(count, 1e15)) : 0);
        } else {
            const char* format = luaL_checkstring(L, i);
            if (format[0] != '*') return luaL_argerror(L, i, "read patterns are not supported");
            // Only the second character matters, so "*line" acts as "*l".
            switch (format[1]) {
                case 'n': ok = ReadNumber(L, f); break;
                case 'l': ok = ReadLine(L, f, text); break;
                case 'a': ok = ReadAll(L, f, text); break;
                case 'w': ok = ReadWord(L, f); break;
                default: return luaL_argerror(L, i, "invalid format");
            }
        }
        // The failed format is counted too, because its nil is pushed: read("*l", "*n") on a line
        // with no number after it gives the line and nil.
        ++results;
        if (!ok) {
            lua_pushnil(L);
            break;
        }
    }
    return results;
}

// write([handle,] values...): strings as they are, numbers as 4.0 printed them.
int L4_write(lua_State* L) {
    UseCurrentUnlessGiven(L, "_OUTPUT");
    FILE* f = CheckOpen(L, 1);
    const int last = lua_gettop(L);
    errno = 0;
    // `ok` is placed after each call in the && so that every value is still written after a
    // failure.
    bool ok = true;
    for (int i = 2; i <= last; ++i) {
        if (lua_type(L, i) == LUA_TNUMBER) {
            // "%.16g" prints 3 as "3", 0.1 as "0.1" and 1e20 as "1e+20".
            ok = std::fprintf(f, "%.16g", lua_tonumber(L, i)) > 0 && ok;
        } else {
            size_t size = 0;
            const char* s = luaL_checklstring(L, i, &size);
            ok = std::fwrite(s, 1, size, f) == size && ok;
        }
    }
    return PushResult(L, ok);
}

// seek(handle [, whence [, offset]]): whence defaults to "cur" and offset to 0, so seek(h) returns
// the current position. The result is the new position from ftell.
int L4_seek(lua_State* L) {
    static const char* const kWhence[] = {"set", "cur", "end", nullptr};
    static const int kOrigin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    FILE* f = CheckOpen(L, 1);
    const int whence = luaL_checkoption(L, 2, "cur", kWhence);
    const double offset = luaL_optnumber(L, 3, 0);
    // Rejects magnitudes at or beyond LONG_MAX, and NaN (the comparison is false), before the cast
    // to long.
    if (!(std::fabs(offset) < static_cast<double>(LONG_MAX))) return PushFailure(L, "offset out of range");
    errno = 0;
    if (std::fseek(f, static_cast<long>(offset), kOrigin[whence]) != 0) return PushResult(L, false);
    lua_pushnumber(L, static_cast<lua_Number>(std::ftell(f)));
    return 1;
}

int L4_flush(lua_State* L) {
    errno = 0;
    // No argument flushes every output stream through fflush(NULL).
    if (lua_isnoneornil(L, 1)) return PushResult(L, std::fflush(nullptr) == 0);
    return PushResult(L, std::fflush(CheckOpen(L, 1)) == 0);
}

int L4_remove(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const auto scope = CPathScope::Script("remove");
    if (!CPathResolver::Admits(name)) return PushFailure(L, CPathResolver::kOutsideReason);
    errno = 0;
    return PushResult(L, CPathResolver::Remove(name));
}

int L4_rename(lua_State* L) {
    const char* from = luaL_checkstring(L, 1);
    const char* to = luaL_checkstring(L, 2);
    const auto scope = CPathScope::Script("rename");
    // Both names must be admitted before anything is renamed.
    if (!CPathResolver::Admits(from) || !CPathResolver::Admits(to)) return PushFailure(L, CPathResolver::kOutsideReason);
    errno = 0;
    return PushResult(L, CPathResolver::Rename(from, to));
}

// Collection closes only handles that are open and not standard.
int L4_file_gc(lua_State* L) {
    CloseFile(ToFile(L, 1));
    return 0;
}

int L4_file_tostring(lua_State* L) {
    SFile* file = ToFile(L, 1);
    if (file && file->stream) lua_pushfstring(L, "file (%p)", static_cast<void*>(file->stream));
    else lua_pushliteral(L, "file (closed)");
    return 1;
}

// Copies os[field] into the global `name`; the os table must already be a global.
void AliasOsFunction(lua_State* L, const char* name, const char* field) {
    lua_getglobal(L, "os");
    lua_getfield(L, -1, field);
    lua_setglobal(L, name);
    lua_pop(L, 1);
}

}  // namespace

void CLua4IoLibrary::Open(lua_State* L) {
    // Registered before any handle is pushed, so the standard handles below get __gc and
    // __tostring.
    luaL_newmetatable(L, kFileType);
    lua_pushcfunction(L, L4_file_gc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, L4_file_tostring);
    lua_setfield(L, -2, "__tostring");
    lua_pop(L, 1);

    static const luaL_Reg kFunctions[] = {
        {"openfile", L4_openfile}, {"closefile", L4_closefile}, {"readfrom", L4_readfrom},
        {"writeto", L4_writeto},   {"appendto", L4_appendto},   {"read", L4_read},
        {"write", L4_write},       {"seek", L4_seek},           {"flush", L4_flush},
        {"remove", L4_remove},     {"rename", L4_rename},       {nullptr, nullptr},
    };
    CLua4Compat::RegisterGlobals(L, kFunctions);
    AliasOsFunction(L, "tmpname", "tmpname");   // made in the game folder (CLuaFileAccess)
    AliasOsFunction(L, "date", "date");
    AliasOsFunction(L, "clock", "clock");
    AliasOsFunction(L, "getenv", "getenv");
    AliasOsFunction(L, "exit", "exit");

    // Standard handles are binary-flagged, so no carriage returns are dropped on them. _STDIN and
    // _INPUT share one userdata, as do _STDOUT and _OUTPUT.
    PushFile(L, stdin, true, false);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "_STDIN");
    lua_setglobal(L, "_INPUT");
    PushFile(L, stdout, true, false);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "_STDOUT");
    lua_setglobal(L, "_OUTPUT");
    PushFile(L, stderr, true, false);
    lua_setglobal(L, "_STDERR");
}
