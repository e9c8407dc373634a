// The file and process calls the engine makes, shaped like their Windows namesakes but taking and
// returning std::string, so that no caller sizes a buffer.
#pragma once

#include <functional>
#include <string>

namespace vyxPlatform {

// The process's current directory as an absolute path; empty when it cannot be read.
std::string GetCurrentDirectory();

// Resolves `path` on disk (see CPathResolver), then makes it absolute against the current directory,
// with "." and ".." folded away. False for an empty path or an unreadable current directory.
bool GetFullPathName(const std::string& path, std::string& out);

// Where the system layer reports its failures (a refused write, a crash report). Each call carries one
// line without its line feed. The default writes to stderr; the engine points it at its console.
// An empty function restores the default.
void SetSystemLogHook(std::function<void(const std::string&)> hook);
void SystemLog(const std::string& line);

}  // namespace vyxPlatform
