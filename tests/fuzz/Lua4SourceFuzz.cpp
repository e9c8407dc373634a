// Script text through the Lua 4.0 rewriter, which must keep every line on its line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/host/vyxLua4Translator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const std::string rewritten = CLua4Translator::Translate(source);
    if (std::count(source.begin(), source.end(), '\n') != std::count(rewritten.begin(), rewritten.end(), '\n'))
        std::abort();
    return 0;
}
