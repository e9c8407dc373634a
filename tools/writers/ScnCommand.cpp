// pelagon-tool scn <description.txt> <out.scn>: a scene from a line-based description (the lines are
// listed at CScnWriter::AddDescription).
#include "ScnWriter.h"
#include "ToolCommand.h"

namespace vyxWriters {
namespace {

int ScnCommand(const std::vector<std::string>& args) { return BuildFromDescription<CScnWriter>("scn", args); }

}  // namespace

PELAGON_TOOL_COMMAND(scn, "scn",
                     "<description.txt> <out.scn>  (lines: version N; lightmaps FOLDER; mesh NAME [blend]; "
                     "vertex X Y Z [R G B [A]]; face A B C MAT U0 V0 U1 V1 U2 V2 [6 light-map values]; "
                     "helper NAME X Y Z; grass X Y Z NX NY NZ R G B; ref CLASS ARG X Y Z [YAW]; "
                     "camera NAME EX EY EZ TX TY TZ; material NAME [FLAGS]; box X0 Y0 Z0 X1 Y1 Z1)",
                     ScnCommand);

}  // namespace vyxWriters
