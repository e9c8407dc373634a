// pelagon-tool <command> [arguments]: writes the engine's data formats from the command line.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "ToolCommand.h"
#include "platform/system/vyxPathScope.h"

namespace vyxWriters {
namespace {

struct Entry {
    const char* usage;
    ToolCommandFn fn;
};

std::map<std::string, Entry>& Commands() {
    static std::map<std::string, Entry> commands;
    return commands;
}

}  // namespace

CToolCommandRegistrar::CToolCommandRegistrar(const char* name, const char* usage, ToolCommandFn fn) {
    Commands()[name] = Entry{usage, fn};
}

}  // namespace vyxWriters

int main(int argc, char** argv) {
    auto& commands = vyxWriters::Commands();
    if (argc < 2 || !commands.count(argv[1])) {
        std::fprintf(stderr, "usage: pelagon-tool <command> [arguments]\n");
        for (const auto& [name, entry] : commands) std::fprintf(stderr, "  %s %s\n", name.c_str(), entry.usage);
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // A tool reads and writes where its user says, not in a game folder.
    const auto user = vyxPlatform::CPathScope::User();
    return commands[argv[1]].fn(args);
}
