/*
 * Builds the texts of the engine's exceptions, writes the multi-line error report to the log and
 * formats debugger traces. ErrorText gives every ErrorMessage its three labelled lines, with a
 * null file or message written as empty. ErrorDXFail's message is the DirectX name of its code.
 */
#include "engine/vyxErrors.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/vyxLog.h"
#include "engine/vyxScene.h"

namespace vyxLib {

namespace {

// Which groups of the error report are written; all of them, and nothing changes it.
constexpr unsigned char kReportLevel = 7;
constexpr std::size_t kTraceBufferSize = 2048;

std::string ErrorText(const char* file, int line, const char* message) {
    return std::string("File name..: ") + (file ? file : "") + "\nLine number: " + std::to_string(line) +
           "\nMessage....: " + (message ? message : "") + "\n";
}

const char* NameOrUnknown(HRESULT code) {
    const char* name = GetDXErrorName(code);
    return name ? name : "Unknown error";
}

}  // namespace

// The pure destructor still needs a body, because every derived destructor calls it.
GenericError::~GenericError() = default;

ErrorMessage::ErrorMessage(const char* file, int line, const char* message) : m_text(ErrorText(file, line, message)) {}

ErrorDXFail::ErrorDXFail(HRESULT code, const char* file, int line)
    : ErrorMessage(file, line, NameOrUnknown(code)), m_code(code) {}

ErrorInvalidParam::ErrorInvalidParam(const char* message, const char* file, int line)
    : ErrorMessage(file, line, message) {}

std::string GetLastErrorText() {
    const int code = errno;
    if (code == 0) return "No Error";
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in the buffer.
    return strerror_r(code, buffer, sizeof buffer);
}

void LogError(HRESULT code, const char* file, int line, const char* date, const char* time) {
    // The extended text names the last error as it was before this report touched anything.
    const int lastError = errno;
    CEngine* engine = GetEngine();
    // Without an engine nothing is logged, not even the code's name.
    if (!engine) return;
    // A code the table lacks is logged as its eight-digit hex value followed by "Unknown error".
    if (kReportLevel & 1) LogPrint("Error code [0x%08X] is: %s", static_cast<unsigned>(code), NameOrUnknown(code));
    if (kReportLevel & 3) {
        if (file)
            LogPrint("Source file name .........: %s", file);
        else
            LogPrint("Source file name .........: [Unknown]");
        if (line >= 0)
            LogPrint("Source line number .......: %d", line);
        else
            LogPrint("Source line number .......: [Unknown]");
        if (date)
            LogPrint("Source compiled at date ..: %s", date);
        else
            LogPrint("Source compiled at date ..: [Unknown]");
        if (time)
            LogPrint("Source compiled at time ..: %s", time);
        else
            LogPrint("Source compiled at time ..: [Unknown]");
    }
    if ((kReportLevel & 7) && lastError != 0) {
        // errno is restored because the LogPrint calls above may have changed it, and
        // GetLastErrorText reads errno itself.
        errno = lastError;
        const std::string text = GetLastErrorText();
        if (text.empty())
            LogPrint("There is no extended error information");
        else
            LogPrint("Extended error information: %s", text.c_str());
    }
}

void DebugTrace(const char* format, ...) {
    if (!format) return;
    char buffer[kTraceBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts longer output and still ends the buffer with a terminator, so a cut trace is
    // sent as a valid string.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    OutputDebugString(buffer);
}

}  // namespace vyxLib
