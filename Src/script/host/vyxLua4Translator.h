// Rewrites the Lua 4.0 source forms that Lua 5.1 does not know into 5.1 text, keeping every line
// on its line so that error messages name the lines of the original script:
//   %name upvalues      -> a wrapper function whose parameters capture the values when the
//                          function is made, as 4.0 did;
//   for k, v in t do    -> for k, v in <helper>(t) do (the helper walks tables with next and
//                          passes iterator triples through);
//   arg in f(...)       -> a local `arg` table with field n, which 5.1 no longer makes;
//   --[[ unclosed       -> a line comment, as 4.0 read it;
//   [[ a [[ b ]] c ]]   -> a long string of a higher level, as 4.0 nested them.
// A chunk is read as 4.0 source unless it shows itself as 5.1 (see Dialect): in 4.0 source every
// "%name" is an upvalue; in 5.1 source a '%' after an operand is the modulo operator.
#pragma once

#include <string>
#include <string_view>

class CLua4Translator {
public:
    // The global under which the engine installs the for-loop helper.
    static constexpr const char* kForInHelper = "__lua4_forin";
    // Prefix of the wrapper parameters that carry captured upvalues.
    static constexpr const char* kUpvaluePrefix = "__up4_";

    enum class EDialect { Lua40, Lua51 };

    // 5.1 when the first line is a comment starting "-- Lua 5.1", or when the code uses a form that
    // 4.0 never had: `#`, `...` outside a parameter list, `local function`, `true`, `false`, a
    // `[=[` bracket, or a '%' that no name follows. Otherwise 4.0.
    static EDialect Dialect(std::string_view source);

    static std::string Translate(std::string_view source);
};
