// pelagon-tool waf <output.waf> <period> <entry>...
// An entry is a type (a number, or sinewave, twist, wings, fin) optionally followed by ':' and up to
// 48 comma-separated numbers, the table row by row; missing numbers are 0.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <strings.h>

#include "ToolCommand.h"
#include "WafWriter.h"

namespace {

// Names match without regard to case ("Twist" gives 2), and no name gives 1. Anything else must be
// a whole base-10 number up to 0xFFFFFFFF.
bool ParseType(const std::string& word, std::uint32_t& type) {
    static const struct {
        const char* name;
        std::uint32_t type;
    } kNames[] = {{"sinewave", 0}, {"twist", 2}, {"wings", 3}, {"fin", 4}};
    for (const auto& n : kNames) {
        if (strcasecmp(word.c_str(), n.name) == 0) {
            type = n.type;
            return true;
        }
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || value > 0xFFFFFFFFul) return false;
    type = static_cast<std::uint32_t>(value);
    return true;
}

// The table is zeroed first, so "fin:1,2.5" gives type 4 with 1 and 2.5 in its first two cells and
// 0 in the rest, and "fin" or "fin:" gives all zeros. An empty item as in "1,,2", a non-number, or
// more items than the table holds fails.
bool ParseEntry(const std::string& arg, std::uint32_t& type, vyxWriters::CWafWriter::Table& table) {
    const size_t colon = arg.find(':');
    if (!ParseType(arg.substr(0, colon), type)) return false;
    table.fill(0.0f);
    if (colon == std::string::npos) return true;
    std::istringstream numbers(arg.substr(colon + 1));
    std::string item;
    size_t i = 0;
    while (std::getline(numbers, item, ',')) {
        if (i >= table.size()) return false;
        char* end = nullptr;
        table[i++] = std::strtof(item.c_str(), &end);
        if (item.empty() || *end != '\0') return false;
    }
    return true;
}

int WafCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: pelagon-tool waf <output.waf> <period> <type>[:<numbers>]...\n");
        return 2;
    }
    vyxWriters::CWafWriter writer;
    char* end = nullptr;
    // SetPeriod gets the value before the check, but a bad period returns before anything is
    // saved.
    writer.SetPeriod(std::strtof(args[1].c_str(), &end));
    if (args[1].empty() || *end != '\0') {
        std::fprintf(stderr, "waf: bad period [%s]\n", args[1].c_str());
        return 2;
    }
    // Entries go into the file in argument order, and no entries at all is accepted.
    for (size_t i = 2; i < args.size(); ++i) {
        std::uint32_t type;
        vyxWriters::CWafWriter::Table table;
        if (!ParseEntry(args[i], type, table)) {
            std::fprintf(stderr, "waf: bad entry [%s]\n", args[i].c_str());
            return 2;
        }
        writer.AddEntry(type, table);
    }
    // Exit status is 2 for bad arguments and 1 when the file can't be written.
    if (!writer.Save(args[0])) {
        std::fprintf(stderr, "waf: can't write %s\n", args[0].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

PELAGON_TOOL_COMMAND(waf, "waf", "<output.waf> <period> <type>[:<48 numbers, comma-separated>]...", WafCommand);
