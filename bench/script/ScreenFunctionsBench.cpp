// ScrStringClip on a megabyte of text in a bitmap font of the recording device, cut to a line and
// not cut at all, beside one MeasureText of the same text in the same font: the clip is one pass
// over the text, however much of it is dropped.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchContexts.h"
#include "screen/vyxBitmapFont.h"
#include "screen/vyxScreen.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

// A megabyte of prose on one line, as the global `text`, with the script font ready.
class CClipEngine {
public:
    CClipEngine() {
        if (!m_on.Ready()) return;
        vyxLib::RegisterScriptFunctions();
        m_L = m_on.Engine().GetScriptHost()->GetLuaState();
        std::string text;
        while (text.size() < kMegabyte) text += "The sea keeps what it takes and gives back what it likes. ";
        text.resize(kMegabyte);
        lua_pushlstring(m_L, text.data(), text.size());
        lua_setglobal(m_L, "text");
        const char* setup = "ScrAddFont('DejaVu Sans', 16) ScrFont(0) w = ScrStringSize('x')";
        m_ready = luaL_dostring(m_L, setup) == 0 && m_on.Engine().GetScreen()->GetFont(0) &&
                  m_on.Engine().GetScreen()->GetFont(0)->IsReady();
    }
    bool Ready(benchmark::State& state) const {
        if (!m_ready) state.SkipWithError("no engine with a ready font");
        return m_ready;
    }
    // Runs the chunk once; false when it fails.
    bool Run(const char* chunk) const { return luaL_dostring(m_L, chunk) == 0; }
    const CBitmapFont& Font() const { return *m_on.Engine().GetScreen()->GetFont(0); }
    std::string Text() const {
        lua_getglobal(m_L, "text");
        std::string text = lua_tostring(m_L, -1);
        lua_pop(m_L, 1);
        return text;
    }

private:
    SWorkEngine m_on;
    lua_State* m_L = nullptr;
    bool m_ready = false;
};

void ClipMegabyte(benchmark::State& state, const char* chunk) {
    const CClipEngine on;
    if (!on.Ready(state)) return;
    for (auto _ : state) {
        if (!on.Run(chunk)) {
            state.SkipWithError("ScrStringClip failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMegabyte));
}

void BM_ScrStringClipMegabyteToALine(benchmark::State& state) {
    ClipMegabyte(state, "s, cut = ScrStringClip(text, 600)");
}
BENCHMARK(BM_ScrStringClipMegabyteToALine)->Unit(benchmark::kMillisecond);

void BM_ScrStringClipMegabyteWhole(benchmark::State& state) {
    ClipMegabyte(state, "s, cut = ScrStringClip(text, 2147483647)");
}
BENCHMARK(BM_ScrStringClipMegabyteWhole)->Unit(benchmark::kMillisecond);

void BM_MeasureTextMegabyte(benchmark::State& state) {
    const CClipEngine on;
    if (!on.Ready(state)) return;
    const std::string text = on.Text();
    for (auto _ : state) {
        SIZE size{};
        benchmark::DoNotOptimize(on.Font().MeasureText(text.c_str(), &size));
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMegabyte));
}
BENCHMARK(BM_MeasureTextMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace
