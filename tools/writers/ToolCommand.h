// The sub-commands of pelagon-tool; each *Command.cpp registers its own.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/vyxPathResolver.h"

namespace vyxWriters {

using ToolCommandFn = int (*)(const std::vector<std::string>& args);

// Built by PELAGON_TOOL_COMMAND during static initialization. Its constructor puts the name, usage
// and function into ToolMain's command map, where a later registration of the same name replaces
// an earlier one.
struct CToolCommandRegistrar {
    CToolCommandRegistrar(const char* name, const char* usage, ToolCommandFn fn);
};

// pelagon-tool <format> <description.txt> <out.<format>>: a writer filled by its AddDescription.
template <typename Writer>
int BuildFromDescription(const char* format, const std::vector<std::string>& args) {
    // Exit status is 2 for a wrong argument count and 1 when reading, describing or saving fails.
    // Writer needs a default constructor, AddDescription(text, error) and Save(path).
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: pelagon-tool %s <description.txt> <out.%s>\n", format, format);
        return 2;
    }
    std::string text;
    if (!vyxPlatform::CPathResolver::ReadAll(args[0], text)) {
        std::fprintf(stderr, "%s: cannot read %s\n", format, args[0].c_str());
        return 1;
    }
    Writer writer;
    std::string error;
    if (!writer.AddDescription(text, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", format, args[0].c_str(), error.c_str());
        return 1;
    }
    if (!writer.Save(args[1])) {
        std::fprintf(stderr, "%s: cannot write %s\n", format, args[1].c_str());
        return 1;
    }
    return 0;
}

}  // namespace vyxWriters

// `id` is pasted into a static variable's name, so it must be unique within one source file;
// static linkage keeps equal ids in different files apart.
#define PELAGON_TOOL_COMMAND(id, name, usage, fn) \
    static ::vyxWriters::CToolCommandRegistrar s_toolCommand_##id(name, usage, fn)
