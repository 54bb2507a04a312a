// A throwaway mosquitto broker for the tests: its configuration, password
// file and TLS files in a temporary folder, listening on a free loopback
// port, stopped by its PID when the object goes. Tests whose broker binary
// is absent skip themselves (broker_available()).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/program_run.h"
#include "e2e/tarnsim_process.h"

constexpr const char *mosquitto_path = "/usr/sbin/mosquitto";
constexpr const char *mosquitto_passwd_path = "/usr/bin/mosquitto_passwd";
constexpr const char *openssl_path = "/usr/bin/openssl";

inline bool broker_available() {
    return ::access(mosquitto_path, X_OK) == 0 && ::access(mosquitto_passwd_path, X_OK) == 0 &&
           ::access(openssl_path, X_OK) == 0;
}

// A loopback port that nothing listens on right now: the OS picks it.
inline int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

// Whether something accepts TCP connections on 127.0.0.1:`port`.
inline bool accepts_connections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool open = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

// A listener on a free loopback port that accepts connections and never
// says a word: a broker that does not acknowledge.
class silent_listener {
  public:
    silent_listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("silent listener failed");
        port_ = ntohs(address.sin_port);
    }
    ~silent_listener() { ::close(fd_); }
    silent_listener(const silent_listener &) = delete;
    silent_listener &operator=(const silent_listener &) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Runs `arguments` to its end (30 s at most); throws when it fails.
inline void run_tool(const std::filesystem::path &folder,
                     const std::vector<std::string> &arguments) {
    const program_result result = run_program(folder, arguments, std::chrono::seconds(30));
    if (result.status != 0) throw std::runtime_error(arguments[0] + " failed: " + result.err);
}

class mosquitto_broker {
  public:
    enum class login { anonymous, password };

    // Starts the broker: anonymous, or with one user `user`/`password`, and
    // with TLS (a CA and a server certificate for 127.0.0.1 made here) when
    // `tls` is set.
    explicit mosquitto_broker(login mode = login::anonymous, bool tls = false,
                              const std::string &user = "weather",
                              const std::string &password = "s3cret-pass")
        : mode_(mode), tls_(tls), user_(user), password_(password) {
        if (tls_) make_certificates();
        if (mode_ == login::password)
            run_tool(folder_.path(),
                     {mosquitto_passwd_path, "-b", "-c", path("passwords"), user_, password_});
        // The port could be taken between the look-up and the broker's bind
        // by another copy of the suite: then try another.
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt)
            start(free_loopback_port());
        if (pid_ <= 0) throw std::runtime_error("mosquitto did not start:\n" + log());
    }

    ~mosquitto_broker() { stop(); }
    mosquitto_broker(const mosquitto_broker &) = delete;
    mosquitto_broker &operator=(const mosquitto_broker &) = delete;

    int port() const { return port_; }
    const std::string &user() const { return user_; }
    const std::string &password() const { return password_; }
    // The CA that signed the broker's certificate, and one that did not.
    std::string ca_file() const { return path("ca.crt"); }
    std::string other_ca_file() const { return path("other-ca.crt"); }
    std::string log() const {
        return read_text_file(path("broker.log")) + read_text_file(path("broker.err"));
    }

    // Stops the broker (10 s at most); its port then refuses connections.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            wait_for_process(pid_, std::chrono::seconds(10));
            pid_ = -1;
        }
    }

  private:
    std::string path(const char *name) const { return (folder_.path() / name).string(); }

    void make_certificates() {
        const auto dir = folder_.path();
        const std::vector<std::string> key = {"-newkey", "ec", "-pkeyopt",
                                              "ec_paramgen_curve:prime256v1", "-nodes"};
        auto request = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin() + 2, key.begin(), key.end());
            run_tool(dir, arguments);
        };
        request({openssl_path, "req", "-x509", "-days", "2", "-subj", "/CN=skytarn test CA",
                 "-keyout", path("ca.key"), "-out", path("ca.crt")});
        request({openssl_path, "req", "-x509", "-days", "2", "-subj", "/CN=another CA", "-keyout",
                 path("other-ca.key"), "-out", path("other-ca.crt")});
        request({openssl_path, "req", "-subj", "/CN=127.0.0.1", "-keyout", path("server.key"),
                 "-out", path("server.csr")});
        folder_.write("server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        run_tool(dir, {openssl_path, "x509", "-req", "-days", "2", "-in", path("server.csr"), "-CA",
                       path("ca.crt"), "-CAkey", path("ca.key"), "-CAcreateserial", "-extfile",
                       path("server.ext"), "-out", path("server.crt")});
    }

    void start(int port) {
        const passwd *me = ::getpwuid(::geteuid());
        std::string config = "listener " + std::to_string(port) +
                             " 127.0.0.1\n"
                             "persistence false\n"
                             "log_dest file " +
                             path("broker.log") + "\n";
        // Run as root, the broker would switch to a user that cannot read
        // this folder; it stays who we are.
        if (me != nullptr) config += std::string("user ") + me->pw_name + "\n";
        if (mode_ == login::anonymous)
            config += "allow_anonymous true\n";
        else
            config += "allow_anonymous false\npassword_file " + path("passwords") + "\n";
        if (tls_)
            config += "cafile " + ca_file() + "\ncertfile " + path("server.crt") + "\nkeyfile " +
                      path("server.key") + "\n";
        const std::string config_path = folder_.write("mosquitto.conf", config);
        // Its standard error (a warning when run as root) goes to a file: a
        // closed pipe would end it with SIGPIPE.
        const std::string errors = path("broker.err");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(126);
            ::execl(mosquitto_path, mosquitto_path, "-c", config_path.c_str(),
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return; // it ended: most likely the port was taken
            if (accepts_connections(port)) {
                pid_ = pid;
                port_ = port;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        wait_for_process(pid, std::chrono::seconds(5));
    }

    temp_folder folder_;
    login mode_;
    bool tls_;
    std::string user_, password_;
    pid_t pid_ = -1;
    int port_ = 0;
};
