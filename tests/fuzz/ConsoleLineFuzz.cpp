// Console lines: each line of the input run as typed (and every other one as from a file, privileged),
// then the whole input as a console file; level requests the lines made are carried out, and the
// engine is put back to its one empty level afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzEngine.h"
#include "engine/vyxCommandArgs.h"
#include "screen/vyxConsole.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CEngine& engine = fuzzsupport::Engine();
    const std::string input(reinterpret_cast<const char*>(data), size);
    CConsole console;
    std::vector<std::string> levels;
    std::size_t start = 0, index = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        const CCommandArgs args(line);
        if (args.Count() >= 4 && args.Word(0) == "load") levels.push_back(args.Word(3));
        console.Execute(line.c_str(), index++ % 2 == 1, &engine);
    }
    fuzzsupport::WriteFile("input.cfg", input);
    console.ExecFile("input.cfg", true, &engine);
    engine.ProcessLevelRequests();
    for (const std::string& level : levels)
        if (level != "sea") engine.UnloadLevel(level.c_str());
    if (!engine.FindLevel("sea")) engine.LoadEmptyLevel("sea");
    engine.SwitchLevel("sea");
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {}
    return 0;
}
