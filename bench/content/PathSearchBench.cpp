// The terrain's path search in its worst case: a goal walled in on the 512 x 512 path grid, so the
// search spends the whole 5,000-node pool and then drains its open list. Beside it, a bare
// breadth-first sweep of the same grid that visits as many cells.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "content/terrain/vyxAStarSearch.h"
#include "content/terrain/vyxByteGrid.h"

namespace {

constexpr int kSize = 512;
constexpr int kPool = 5000;
constexpr int kStartX = 10, kStartZ = 10, kGoalX = 500, kGoalZ = 500;

// An open grid with a closed ring of blocked cells around the goal.
CByteGrid MakeWalledGoalGrid() {
    CByteGrid grid(kSize, kSize);
    for (int d = -3; d <= 3; ++d) {
        grid.At(kGoalX + d, kGoalZ - 3) = grid.At(kGoalX + d, kGoalZ + 3) = 255;
        grid.At(kGoalX - 3, kGoalZ + d) = grid.At(kGoalX + 3, kGoalZ + d) = 255;
    }
    return grid;
}

void BM_PathSearchWorstCase(benchmark::State& state) {
    const CByteGrid grid = MakeWalledGoalGrid();
    CAStarSearch::SetCurrentGrid(&grid);
    int steps = 0;
    for (auto _ : state) {
        CAStarSearch search;
        search.Init(kPool);
        search.SetStartAndGoal(kStartX, kStartZ, kGoalX, kGoalZ);
        int result;
        while ((result = search.Step()) == CAStarSearch::kSearching) {
        }
        if (result != CAStarSearch::kFailed) state.SkipWithError("the walled goal was reached");
        steps = search.GetStepCount();
        benchmark::DoNotOptimize(result);
    }
    CAStarSearch::SetCurrentGrid(nullptr);
    state.counters["steps"] = steps;
}
BENCHMARK(BM_PathSearchWorstCase)->Unit(benchmark::kMillisecond);

// Breadth-first over the same grid from the same start, stopping after as many cells as the pool holds.
void BM_BareGridSweep(benchmark::State& state) {
    const CByteGrid grid = MakeWalledGoalGrid();
    std::vector<std::int32_t> queue;
    std::vector<std::uint8_t> seen;
    for (auto _ : state) {
        queue.assign(1, kStartX + kStartZ * kSize);
        seen.assign(kSize * kSize, 0);
        seen[queue[0]] = 1;
        for (size_t head = 0; head < queue.size() && queue.size() < kPool; ++head) {
            const int x = queue[head] % kSize, z = queue[head] / kSize;
            static constexpr int kSteps[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
            for (const auto& s : kSteps) {
                const int nx = x + s[0], nz = z + s[1];
                if (!grid.Contains(nx, nz) || grid.At(nx, nz) > 10 || seen[nx + nz * kSize]) continue;
                seen[nx + nz * kSize] = 1;
                queue.push_back(nx + nz * kSize);
            }
        }
        benchmark::DoNotOptimize(queue.data());
    }
}
BENCHMARK(BM_BareGridSweep)->Unit(benchmark::kMillisecond);

}  // namespace
