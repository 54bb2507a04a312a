// Windows Sockets backend of the socket layer, on the calls of Windows
// Sockets 1.1 only.
//
// As on POSIX, every socket is non-blocking from the moment it is opened and
// every wait is a select() against a monotonic deadline: a blocking connect
// would wait for as long as the stack retries, and a blocking recv forever.
//
// Windows Sockets report their errors through WSAGetLastError, not errno;
// each failure here maps its error onto the errno value of the same meaning,
// so that the senders' perror names the cause the same way on both systems.
#include "platform/socket_layer.h"

#include <winsock2.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using monotonic = std::chrono::steady_clock;

SOCKET handle_of(socket_id socket) {
    return static_cast<SOCKET>(socket);
}

monotonic::time_point deadline_after(int timeout_ms) {
    return monotonic::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
}

timeval time_left(monotonic::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - monotonic::now()).count();
    if (left < 0) left = 0;
    timeval wait;
    wait.tv_sec = static_cast<long>(left / 1000000);
    wait.tv_usec = static_cast<long>(left % 1000000);
    return wait;
}

int errno_for_socket_error(int error) {
    switch (error) {
    case WSAEINTR:
        return EINTR;
    case WSAEBADF:
    case WSAENOTSOCK:
        return EBADF;
    case WSAEACCES:
        return EACCES;
    case WSAEFAULT:
        return EFAULT;
    case WSAEINVAL:
        return EINVAL;
    case WSAEMFILE:
        return EMFILE;
    case WSAEWOULDBLOCK:
        return EWOULDBLOCK;
    case WSAEINPROGRESS:
        return EINPROGRESS;
    case WSAEALREADY:
        return EALREADY;
    case WSAEAFNOSUPPORT:
        return EAFNOSUPPORT;
    case WSAEADDRINUSE:
        return EADDRINUSE;
    case WSAEADDRNOTAVAIL:
        return EADDRNOTAVAIL;
    case WSAENETDOWN:
        return ENETDOWN;
    case WSAENETUNREACH:
        return ENETUNREACH;
    case WSAENETRESET:
        return ENETRESET;
    case WSAECONNABORTED:
        return ECONNABORTED;
    case WSAECONNRESET:
        return ECONNRESET;
    case WSAENOBUFS:
        return ENOBUFS;
    case WSAEISCONN:
        return EISCONN;
    case WSAENOTCONN:
        return ENOTCONN;
    case WSAESHUTDOWN:
        return EPIPE;
    case WSAETIMEDOUT:
        return ETIMEDOUT;
    case WSAECONNREFUSED:
        return ECONNREFUSED;
    case WSAEHOSTDOWN:
    case WSAEHOSTUNREACH:
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
        return EHOSTUNREACH;
    case WSATRY_AGAIN:
        return EAGAIN;
    case WSAVERNOTSUPPORTED:
    case WSASYSNOTREADY:
    case WSAEPROCLIM:
        return ENOSYS;
    default:
        return EIO;
    }
}

void set_errno_from(int error) {
    errno = errno_for_socket_error(error);
}

void set_errno_from_last_error() {
    set_errno_from(::WSAGetLastError());
}

enum class wait_for { read, write, connect };

// Waits until `socket` is ready for `what` or the deadline passes. True when
// ready (for a connect, a failed one counts: the caller asks SO_ERROR);
// false with ETIMEDOUT, or with select's error.
bool wait_until_ready(SOCKET socket, wait_for what, monotonic::time_point deadline) {
    for (;;) {
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket, &ready);
        FD_SET(socket, &failed);
        timeval wait = time_left(deadline);
        // A connect that fails is reported in the exception set, not in the
        // write set as on POSIX. Only a connect looks there: on a connected
        // socket the set also reports urgent data, which would wake a send
        // wait at once for as long as the data is pending.
        int count = 0;
        switch (what) {
        case wait_for::read:
            count = ::select(0, &ready, nullptr, nullptr, &wait);
            break;
        case wait_for::write:
            count = ::select(0, nullptr, &ready, nullptr, &wait);
            break;
        case wait_for::connect:
            count = ::select(0, nullptr, &ready, &failed, &wait);
            break;
        }
        if (count > 0) return true;
        if (count == 0) {
            // select may return before its time-out; only the deadline ends
            // the wait.
            if (monotonic::now() < deadline) continue;
            errno = ETIMEDOUT;
            return false;
        }
        const int error = ::WSAGetLastError();
        if (error != WSAEINTR) {
            set_errno_from(error);
            return false;
        }
    }
}

} // namespace

bool socket_layer_start() {
    WSADATA granted;
    const int error = ::WSAStartup(MAKEWORD(1, 1), &granted);
    if (error != 0) {
        set_errno_from(error);
        return false;
    }
    if (LOBYTE(granted.wVersion) != 1 || HIBYTE(granted.wVersion) != 1) {
        ::WSACleanup();
        errno = ENOSYS;
        return false;
    }
    return true;
}

void socket_layer_end() {
    ::WSACleanup();
}

bool system_resolve_ipv4(const char *host, ipv4_address *address) {
    const hostent *found = ::gethostbyname(host);
    if (found == nullptr) {
        set_errno_from_last_error();
        return false;
    }
    if (found->h_addrtype != AF_INET || found->h_length != sizeof address->octet ||
        found->h_addr_list == nullptr || found->h_addr_list[0] == nullptr) {
        errno = EHOSTUNREACH;
        return false;
    }
    std::memcpy(address->octet, found->h_addr_list[0], sizeof address->octet);
    return true;
}

socket_id open_stream_socket() {
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket == INVALID_SOCKET) {
        set_errno_from_last_error();
        return no_socket;
    }
    u_long non_blocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
        set_errno_from_last_error();
        close_socket(static_cast<socket_id>(socket));
        return no_socket;
    }
    return static_cast<socket_id>(socket);
}

bool connect_socket(socket_id socket, const ipv4_address &address, std::uint16_t port,
                    int timeout_ms) {
    const SOCKET handle = handle_of(socket);
    const auto deadline = deadline_after(timeout_ms);
    sockaddr_in peer;
    std::memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_port = ::htons(port);
    std::memcpy(&peer.sin_addr.s_addr, address.octet, sizeof address.octet);
    if (::connect(handle, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0) return true;
    const int error = ::WSAGetLastError();
    if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS) {
        set_errno_from(error);
        return false;
    }
    if (!wait_until_ready(handle, wait_for::connect, deadline)) return false;
    int result = 0;
    int length = sizeof result;
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&result), &length) !=
        0) {
        set_errno_from_last_error();
        return false;
    }
    if (result != 0) {
        set_errno_from(result);
        return false;
    }
    return true;
}

bool send_all(socket_id socket, const char *data, std::size_t size, int timeout_ms) {
    const SOCKET handle = handle_of(socket);
    const auto deadline = deadline_after(timeout_ms);
    while (size > 0) {
        // send takes an int count; a larger buffer goes in pieces.
        const int piece = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
        const int sent = ::send(handle, data, piece, 0);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent == 0) {
            errno = EPIPE;
            return false;
        }
        const int error = ::WSAGetLastError();
        if (error == WSAEINTR) continue;
        if (error != WSAEWOULDBLOCK) {
            set_errno_from(error);
            return false;
        }
        // However the wait was woken, a send that still cannot go on ends at
        // the deadline.
        if (monotonic::now() >= deadline) {
            errno = ETIMEDOUT;
            return false;
        }
        if (!wait_until_ready(handle, wait_for::write, deadline)) return false;
    }
    return true;
}

int receive_some(socket_id socket, char *buffer, int size, int timeout_ms) {
    const SOCKET handle = handle_of(socket);
    const auto deadline = deadline_after(timeout_ms);
    for (;;) {
        if (!wait_until_ready(handle, wait_for::read, deadline)) return -1;
        const int received = ::recv(handle, buffer, size, 0);
        if (received >= 0) return received;
        // A wake-up without data waits again for the time left.
        const int error = ::WSAGetLastError();
        if (error != WSAEINTR && error != WSAEWOULDBLOCK) {
            set_errno_from(error);
            return -1;
        }
    }
}

void close_socket(socket_id socket) {
    if (socket == no_socket) return;
    const int saved = errno;
    ::closesocket(handle_of(socket));
    errno = saved;
}
