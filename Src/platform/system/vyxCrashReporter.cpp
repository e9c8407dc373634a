/*
 * Records fatal signals, uncaught exceptions and exceptions reported by the caller into crash.txt
 * in the working directory, plus a line to stderr or the log. Install saves the previous handlers,
 * warms up backtrace, sets an alternate stack and routes five signals and std::terminate here. The
 * signal path uses only raw descriptor writes, while the terminate and ReportException paths build
 * text with std::string. Every path sets the shared crashed flag and runs the registered cleanups,
 * which sit in a fixed table of atomic slots so the signal handler can read them.
 */
#include "platform/system/vyxCrashReporter.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <exception>
#include <iterator>

#include "platform/system/vyxSystem.h"

namespace vyxPlatform {

namespace {

constexpr const char* kReportFile = "crash.txt";
// The report is never written through a link: one planted in the game folder would have a crash
// truncate whatever it leads to. The signal handler cannot walk a path, so no link is followed at all.
constexpr int kReportFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
constexpr const char* kLinkRefusal = "crash.txt is a symbolic link: no report written\n";
constexpr int kMaxFrames = 64;

struct FatalSignal {
    int number;
    const char* name;
    const char* meaning;
};
// Used both to install the handlers and to name the signal in the report.
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV", "invalid memory access"},
    {SIGBUS, "SIGBUS", "bus error"},
    {SIGFPE, "SIGFPE", "arithmetic error"},
    {SIGILL, "SIGILL", "illegal instruction"},
    {SIGABRT, "SIGABRT", "abort"},
};
constexpr size_t kSignalCount = std::size(kFatalSignals);

// Once set, ReportException appends instead of truncating, so a later report follows the earlier
// one in the file.
volatile sig_atomic_t g_crashed = 0;
// Re-entry guard: a signal raised while the handler is reporting skips straight to the default
// action.
volatile sig_atomic_t g_inSignalHandler = 0;
bool g_installed = false;
// Saved by Install in kFatalSignals order and restored by ResetForTests.
struct sigaction g_previousActions[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
stack_t g_previousAltStack;
// Handlers run here, so that a stack overflow can still be reported.
alignas(16) char g_altStack[64 * 1024];

constexpr size_t kMaxCleanups = 8;
// Up to eight cleanup functions; a null slot is free.
std::atomic<void (*)()> g_cleanups[kMaxCleanups];

// Runs in the signal handler too: atomics and the cleanups' own device writes only.
void RunCleanups() {
    for (auto& slot : g_cleanups)
        if (void (*cleanup)() = slot.load()) cleanup();
}

std::function<void()>& OnCrash() {
    static std::function<void()> callback;
    return callback;
}

// --- signal context: open/write/close and the other async-signal-safe calls only ---

void WriteRaw(int fd, const char* text) {
    // Retries on EINTR but gives up on any other error or a zero-byte write, since nothing better
    // can be done from a signal handler.
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void WriteHex(int fd, uintptr_t value) {
    // Room for "0x", two digits per byte and the terminator. Digits are filled in backwards from
    // the end, so 255 becomes "0xff".
    char digits[2 + sizeof(uintptr_t) * 2 + 1];
    char* p = std::end(digits);
    *--p = '\0';
    do {
        *--p = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    *--p = 'x';
    *--p = '0';
    WriteRaw(fd, p);
}

void OnFatalSignal(int number, siginfo_t* info, void*) {
    if (!g_inSignalHandler) {
        g_inSignalHandler = 1;
        g_crashed = 1;
        const FatalSignal* sig = nullptr;
        for (const FatalSignal& s : kFatalSignals)
            if (s.number == number) sig = &s;
        // O_NOFOLLOW makes this fail with ELOOP when the name is a link, and that case is told on
        // stderr instead.
        const int fd = ::open(kReportFile, kReportFlags | O_TRUNC, 0644);
        if (fd < 0 && errno == ELOOP) WriteRaw(STDERR_FILENO, kLinkRefusal);
        if (fd >= 0) {
            WriteRaw(fd, "Fatal signal: ");
            WriteRaw(fd, sig ? sig->name : "unknown");
            WriteRaw(fd, " (");
            WriteRaw(fd, sig ? sig->meaning : "unknown");
            WriteRaw(fd, ")\n");
            // A positive si_code marks a kernel-generated signal, whose si_addr holds the faulting
            // address.
            if (info && number != SIGABRT && info->si_code > 0) {
                WriteRaw(fd, "Address: ");
                WriteHex(fd, reinterpret_cast<uintptr_t>(info->si_addr));
                WriteRaw(fd, "\n");
            }
            WriteRaw(fd, "\nStack trace:\n");
            // backtrace_symbols_fd writes straight to the descriptor without allocating, unlike
            // backtrace_symbols.
            void* frames[kMaxFrames];
            ::backtrace_symbols_fd(frames, ::backtrace(frames, kMaxFrames), fd);
            ::close(fd);
        }
        // Run after the report, so a second fault inside a cleanup meets the re-entry guard with
        // crash.txt already written.
        RunCleanups();
        WriteRaw(STDERR_FILENO, "Fatal signal ");
        WriteRaw(STDERR_FILENO, sig ? sig->name : "unknown");
        WriteRaw(STDERR_FILENO, fd >= 0 ? ": crash.txt written\n" : ": no crash.txt\n");
    }
    // End the process the way the signal would have.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

// --- ordinary context ---

std::string StackTrace() {
    // Ordinary-context trace with demangled names; it falls back to raw addresses when
    // backtrace_symbols returns null.
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    char** symbols = ::backtrace_symbols(frames, count);
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "  #" + std::to_string(i) + " ";
        if (symbols) {
            out += CCrashReporter::DescribeFrame(symbols[i]);
        } else {
            char address[2 + sizeof(void*) * 2 + 1];
            std::snprintf(address, sizeof address, "%p", frames[i]);
            out += address;
        }
        out += '\n';
    }
    std::free(symbols);
    return out;
}

// False (logged) when the report could not be written.
bool WriteReport(const std::string& headline, bool append) {
    // Appends when an earlier report exists so that it is kept; otherwise the file is truncated.
    const int fd = ::open(kReportFile, kReportFlags | (append ? O_APPEND : O_TRUNC), 0644);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!f) {
        // The log line drops the refusal text's trailing newline.
        if (errno == ELOOP)
            SystemLog(std::string(kLinkRefusal, std::strlen(kLinkRefusal) - 1));
        else
            SystemLog("Could not write crash.txt: " + std::string(std::strerror(errno)));
        if (fd >= 0) ::close(fd);
        return false;
    }
    const std::string report = headline + "\n\nStack trace:\n" + StackTrace() + (append ? "\n" : "");
    std::fwrite(report.data(), 1, report.size(), f);
    std::fclose(f);
    return true;
}

std::string Written(bool written) { return written ? " (crash.txt written)" : ""; }

void RestoreDefault(int number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}

// Rethrowing the current exception is how its message is reached; with no active exception, the
// default headline stands.
[[noreturn]] void OnTerminate() {
    std::string headline = "Terminated without an exception";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            headline = std::string("Uncaught exception: ") + e.what();
        } catch (...) {
            headline = "Uncaught exception of unknown type";
        }
    }
    // Always truncates, so a terminate starts a fresh report even after an earlier
    // ReportException.
    const bool written = WriteReport(headline, false);
    g_crashed = 1;
    RunCleanups();
    SystemLog(headline + Written(written));
    // The abort below must not overwrite this report with a bare SIGABRT one.
    RestoreDefault(SIGABRT);
    std::abort();
}

}  // namespace

void CCrashReporter::Install(std::function<void()> onCrash) {
    // The callback is replaced on every call, but the handlers are installed only the first time.
    OnCrash() = std::move(onCrash);
    if (g_installed) return;
    g_installed = true;

    // backtrace loads its unwinder on first use, which is not safe inside a signal handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    // The previous alternate stack is saved so that ResetForTests can restore it.
    stack_t stack {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, &g_previousAltStack);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    // SA_ONSTACK runs the handler on g_altStack, and SA_SIGINFO supplies the siginfo read for the
    // fault address.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kFatalSignals[i].number, &action, &g_previousActions[i]);
    g_previousTerminate = std::set_terminate(OnTerminate);
}

void CCrashReporter::ReportException(const char* what) {
    const std::string headline = std::string("Exception: ") + (what ? what : "(no message)");
    // The report is written before g_crashed is set, so the first report truncates crash.txt and
    // later ones append.
    SystemLog(headline + Written(WriteReport(headline, g_crashed != 0)));
    g_crashed = 1;
    RunCleanups();
    // Only this path calls the onCrash callback; the signal and terminate paths run the cleanups
    // alone.
    if (const auto& callback = OnCrash()) {
        try {
            callback();
        } catch (...) {
            SystemLog("The crash handler itself threw an exception");
        }
    }
}

bool CCrashReporter::HasCrashed() { return g_crashed != 0; }

void CCrashReporter::AddCleanup(void (*cleanup)()) {
    if (!cleanup) return;
    // Adding a function already present does nothing. Otherwise it takes the first empty slot by
    // compare-exchange, so two concurrent adds cannot claim the same slot.
    for (auto& slot : g_cleanups)
        if (slot.load() == cleanup) return;
    for (auto& slot : g_cleanups) {
        void (*expected)() = nullptr;
        if (slot.compare_exchange_strong(expected, cleanup)) return;
    }
    // Reached when all eight slots are taken.
    SystemLog("Too many crash cleanups: one is left out");
}

void CCrashReporter::RemoveCleanup(void (*cleanup)()) {
    // Clears every slot that holds this function and leaves the others untouched.
    for (auto& slot : g_cleanups) {
        void (*expected)() = cleanup;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

// Puts back the saved handlers and flags but leaves the cleanup table as it is.
void CCrashReporter::ResetForTests() {
    if (g_installed) {
        for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kFatalSignals[i].number, &g_previousActions[i], nullptr);
        std::set_terminate(g_previousTerminate);
        ::sigaltstack(&g_previousAltStack, nullptr);
        g_installed = false;
    }
    OnCrash() = nullptr;
    g_crashed = 0;
    g_inSignalHandler = 0;
}

// Demangles the name between '(' and the next '+' or ')' in a backtrace_symbols line, so
// bin(_Z3foov+0x1a) becomes bin(foo()+0x1a). A line with no name, such as bin(+0x1a), or one that
// fails to demangle, comes back unchanged.
std::string CCrashReporter::DescribeFrame(const char* symbol) {
    if (!symbol) return {};
    const std::string line(symbol);
    const size_t open = line.find('(');
    if (open == std::string::npos) return line;
    const size_t end = line.find_first_of("+)", open + 1);
    if (end == std::string::npos || end == open + 1) return line;
    const std::string mangled = line.substr(open + 1, end - open - 1);
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !demangled) {
        std::free(demangled);
        return line;
    }
    std::string out = line.substr(0, open + 1) + demangled + line.substr(end);
    std::free(demangled);
    return out;
}

}  // namespace vyxPlatform
