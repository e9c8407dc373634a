// Linked into the sanitized engine alone, for a clean run to end with exit status 0.

// The system's D-Bus and fontconfig libraries keep a few allocations of their own until the process
// ends; LeakSanitizer would fail every clean run over them. Only what is allocated inside those two
// libraries is passed over.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n";
}

// The GL loader unloads its driver when the last display goes (the offscreen window does, at exit).
// What the driver still held then is reachable only from the unloaded driver's own data, which
// LeakSanitizer no longer scans, so it reported those blocks as leaks of an unknown module. Keeping
// every library mapped until the process ends lets it see them held, and name the frames of a real
// leak inside one. The engine is linked with -rdynamic, so this replaces the C library's dlclose for
// the libraries too.
extern "C" int dlclose(void*) {
    return 0;
}
