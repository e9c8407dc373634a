// A temporary folder that a test works in: created empty, made the current directory while the
// object lives, removed afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Bytes a writer made, as the content of a file.
inline std::string AsText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes a file (folders below the temp dir are created) relative to the temp dir.
    void Write(const std::string& relative, const std::string& content) const;
    // Reads a file relative to the temp dir; empty when missing.
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::string m_path;
    std::string m_previous;
};

}  // namespace testsupport
