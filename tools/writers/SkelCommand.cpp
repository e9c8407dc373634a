// pelagon-tool skel <description.txt> <out.skel>: builds a skeleton file from a list of bones (the
// lines are listed at CSkelWriter::AddDescription).
#include "SkelWriter.h"
#include "ToolCommand.h"

namespace vyxWriters {
namespace {

int SkelCommand(const std::vector<std::string>& args) { return BuildFromDescription<CSkelWriter>("skel", args); }

}  // namespace

PELAGON_TOOL_COMMAND(skel, "skel",
                     "<description.txt> <out.skel>  (lines: version N; bone NAME PARENT|- MIN3 MAX3 X Y Z)",
                     SkelCommand);

}  // namespace vyxWriters
