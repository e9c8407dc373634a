// The scene generator's image build (what `finalize` does before loading the scene): a 257 x 257
// grid in three layers with Lua masks, 10,000 grass items and 200 placed rocks. Beside it, a bare
// build of as many vertex and face records copied into one image.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "PmWriter.h"
#include "content/scenes/vyxSCNFormat.h"
#include "content/scenes/vyxSCNGenerator.h"
#include "engine/vyxScene.h"
#include "script/host/vyxScriptHost.h"

namespace {

constexpr int kSide = 257;

// The bare build: three layers of grid vertices and faces, written into one byte image.
double BareImage(std::size_t bytes, int iterations) {
    std::vector<vyxSCN::SVertex> vertices(static_cast<std::size_t>(kSide) * kSide);
    std::vector<vyxSCN::SFace> faces(static_cast<std::size_t>(kSide - 1) * (kSide - 1) * 2);
    std::vector<std::uint8_t> image;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) {
        image.clear();
        image.reserve(bytes);
        for (int layer = 0; layer < 3; ++layer) {
            for (std::size_t v = 0; v < vertices.size(); ++v)
                vertices[v] = vyxSCN::SVertex{{static_cast<float>(v % kSide), static_cast<float>(layer),
                                               static_cast<float>(v / kSide)},
                                              0xFF808080u};
            for (std::size_t f = 0; f < faces.size(); ++f) {
                vyxSCN::SFace& face = faces[f];
                face = vyxSCN::SFace{};
                face.vertex[0] = static_cast<std::uint32_t>(f / 2);
                face.vertex[1] = face.vertex[0] + 1;
                face.vertex[2] = face.vertex[0] + kSide;
                face.material = static_cast<std::uint32_t>(layer);
            }
            const auto* vb = reinterpret_cast<const std::uint8_t*>(vertices.data());
            const auto* fb = reinterpret_cast<const std::uint8_t*>(faces.data());
            image.insert(image.end(), vb, vb + vertices.size() * sizeof(vyxSCN::SVertex));
            image.insert(image.end(), fb, fb + faces.size() * sizeof(vyxSCN::SFace));
        }
        benchmark::DoNotOptimize(image.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / iterations;
}

void BM_SCNGeneratorFinalize(benchmark::State& state) {
    // The rock template in a game folder of its own, made current: the engine finds it by its name.
    const CWorkFolder work;
    vyxWriters::CPmWriter pm;
    pm.AddVertex(-5, 0, -5);
    pm.AddVertex(5, 0, -5);
    pm.AddVertex(0, 20, 5);
    pm.AddVertex(0, 3, -8);
    pm.AddTriangle(0, 2, 1, 0, {0, 1, 1, 1, 0.5f, 0});
    pm.AddTriangle(0, 3, 2, 0, {0, 1, 1, 1, 0.5f, 0});
    pm.AddMaterial("stone");
    if (!work.Ready() || !work.Folder().Write("rock.pm", pm.Build())) {
        state.SkipWithError("cannot write the template");
        return;
    }
    const std::string rock = "rock";

    auto engine = std::make_unique<CEngine>();
    engine->LoadEmptyLevel("bench");
    engine->SwitchLevel("bench");
    const std::string lua =
        "function grassy(x, y, z, nx, ny, nz) if y > 10 then return 255 end return 0 end "
        "function rocky(x, y, z, nx, ny, nz) if ny < 0.8 then return 255 end return 0 end "
        "function place(x, y, z, nx, ny, nz) return 1 + (y % 3) * 0.2, x, y, z, nx, ny, nz end";
    engine->GetScriptHost()->RunBuffer(engine.get(), lua.data(), lua.size(), "bench");

    SCNGenerator generator;
    for (std::string command :
         {std::string("rand 11"), std::string("mdp 1.1 60 8"), std::string("island 20"), std::string("scale 40"),
          std::string("transform 0 -10 0 20 20"), std::string("layer sand"), std::string("layer grass grassy"),
          std::string("layer rock rocky"), std::string("grass -1 20 140 40 3334"),
          "obj 0 " + rock + " 200 place"})
        generator.Command(engine.get(), COMMAND_TEXT, command.data());
    generator.HeightField().EnableNormals(true);

    // The first build loads the rock template (and looks for its texture): once per run, not timed.
    std::size_t size = generator.CreateMemoryFile(engine.get()).size();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::vector<std::uint8_t> image = generator.CreateMemoryFile(engine.get());
        size = image.size();
        benchmark::DoNotOptimize(image.data());
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(state.iterations());
    const double bare = BareImage(size, 5);
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["bare_ms"] = bare * 1e3;
    state.counters["ratio"] = ours / bare;
    engine.reset();
}
BENCHMARK(BM_SCNGeneratorFinalize)->Unit(benchmark::kMillisecond);

}  // namespace
