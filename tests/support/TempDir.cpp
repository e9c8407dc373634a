/*
 * Creates a unique folder under the system temp directory and makes it the current directory,
 * remembering the old one; paths given to the methods are joined onto the folder.
 */
#include "support/TempDir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "pelagon-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    m_previous = fs::current_path().string();
    fs::current_path(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The old directory is restored first so the folder removed is not the working one; error
    // codes keep the destructor from throwing.
    fs::current_path(m_previous, ec);
    fs::remove_all(m_path, ec);
}

void TempDir::Write(const std::string& relative, const std::string& content) const {
    const fs::path p = fs::path(m_path) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

std::string TempDir::Read(const std::string& relative) const {
    std::ifstream in(fs::path(m_path) / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDir::Exists(const std::string& relative) const { return fs::exists(fs::path(m_path) / relative); }

}  // namespace testsupport
