// Records a crash in "crash.txt" in the current directory, never through a symbolic link (a link is
// refused with a line): what went wrong and the stack at that point.
// Three ways in: a C++ exception caught at the frame boundary (the program goes on, idle), an exception
// that escapes everything (std::terminate), and a fatal signal (the process ends with that signal).
#pragma once

#include <functional>
#include <string>

namespace vyxPlatform {

class CCrashReporter {
public:
    // Installs the fatal-signal handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and the terminate
    // handler. `onCrash` runs after a reported exception (hide the window, show the cursor); it never
    // runs from a signal handler, where only async-signal-safe calls are allowed. Installing again only
    // replaces `onCrash`.
    static void Install(std::function<void()> onCrash);
    // For an exception caught around a message-pump pass: writes the report, marks the crash and runs
    // `onCrash`, then returns. Later reports are appended, so the first cause stays on top.
    static void ReportException(const char* what);
    static bool HasCrashed();
    // Functions that put back what the program changed outside itself (the mixer volumes), run on every
    // crash path once the report is written. They also run inside the fatal-signal handler, so they may
    // only write to devices: no allocation, no locks. At most eight; adding one twice keeps one.
    static void AddCleanup(void (*cleanup)());
    static void RemoveCleanup(void (*cleanup)());
    // Puts back the handlers that were there before Install and forgets the crash.
    static void ResetForTests();
    // One stack-trace line as backtrace_symbols gives it ("module(symbol+0x1f) [0x...]"), with a
    // mangled C++ symbol demangled.
    static std::string DescribeFrame(const char* symbol);
};

}  // namespace vyxPlatform
