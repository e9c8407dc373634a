// Reading every entry of a 2,000-entry pak through the virtual file system, beside fopen/fread/fclose
// of the same bytes as loose files; and one name lookup in a 10,000-entry pak.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "PakWriter.h"
#include "files/vyxVirtualFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 2000;
constexpr int kLookupEntries = 10000;

// A scratch folder holding "loose/fNNNN.bin" and a data.pak with "packed\\fNNNN.bin" (other names,
// so that the disk-first lookup misses as it does for a shipped game). The benchmarks work in it.
class ArchiveFolder {
public:
    ArchiveFolder() {
        vyxWriters::CPakWriter pak;
        for (int i = 0; i < kEntries; ++i) {
            // 1 to 16 KB, like scripts and small models.
            std::string data(1024 + (i * 7919) % (15 * 1024), static_cast<char>('a' + i % 26));
            const std::string name = Name(i);
            pak.AddFile("packed\\" + name, data);
            m_ready = m_folder.Write("loose/" + name, data) && m_ready;
            m_bytes += data.size();
        }
        for (int i = kEntries; i < kLookupEntries; ++i) pak.AddFile("lookup\\" + Name(i), "x");
        m_ready = m_folder.Write("data.pak", pak.Build()) && m_ready;
        m_folder.Settle();
    }
    static std::string Name(int i) { return "f" + std::to_string(i) + ".bin"; }
    size_t Bytes() const { return m_bytes; }
    bool Ready() const { return m_ready; }
    const fs::path& Path() const { return m_folder.Path(); }

private:
    CBenchFolder m_folder;
    bool m_ready = m_folder.Ready();
    size_t m_bytes = 0;
};

ArchiveFolder& Archives() {
    static ArchiveFolder folder;
    return folder;
}

std::vector<std::string> Paths(const char* prefix) {
    std::vector<std::string> paths;
    for (int i = 0; i < kEntries; ++i) paths.push_back(prefix + ArchiveFolder::Name(i));
    return paths;
}

// False (the benchmark skipped) when the folder made current for its run is not there.
bool Usable(benchmark::State& state, const CCurrentFolder& here) {
    if (Archives().Ready() && here.Entered()) return true;
    state.SkipWithError("the archive folder could not be written");
    return false;
}

void BM_ReadAllPakEntries(benchmark::State& state) {
    const CCurrentFolder here(Archives().Path());
    if (!Usable(state, here)) return;
    const std::vector<std::string> paths = Paths("packed\\");
    std::vector<char> buffer(16 * 1024);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            CVirtualFile* file = CVirtualFile::Open(path.c_str(), "rb");
            benchmark::DoNotOptimize(CVirtualFile::Read(buffer.data(), 1, buffer.size(), file));
            CVirtualFile::Close(file);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Archives().Bytes()));
}
BENCHMARK(BM_ReadAllPakEntries)->Unit(benchmark::kMillisecond);

void BM_FreadAllLooseFiles(benchmark::State& state) {
    const CCurrentFolder here(Archives().Path());
    if (!Usable(state, here)) return;
    const std::vector<std::string> paths = Paths("loose/");
    std::vector<char> buffer(16 * 1024);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) {
                state.SkipWithError("a loose file is missing");
                return;
            }
            benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
            std::fclose(f);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Archives().Bytes()));
}
BENCHMARK(BM_FreadAllLooseFiles)->Unit(benchmark::kMillisecond);

void BM_LookupIn10000EntryPak(benchmark::State& state) {
    const CCurrentFolder here(Archives().Path());
    if (!Usable(state, here)) return;
    const std::string path = "Lookup\\" + ArchiveFolder::Name(kLookupEntries / 2);
    for (auto _ : state) benchmark::DoNotOptimize(CVirtualFile::ReadFromPak(path.c_str(), nullptr, nullptr));
}
BENCHMARK(BM_LookupIn10000EntryPak);

}  // namespace
