// Recolouring the sky for a new time of day as the sky dome does it: twice the sun tables and the
// colours of the 2176 dome vertices (64 segments, rings 0..33 of 64). Beside it, one rebuild of the
// 720-entry sun colour table that a change of turbidity costs, and the sky dome's own recolouring.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchContexts.h"
#include "environment/sky/vyxSkyColorModel.h"
#include "environment/sky/vyxSkyDome.h"

namespace {

std::vector<kivMath::Vector3D> DomeDirections() {
    const int segments = 64, rings = 64, lastRing = 33;
    const float dTheta = 3.14159265f / rings, dPhi = 2.0f * 3.14159265f / segments;
    std::vector<kivMath::Vector3D> directions;
    for (int r = 0; r <= lastRing; ++r) {
        for (int j = 0; j < segments; ++j) {
            const float theta = r * dTheta, phi = j * dPhi;
            directions.push_back(kivMath::Vector3D(std::sin(phi) * std::sin(theta), std::cos(theta),
                                                   -std::sin(theta) * std::cos(phi))
                                     .GetNormalized());
        }
    }
    return directions;
}

void BM_SkyRecolour(benchmark::State& state) {
    const std::vector<kivMath::Vector3D> directions = DomeDirections();
    std::vector<std::uint32_t> colours(directions.size());
    CSkyColorModel model;
    model.SetTurbidity(2.25f);  // the sky's restore builds the table once
    float hours = 6.0f, maxBrightness = 1.0f;
    for (auto _ : state) {
        hours += 0.01f;
        for (int pass = 0; pass < 2; ++pass) {
            model.SetTurbidity(2.25f);
            model.SetLocationTime(30.0f, 45.0f, 0, 175, hours);
            const float exposure = maxBrightness;
            maxBrightness = 1.0f;
            for (size_t i = 0; i < directions.size(); ++i)
                colours[i] = model.GetSkyColor(directions[i], exposure, maxBrightness);
        }
        benchmark::DoNotOptimize(colours.data());
    }
}
BENCHMARK(BM_SkyRecolour)->Unit(benchmark::kMicrosecond);

void BM_SunColorTable(benchmark::State& state) {
    CSkyColorModel model;
    for (auto _ : state) {
        model.BuildSunColorTable(720);
        benchmark::DoNotOptimize(model.GetSunColorTable().data());
    }
}
BENCHMARK(BM_SunColorTable)->Unit(benchmark::kMicrosecond);

// The sky dome's own recolouring as a frame sees it when the hour moves every frame, as in the demo
// (0.4 game hours a second at 60 frames a second, round the whole day): both passes over the 2176
// vertices and the write into its vertex buffer (a recording device, so no GL). Argument 0 recolours
// at every change of the hour, 1 only when the colours move by a visible step; their ratio is the
// saving (at this pace about one frame in four recolours).
void BM_SkyDomeRecolour(benchmark::State& state) {
    const SWorkEngine bench;
    if (!bench.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    CEngine& engine = bench.Engine();
    engine.EnableSky(true);
    engine.SwitchLevel("sea");
    CSkyDome* sky = engine.GetSkyDome();
    sky->SetRenderable(false);   // the draw calls are not what is measured
    if (state.range(0) == 0) sky->SetRecolourTolerance(-1);
    float hours = 0.0f;
    for (auto _ : state) {
        hours += 0.4f / 60.0f;
        if (hours >= 24.0f) hours -= 24.0f;
        sky->SetTime(hours);
        sky->Render(engine.GetDevice(), &engine);
        bench.Recorder()->ClearCalls();
    }
    state.counters["dome vertices"] = static_cast<double>(sky->GetDomeColours().size());
}
// Exactly one day of frames, so that day, twilight and night weigh as they do in play.
BENCHMARK(BM_SkyDomeRecolour)->Arg(0)->Arg(1)->Iterations(3600)->Unit(benchmark::kMicrosecond);

}  // namespace
