// A private network namespace for a piece of a test: a forked child enters
// new user and network namespaces, where only its own loopback exists, so
// that no name resolves and nothing outside can be reached. Servers the
// piece starts on 127.0.0.1 are reached from it and from programs it runs.
#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "e2e/child_process.h"

// Exit status of a child that could not enter the namespaces.
constexpr int no_private_network = 77;

// Runs `piece` in a forked child in a private network namespace with its
// loopback up, and returns its result as the child's exit status (killed
// after `limit`: -1), or no_private_network when this system does not let
// an unprivileged process have one. The child ends with _exit: it runs no
// test framework code and leaves its results in files.
inline int run_in_private_network(const std::function<int()> &piece,
                                  std::chrono::milliseconds limit) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::_exit(no_private_network);
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        if (probe < 0 || ::ioctl(probe, SIOCGIFFLAGS, &request) != 0) ::_exit(no_private_network);
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        if (::ioctl(probe, SIOCSIFFLAGS, &request) != 0) ::_exit(no_private_network);
        ::close(probe);
        ::_exit(piece());
    }
    return wait_for_process(pid, limit);
}
