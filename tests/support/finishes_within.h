// Runs a piece of a test in a child process under a deadline, so that a
// reader that blocks or spins is killed and the test still ends.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// True when `body` ended within `limit` and the child exited with status 0
// (`body` may _exit(1) to report a failed check); a child past the limit is
// killed.
inline bool finishes_within(std::chrono::milliseconds limit, const std::function<void()> &body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
