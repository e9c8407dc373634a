#include "platform/system/vyxPathScope.h"

namespace vyxPlatform {

namespace {
// Scripts run on the main thread; the decoder and mixer threads open no script's paths.
thread_local CPathScope* t_innermost = nullptr;
}  // namespace

CPathScope::CPathScope(const char* function) : m_function(function), m_outer(t_innermost) { t_innermost = this; }

CPathScope::~CPathScope() { t_innermost = m_outer; }

CPathScope CPathScope::Script(const char* function) { return CPathScope(function ? function : "?"); }

CPathScope CPathScope::Engine() { return CPathScope(nullptr); }

const char* CPathScope::ScriptFunction() { return t_innermost ? t_innermost->m_function : nullptr; }

bool CPathScope::FirstRefusal() {
    if (!t_innermost || t_innermost->m_refused) return false;
    t_innermost->m_refused = true;
    return true;
}

}  // namespace vyxPlatform
