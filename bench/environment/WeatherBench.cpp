// A frame of the weather in a storm (two cloud layers' draws, 1000 rain sheets and their splashes
// handed to the sorted triangles and sorted) beside a frame of fine weather without rain, on a
// recording device: the weather's own work, whose ratio is the storm's cost.
#include <benchmark/benchmark.h>

#include "BenchContexts.h"
#include "environment/sky/vyxWeather.h"
#include "platform/system/vyxRandom.h"

namespace {

void WeatherFrames(benchmark::State& state, bool storm) {
    const SWorkEngine bench;
    if (!bench.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    CEngine& engine = bench.Engine();
    engine.EnableWeather(true);
    engine.SwitchLevel("sea");
    engine.LookAt(Vector3D(0, 200, 0), Vector3D(0, 200, 100), 0.0f);
    CWeather* weather = engine.GetWeather();
    vyxPlatform::CRandom::Seed(7);
    // Frames of 4 ms: drops live 3 to 6 seconds, so a thousand are alive at once.
    for (int i = 0; i < 60; ++i) engine.SmoothFrameTime(0.004f);
    if (storm) {
        weather->SetWeather(CWeather::STORM, 0.0f);
        weather->SetMaxDrops(1000);
        for (int i = 0; i < 1500; ++i) weather->Update(&engine);
    }
    for (auto _ : state) {
        weather->Update(&engine);
        weather->Render(engine.GetDevice(), &engine);
        engine.CollectSortedTriangles();
        engine.SortedTriangles().Clear();
        bench.Recorder()->ClearCalls();
    }
    state.counters["drops"] = static_cast<double>(weather->GetDrops().size());
}

void BM_WeatherStormFrame(benchmark::State& state) { WeatherFrames(state, true); }
void BM_WeatherFineFrame(benchmark::State& state) { WeatherFrames(state, false); }
BENCHMARK(BM_WeatherStormFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WeatherFineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
