// Runs headless Chromium on a page, bounded in time: the browser and the
// processes it starts are one process group, killed together (by the
// group's id) when the time is up.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

constexpr const char *chromium_path = "/usr/bin/chromium";

struct browser_result {
    int status = -1; // exit status, 128 + signal, or -1 when killed for time
    std::string out;
    std::string err;
};

inline std::string whole_file(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs Chromium with the options every run here needs, then `extra`, on
// `url`. Its profile is a new folder inside `scratch`, and output goes to
// files there.
inline browser_result run_chromium(const std::filesystem::path &scratch,
                                   const std::vector<std::string> &extra, const std::string &url,
                                   std::chrono::seconds limit = std::chrono::seconds(90)) {
    static int runs = 0;
    const std::filesystem::path profile = scratch / ("profile-" + std::to_string(++runs));
    std::filesystem::create_directories(profile);
    std::vector<std::string> arguments = {chromium_path,
                                          "--headless",
                                          "--disable-gpu",
                                          "--disable-quic",
                                          "--no-first-run",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "--enable-logging=stderr",
                                          "--v=0",
                                          "--user-data-dir=" + profile.string()};
    // The browser's sandbox refuses to run as root; as anyone else it stays.
    if (::geteuid() == 0) arguments.push_back("--no-sandbox");
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(url);

    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string out_path = (scratch / "browser.out").string();
    const std::string err_path = (scratch / "browser.err").string();

    browser_result result;
    const pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        ::setpgid(0, 0);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || none < 0) ::_exit(126);
        ::dup2(none, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid); // also here, so the group exists before any kill
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Whatever the browser left running in its group goes with it.
    ::kill(-pid, SIGKILL);
    if (!ended)
        ::waitpid(pid, &status, 0);
    else if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    result.out = whole_file(out_path);
    result.err = whole_file(err_path);
    return result;
}
