// Saving and loading a Serialize store of 10,000 keys, beside writing and reading the same file with
// stdio, field by field as a store file is laid out. The store's save replaces its file atomically and
// durably; the bare write is measured both without and with the flush to the disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BenchFolder.h"
#include "script/vyxSerializeStore.h"

namespace {

constexpr int kKeys = 10000;

// The store and the pairs list are filled with the same keys in the same order. The store
// benchmarks use the store, and the bare benchmarks write the list.
class StoreFolder {
public:
    StoreFolder() {
        for (int i = 0; i < kKeys; ++i) {
            std::string key = "quest." + std::to_string(i) + ".state";
            // For i = 3, the key is "quest.3.state" and the value is "visited the reef 8 times,
            // found 3 shells" (3 * 7 % 13 = 8, 3 % 5 = 3).
            std::string value = "visited the reef " + std::to_string(i * 7 % 13) + " times, found " +
                                std::to_string(i % 5) + " shells";
            store.Write(key, value);
            pairs.emplace_back(std::move(key), std::move(value));
        }
    }
    // This returns an absolute path, so the bare benchmarks do not need to change the current
    // folder.
    std::string File(const char* name) const { return (m_folder.Path() / name).string(); }
    const std::filesystem::path& Path() const { return m_folder.Path(); }
    bool Ok() const { return m_folder.Ready(); }

    CSerializeStore store;
    std::vector<std::pair<std::string, std::string>> pairs;

private:
    CBenchFolder m_folder;
};

// The static builds the 10,000 pairs and the folder once, on first use, and every benchmark here
// shares them.
StoreFolder& Stores() {
    static StoreFolder folder;
    return folder;
}

// This writes the four bytes in host byte order. fwrite's result is not checked, so write errors
// surface only through fclose.
void PutI32(std::int32_t v, std::FILE* f) { std::fwrite(&v, 4, 1, f); }

// With `durable`, flushed to the disk before closing, as the store's own save is.
bool WriteBare(const std::string& path, const std::vector<std::pair<std::string, std::string>>& pairs,
               bool durable = false) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // The layout is: a pair count, then for each pair the key length, the value length, the key
    // bytes and the value bytes.
    PutI32(static_cast<std::int32_t>(pairs.size()), f);
    for (const auto& [key, value] : pairs) {
        PutI32(static_cast<std::int32_t>(key.size()), f);
        PutI32(static_cast<std::int32_t>(value.size()), f);
        std::fwrite(key.data(), 1, key.size(), f);
        std::fwrite(value.data(), 1, value.size(), f);
    }
    // fflush moves stdio's buffer to the system first, because fsync only flushes what the system
    // already holds. Without it, the buffered tail would not reach the disk. The || skips fsync if
    // fflush fails, and either failure closes the file and returns false.
    if (durable && (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0)) {
        std::fclose(f);
        return false;
    }
    // fclose writes any remaining buffered bytes, so a failed final write shows up in its result.
    return std::fclose(f) == 0;
}

// The engine keeps its stores in its game folder, the current directory.
void BM_SerializeFinalize(benchmark::State& state) {
    StoreFolder& folder = Stores();
    // The store's folder stays current for the whole benchmark, so "ours.sav" is created inside
    // the scratch folder.
    const CCurrentFolder here(folder.Path());
    for (auto _ : state)
        if (!folder.Ok() || !folder.store.Save("ours.sav")) state.SkipWithError("cannot write the store");
}
BENCHMARK(BM_SerializeFinalize)->Unit(benchmark::kMicrosecond);

void BM_SerializeFinalizeBareStdio(benchmark::State& state) {
    StoreFolder& folder = Stores();
    const std::string path = folder.File("bare.sav");
    for (auto _ : state)
        if (!folder.Ok() || !WriteBare(path, folder.pairs)) state.SkipWithError("cannot write the file");
}
BENCHMARK(BM_SerializeFinalizeBareStdio)->Unit(benchmark::kMicrosecond);

void BM_SerializeFinalizeBareStdioSynced(benchmark::State& state) {
    StoreFolder& folder = Stores();
    const std::string path = folder.File("bare-synced.sav");
    for (auto _ : state)
        if (!folder.Ok() || !WriteBare(path, folder.pairs, true)) state.SkipWithError("cannot write the file");
}
BENCHMARK(BM_SerializeFinalizeBareStdioSynced)->Unit(benchmark::kMicrosecond);

void BM_SerializeFetch(benchmark::State& state) {
    StoreFolder& folder = Stores();
    const CCurrentFolder here(folder.Path());
    const std::string path = "fetch.sav";
    // The file is saved once, before timing, so the loop measures loading alone.
    if (!folder.Ok() || !folder.store.Save(path)) {
        state.SkipWithError("cannot write the store");
        return;
    }
    CSerializeStore store;
    for (auto _ : state) {
        store.Load(path);
        benchmark::DoNotOptimize(store.Count());
    }
    // This is checked after the loop. A failed or partial load leaves Count different from 10,000.
    if (store.Count() != kKeys) state.SkipWithError("the store did not read back whole");
}
BENCHMARK(BM_SerializeFetch)->Unit(benchmark::kMicrosecond);

void BM_SerializeFetchBareStdio(benchmark::State& state) {
    StoreFolder& folder = Stores();
    const std::string path = folder.File("fetch-bare.sav");
    if (!folder.Ok() || !WriteBare(path, folder.pairs)) {
        state.SkipWithError("cannot write the file");
        return;
    }
    // key and value live outside the loop, so their capacity carries over between rounds and most
    // resizes need no allocation.
    std::string key, value;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot read the file");
            break;
        }
        // Each pair's two lengths are read with one fread of two 4-byte values.
        std::int32_t count = 0, lengths[2];
        // A file too short for the count reads as zero pairs, and the loop below does nothing.
        if (std::fread(&count, 4, 1, f) != 1) count = 0;
        // The loop stops at count pairs or at the first short read of lengths, so a truncated file
        // ends the round early.
        for (std::int32_t i = 0; i < count && std::fread(lengths, 4, 2, f) == 2; ++i) {
            key.resize(static_cast<size_t>(lengths[0]));
            value.resize(static_cast<size_t>(lengths[1]));
            benchmark::DoNotOptimize(std::fread(key.data(), 1, key.size(), f));
            benchmark::DoNotOptimize(std::fread(value.data(), 1, value.size(), f));
        }
        std::fclose(f);
    }
}
BENCHMARK(BM_SerializeFetchBareStdio)->Unit(benchmark::kMicrosecond);

}  // namespace
