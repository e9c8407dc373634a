// Linked into the sanitized engine alone. The system's D-Bus and fontconfig libraries keep a few
// allocations of their own until the process ends; LeakSanitizer would fail every clean run over them.
// Only what is allocated inside those two libraries is passed over.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n";
}
