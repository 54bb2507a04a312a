// The Weather Underground upload: one HTTP/1.0 GET of a caller-built request
// target, then the answer drained until the server closes.
#include "platform/senders.h"
#include "platform/wintarn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Reads and discards the answer until the server closes, a receive fails or
// times out, or the drain's own time runs out.
void drain_answer(socket_id socket, char *buffer, const sender_timeouts &timeouts) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeouts.drain_ms);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return;
        const int wait_ms = static_cast<int>(std::min<long long>(left, timeouts.receive_ms));
        std::memset(buffer, 0, sender_buffer_size);
        if (receive_some(socket, buffer, sender_buffer_size, wait_ms) <= 0) return;
    }
}

} // namespace

int http_request_to(const char *host, int port, const char *target,
                    const sender_timeouts &timeouts) {
    // A blank would end the request target early, and a line end would let
    // the caller's text add header lines or a second request.
    if (!is_sendable_text(target, max_request_target_length, false))
        return refuse_input("Request target refused");

    socket_layer_session layer;
    if (!layer.started()) {
        std::perror(unusable_socket_layer_message);
        return -1;
    }

    connect_failure failure = connect_failure::none;
    socket_handle socket = connect_first_address(host, static_cast<std::uint16_t>(port),
                                                 timeouts.connect_ms, &failure);
    switch (failure) {
    case connect_failure::resolve:
        std::perror("Host not known by DNS server or DNS server not working");
        return -1;
    case connect_failure::open:
        std::perror("Cannot open socket");
        return -1;
    case connect_failure::connect:
        std::perror("Cannot connect to host");
        return -1;
    case connect_failure::none:
        break;
    }

    char buffer[sender_buffer_size];
    const int length = std::snprintf(buffer, sizeof buffer, "GET %s HTTP/1.0\n\n", target);
    if (!send_all(socket.get(), buffer, static_cast<std::size_t>(length), timeouts.receive_ms)) {
        std::perror("Cannot send to host");
        return -1;
    }
    drain_answer(socket.get(), buffer, timeouts);
    return 0;
}

int http_request_url(const char *target) {
    return http_request_to(upload_host, upload_port, target, default_sender_timeouts);
}
