// SCN scenes: the frame's cull and index refill of 100,000 visible faces beside a bare copy of the
// same indices; the reset's vertex variants for 500,000 faces, the load of a 200,000-face file and
// that of a file of 32,768 sub-meshes, each beside reading the file's bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchContexts.h"
#include "BenchFolder.h"
#include "ScnWriter.h"
#include "content/scenes/vyxSCNLoader.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"

namespace {

using vyxWriters::CScnWriter;

// `subMeshes` squares of cells x cells quads side by side, two faces a quad, coordinates varying
// per vertex (one buffer vertex each).
std::vector<std::uint8_t> Seabed(int subMeshes, int cells) {
    CScnWriter w;
    w.AddMaterial("sand");
    w.AddMaterial("weed", vyxSCN::kMaterialAlphaTested);
    for (int s = 0; s < subMeshes; ++s) {
        w.AddSubMesh("bed" + std::to_string(s));
        const float x0 = static_cast<float>(s) * 1000.0f;
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i)
                w.AddVertex(x0 + static_cast<float>(i) * 1000.0f / cells, 0, static_cast<float>(j) * 1000.0f / cells,
                            0xFF808080);
        const auto at = [cells](int i, int j) { return j * (cells + 1) + i; };
        const auto uv = [cells](int i) { return static_cast<float>(i) / cells; };
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                const std::uint32_t material = (i + j) % 5 == 0 ? 1 : 0;
                w.AddFace(at(i, j), at(i + 1, j + 1), at(i, j + 1), material,
                          {uv(i), uv(j), uv(i + 1), uv(j + 1), uv(i), uv(j + 1)});
                w.AddFace(at(i, j), at(i + 1, j), at(i + 1, j + 1), material,
                          {uv(i), uv(j), uv(i + 1), uv(j), uv(i + 1), uv(j + 1)});
            }
    }
    return w.Build();
}

// A scene file in a scratch folder of its own, removed afterwards.
class CSceneFile {
public:
    explicit CSceneFile(const std::vector<std::uint8_t>& bytes)
        : m_written(m_folder.Write("bed.scn", bytes)), m_size(bytes.size()) {}
    bool Written() const { return m_written; }
    std::string Path() const { return (m_folder.Path() / "bed.scn").string(); }
    const std::filesystem::path& Folder() const { return m_folder.Path(); }
    std::size_t Size() const { return m_size; }

private:
    CBenchFolder m_folder;
    bool m_written;
    std::size_t m_size;
};

// The log quiet while the object lives: loading logs a line per sub-mesh.
struct SQuietLog {
    SQuietLog() { vyxLib::SetLogSink([](const std::string&) {}); }
    ~SQuietLog() { vyxLib::SetLogSink(nullptr); }
};

// An engine on the recording device with a scene loaded from a memory image of the sea bed.
struct SSceneOnDevice {
    SSceneOnDevice(int subMeshes, int cells)
        : image(Seabed(subMeshes, cells)), scene(bench.engine.get(), "memory", &image, false, false, false, true) {}
    // False, the benchmark skipped, without a device.
    bool Ready(benchmark::State& state) {
        if (!bench.ready) state.SkipWithError("no recording device");
        return bench.ready;
    }
    void ClearCalls() {
        if (bench.recorder) bench.recorder->ClearCalls();
    }
    SQuietLog quiet;
    CWorkFolder work;  // where the engine writes its log
    CBenchEngine bench;
    std::vector<std::uint8_t> image;
    SCNLoader scene;
};

// 4 sub-meshes of 112 x 112 quads: 100,352 faces, all visible.
constexpr int kRefillSubMeshes = 4, kRefillCells = 112;

void BM_SCNCullRefill100k(benchmark::State& state) {
    SSceneOnDevice on(kRefillSubMeshes, kRefillCells);
    if (!on.Ready(state)) return;
    CEngine* engine = on.bench.engine.get();
    SCNLoader& scene = on.scene;
    scene.InitialUpdate(engine, engine->GetLevel());
    if (!scene.OnReset(engine->GetDevice(), engine) || !scene.GetIndexBuffer()) {
        state.SkipWithError("scene buffers not made");
        return;
    }
    CFrustum all;
    for (int p = 0; p < CFrustum::PlaneCount; ++p) all.SetPlane(p, 0, 0, 0, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.CullAndRefill(engine, all));
        on.ClearCalls();
    }
    state.counters["faces"] = static_cast<double>(scene.GetFaceCount());
}

void BM_SCNRefillBareMemcpy(benchmark::State& state) {
    const std::size_t indices = static_cast<std::size_t>(kRefillSubMeshes) * kRefillCells * kRefillCells * 2 * 3;
    std::vector<std::uint32_t> source(indices, 7), target(indices);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), indices * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// 8 sub-meshes of 177 x 177 quads: 501,264 faces.
constexpr int kResetSubMeshes = 8, kResetCells = 177;

void BM_SCNResetVariants500k(benchmark::State& state) {
    SSceneOnDevice on(kResetSubMeshes, kResetCells);
    if (!on.Ready(state)) return;
    CEngine* engine = on.bench.engine.get();
    SCNLoader& scene = on.scene;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.OnReset(engine->GetDevice(), engine));
        on.ClearCalls();
    }
    state.counters["vertices"] = static_cast<double>(scene.GetVertexCount());
    state.counters["faces"] = static_cast<double>(scene.GetFaceCount());
}

void BM_SCNRead500kBytes(benchmark::State& state) {
    const CSceneFile file(Seabed(kResetSubMeshes, kResetCells));
    if (!file.Written()) {
        state.SkipWithError("scene file not written");
        return;
    }
    ReadFileBytes(state, file.Path(), file.Size());
}

constexpr int kLoadSubMeshes = 8, kLoadCells = 112;   // 200,704 faces

void BM_SCNLoad200k(benchmark::State& state) {
    SQuietLog quiet;
    const CSceneFile file(Seabed(kLoadSubMeshes, kLoadCells));
    if (!file.Written()) {
        state.SkipWithError("scene file not written");
        return;
    }
    // Loaded by its name from inside its folder, as the engine loads a game's scenes.
    const CCurrentFolder here(file.Folder());
    for (auto _ : state) {
        SCNLoader scene(nullptr, "bed.scn", nullptr, false, false, false, true);
        if (!scene.IsLoaded()) {
            state.SkipWithError("the scene did not load");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.Size()));
}

void BM_SCNRead200kBytes(benchmark::State& state) {
    const CSceneFile file(Seabed(kLoadSubMeshes, kLoadCells));
    if (!file.Written()) {
        state.SkipWithError("scene file not written");
        return;
    }
    ReadFileBytes(state, file.Path(), file.Size());
}

// The most sub-meshes a scene holds, one quad each: the load is dominated by pairing them into the
// box tree.
constexpr int kManySubMeshes = 32768;

void BM_SCNLoad32kSubMeshes(benchmark::State& state) {
    SQuietLog quiet;
    const CSceneFile file(Seabed(kManySubMeshes, 1));
    if (!file.Written()) {
        state.SkipWithError("scene file not written");
        return;
    }
    for (auto _ : state) {
        SCNLoader scene(nullptr, file.Path(), nullptr, false, false, false, true);
        benchmark::DoNotOptimize(scene.BoxTree().Root());
    }
    state.counters["subMeshes"] = kManySubMeshes;
}

void BM_SCNRead32kSubMeshBytes(benchmark::State& state) {
    const CSceneFile file(Seabed(kManySubMeshes, 1));
    if (!file.Written()) {
        state.SkipWithError("scene file not written");
        return;
    }
    ReadFileBytes(state, file.Path(), file.Size());
}

}  // namespace

BENCHMARK(BM_SCNCullRefill100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SCNRefillBareMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SCNResetVariants500k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SCNRead500kBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SCNLoad200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SCNRead200kBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SCNLoad32kSubMeshes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SCNRead32kSubMeshBytes)->Unit(benchmark::kMillisecond);
