// POSIX backend of the socket layer: BSD sockets and getaddrinfo.
//
// Every socket is non-blocking from the moment it is opened, and every wait
// is a poll() against a monotonic deadline. That gives the connect a time-out
// (a blocking connect waits as long as the kernel retries its SYNs) and lets
// a signal interrupt a wait without lengthening it.
#include "platform/socket_layer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using monotonic = std::chrono::steady_clock;

#ifdef MSG_NOSIGNAL
constexpr int send_flags = MSG_NOSIGNAL;
#else
constexpr int send_flags = 0; // SO_NOSIGPIPE is set on the socket instead
#endif

int descriptor(socket_id socket) {
    return static_cast<int>(socket);
}

monotonic::time_point deadline_after(int timeout_ms) {
    return monotonic::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
}

// Rounded up, so that a wait never ends before its deadline.
int milliseconds_left(monotonic::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - monotonic::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until `fd` is ready for `events` or the deadline passes. True when
// ready (an error or hang-up counts: the next call reports it); false with
// ETIMEDOUT, or with poll's errno.
bool wait_until_ready(int fd, short events, monotonic::time_point deadline) {
    for (;;) {
        pollfd entry{};
        entry.fd = fd;
        entry.events = events;
        const int left = milliseconds_left(deadline);
        int ready = ::poll(&entry, 1, left);
        if (ready > 0) return true;
        // poll may wake a little early: only a wait that reached the deadline times out.
        if (ready == 0 && (left == 0 || milliseconds_left(deadline) == 0)) {
            errno = ETIMEDOUT;
            return false;
        }
        if (ready < 0 && errno != EINTR) return false;
    }
}

// getaddrinfo reports its failures in its result, not in errno.
int errno_for_resolver_error(int error) {
    switch (error) {
    case EAI_SYSTEM:
        return errno;
    case EAI_AGAIN:
        return EAGAIN;
    case EAI_MEMORY:
        return ENOMEM;
    default:
        return EHOSTUNREACH;
    }
}

} // namespace

bool socket_layer_start() {
    return true;
}

void socket_layer_end() {}

bool system_resolve_ipv4(const char *host, ipv4_address *address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    int error = ::getaddrinfo(host, nullptr, &hints, &found);
    if (error != 0 || found == nullptr) {
        errno = error != 0 ? errno_for_resolver_error(error) : EHOSTUNREACH;
        return false;
    }
    const auto *first = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    std::memcpy(address->octet, &first->sin_addr.s_addr, sizeof address->octet);
    ::freeaddrinfo(found);
    return true;
}

socket_id open_stream_socket() {
    int type = SOCK_STREAM;
#ifdef SOCK_CLOEXEC
    type |= SOCK_CLOEXEC;
#endif
    int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return no_socket;
    int flags = ::fcntl(fd, F_GETFL);
    bool ready = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
#if !defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
    int on = 1;
    ready = ready && ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) == 0;
#endif
    if (!ready) {
        close_socket(fd);
        return no_socket;
    }
    return fd;
}

bool connect_socket(socket_id socket, const ipv4_address &address, std::uint16_t port,
                    int timeout_ms) {
    const int fd = descriptor(socket);
    const auto deadline = deadline_after(timeout_ms);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    std::memcpy(&peer.sin_addr.s_addr, address.octet, sizeof address.octet);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0) return true;
    // An interrupted connect goes on in the background, like one in progress.
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (!wait_until_ready(fd, POLLOUT, deadline)) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

bool send_all(socket_id socket, const char *data, std::size_t size, int timeout_ms) {
    const int fd = descriptor(socket);
    const auto deadline = deadline_after(timeout_ms);
    while (size > 0) {
        ssize_t sent = ::send(fd, data, size, send_flags);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_until_ready(fd, POLLOUT, deadline)) return false;
            continue;
        }
        if (sent == 0) errno = EPIPE;
        return false;
    }
    return true;
}

int receive_some(socket_id socket, char *buffer, int size, int timeout_ms) {
    const int fd = descriptor(socket);
    const auto deadline = deadline_after(timeout_ms);
    for (;;) {
        if (!wait_until_ready(fd, POLLIN, deadline)) return -1;
        ssize_t received = ::recv(fd, buffer, static_cast<std::size_t>(size), 0);
        if (received >= 0) return static_cast<int>(received);
        // A wake-up without data (EAGAIN) waits again for the time left.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
}

void close_socket(socket_id socket) {
    if (socket == no_socket) return;
    int saved = errno;
    ::close(descriptor(socket));
    errno = saved;
}
