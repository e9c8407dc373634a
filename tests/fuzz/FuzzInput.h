// Fuzz input for readers that open files by path: the bytes in a file of a private temporary folder,
// removed with the folder when the input is done. And the process set-up targets share: a private
// current folder, and no log output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "engine/vyxLog.h"
#include "platform/system/vyxSystem.h"
#include "platform/window/vyxWindows.h"

namespace fuzzsupport {

// Makes a private temporary folder the process's current one for good (readers that look for
// "data.pak" or write "log.txt" work there); it is removed when the process ends. Once per process.
inline void EnterScratchFolder() {
    // Kept until the very end: the removal at exit runs after every static has gone.
    static const std::string* folder = [] {
        auto* path = new std::string((std::filesystem::temp_directory_path() / "pelagon-fuzz-XXXXXX").string());
        if (!mkdtemp(path->data()) || chdir(path->c_str()) != 0) std::abort();
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(*folder, error);
        });
        return path;
    }();
}

// Log lines, system log lines and message boxes go nowhere: a fuzzer runs fast and its output stays
// its own.
inline void Quiet() {
    vyxLib::SetLogSink([](const std::string&) {});
    vyxPlatform::SetSystemLogHook([](const std::string&) {});
    vyxPlatform::SetMessageBoxSink([](const char*, const char*) {});
}

// Writes the bytes to a file of the current folder (plain path), replacing what was there.
inline void WriteFile(const std::string& name, std::string_view bytes) {
    if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

class InputFile {
public:
    InputFile(const std::uint8_t* data, std::size_t size, const std::string& extension) {
        std::string folder = (std::filesystem::temp_directory_path() / "pelagon-fuzz-XXXXXX").string();
        if (mkdtemp(folder.data())) m_folder = folder;
        m_path = m_folder + "/input." + extension;
        if (std::FILE* f = std::fopen(m_path.c_str(), "wb")) {
            if (size) std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    ~InputFile() {
        std::error_code error;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, error);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& Path() const { return m_path; }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_path;
};

}  // namespace fuzzsupport
