/*
 * Sends each formatted line to one output: a sink that is set takes it alone, otherwise the
 * display, and stderr when there is no display or the display does not take the line.
 */
#include "engine/vyxLog.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "engine/vyxStringUtil.h"

namespace vyxLib {
namespace {
// Function-local statics are built on first use, so a sink or display can be set before any line
// is logged.
std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

std::function<bool(const std::string&, bool)>& Display() {
    static std::function<bool(const std::string&, bool)> display;
    return display;
}

void Emit(const std::string& line, bool failure) {
    if (Sink()) {
        Sink()(line);
        return;
    }
    // The failure flag reaches only the display; the sink is given the line alone.
    if (Display() && Display()(line, failure)) return;
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

void EmitFormatted(const char* format, va_list args, bool failure) {
    // A null format emits nothing.
    if (format) Emit(FormatV(format, args), failure);
}
}  // namespace

void SetLogDisplay(std::function<bool(const std::string&, bool)> display) { Display() = std::move(display); }

void SetLogSink(std::function<void(const std::string&)> sink) { Sink() = std::move(sink); }

void LogPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    EmitFormatted(format, args, false);
    va_end(args);
}

void LogFailure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    EmitFormatted(format, args, true);
    va_end(args);
}

int LimitCount(int count, int limit, const char* owner, const char* what) {
    if (count <= limit) return count;
    // For example, LimitCount(500, 256, "rain", "drops") logs "rain: drops 500 limited to 256" and
    // returns 256.
    LogPrint("%s: %s %d limited to %d", owner, what, count, limit);
    return limit;
}
}  // namespace vyxLib
