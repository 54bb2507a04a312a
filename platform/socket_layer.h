// The small socket layer under the two network senders: TCP over IPv4 with a
// time-out on every wait, and nothing more than the senders use.
//
// The senders (platform/*.cpp) are written against this header only. Each
// operating system implements it in one backend file (posix/socket_layer.cpp,
// win32/socket_layer.cpp); only those files include socket headers.
//
// Every function that fails leaves errno describing why, so that the caller's
// perror prints the system's description. A backend whose socket interface
// reports errors elsewhere (Windows Sockets: WSAGetLastError) maps them onto
// errno values. A time-out is reported as ETIMEDOUT.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts the socket layer for one sender call. False when no usable layer is
// there: on Windows when WSAStartup fails or grants another version than 1.1
// (the backend has then already undone its start). On POSIX there is nothing
// to start and the result is always true.
bool socket_layer_start();

// Ends what a successful socket_layer_start started.
void socket_layer_end();

// One IPv4 address, its octets in the order they go on the wire.
struct ipv4_address {
    unsigned char octet[4];
};

// Resolves `host`, a name or a dotted quad, to its first IPv4 address and
// writes it to `address`. Returns false when the name does not resolve.
// An empty name and names in the reserved "invalid" domain (RFC 6761:
// "invalid", "x.invalid", any case, with or without a final dot) fail at once
// without asking any resolver. Other names go to the system resolver, whose
// own time-outs apply. Implemented once for every backend.
bool resolve_ipv4(const char *host, ipv4_address *address);

// The system resolver's part of resolve_ipv4, one per backend: first IPv4
// address of `host`, false when there is none. Only resolve_ipv4 calls it.
bool system_resolve_ipv4(const char *host, ipv4_address *address);

// An open socket as the common code sees it: an opaque number (a descriptor
// on POSIX, a SOCKET on Windows).
using socket_id = std::intptr_t;
constexpr socket_id no_socket = -1;

// Opens an IPv4 TCP stream socket (AF_INET, SOCK_STREAM, protocol 0).
// Returns no_socket on failure.
socket_id open_stream_socket();

// Connects `socket` to `address` at `port` (host byte order), waiting at most
// `timeout_ms` milliseconds for the connection to complete. False when the
// connection is refused, fails or times out.
bool connect_socket(socket_id socket, const ipv4_address &address, std::uint16_t port,
                    int timeout_ms);

// Sends all `size` bytes of `data`, waiting at most `timeout_ms` milliseconds
// in all for room in the socket's buffer. False when a send fails or the time
// runs out before every byte went. A peer that has closed the connection
// makes it fail with an error; it never raises a signal (no SIGPIPE).
bool send_all(socket_id socket, const char *data, std::size_t size, int timeout_ms);

// Receives up to `size` bytes into `buffer`, waiting at most `timeout_ms`
// milliseconds for the first. Returns the count received (more than 0), 0
// when the peer has closed the connection, -1 when the receive failed or the
// time ran out (errno ETIMEDOUT).
int receive_some(socket_id socket, char *buffer, int size, int timeout_ms);

// Closes `socket`; no_socket is ignored. Keeps errno as it was.
void close_socket(socket_id socket);

// Owns one socket and closes it when it goes.
class socket_handle {
  public:
    socket_handle() = default;
    explicit socket_handle(socket_id id) : id_(id) {}
    socket_handle(socket_handle &&other) noexcept : id_(other.id_) { other.id_ = no_socket; }
    socket_handle &operator=(socket_handle &&other) noexcept {
        if (this != &other) {
            close_socket(id_);
            id_ = other.id_;
            other.id_ = no_socket;
        }
        return *this;
    }
    socket_handle(const socket_handle &) = delete;
    socket_handle &operator=(const socket_handle &) = delete;
    ~socket_handle() { close_socket(id_); }

    socket_id get() const { return id_; }
    bool is_open() const { return id_ != no_socket; }

  private:
    socket_id id_ = no_socket;
};

// Starts the socket layer for as long as it lives, and ends it if the start
// succeeded. Declare it before any socket_handle of the same call, so that
// the sockets close before the layer ends.
class socket_layer_session {
  public:
    socket_layer_session() : started_(socket_layer_start()) {}
    socket_layer_session(const socket_layer_session &) = delete;
    socket_layer_session &operator=(const socket_layer_session &) = delete;
    ~socket_layer_session() {
        if (started_) socket_layer_end();
    }

    bool started() const { return started_; }

  private:
    bool started_;
};
