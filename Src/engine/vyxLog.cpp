#include "engine/vyxLog.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "engine/vyxConsole.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"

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
    const std::string line = FormatV(format, args);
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

int LimitCount(int count, int limit, const char* owner, const char* what) {
    if (count <= limit) return count;
    LogPrint("%s: %s %d limited to %d", owner, what, count, limit);
    return limit;
}
}  // namespace vyxLib
