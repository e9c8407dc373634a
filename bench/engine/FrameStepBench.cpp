// One frame step of an empty engine (message pump, update, frame, present; no pacing sleep),
// beside a bare SDL event poll that clears a framebuffer object of the same size, blits it to the
// window turned over (as the device's back buffer is) and swaps.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <cstdlib>

#include "BareGL.h"
#include "BenchContexts.h"
#include "BenchFolder.h"
#include "app/vyxApp.h"

namespace {

constexpr int kStepWidth = 800;
constexpr int kStepHeight = 600;

// Real time, but sleeps return at once: the benchmark measures the work, not the pacing.
class NoSleepClock : public vyxPlatform::IClock {
public:
    bool HasCounter() override { return true; }
    std::int64_t Counter() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t Frequency() override { return 1000000000; }
    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(Counter() / 1000000); }
    void Sleep(std::uint32_t) override {}
};

void BM_EngineFrameStep(benchmark::State& state) {
    const CWorkFolder work;
    if (!work.Ready()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    NoSleepClock clock;
    vyxPlatform::SetClock(&clock);
    CApp* app = CApp::Create();
    app->Start(nullptr);
    SendMessage(app->GetWindow(), WM_ACTIVATEAPP, 1, 0);
    for (int i = 0; i < 12; ++i) app->ProcessMessages(true);   // past the frames that only clear
    for (auto _ : state) benchmark::DoNotOptimize(app->ProcessMessages(true));
    CApp::Destroy();
    vyxPlatform::SetClock(nullptr);
}
BENCHMARK(BM_EngineFrameStep)->Unit(benchmark::kMicrosecond);

void BM_BareSdlClearPresent(benchmark::State& state) {
    const CBareWindowTarget target(kStepWidth, kStepHeight);
    SDL_Window* window = target.Window();
    if (!target.Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
        glClearColor(0.1f, 0.3f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, kStepWidth, kStepHeight, 0, kStepHeight, kStepWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
    }
}
BENCHMARK(BM_BareSdlClearPresent)->Unit(benchmark::kMicrosecond);

}  // namespace
