#include "support/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "e2e/child_process.h"

bool find_account(const char *name, server_account &account) {
    const passwd *entry = ::getpwnam(name);
    if (!entry) return false;
    account.switch_user = true;
    account.uid = entry->pw_uid;
    account.gid = entry->pw_gid;
    return true;
}

server_folder::server_folder(const char *prefix, const server_account &account)
    : account_(account) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (account_.switch_user && ::chown(path_.c_str(), account_.uid, account_.gid) != 0)
        throw std::runtime_error("cannot give " + path_.string() + " to the server's account");
}

server_folder::~server_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string server_folder::write(const std::string &name, const std::string &content) const {
    const std::filesystem::path file = path_ / name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
    }
    ::chmod(file.c_str(), 0600);
    if (account_.switch_user && ::chown(file.c_str(), account_.uid, account_.gid) != 0)
        throw std::runtime_error("cannot give " + file.string() + " to the server's account");
    return file.string();
}

int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    ::close(fd);
    if (!bound) throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

std::string tail_of(const std::filesystem::path &path, int lines) {
    std::ifstream in(path);
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        last.push_back(line);
        if (static_cast<int>(last.size()) > lines) last.pop_front();
    }
    std::string text;
    for (const std::string &line : last)
        text += line + "\n";
    return text;
}

std::string random_word() {
    std::random_device seed;
    std::mt19937_64 generator(seed());
    const char *digits = "0123456789abcdef";
    std::string word;
    for (int i = 0; i < 24; ++i)
        word += digits[generator() % 16];
    return word;
}

namespace {

pid_t spawn(const std::vector<std::string> &arguments, const server_account &account,
            const std::filesystem::path &log) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid > 0) return pid;
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    if (account.switch_user) {
        if (::fchown(out, account.uid, account.gid) != 0 || ::setgroups(1, &account.gid) != 0 ||
            ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
            ::_exit(126);
    }
    // A process group of its own: the test's terminal signals stay the test's.
    ::setpgid(0, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

} // namespace

int run_to_end(const std::vector<std::string> &arguments, const server_account &account,
               const std::filesystem::path &log, std::chrono::milliseconds limit) {
    return wait_for_process(spawn(arguments, account, log), limit);
}

void server_process::start(const std::vector<std::string> &arguments, const server_account &account,
                           const std::filesystem::path &log) {
    stop(SIGKILL, std::chrono::seconds(5));
    pid_ = spawn(arguments, account, log);
}

bool server_process::running() {
    if (pid_ < 0) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno == ECHILD)) pid_ = -1;
    return pid_ >= 0;
}

void server_process::stop(int signal, std::chrono::milliseconds limit) {
    if (!running()) return;
    ::kill(pid_, signal);
    wait_for_process(pid_, limit);
    pid_ = -1;
}
