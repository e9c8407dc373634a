// Remembers which reports were logged, so that a fault met again at every frame, at every call of a
// hook or at every object is logged once. At most `limit` reports are kept; past that nothing new is
// logged, so that a flood of distinct reports cannot grow it without end.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

class CLogOnce {
public:
    explicit CLogOnce(std::size_t limit = 256) : m_limit(limit) {}

    // True the first time `report` is seen while there is room for it.
    bool First(const std::string& report);

private:
    std::unordered_set<std::string> m_seen;
    std::size_t m_limit;
};
