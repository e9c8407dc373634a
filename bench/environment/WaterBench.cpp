// The water's per-frame work on the CPU (the ocean's update with its three transforms, the mesh
// around the camera with its caches, normals and foam, and the vertex buffer's contents) beside the
// three bare FFTW transforms of the same size; and a whole engine frame at 800 x 600 on the software
// renderer with the water (surface, passes, reflection and refraction targets) beside the same frame
// without it. The "ratio" counters are ours over the bare figure.
#include <benchmark/benchmark.h>

#include <sfftw.h>

#include <chrono>
#include <memory>
#include <vector>

#include "BenchContexts.h"
#include "BenchFolder.h"
#include "engine/vyxScene.h"
#include "environment/water/vyxOceanChoppy.h"
#include "environment/water/vyxWater.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start, benchmark::IterationCount rounds) {
    return std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(rounds);
}

// Seconds per round of three in-place backward transforms of n x n.
double BareTransforms(int n, benchmark::IterationCount rounds) {
    fftwnd_plan plan = fftw2d_create_plan(n, n, FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_IN_PLACE);
    std::vector<fftw_complex> a(static_cast<size_t>(n) * n, fftw_complex{0.5f, 0.25f}), b(a), c(a);
    const auto start = Clock::now();
    for (benchmark::IterationCount i = 0; i < rounds; ++i) {
        fftwnd_one(plan, a.data(), nullptr);
        fftwnd_one(plan, b.data(), nullptr);
        fftwnd_one(plan, c.data(), nullptr);
        benchmark::ClobberMemory();
    }
    const double seconds = Seconds(start, rounds);
    fftwnd_destroy_plan(plan);
    return seconds;
}

void BM_WaterSurfaceUpdate(benchmark::State& state) {
    // The engine writes its log in the current folder: a scratch one for this run.
    const CWorkFolder work;
    if (!work.Ready()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    CBenchEngine bench;
    if (!bench.ready) {
        state.SkipWithError("no recording device");
        return;
    }
    CEngine& engine = *bench.engine;
    CWater& water = *engine.GetWater();
    CWaterInitParams p;
    p.log2Columns = p.log2Rows = static_cast<int>(state.range(0));
    water.InitOcean(p);
    water.SetRenderable(true);
    std::vector<CWaterPasses::SVertex> vertices(water.Vertices().size());
    CWater::SSurfaceInputs in;
    in.dt = 1.0f / 30.0f;
    in.foamNormalY = 0.995f;
    in.foamWhip = 100.0f;
    in.foamFadeout = 0.3f;
    const auto start = Clock::now();
    for (auto _ : state) {
        water.Update(&engine);
        in.cameraX += 7.0f;
        water.BuildSurface(false, p.waveHeightRange * 0.02f, p.gridExtent, true, true, in);
        benchmark::DoNotOptimize(water.WriteVertices(vertices.data(), false, Vector3D(in.cameraX, 300.0f, in.cameraZ)));
    }
    const double ours = Seconds(start, state.iterations());
    const double bare = BareTransforms(1 << state.range(0), state.iterations());
    state.counters["bare_us"] = bare * 1e6;
    state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_WaterSurfaceUpdate)->Arg(6)->Arg(7)->Unit(benchmark::kMicrosecond);

// An engine on the software renderer with an empty level "sea" current.
class CGLEngine {
public:
    CGLEngine() : m_window(800, 600) {
        vyxPlatform::gfx::UseRecordingDevices(false);
        engine = std::make_unique<CEngine>();
        engine->SetConfig("WaterRefl", "1");
        ready = m_window.IsOpen() &&
                engine->CreateDevice(m_window.D3D(), m_window.PresentParameters(false), 0,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING) &&
                engine->RestoreAll();
        if (!ready) return;
        engine->LoadEmptyLevel("sea");
        engine->SwitchLevel("sea");
        engine->SetProjection(60.0f, 5.0f, 20000.0f);
        engine->LookAt(Vector3D(0, 250, -700), Vector3D(0, 40, 0), 0.0f);
        engine->SetBackground(0xFF305070, true);
    }
    ~CGLEngine() {
        if (m_pixel) m_pixel->Release();
        engine.reset();
    }
    CGLEngine(const CGLEngine&) = delete;
    CGLEngine& operator=(const CGLEngine&) = delete;

    // Past the frames that only clear, and those that fill the water's targets.
    void Settle() {
        for (int i = 0; i < 12; ++i) Step();
    }
    // One update and frame, waited for: reading a pixel back makes the renderer finish the frame.
    void Step() {
        engine->Update(engine.get());
        engine->Frame();
        IDirect3DDevice8* device = engine->GetDevice();
        IDirect3DSurface8* back = nullptr;
        if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return;
        if (!m_pixel) device->CreateImageSurface(1, 1, D3DFMT_A8R8G8B8, &m_pixel);
        const RECT one{400, 300, 401, 301};
        const POINT origin{0, 0};
        if (m_pixel) device->CopyRects(back, &one, 1, m_pixel, &origin);
        back->Release();
    }

    std::unique_ptr<CEngine> engine;
    bool ready = false;

private:
    CBenchWindow m_window;
    IDirect3DSurface8* m_pixel = nullptr;
};

void BM_WaterFrame(benchmark::State& state) {
    const CWorkFolder work;
    if (!work.Ready()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    double withWater = 0.0, without = 0.0;
    {
        CGLEngine gl;
        if (!gl.ready) {
            state.SkipWithError("no GL device");
            return;
        }
        CWater& water = *gl.engine->GetWater();
        water.InitOcean(CWaterInitParams{});
        water.SetRenderable(true);
        gl.Settle();
        auto start = Clock::now();
        for (auto _ : state) gl.Step();
        withWater = Seconds(start, state.iterations());
        water.SetRenderable(false);
        gl.Settle();
        start = Clock::now();
        for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) gl.Step();
        without = Seconds(start, state.iterations());
    }
    state.counters["without_ms"] = without * 1e3;
    state.counters["ratio"] = withWater / without;
}
BENCHMARK(BM_WaterFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
