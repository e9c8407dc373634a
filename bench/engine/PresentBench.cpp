// Present of an 800x600 frame through the gfx layer's device, on a window of the current video
// driver (offscreen when headless), beside the least plain GL can do for the same job: blit an
// 800x600 framebuffer object to the window's framebuffer and swap. Both end with glFinish, so the
// software renderer's queued work is inside the measured frame. The bare blit runs both ways up:
// the device's back buffer keeps Direct3D's rows top-down, so its blit turns the picture over.
// The software renderer blits on its own threads, so each benchmark also reports the process's CPU
// time per present (all threads), steadier than the wall time on a loaded machine.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <sys/resource.h>

#include "BareGL.h"
#include "BenchContexts.h"

namespace {

constexpr int kPresentWidth = 800;
constexpr int kPresentHeight = 600;

double ProcessSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Sets the "process_us" counter from the CPU time spent since `start`.
void ReportProcessTime(benchmark::State& state, double start) {
    if (state.iterations() > 0)
        state.counters["process_us"] = 1e6 * (ProcessSeconds() - start) / static_cast<double>(state.iterations());
}

void BM_DevicePresent(benchmark::State& state) {
    CBenchDevice bench(kPresentWidth, kPresentHeight, true, true);
    IDirect3DDevice8* device = bench.Device();
    if (!device) {
        state.SkipWithError("no GL device");
        return;
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204080u, 1.0f, 0);
    // The device's context is current on the window once it presented; a window of another size
    // would make the blit a scaled one, which the bare blit is not.
    device->Present(nullptr, nullptr, nullptr, nullptr);
    int width = 0, height = 0;
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(window, &width, &height);
    if (width != kPresentWidth || height != kPresentHeight) {
        state.SkipWithError("the device's window is not 800x600");
        return;
    }
    const double start = ProcessSeconds();
    for (auto _ : state) {
        if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr))) {
            state.SkipWithError("Present failed");
            break;
        }
        glFinish();
    }
    ReportProcessTime(state, start);
}
BENCHMARK(BM_DevicePresent)->Unit(benchmark::kMicrosecond);

void BareBlitPresent(benchmark::State& state, bool turnedOver) {
    const CBareWindowTarget target(kPresentWidth, kPresentHeight);
    SDL_Window* window = target.Window();
    if (!target.Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    glClearColor(0.1f, 0.3f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLint top = turnedOver ? kPresentHeight : 0;
    const auto present = [&] {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Framebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, kPresentWidth, kPresentHeight, 0, top, kPresentWidth, kPresentHeight - top, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
        glFinish();
    };
    present();   // the driver compiles its blit on the first one, as the device's first present does
    const double start = ProcessSeconds();
    for (auto _ : state) present();
    ReportProcessTime(state, start);
}

void BM_BareBlitPresent(benchmark::State& state) {
    BareBlitPresent(state, false);
}
BENCHMARK(BM_BareBlitPresent)->Unit(benchmark::kMicrosecond);

void BM_BareTurnedOverBlitPresent(benchmark::State& state) {
    BareBlitPresent(state, true);
}
BENCHMARK(BM_BareTurnedOverBlitPresent)->Unit(benchmark::kMicrosecond);

}  // namespace
