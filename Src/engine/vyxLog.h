// Log output for code that has no console at hand: goes to the engine's console when one exists
// (it writes "log.txt" while DoLog is on), else to stderr.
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

// Hands every formatted line to `sink` instead of the default output; nullptr restores the default.
// Tests use it to read the log.
void SetLogSink(std::function<void(const std::string&)> sink);
}  // namespace vyxLib
