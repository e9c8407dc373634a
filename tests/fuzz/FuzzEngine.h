// An engine for fuzz targets whose readers need one (templates, the console): made once per process
// in its scratch folder, without a device, with the empty level "sea" current. Its crash handlers are
// put back at once, so that a sanitizer or the fuzzer reports a crash itself.
#pragma once

#include "FuzzInput.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "platform/system/vyxCrashReporter.h"
#include "screen/vyxConsole.h"

namespace fuzzsupport {

inline CEngine& Engine() {
    static CEngine* engine = [] {
        EnterScratchFolder();
        auto* made = new CEngine;
        vyxPlatform::CCrashReporter::ResetForTests();
        made->LoadEmptyLevel("sea");
        made->SwitchLevel("sea");
        made->GetConsole()->SetLogging(false);
        Quiet();
        return made;
    }();
    return *engine;
}

}  // namespace fuzzsupport
