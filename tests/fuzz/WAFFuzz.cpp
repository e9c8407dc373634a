// Shader sets: load onto a template, blend through every phase, and deform a few vertices with what
// the file's tables hold.
#include <cstdint>

#include "FuzzEngine.h"
#include "PmWriter.h"
#include "content/models/vyxDeformer.h"
#include "content/models/vyxPMTemplate.h"
#include "content/models/vyxWAF.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CEngine& engine = fuzzsupport::Engine();
    // A box for the deformers to work in.
    static const bool box = [] {
        vyxWriters::CPmWriter pm;
        pm.AddVertex(-1, -1, -1);
        pm.AddVertex(1, 1, 1);
        pm.AddVertex(1, -1, 1);
        pm.AddMaterial("box");
        pm.AddTriangle(0, 1, 2, 0, {0, 0, 1, 0, 1, 1});
        return pm.Save("box.pm");
    }();
    fuzzsupport::WriteFile("input.waf", std::string_view(reinterpret_cast<const char*>(data), size));
    CPMTemplate tmpl("input");
    if (!box || !tmpl.Load(engine.GetLevel(), "box.pm", &engine, 0, false)) std::abort();
    CWAF waf;
    if (!waf.Load(&tmpl, "input.waf")) return 0;
    float vertices[4 * 4] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    for (int phase = -1; phase <= 8; ++phase) {
        waf.SetPhase(phase);
        waf.Update(&engine, &tmpl);
        for (const auto& deformer : tmpl.Deformers()) {
            deformer->Apply(&engine, &tmpl, nullptr, vertices, 4);
            CWAF::GetRunningValue(*deformer);
        }
    }
    return 0;
}
