// CEngine::Update plus Frame for a level of 1,000 plain objects on the recording device (no GL:
// the engine's own work), beside a bare loop that updates and draws the same objects.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchContexts.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"

namespace {

constexpr int kFrameObjects = 1000;

class PlainObject : public CEngineObject {
public:
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override {
        ++m_updates;
        return true;
    }
    int Render(IDirect3DDevice8*, CEngine*) override { return ++m_renders & 1; }

private:
    int m_updates = 0;
    int m_renders = 0;
};

void BM_EngineUpdateAndFrame(benchmark::State& state) {
    const SWorkEngine bench;
    if (!bench.Ready()) {
        state.SkipWithError("no scratch folder or no recording device");
        return;
    }
    CEngine& engine = bench.Engine();
    for (int i = 0; i < kFrameObjects; ++i) engine.AddObject(new PlainObject, engine.GetLevel(), true);
    engine.GetLevel()->FlushPending(&engine);
    for (int i = 0; i < 12; ++i) engine.Frame();   // past the frames that only clear
    for (auto _ : state) {
        engine.Update(&engine);
        benchmark::DoNotOptimize(engine.Frame());
    }
}
BENCHMARK(BM_EngineUpdateAndFrame)->Unit(benchmark::kMicrosecond);

void BM_BareObjectLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<CEngineObject>> objects;
    for (int i = 0; i < kFrameObjects; ++i) objects.push_back(std::make_unique<PlainObject>());
    for (auto _ : state) {
        int drawn = 0;
        for (const auto& object : objects) object->Update(nullptr);
        for (const auto& object : objects) drawn += object->Render(nullptr, nullptr);
        benchmark::DoNotOptimize(drawn);
    }
}
BENCHMARK(BM_BareObjectLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
