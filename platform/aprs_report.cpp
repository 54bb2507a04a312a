// The APRS-IS report: the first reachable server of the configured list gets
// an unverified login under the station's identifier and one report line.
#include "platform/senders.h"
#include "platform/wintarn.h"
#include "station/config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A fixed-width text of the configuration, copied so that it is terminated
// even when the field is filled to its last byte.
template <std::size_t width> struct field_text {
    explicit field_text(const char (&field)[width]) {
        const void *end = std::memchr(field, '\0', width);
        const std::size_t length = end ? static_cast<const char *>(end) - field : width;
        std::memcpy(text, field, length);
        text[length] = '\0';
    }
    char text[width + 1];
};

void perror_about_host(char *buffer, std::size_t size, const char *format, const char *host) {
    const int saved = errno;
    std::snprintf(buffer, size, format, host);
    errno = saved;
    std::perror(buffer);
}

using host_text = field_text<sizeof(aprs_server_entry::host)>;

// Walks the first `count` slots until one connects; prints one message for
// each slot that does not. Returns the connected socket and its slot in
// `*connected`, or a closed handle.
socket_handle connect_to_first_server(const config_record &config, int count, int timeout_ms,
                                      char *buffer, int *connected) {
    for (int slot = 0; slot < count; ++slot) {
        const aprs_server_entry &entry = config.aprs_server[slot];
        const host_text host(entry.host);
        // The port field is wider than a TCP port: only its low 16 bits count.
        const auto port = static_cast<std::uint16_t>(static_cast<unsigned>(entry.port));
        connect_failure failure = connect_failure::none;
        socket_handle socket = connect_first_address(host.text, port, timeout_ms, &failure);
        switch (failure) {
        case connect_failure::none:
            *connected = slot;
            return socket;
        case connect_failure::resolve:
            perror_about_host(buffer, sender_buffer_size, "Host, %s, not known ", host.text);
            break;
        case connect_failure::open:
            perror_about_host(buffer, sender_buffer_size, "Cannot open socket on %s ", host.text);
            break;
        case connect_failure::connect:
            perror_about_host(buffer, sender_buffer_size, "Cannot connect to host: %s ", host.text);
            break;
        }
    }
    return socket_handle();
}

} // namespace

int citizen_weather_send_with(const config_record *config, const char *report,
                              const sender_timeouts &timeouts) {
    // The identifier and the report go out as lines of their own: a line end
    // in either would smuggle further lines to the server, and a blank in the
    // identifier would shift the words of the login line.
    if (config == nullptr) return refuse_input("Station identifier refused");
    const field_text<sizeof config->citizen_weather_id> id(config->citizen_weather_id);
    if (id.text[0] == '\0' || !is_sendable_text(id.text, sizeof id.text, false))
        return refuse_input("Station identifier refused");
    if (!is_sendable_text(report, max_report_line_length, true))
        return refuse_input("Report line refused");

    socket_layer_session layer;
    if (!layer.started()) {
        std::perror(unusable_socket_layer_message);
        return -1;
    }

    char buffer[sender_buffer_size];
    const int count = std::clamp(config->num_aprs_servers, 0, max_aprs_servers);
    int slot = 0;
    socket_handle socket =
        connect_to_first_server(*config, count, timeouts.connect_ms, buffer, &slot);
    if (!socket.is_open()) return -1;
    const host_text host(config->aprs_server[slot].host);

    // The greeting and the final answer are read only so that the server
    // sees a client that listens; neither is examined, and a receive that
    // fails or times out simply ends its step.
    std::memset(buffer, 0, sizeof buffer);
    receive_some(socket.get(), buffer, sender_buffer_size, timeouts.receive_ms);

    int length = std::snprintf(buffer, sizeof buffer, "user %s pass -1 vers skytarn %s\n", id.text,
                               aprs_software_version);
    bool sent =
        send_all(socket.get(), buffer, static_cast<std::size_t>(length), timeouts.receive_ms);
    if (sent) {
        length = std::snprintf(buffer, sizeof buffer, "%s\n", report);
        sent =
            send_all(socket.get(), buffer, static_cast<std::size_t>(length), timeouts.receive_ms);
    }
    if (!sent) {
        perror_about_host(buffer, sizeof buffer, "Cannot send to host: %s ", host.text);
        return -1;
    }

    std::memset(buffer, 0, sizeof buffer);
    receive_some(socket.get(), buffer, sender_buffer_size, timeouts.receive_ms);
    return 0;
}

int citizen_weather_send(const config_record *config, const char *report) {
    return citizen_weather_send_with(config, report, default_sender_timeouts);
}
