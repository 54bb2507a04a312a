// Child processes for end-to-end tests: a program started with one of its
// outputs in a pipe, or a piece of the test run in a forked child so that
// a fatal end of the station link (which exits the process) can be watched
// from outside. Every wait is bounded; a child that outstays it is killed
// by its PID.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The status a waitpid() status stands for: the exit status, or 128 plus
// the number of the signal that ended the process.
inline int exit_code_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// Waits for `pid` up to `limit`, then kills it. Returns exit_code_of its
// status, or -1 when it had to be killed.
inline int wait_for_process(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return exit_code_of(status);
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Reads from `fd` until end of file, or (with `one_line`) until a line feed,
// which is not returned, or until `limit` has passed.
inline std::string read_from(int fd, std::chrono::milliseconds limit, bool one_line = false) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return text;
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return text;
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || (one_line && c == '\n')) return text;
        text += c;
    }
}

// Forks a child whose descriptor `redirected` (standard output or error)
// writes into a pipe; the parent gets the pipe's read end in `read_end`.
// Returns the child's PID in the parent and 0 in the child.
inline pid_t fork_with_pipe(int redirected, int *read_end) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(pipe_fds[1], redirected);
        return 0;
    }
    ::close(pipe_fds[1]);
    *read_end = pipe_fds[0];
    return pid;
}

// Starts the program `arguments[0]` with `arguments` as its argv and its
// `redirected` descriptor in a pipe, as fork_with_pipe. Returns its PID.
inline pid_t spawn_with_pipe(const std::vector<std::string> &arguments, int redirected,
                             int *read_end) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork_with_pipe(redirected, read_end);
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

struct child_result {
    int status = -1;    // exit status, 128 + signal, or -1 when killed for time
    std::string output; // what the child wrote on standard output
};

// Runs `body` in a forked child whose standard output is captured. A body
// that returns ends the child with status 0; one that calls exit() ends it
// with that status. The child is killed after `limit`.
inline child_result run_in_child(const std::function<void()> &body,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::fflush(stdout);
    int output = -1;
    const pid_t pid = fork_with_pipe(STDOUT_FILENO, &output);
    if (pid == 0) {
        body();
        std::fflush(stdout);
        ::_exit(0);
    }
    child_result result;
    result.output = read_from(output, limit);
    ::close(output);
    result.status = wait_for_process(pid, std::chrono::seconds(2));
    return result;
}
