// Runs a built program to its end in a given working folder, with standard
// output and standard error captured in files, bounded in time.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "tarnsim_process.h"

struct program_result {
    int status;      // exit status, 128 + signal, or -1 when it had to be killed
    std::string out; // standard output
    std::string err; // standard error
};

// How the program's surroundings differ from the plain run.
struct program_setting {
    const char *stdout_path = nullptr; // standard output goes here instead (e.g. /dev/full)
    long file_size_limit = -1;         // no file can grow past this many bytes (a full disk)
};

inline program_result run_program(const std::filesystem::path &folder,
                                  const std::vector<std::string> &arguments,
                                  std::chrono::milliseconds limit = std::chrono::seconds(60),
                                  const program_setting &setting = {}) {
    const std::string out_path = (folder / ".stdout").string();
    const std::string err_path = (folder / ".stderr").string();
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(setting.stdout_path ? setting.stdout_path : out_path.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (setting.file_size_limit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
            rlimit size{static_cast<rlim_t>(setting.file_size_limit),
                        static_cast<rlim_t>(setting.file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    program_result result;
    result.status = pid > 0 ? wait_for_process(pid, limit) : -1;
    result.out = read_text_file(out_path);
    result.err = read_text_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return result;
}
