// Log output for code that has no console at hand: goes to the engine's console when one exists
// (it writes "log.txt" while DoLog is on), else to stderr.
#pragma once

namespace vyxLib {
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
