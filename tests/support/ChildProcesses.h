// Work done by several processes at once, for tests of what two engines do to one file together.
#pragma once

#include <functional>

namespace testsupport {

// Runs work(i) in `count` child processes at once, i from 0; true when every child's work answered
// true (a child that could not be made, or that ended otherwise, answers false).
bool RunInChildProcesses(int count, const std::function<bool(int)>& work);

}  // namespace testsupport
