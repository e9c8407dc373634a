// The engine's log lines written while the object lives (vyxLib::LogPrint and the console's lines
// that go through it), for tests that check what was reported.
#pragma once

#include <string>
#include <vector>

#include "engine/vyxLog.h"

namespace testsupport {

class LogCapture {
public:
    LogCapture() {
        vyxLib::SetLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { vyxLib::SetLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Has(const std::string& part) const { return Count(part) > 0; }
    int Count(const std::string& part) const {
        int n = 0;
        for (const std::string& line : lines) n += line.find(part) != std::string::npos;
        return n;
    }

    std::vector<std::string> lines;
};

}  // namespace testsupport
