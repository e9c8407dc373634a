// The file and process calls the engine makes, shaped like their Windows namesakes but taking and
// returning std::string, so that no caller sizes a buffer.
#pragma once

#include <functional>
#include <string>

namespace vyxPlatform {

// The process's current directory as an absolute path; empty when it cannot be read.
std::string GetCurrentDirectory();

// Resolves `path` on disk (see CPathResolver), then makes it absolute against the current directory,
// with "." and ".." folded away. False for an empty path, a script's path that the resolver refuses
// or an unreadable current directory.
bool GetFullPathName(const std::string& path, std::string& out);

// One folder (its parent must exist), through the resolver; true when it exists afterwards.
bool CreateDirectory(const std::string& path);

// A new empty file in the current directory (a script's temporary files stay in its game folder),
// made there so that no other program can take the name first; its name, or empty when none could
// be made.
std::string CreateTemporaryFile();

// Moves a file, never over an existing one (the move then fails); both paths through the resolver.
bool MoveFile(const std::string& from, const std::string& to);

// Where the system layer reports its failures (a refused write, a crash report). Each call carries one
// line without its line feed. The default writes to stderr; the engine points it at its console.
// An empty function restores the default.
void SetSystemLogHook(std::function<void(const std::string&)> hook);
void SystemLog(const std::string& line);

}  // namespace vyxPlatform
