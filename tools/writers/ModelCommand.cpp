// pelagon-tool pm <description.txt> <out.pm> and pelagon-tool alf <description.txt> <out.alf>:
// build a model or an animation from a line-based description (the lines are listed at
// CPmWriter::AddDescription and CAlfWriter::AddDescription).
#include "AlfWriter.h"
#include "PmWriter.h"
#include "ToolCommand.h"

namespace vyxWriters {
namespace {

int PmCommand(const std::vector<std::string>& args) { return BuildFromDescription<CPmWriter>("pm", args); }
int AlfCommand(const std::vector<std::string>& args) { return BuildFromDescription<CAlfWriter>("alf", args); }

}  // namespace

PELAGON_TOOL_COMMAND(pm, "pm",
                     "<description.txt> <out.pm>  (lines: vertex X Y Z [NX NY NZ]; tri A B C MAT U0 V0 U1 V1 U2 V2; "
                     "planar A B C MAT a b c d e f g h; lightmap T v0..v7; tag T V; helper NAME X Y Z; "
                     "material TEXTURE [FLAGS])",
                     PmCommand);
PELAGON_TOOL_COMMAND(alf, "alf",
                     "<description.txt> <out.alf>  (lines: name NAME; wide; bone NAME; frame m0..m15; "
                     "move TX TY TZ; turn x|y|z DEG [TX TY TZ]; vertex X Y Z BONE)",
                     AlfCommand);

}  // namespace vyxWriters
