// Little-endian byte building for the format writers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vyxWriters {

class CByteWriter {
public:
    void PutU8(std::uint8_t v) { m_bytes.push_back(v); }
    void PutU16(std::uint16_t v);
    void PutU32(std::uint32_t v);
    void PutI32(std::int32_t v) { PutU32(static_cast<std::uint32_t>(v)); }
    void PutF32(float v);
    void PutBytes(const void* data, std::size_t size);
    // The characters without a terminator; PutCString adds one.
    void PutString(const std::string& s) { PutBytes(s.data(), s.size()); }
    void PutCString(const std::string& s);
    // The text in a field of `size` bytes: cut to size - 1 characters, NUL-padded.
    void PutFixedString(const std::string& s, std::size_t size);
    void PutZeros(std::size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    // Overwrites four bytes already written (sizes and offsets known only later).
    void PatchU32(std::size_t at, std::uint32_t v);

    std::size_t Size() const { return m_bytes.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Writes the bytes to a file on disk (plain path, no resolver). False on failure.
bool SaveBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Reads a text description of a file line by line. Blank lines and '#' comments are skipped;
// `statement` gets each line's first word and the rest, and answers "" or why the line is wrong.
// False at the first wrong line, with "line N: why" in `error`.
bool ReadDescription(const std::string& text, std::string& error,
                     const std::function<std::string(const std::string& word, std::istringstream& rest)>& statement);

// The pelagon-tool commands' arguments "name=value" from `first` on; false (with a line on stderr
// naming the command) at the first one without '='.
bool SplitPairs(const std::vector<std::string>& args, std::size_t first, const char* command,
                std::vector<std::pair<std::string, std::string>>& pairs);
// A command's exit status after writing its output: 0, or 1 with a line on stderr.
int SavedStatus(bool saved, const char* command, const std::string& path);

// The next N numbers of a description line; false when fewer follow.
template <std::size_t N>
bool ReadFloats(std::istringstream& in, std::array<float, N>& out) {
    for (float& f : out)
        if (!(in >> f)) return false;
    return true;
}

}  // namespace vyxWriters
