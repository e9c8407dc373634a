// The engine's exceptions: failed Direct3D calls and invalid parameters, with their source place.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vyxLib {

class Error : public std::runtime_error {
public:
    Error(const std::string& message, const char* file, int line);
    const char* File() const { return m_file; }
    int Line() const { return m_line; }

private:
    const char* m_file;
    int m_line;
};

class ErrorDXFail : public Error {
public:
    ErrorDXFail(std::int32_t hr, const char* file, int line);
    std::int32_t Result() const { return m_hr; }

private:
    std::int32_t m_hr;
};

class ErrorInvalidParam : public Error {
public:
    ErrorInvalidParam(const char* file, int line);
};

}  // namespace vyxLib

#define VYX_THROW_DX(hr) throw ::vyxLib::ErrorDXFail((hr), __FILE__, __LINE__)
