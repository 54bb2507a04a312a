// tarnsim for end-to-end tests: start it on an image, talk to the pty it
// prints, stop it by its PID, read its transfer log and memory dump.
//
//   tarnsim_process sim("outdoor temperature -3.5\n", {"--pace"});
//   station_handle line = open_weatherstation(sim.device().c_str());
//   ...
//   EXPECT_EQ(sim.stop(), 0);
//   sim.log();  sim.dump();
//
// Every file (image, log, dump) lives in a temporary folder of the process
// object, removed with it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/child_process.h"
#include "platform/unique_fd.h"

#ifndef TARNSIM_PATH
#error "TARNSIM_PATH must name the tarnsim executable"
#endif

// A folder under the system's temporary folder, removed with its contents.
class temp_folder {
  public:
    temp_folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "skytarn-e2e-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~temp_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_folder(const temp_folder &) = delete;
    temp_folder &operator=(const temp_folder &) = delete;

    const std::filesystem::path &path() const { return path_; }

    // Writes `content` to `name` in the folder; returns its path.
    std::string write(const std::string &name, const std::string &content) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
        return file.string();
    }

  private:
    std::filesystem::path path_;
};

inline std::string read_text_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class tarnsim_process {
  public:
    // Starts tarnsim with `image_text` as its image and `flags` after it,
    // logging to log_path() and dumping to dump_path(). Returns once tarnsim
    // has printed the slave's path; throws std::runtime_error when it ends
    // or stays silent for 10 seconds instead.
    explicit tarnsim_process(const std::string &image_text,
                             const std::vector<std::string> &flags = {}) {
        image_path_ = folder_.write("station.img", image_text);
        log_path_ = (folder_.path() / "transfers.log").string();
        dump_path_ = (folder_.path() / "memory.img").string();
        std::vector<std::string> arguments = {TARNSIM_PATH, "--image", image_path_, "--log",
                                              log_path_,    "--dump",  dump_path_};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        start(arguments);
    }

    ~tarnsim_process() { stop(); }

    tarnsim_process(const tarnsim_process &) = delete;
    tarnsim_process &operator=(const tarnsim_process &) = delete;

    // The pty slave that the station answers on.
    const std::string &device() const { return device_; }
    pid_t pid() const { return pid_; }

    // True while tarnsim has not ended.
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = exit_code_of(status);
            pid_ = -1;
            return false;
        }
        return true;
    }

    // Sends `signal_number` and waits (10 s at most) for tarnsim to end.
    // Returns its exit status (128 + signal when a signal ended it); later
    // calls return the same status without sending anything.
    int stop(int signal_number = SIGTERM) {
        if (running()) {
            ::kill(pid_, signal_number);
            status_ = wait_for_process(pid_, std::chrono::seconds(10));
            pid_ = -1;
        }
        return status_;
    }

    const std::string &image_path() const { return image_path_; }
    const std::string &log_path() const { return log_path_; }
    const std::string &dump_path() const { return dump_path_; }
    const temp_folder &folder() const { return folder_; }

    // The transfer log so far; its totals line comes at the end.
    std::string log() const { return read_text_file(log_path_); }
    // The memory dump, written when tarnsim ends.
    std::string dump() const { return read_text_file(dump_path_); }

  private:
    void start(const std::vector<std::string> &arguments) {
        int output = -1;
        pid_ = spawn_with_pipe(arguments, STDOUT_FILENO, &output);
        output_.reset(output);
        device_ = read_from(output_.get(), std::chrono::seconds(10), true);
        if (device_.empty()) {
            const int status = stop(SIGKILL);
            throw std::runtime_error("tarnsim printed no device (status " + std::to_string(status) +
                                     ")");
        }
    }

    temp_folder folder_;
    std::string image_path_, log_path_, dump_path_, device_;
    pid_t pid_ = -1;
    int status_ = -1;
    unique_fd output_; // tarnsim's standard output, open while it runs
};

// Runs tarnsim with `arguments` (without the program name) to its end, for
// arguments it must refuse. Returns its exit status and fills `error_text`
// with what it wrote on standard error; kills it after 10 seconds.
inline int run_tarnsim_to_end(const std::vector<std::string> &arguments, std::string &error_text) {
    std::vector<std::string> all = {TARNSIM_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    int errors = -1;
    const pid_t pid = spawn_with_pipe(all, STDERR_FILENO, &errors);
    error_text = read_from(errors, std::chrono::seconds(10));
    ::close(errors);
    return wait_for_process(pid, std::chrono::seconds(1));
}
