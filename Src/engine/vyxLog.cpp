#include "engine/vyxLog.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "engine/vyxConsole.h"
#include "engine/vyxScene.h"

namespace vyxLib {
namespace {
std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}
}  // namespace

void SetLogSink(std::function<void(const std::string&)> sink) { Sink() = std::move(sink); }

void LogPrint(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string line;
    if (length > 0) {
        line.resize(static_cast<size_t>(length));
        std::vsnprintf(line.data(), line.size() + 1, format, args);
    }
    va_end(args);

    if (Sink()) {
        Sink()(line);
        return;
    }
    if (CEngine* engine = GetEngine(); engine && engine->GetConsole()) {
        engine->GetConsole()->PrintText(line);
        return;
    }
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}
}  // namespace vyxLib
