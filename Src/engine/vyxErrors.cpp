#include "engine/vyxErrors.h"

#include <cstdio>

namespace vyxLib {

namespace {
std::string Describe(const char* file, int line, const std::string& message) {
    return std::string("File name..: ") + file + "\nLine number: " + std::to_string(line) +
           "\nMessage....: " + message;
}
std::string HexResult(std::int32_t hr) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "DirectX call failed [0x%08X]", static_cast<unsigned>(hr));
    return buf;
}
}  // namespace

Error::Error(const std::string& message, const char* file, int line)
    : std::runtime_error(Describe(file, line, message)), m_file(file), m_line(line) {}

ErrorDXFail::ErrorDXFail(std::int32_t hr, const char* file, int line) : Error(HexResult(hr), file, line), m_hr(hr) {}

ErrorInvalidParam::ErrorInvalidParam(const char* file, int line) : Error("Invalid parameter", file, line) {}

}  // namespace vyxLib
