// Fuzz input for readers that open files by path: the bytes in a file of a private temporary folder,
// removed with the folder when the input is done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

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
