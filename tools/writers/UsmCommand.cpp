// pelagon-tool usm <description.txt> <out.usm>: builds a record file from a line-based description
// (the lines are listed at CUsmWriter::AddDescription).
#include <cstdio>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "UsmWriter.h"
#include "platform/system/vyxPathResolver.h"

namespace vyxWriters {
namespace {

// Exit status is 2 for a wrong argument count and 1 when the description can't be read or parsed
// or the file can't be written. The error from AddDescription already begins with "line N:".
int UsmCommand(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: pelagon-tool usm <description.txt> <out.usm>\n");
        return 2;
    }
    std::string text;
    if (!vyxPlatform::CPathResolver::ReadAll(args[0], text)) {
        std::fprintf(stderr, "usm: cannot read %s\n", args[0].c_str());
        return 1;
    }
    CUsmWriter writer;
    std::string error;
    if (!writer.AddDescription(text, error)) {
        std::fprintf(stderr, "usm: %s: %s\n", args[0].c_str(), error.c_str());
        return 1;
    }
    // Every earlier failure returns first, so a description with any bad line writes no file.
    if (!writer.Save(args[1])) {
        std::fprintf(stderr, "usm: cannot write %s\n", args[1].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

PELAGON_TOOL_COMMAND(usm, "usm",
                     "<description.txt> <out.usm>  (lines: type NAME name:SIZE|name:data:LENFIELD ...; "
                     "folder [A:B]; record TYPE value ...)",
                     UsmCommand);

}  // namespace vyxWriters
