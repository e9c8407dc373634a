/*
 * Appends values to a growing byte vector, low byte first, and supplies shared helpers for the
 * tool commands: file saving, line-by-line description reading, name=value splitting and exit
 * status.
 */
#include "WriterUtil.h"

#include <cstdio>
#include <cstring>

namespace vyxWriters {

void CByteWriter::PutU16(std::uint16_t v) {
    PutU8(static_cast<std::uint8_t>(v));
    PutU8(static_cast<std::uint8_t>(v >> 8));
}

void CByteWriter::PutU32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) PutU8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void CByteWriter::PutF32(float v) {
    std::uint32_t bits;
    // The float's bit pattern goes out as a little-endian 32-bit value.
    std::memcpy(&bits, &v, 4);
    PutU32(bits);
}

void CByteWriter::PutBytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

void CByteWriter::PutCString(const std::string& s) {
    PutString(s);
    PutU8(0);
}

void CByteWriter::PutFixedString(const std::string& s, std::size_t size) {
    if (size == 0) return;
    // At least one zero always follows: "abcdef" in 4 bytes writes "abc" and one NUL, "ab" in 4
    // writes "ab" and two.
    const std::size_t n = s.size() < size ? s.size() : size - 1;
    PutBytes(s.data(), n);
    PutZeros(size - n);
}

void CByteWriter::PatchU32(std::size_t at, std::uint32_t v) {
    // at() throws std::out_of_range when the four bytes were not yet written.
    for (int i = 0; i < 4; ++i) m_bytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

bool SaveBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write; either failure returns false.
    return std::fclose(f) == 0 && ok;
}

bool ReadDescription(const std::string& text, std::string& error,
                     const std::function<std::string(const std::string& word, std::istringstream& rest)>& statement) {
    std::istringstream lines(text);
    std::string line;
    // Numbering counts blank and comment lines too, so errors match the text's own lines.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream in(line);
        std::string word;
        // Only a first word starting with '#' marks a comment.
        if (!(in >> word) || word[0] == '#') continue;
        const std::string why = statement(word, in);
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

bool SplitPairs(const std::vector<std::string>& args, std::size_t first, const char* command,
                std::vector<std::pair<std::string, std::string>>& pairs) {
    for (std::size_t i = first; i < args.size(); ++i) {
        // Split at the first '=', so values may hold '='; pairs added before a failure stay in
        // pairs.
        const std::size_t equals = args[i].find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "%s: [%s] is not name=value\n", command, args[i].c_str());
            return false;
        }
        pairs.emplace_back(args[i].substr(0, equals), args[i].substr(equals + 1));
    }
    return true;
}

int SavedStatus(bool saved, const char* command, const std::string& path) {
    if (saved) return 0;
    std::fprintf(stderr, "%s: cannot write %s\n", command, path.c_str());
    return 1;
}

}  // namespace vyxWriters
