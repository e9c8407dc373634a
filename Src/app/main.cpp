// The program entry: the command line is not read; the game lives in scripts\main.lua.
#include <cstdio>
#include <exception>

#include "app/vyxApp.h"
#include "platform/system/vyxAllocator.h"
#include "platform/system/vyxCrashReporter.h"

int main() {
    vyxPlatform::ConfigureAllocator();
    try {
        return CApp::WinMain(GetModuleHandle(nullptr));
    } catch (const std::exception& e) {
        vyxPlatform::CCrashReporter::ReportException(e.what());
        return 1;
    }
}
