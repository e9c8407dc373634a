/*
 * Makes a uniquely named folder under the system temp directory without changing the current
 * directory, writes and lists files in it, and removes everything on destruction.
 */
#include "support/OutsideFolder.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

OutsideFolder::OutsideFolder() {
    std::string pattern = (fs::temp_directory_path() / "pelagon-outside-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the string then holds the made folder's path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

OutsideFolder::~OutsideFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string OutsideFolder::Name() const { return fs::path(m_path).filename().string(); }

void OutsideFolder::Write(const std::string& relative, const std::string& content) const {
    std::ofstream(fs::path(m_path) / relative, std::ios::binary) << content;
}

std::vector<std::string> OutsideFolder::Files() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(m_path)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Only the file name is kept, not its subfolder, so equal names in two folders give two
        // entries; sorting makes the order independent of the directory walk.
        files.push_back(entry.path().filename().string() + "=" +
                        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace testsupport
