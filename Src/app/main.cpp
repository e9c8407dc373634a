// The program entry: `pelagon [game folder]`; without a folder the game is the current folder. The
// game lives in scripts\main.lua.
#include <cstdio>
#include <exception>

#include "app/vyxApp.h"
#include "platform/system/vyxAllocator.h"
#include "platform/system/vyxCrashReporter.h"

int main(int argc, char** argv) {
    vyxPlatform::ConfigureAllocator();
    if (argc > 2) {
        std::fprintf(stderr, "usage: pelagon [game folder]\n");
        return CApp::kNotAGameFolder;
    }
    if (argc == 2 && !CApp::EnterGameFolder(argv[1])) return CApp::kNotAGameFolder;
    try {
        return CApp::WinMain(GetModuleHandle(nullptr));
    } catch (const std::exception& e) {
        vyxPlatform::CCrashReporter::ReportException(e.what());
        return 1;
    }
}
