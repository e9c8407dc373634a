/*
 * Keeps a name-to-maker registry filled by static registrars and runs every maker for the
 * demo-assets command.
 */
#include "demo/DemoAssets.h"

#include <cstdio>
#include <map>
#include <string>

#include "ToolCommand.h"
#include "WriterUtil.h"

namespace vyxDemo {
namespace {

std::map<std::string, AssetMakerFn>& Makers() {
    // A function-local static exists on first use, so registrars in other files' static
    // initialisers can reach it.
    static std::map<std::string, AssetMakerFn> makers;
    return makers;
}

int DemoAssetsCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: pelagon-tool demo-assets <folder>\n");
        return 2;
    }
    const std::filesystem::path root(args[0]);
    bool ok = true;
    // Makers run in name order; a failure is reported and the rest still run, giving exit 1.
    for (const auto& [name, make] : Makers()) {
        if (make(root)) continue;
        std::fprintf(stderr, "demo-assets: the %s data failed\n", name.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}

}  // namespace

// A second registrar with the same name replaces the first.
CDemoAssetsRegistrar::CDemoAssetsRegistrar(const char* name, AssetMakerFn fn) { Makers()[name] = fn; }

bool SaveFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    if (vyxWriters::SaveBytes(path.string(), bytes)) return true;
    std::fprintf(stderr, "demo-assets: can't write %s\n", path.string().c_str());
    return false;
}

}  // namespace vyxDemo

PELAGON_TOOL_COMMAND(demo_assets, "demo-assets", "<folder>", vyxDemo::DemoAssetsCommand);
