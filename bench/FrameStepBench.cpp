// One frame step of an empty engine (message pump, update, frame, present; no pacing sleep),
// beside a bare SDL event poll with a clear and a swap of the same size.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/vyxApp.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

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

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelagon-bench-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_path);
    }

private:
    std::filesystem::path m_path, m_previous;
};

void BM_EngineFrameStep(benchmark::State& state) {
    ScratchFolder folder;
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
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                          kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError("no GL context");
        return;
    }
    glViewport(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glClearColor(0.1f, 0.3f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}
BENCHMARK(BM_BareSdlClearPresent)->Unit(benchmark::kMicrosecond);

}  // namespace
