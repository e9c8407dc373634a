// The engine's exceptions: failed Direct3D calls and invalid parameters, each carrying a three-line
// text ("File name..: ", "Line number: ", "Message....: "). Nothing in the engine catches them; they
// end in the crash reporter, which reads them as std::exception.
#pragma once

#include <exception>
#include <string>

#include "platform/window/vyxWindows.h"

namespace vyxLib {

class GenericError : public std::exception {
public:
    GenericError() = default;
    ~GenericError() override = 0;
};

class ErrorMessage : public GenericError {
public:
    const std::string& GetText() const { return m_text; }
    const char* what() const noexcept override { return m_text.c_str(); }

protected:
    ErrorMessage(const char* file, int line, const char* message);

private:
    std::string m_text;
};

class ErrorDXFail : public ErrorMessage {
public:
    ErrorDXFail(HRESULT code, const char* file, int line);
    HRESULT GetCode() const { return m_code; }

private:
    HRESULT m_code;
};

class ErrorInvalidParam : public ErrorMessage {
public:
    ErrorInvalidParam(const char* message, const char* file, int line);
};

// The DirectX name of an error code, the first one the table holds for it; null when it has none.
const char* GetDXErrorName(HRESULT code);
// The system's text for the thread's last error (errno), "No Error" when there is none.
std::string GetLastErrorText();
// The multi-line error report in the log: the code's name, the source place and the build time,
// and the extended error text when the thread has a last error.
void LogError(HRESULT code, const char* file, int line, const char* date, const char* time);
// Formats into a 2048-byte buffer (longer output is cut) and sends it to the debugger output.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The engine's source names in reports start at its source folder, whatever the build path.
constexpr const char* SourceName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (p[0] == 'S' && p[1] == 'r' && p[2] == 'c' && (p[3] == '/' || p[3] == '\\')) name = p;
    return name;
}

}  // namespace vyxLib

#define VYX_THROW_DX(hr) throw ::vyxLib::ErrorDXFail((hr), ::vyxLib::SourceName(__FILE__), __LINE__)
