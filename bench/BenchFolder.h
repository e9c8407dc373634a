// Scratch folders for the benchmarks. Benchmarks run in any order in one process: none moves the
// current directory for longer than its own run (CCurrentFolder), and every file written is checked.
#pragma once

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/vyxVirtualFile.h"

// Appends a little-endian 32-bit word to a file being built in memory.
inline void PutLe32(std::vector<std::uint8_t>& bytes, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A temporary folder, empty when made and removed with the object; Ready() is false when it could
// not be made.
class CBenchFolder {
public:
    CBenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelagon-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~CBenchFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;

    bool Ready() const { return !m_path.empty(); }
    const std::filesystem::path& Path() const { return m_path; }

    // Writes the bytes to a file below the folder, making its folders; false when that fails.
    bool Write(const std::string& relative, const void* data, std::size_t size) const {
        if (!Ready()) return false;
        const std::filesystem::path file = m_path / relative;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) return false;
        const bool written = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && written;
    }
    bool Write(const std::string& relative, const std::string& text) const {
        return Write(relative, text.data(), text.size());
    }
    bool Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
        return Write(relative, bytes.data(), bytes.size());
    }

    // Dates the folder's last change well back, as an installed game's is: the path resolver then
    // keeps its listing (a folder changed within the last second is listed again on every miss).
    void Settle() const {
        std::error_code ignored;
        std::filesystem::last_write_time(
            m_path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10), ignored);
    }

private:
    std::filesystem::path m_path;
};

// The folder made the current directory while the object lives, the archive tables read afresh on
// the way in and out; Entered() is false (and nothing changed) when it could not be entered.
class CCurrentFolder {
public:
    explicit CCurrentFolder(const std::filesystem::path& folder) {
        std::error_code error;
        m_previous = std::filesystem::current_path(error);
        if (error || folder.empty()) return;
        std::filesystem::current_path(folder, error);
        m_entered = !error;
        if (m_entered) CVirtualFile::ResetArchivesForTests();
    }
    ~CCurrentFolder() {
        if (!m_entered) return;
        CVirtualFile::ResetArchivesForTests();
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    CCurrentFolder(const CCurrentFolder&) = delete;
    CCurrentFolder& operator=(const CCurrentFolder&) = delete;

    bool Entered() const { return m_entered; }

private:
    std::filesystem::path m_previous;
    bool m_entered = false;
};

// A scratch folder made current while the object lives: where a benchmark's engine writes its log.
class CWorkFolder {
public:
    CWorkFolder() : m_here(m_folder.Path()) {}
    bool Ready() const { return m_folder.Ready() && m_here.Entered(); }
    const CBenchFolder& Folder() const { return m_folder; }

private:
    CBenchFolder m_folder;
    CCurrentFolder m_here;
};

// The floor of every load: each round opens the file, reads its `size` bytes and closes it.
inline void ReadFileBytes(benchmark::State& state, const std::string& path, std::size_t size) {
    std::vector<char> bytes(size);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("the file went away");
            return;
        }
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
