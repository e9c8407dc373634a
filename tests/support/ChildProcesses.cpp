/*
 * Forks one child per index to run work(i), then reaps every child and folds their exit codes into
 * one answer.
 */
#include "support/ChildProcesses.h"

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace testsupport {

bool RunInChildProcesses(int count, const std::function<bool(int)>& work) {
    std::vector<pid_t> children;
    bool all = true;
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(work(i) ? 0 : 1);
        if (child < 0) all = false;
        else children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        // waitpid comes first in the condition, so every child is still reaped after an earlier
        // failure.
        all = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
    }
    return all;
}

}  // namespace testsupport
