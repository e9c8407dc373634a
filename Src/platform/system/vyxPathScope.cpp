/*
 * Keeps a per-thread chain of path scopes: each constructor makes itself innermost and remembers
 * the one before, each destructor puts that one back, and Kind, Name and FirstRefusal read only
 * the innermost, falling back to the engine's.
 */
#include "platform/system/vyxPathScope.h"

namespace vyxPlatform {

namespace {
// Scripts run on the main thread; the decoder and mixer threads open no script's paths.
thread_local CPathScope* t_innermost = nullptr;
constexpr const char* kEngineName = "Engine";
}  // namespace

CPathScope::CPathScope(EKind kind, const char* name) : m_kind(kind), m_name(name), m_outer(t_innermost) {
    t_innermost = this;
}

// Scopes must end in reverse order of creation, or a dead scope becomes innermost again.
CPathScope::~CPathScope() { t_innermost = m_outer; }

// With copying deleted, the returned scope is built in the caller's variable itself, so the
// address registered stays valid.
CPathScope CPathScope::Script(const char* function) { return CPathScope(EKind::Script, function ? function : "?"); }

CPathScope CPathScope::Engine(const char* what) { return CPathScope(EKind::Engine, what ? what : kEngineName); }

CPathScope CPathScope::User() { return CPathScope(EKind::User, ""); }

CPathScope::EKind CPathScope::Kind() { return t_innermost ? t_innermost->m_kind : EKind::Engine; }

const char* CPathScope::Name() { return t_innermost ? t_innermost->m_name : kEngineName; }

bool CPathScope::FirstRefusal() {
    if (!t_innermost) return true;
    if (t_innermost->m_refused) return false;
    t_innermost->m_refused = true;
    return true;
}

}  // namespace vyxPlatform
