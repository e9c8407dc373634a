/*
 * Answers from one string set: false once it is full, otherwise whether the insertion added the
 * report.
 */
#include "engine/vyxLogOnce.h"

bool CLogOnce::First(const std::string& report) {
    if (m_seen.size() >= m_limit) return false;
    return m_seen.insert(report).second;
}
