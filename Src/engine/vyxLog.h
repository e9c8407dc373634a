// The engine's log, which every subsystem writes to: the display that shows it (the console, which
// writes "log.txt" while DoLog is on) gets each line, else stderr.
#pragma once

#include <functional>
#include <string>

namespace vyxLib {
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A failure the user must see where the engine was started: logged, and written to stderr too.
void LogFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A count a script gave (steps, items, samples), at most `limit`: a larger one is logged as
// "<owner>: <what> <count> limited to <limit>" and comes back as the limit.
int LimitCount(int count, int limit, const char* owner, const char* what);

// The display that shows the log: the engine that owns the console sets it. It says whether it took
// the line (false sends the line to stderr); `failure` marks a line the user must see.
void SetLogDisplay(std::function<bool(const std::string& line, bool failure)> display);

// Hands every formatted line to `sink` instead of the default output; nullptr restores the default.
// Tests use it to read the log.
void SetLogSink(std::function<void(const std::string&)> sink);
}  // namespace vyxLib
