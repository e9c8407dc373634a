// Whose paths the resolver is given. A script may name only what lies inside its game folder (the
// current directory); the engine's own files (the log, the settings, the archives, the registry
// store) are opened as the engine names them, also when a script's call led there.
#pragma once

namespace vyxPlatform {

class CPathScope {
public:
    // The paths given from here until the scope ends come from the script function `function`,
    // which the refusal line names.
    static CPathScope Script(const char* function);
    // The engine's own files, inside whatever scope is open.
    static CPathScope Engine();

    ~CPathScope();
    CPathScope(const CPathScope&) = delete;
    CPathScope& operator=(const CPathScope&) = delete;

    // The script function whose paths are being given, or null (no scope, or the engine's own).
    static const char* ScriptFunction();
    // True the first time it is asked within the innermost scope: one refusal line per call.
    static bool FirstRefusal();

private:
    explicit CPathScope(const char* function);

    const char* m_function;   // null for the engine's own files
    bool m_refused = false;
    CPathScope* m_outer;
};

}  // namespace vyxPlatform
