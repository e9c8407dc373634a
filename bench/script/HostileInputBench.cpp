// Readers on hostile input take time in proportion to its size: the Lua 4.0 rewriter on a megabyte of
// unclosed long-comment openers, beside copying and scanning the same text; opening a record file of
// a megabyte of runs of empty records, beside reading its bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "UsmWriter.h"
#include "media/usm/vyxUSMFile.h"
#include "script/host/vyxLua4Translator.h"

namespace {

std::string UnclosedOpeners() {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "--[[\n";
    return text;
}

void BM_RewriteMegabyteOfUnclosedOpeners(benchmark::State& state) {
    const std::string text = UnclosedOpeners();
    for (auto _ : state) benchmark::DoNotOptimize(CLua4Translator::Translate(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RewriteMegabyteOfUnclosedOpeners)->Unit(benchmark::kMillisecond);

void BM_CopyAndScanTheSameText(benchmark::State& state) {
    const std::string text = UnclosedOpeners();
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(std::count(copy.begin(), copy.end(), '['));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyAndScanTheSameText)->Unit(benchmark::kMillisecond);

constexpr const char* kRunsName = "runs.usm";

// A megabyte of zero-size records, and 40,000 runs of two alternating types each claiming all of it.
class RunsFile {
public:
    RunsFile() {
        using vyxWriters::CUsmWriter;
        CUsmWriter writer;
        const int a = writer.AddType("A_T", {CUsmWriter::Fixed("x", 0)});
        const int b = writer.AddType("B_T", {CUsmWriter::Fixed("y", 0)});
        const int pad = writer.AddType("PAD_T", {CUsmWriter::Fixed("pad", 1024)});
        writer.AddRecords(0, pad, std::vector<std::vector<std::uint8_t>>(1024, std::vector<std::uint8_t>(1024, 0)));
        constexpr int kRuns = 40000;
        for (int i = 0; i < kRuns; ++i) writer.AddRecords(0, i % 2 ? b : a, {});
        CUsmWriter::Layout layout;
        std::vector<std::uint8_t> bytes = writer.Build(&layout);
        for (int i = 0; i < kRuns; ++i) {
            const std::size_t item = layout.rootTable + 4 + 12 * (1 + static_cast<std::size_t>(i));
            const std::uint32_t count = static_cast<std::uint32_t>(layout.rootTable - 10), offset = 10;
            for (int k = 0; k < 4; ++k) {
                bytes[item + 4 + k] = static_cast<std::uint8_t>(count >> (8 * k));
                bytes[item + 8 + k] = static_cast<std::uint8_t>(offset >> (8 * k));
            }
        }
        m_size = bytes.size();
        m_ready = m_folder.Write(kRunsName, bytes);
    }
    bool Ready() const { return m_ready; }
    std::string Path() const { return (m_folder.Path() / kRunsName).string(); }
    const std::filesystem::path& Folder() const { return m_folder.Path(); }
    std::size_t Size() const { return m_size; }

private:
    CBenchFolder m_folder;
    bool m_ready = false;
    std::size_t m_size = 0;
};

void BM_OpenRecordFileOfAMegabyteOfRuns(benchmark::State& state) {
    const RunsFile file;
    if (!file.Ready()) {
        state.SkipWithError("the record file could not be written");
        return;
    }
    // Opened by its name from inside its folder, as the engine opens a game's files.
    const CCurrentFolder here(file.Folder());
    for (auto _ : state) {
        CUSMFile usm;
        if (!usm.Open(kRunsName, CUSMFile::kModeRead)) {
            state.SkipWithError("the record file does not open");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Size()));
}
BENCHMARK(BM_OpenRecordFileOfAMegabyteOfRuns)->Unit(benchmark::kMillisecond);

void BM_ReadTheSameFileBytes(benchmark::State& state) {
    const RunsFile file;
    if (!file.Ready()) {
        state.SkipWithError("the record file could not be written");
        return;
    }
    ReadFileBytes(state, file.Path(), file.Size());
}
BENCHMARK(BM_ReadTheSameFileBytes)->Unit(benchmark::kMillisecond);

}  // namespace
