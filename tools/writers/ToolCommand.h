// The sub-commands of pelagon-tool; each *Command.cpp registers its own.
#pragma once

#include <string>
#include <vector>

namespace vyxWriters {

using ToolCommandFn = int (*)(const std::vector<std::string>& args);

struct CToolCommandRegistrar {
    CToolCommandRegistrar(const char* name, const char* usage, ToolCommandFn fn);
};

}  // namespace vyxWriters

#define PELAGON_TOOL_COMMAND(id, name, usage, fn) \
    static ::vyxWriters::CToolCommandRegistrar s_toolCommand_##id(name, usage, fn)
