// Model objects: one frame of 500 animated, deformed objects of 2,000 triangles each drawn on the
// recording device (the engine's own work: posing, deformers, normals, uploads, batch submission),
// beside the bare copy of the same vertex data; and loading a 50,000-triangle ".pm" beside reading
// its bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AlfWriter.h"
#include "BenchContexts.h"
#include "BenchFolder.h"
#include "PmWriter.h"
#include "WafWriter.h"
#include "content/models/vyxPMObject.h"
#include "content/models/vyxPMTemplate.h"
#include "content/models/vyxWAF.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "math/vyxQuaternion.h"

namespace {

constexpr int kObjects = 500;

using vyxWriters::CAlfWriter;
using vyxWriters::CPmWriter;

// A grid of columns x rows quads in the x/y plane, two bones (left and right half) swinging; false
// when a file could not be written.
bool WriteGrid(const std::filesystem::path& folder, const std::string& name, int columns, int rows, bool animated) {
    // The model and the animation get the same vertices in the same order, so their vertex indices
    // match.
    CPmWriter pm;
    pm.AddMaterial("grid");
    CAlfWriter alf("wave");
    const int left = alf.AddBone("left");
    const int right = alf.AddBone("right");
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) {
            // The grid is centred: with 25 columns, px runs from -12.5 to 12.5 in whole steps, so
            // no vertex has px = 0 and each goes wholly to one bone.
            const float px = static_cast<float>(x) - columns / 2.0f, py = static_cast<float>(y) - rows / 2.0f;
            pm.AddVertex(px, py, 0);
            alf.AddVertex(px, py, 0, px < 0 ? left : right);
        }
    // Row-major with columns + 1 vertices a row: for 25 columns, at(0, 1) = 26.
    const auto at = [columns](int x, int y) { return y * (columns + 1) + x; };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const float u0 = static_cast<float>(x) / columns, u1 = static_cast<float>(x + 1) / columns;
            const float v0 = static_cast<float>(y) / rows, v1 = static_cast<float>(y + 1) / rows;
            // Each quad gives two triangles, with UVs spanning 0 to 1 over the grid, in corner
            // order: (x, y), (x + 1, y + 1) and (x, y + 1) get (u0, v0), (u1, v1) and (u0, v1).
            pm.AddTriangle(at(x, y), at(x + 1, y + 1), at(x, y + 1), 0, {u0, v0, u1, v1, u0, v1});
            pm.AddTriangle(at(x, y), at(x + 1, y), at(x + 1, y + 1), 0, {u0, v0, u1, v0, u1, v1});
        }
    // Eight frames turn the halves opposite ways about y: in frame 7, left gets 21 and right -21.
    for (int f = 0; f < 8; ++f) {
        alf.AddFrame(left, CAlfWriter::Rotation('y', static_cast<float>(f) * 3.0f));
        alf.AddFrame(right, CAlfWriter::Rotation('y', -static_cast<float>(f) * 3.0f));
    }
    // The error_code form does not throw; a folder that could not be made shows up as a failed
    // Save.
    std::error_code error;
    std::filesystem::create_directories(folder / "animations" / name, error);
    if (!pm.Save((folder / (name + ".pm")).string())) return false;
    // A grid without animation writes only the .pm.
    if (!animated) return true;
    if (!alf.Save((folder / "animations" / name / "wave.alf").string())) return false;
    vyxWriters::CWafWriter waf;
    // The table starts all zero; in each of its eight rows of six, only the first four entries are
    // set.
    vyxWriters::CWafWriter::Table table{};
    for (int row = 0; row < 8; ++row) {
        table[row * 6 + 0] = 1.0f;
        table[row * 6 + 1] = 5.0f;
        table[row * 6 + 2] = 1.0f;
        table[row * 6 + 3] = 2.0f;
    }
    waf.AddEntry(4, table);
    return waf.Save((folder / (name + ".waf")).string());
}

// 25 x 40 quads: 2,000 triangles, 1,066 vertices.
constexpr int kColumns = 25, kRows = 40;

void BM_ModelFramePoseDeformSubmit(benchmark::State& state) {
    const SWorkEngine bench;
    if (!bench.Ready() || !WriteGrid(bench.work.Folder().Path(), "grid", kColumns, kRows, true)) {
        state.SkipWithError("no scratch folder, model files or recording device");
        return;
    }
    CEngine& engine = bench.Engine();
    engine.SetProjection(60.0f, 5.0f, 200000.0f);
    engine.LookAt(Vector3D(0, 0, -2000), Vector3D(0, 0, 0), 0.0f);
    CPMTemplate* tmpl = engine.LoadTemplate("grid", engine.GetLevel(), 0, 1, false, false);
    // Skipped unless FindAnimation("wave") returns 0 and the .waf loads onto the template.
    if (!tmpl || tmpl->FindAnimation("wave") != 0 || !tmpl->MakeWAF()->Load(tmpl, "grid.waf")) {
        state.SkipWithError("model files not written");
        return;
    }
    for (int i = 0; i < kObjects; ++i) {
        auto* object = new CPMObject();
        object->SetTemplate(tmpl);
        // 25 columns by 20 rows, x from -720 to 720 and y from -570 to 570; object 26 sits at
        // (-660, -510).
        const Vector3D position(static_cast<float>(i % 25) * 60.0f - 720.0f, static_cast<float>(i / 25) * 60.0f - 570.0f, 0);
        object->SetTransform(position, Vector3D(1, 1, 1), Quaternion());
        // Frames 0 to 7 in turn, so neighbouring objects start at different poses.
        object->SetFrame(static_cast<float>(i % 8));
        object->EnableClipDistance(false);
        engine.AddObject(object, engine.GetLevel(), true);
    }
    engine.GetLevel()->FlushPending(&engine);
    for (int i = 0; i < 12; ++i) engine.Frame();   // past the frames that only clear
    int triangles = 0;
    for (auto _ : state) {
        // One tick on: every object poses and deforms again.
        engine.SmoothFrameTime(1.1f / 60.0f);
        // Engine update, then the template's, then the frame; triangles keeps the last frame's
        // count.
        engine.Update(&engine);
        tmpl->Update(&engine);
        triangles = engine.Frame();
    }
    state.counters["triangles"] = triangles;
    // An iteration-invariant rate: 500 times the iterations over the time, giving objects per
    // second.
    state.counters["objects/s"] = benchmark::Counter(kObjects, benchmark::Counter::kIsIterationInvariantRate);
}

// The bare floor of the same work: copying every object's vertex data once.
void BM_ModelFrameBareCopy(benchmark::State& state) {
    const std::size_t vertices = static_cast<std::size_t>(kColumns + 1) * (kRows + 1);
    // Eight floats per vertex: 1,066 × 8 × 500 = 4,264,000 floats, about 17 MB a copy.
    std::vector<float> source(vertices * 8 * kObjects, 1.0f), target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(float));
        benchmark::DoNotOptimize(target.data());
        // Makes the copied memory count as observed, so the memcpy is not dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(source.size() * sizeof(float)));
}

// 125 x 200 quads: 50,000 triangles.
void BM_LoadTemplate50k(benchmark::State& state) {
    // 126 × 201 = 25,326 vertices and 50,000 triangles.
    const SWorkEngine bench;
    if (!bench.Ready() || !WriteGrid(bench.work.Folder().Path(), "big", 125, 200, false)) {
        state.SkipWithError("no scratch folder, model file or recording device");
        return;
    }
    // The model's texture is in memory already, as a game's would be: the load measured is the model's.
    bench.Engine().RegisterTexture(new CTexture(std::string("grid")));
    for (auto _ : state) {
        // A new template each iteration, so every load starts empty and its destruction is timed
        // too.
        CPMTemplate tmpl("big");
        benchmark::DoNotOptimize(tmpl.Load(bench.Engine().GetLevel(), "big.pm", &bench.Engine(), 0, true));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(bench.work.Folder().Path() / "big.pm")));
}

void BM_ReadPm50kBytes(benchmark::State& state) {
    // A folder only, with no engine: the bytes are read with no device at all.
    const CBenchFolder folder;
    if (!folder.Ready() || !WriteGrid(folder.Path(), "big", 125, 200, false)) {
        state.SkipWithError("no model file");
        return;
    }
    const std::string path = (folder.Path() / "big.pm").string();
    ReadFileBytes(state, path, std::filesystem::file_size(path));
}

}  // namespace

BENCHMARK(BM_ModelFramePoseDeformSubmit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelFrameBareCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTemplate50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPm50kBytes)->Unit(benchmark::kMillisecond);
