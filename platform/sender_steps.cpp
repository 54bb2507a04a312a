// Steps that the Weather Underground request and the APRS report share.
#include "platform/senders.h"

#include <cerrno>
#include <cstdio>

int refuse_input(const char *message) {
    errno = EINVAL;
    std::perror(message);
    return -1;
}

bool is_sendable_text(const char *text, std::size_t max_length, bool allow_blank) {
    if (text == nullptr) return false;
    // Scanning stops one past the limit, so an over-long text is never read to its end.
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (i == max_length || c < 0x20 || c == 0x7F || (c == ' ' && !allow_blank)) return false;
    }
    return true;
}

socket_handle connect_first_address(const char *host, std::uint16_t port, int timeout_ms,
                                    connect_failure *failure) {
    ipv4_address address{};
    if (!resolve_ipv4(host, &address)) {
        *failure = connect_failure::resolve;
        return socket_handle();
    }
    socket_handle socket(open_stream_socket());
    if (!socket.is_open()) {
        *failure = connect_failure::open;
        return socket_handle();
    }
    if (!connect_socket(socket.get(), address, port, timeout_ms)) {
        *failure = connect_failure::connect;
        return socket_handle(); // closing keeps errno
    }
    *failure = connect_failure::none;
    return socket;
}
