// Whose paths the resolver is given. Every path is kept in the game folder (the current directory)
// unless a scope says it is the user's: a script's, and the engine's own files (the log, the
// settings, the console font, the archives, recordings), at start-up as much as during a call.
#pragma once

namespace vyxPlatform {

class CPathScope {
public:
    enum class EKind {
        Script,   // a script function's paths: absolute ones are refused
        Engine,   // the engine's own files, also without any scope: an absolute path into the folder is admitted
        User,     // the user's own files (the registry store, a tool's command line): nothing is refused
    };

    // The paths given from here until the scope ends come from the script function `function`,
    // which the refusal line names.
    static CPathScope Script(const char* function);
    // The engine's own files, named `what` in a refusal line, inside whatever scope is open.
    static CPathScope Engine(const char* what);
    // Files the user keeps outside any game folder.
    static CPathScope User();

    ~CPathScope();
    CPathScope(const CPathScope&) = delete;
    CPathScope& operator=(const CPathScope&) = delete;

    // The innermost scope's kind and name; without a scope, the engine's, named "Engine".
    static EKind Kind();
    static const char* Name();
    // True the first time it is asked within the innermost scope: one refusal line per call.
    // Without a scope every refusal is told.
    static bool FirstRefusal();

private:
    CPathScope(EKind kind, const char* name);

    EKind m_kind;
    const char* m_name;
    bool m_refused = false;
    CPathScope* m_outer;
};

}  // namespace vyxPlatform
