// The pieces of a throwaway database server for tests: a folder of its own,
// a free port on loopback, and the server's process, started and stopped by
// its PID with every wait bounded.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Whom a server runs as: the test's own user, or, when the tests run as
// root (which PostgreSQL refuses), a system account.
struct server_account {
    bool switch_user = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The account named `name`; false when there is none.
bool find_account(const char *name, server_account &account);

// A new folder under the system's temporary folder, owned by `account`,
// removed with everything in it.
class server_folder {
  public:
    server_folder(const char *prefix, const server_account &account);
    ~server_folder();
    server_folder(const server_folder &) = delete;
    server_folder &operator=(const server_folder &) = delete;

    const std::filesystem::path &path() const { return path_; }

    // Writes `content` to `name` in the folder, readable by its owner only.
    std::string write(const std::string &name, const std::string &content) const;

  private:
    std::filesystem::path path_;
    server_account account_;
};

// A TCP port on 127.0.0.1 that was free a moment ago (the OS picks it).
int free_loopback_port();

// The last `lines` lines of the file at `path`, for a message about a server
// that did not start.
std::string tail_of(const std::filesystem::path &path, int lines = 15);

// A random word of 24 hexadecimal digits, for a password.
std::string random_word();

// Runs `arguments` to its end as `account` with its output appended to
// `log`. Returns its exit status, or -1 when it outstayed `limit` and was
// killed.
int run_to_end(const std::vector<std::string> &arguments, const server_account &account,
               const std::filesystem::path &log, std::chrono::milliseconds limit);

// A server process, stopped when the object goes.
class server_process {
  public:
    server_process() = default;
    ~server_process() { stop(SIGKILL, std::chrono::seconds(5)); }
    server_process(const server_process &) = delete;
    server_process &operator=(const server_process &) = delete;

    // Starts `arguments` as `account`, output appended to `log`.
    void start(const std::vector<std::string> &arguments, const server_account &account,
               const std::filesystem::path &log);

    // Whether the process has not ended.
    bool running();

    // Sends `signal` to the process and waits up to `limit` for its end,
    // then kills it. Nothing when it is not running.
    void stop(int signal, std::chrono::milliseconds limit);

  private:
    pid_t pid_ = -1;
};

// Waits up to `limit`, checking `ready` every 50 ms while `process` runs.
// True once `ready` is.
template <typename Ready>
bool wait_until_ready(server_process &process, std::chrono::milliseconds limit, Ready &&ready) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && process.running()) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Starts a server with `launch(port)` on a free port of 127.0.0.1, kept in
// `port` (a port already there is tried first, so a restarted server keeps
// it). A port picked free may be taken by another suite before the server
// binds it: a launch that fails is followed by `stop()` and two more tries
// on other ports. False when none came up.
template <typename Launch, typename Stop>
bool launch_on_free_port(int &port, Launch &&launch, Stop &&stop) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0 || port == 0) port = free_loopback_port();
        if (launch()) return true;
        stop();
    }
    return false;
}
