// Reading every entry of a 2,000-entry pak through the virtual file system, beside fopen/fread/fclose
// of the same bytes as loose files; and one name lookup in a 10,000-entry pak.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PakWriter.h"
#include "engine/vyxVirtualFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 2000;
constexpr int kLookupEntries = 10000;

// A scratch current directory holding "loose/fNNNN.bin" and a data.pak with "packed\fNNNN.bin"
// (other names, so that the disk-first lookup misses as it does for a shipped game).
class ArchiveFolder {
public:
    ArchiveFolder() {
        std::string pattern = (fs::temp_directory_path() / "pelagon-bench-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
        m_previous = fs::current_path();
        fs::current_path(m_path);
        fs::create_directory("loose");
        vyxWriters::CPakWriter pak;
        for (int i = 0; i < kEntries; ++i) {
            // 1 to 16 KB, like scripts and small models.
            std::string data(1024 + (i * 7919) % (15 * 1024), static_cast<char>('a' + i % 26));
            const std::string name = Name(i);
            pak.AddFile("packed\\" + name, data);
            std::FILE* f = std::fopen(("loose/" + name).c_str(), "wb");
            std::fwrite(data.data(), 1, data.size(), f);
            std::fclose(f);
            m_bytes += data.size();
        }
        for (int i = kEntries; i < kLookupEntries; ++i) pak.AddFile("lookup\\" + Name(i), "x");
        pak.Save("data.pak");
        // An installed game's folder last changed long ago, which lets the path resolver keep its
        // listing; a folder changed within the last second is read again on every miss.
        fs::last_write_time(m_path, fs::file_time_type::clock::now() - std::chrono::seconds(10));
        CVirtualFile::ResetArchivesForTests();
    }
    ~ArchiveFolder() {
        CVirtualFile::ResetArchivesForTests();
        fs::current_path(m_previous);
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    static std::string Name(int i) { return "f" + std::to_string(i) + ".bin"; }
    size_t Bytes() const { return m_bytes; }

private:
    fs::path m_path, m_previous;
    size_t m_bytes = 0;
};

ArchiveFolder& Folder() {
    static ArchiveFolder folder;
    return folder;
}

std::vector<std::string> Paths(const char* prefix) {
    std::vector<std::string> paths;
    for (int i = 0; i < kEntries; ++i) paths.push_back(prefix + ArchiveFolder::Name(i));
    return paths;
}

void BM_ReadAllPakEntries(benchmark::State& state) {
    Folder();
    const std::vector<std::string> paths = Paths("packed\\");
    std::vector<char> buffer(16 * 1024);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            CVirtualFile* file = CVirtualFile::Open(path.c_str(), "rb");
            benchmark::DoNotOptimize(CVirtualFile::Read(buffer.data(), 1, buffer.size(), file));
            CVirtualFile::Close(file);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Folder().Bytes()));
}
BENCHMARK(BM_ReadAllPakEntries)->Unit(benchmark::kMillisecond);

void BM_FreadAllLooseFiles(benchmark::State& state) {
    Folder();
    const std::vector<std::string> paths = Paths("loose/");
    std::vector<char> buffer(16 * 1024);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
            std::fclose(f);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Folder().Bytes()));
}
BENCHMARK(BM_FreadAllLooseFiles)->Unit(benchmark::kMillisecond);

void BM_LookupIn10000EntryPak(benchmark::State& state) {
    Folder();
    const std::string path = "Lookup\\" + ArchiveFolder::Name(kLookupEntries / 2);
    for (auto _ : state) benchmark::DoNotOptimize(CVirtualFile::ReadFromPak(path.c_str(), nullptr, nullptr));
}
BENCHMARK(BM_LookupIn10000EntryPak);

}  // namespace
