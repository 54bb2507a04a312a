// The two network senders' limits, time-outs and inner entry points.
//
// http_request_url and citizen_weather_send (platform/wintarn.h) call the
// functions below with the fixed upload host and the default time-outs; the
// tests call them with a server on loopback and shorter time-outs. The steps
// at the end are shared by both senders.
#pragma once

#include "platform/socket_layer.h"

#include <cstddef>
#include <cstdint>

struct config_record;

// Both senders build each message in, and receive into, one buffer this size.
constexpr int sender_buffer_size = 1024;

// Longest request target: "GET " + target + " HTTP/1.0\n\n" and the
// terminating zero fill the buffer exactly.
constexpr int max_request_target_length = 1008;

// Longest report line: the line, its line feed and the terminating zero fill
// the buffer exactly.
constexpr int max_report_line_length = 1022;

// The Weather Underground service's upload endpoint. Fixed, not configurable.
constexpr const char *upload_host = "rtupdate.wunderground.com";
constexpr int upload_port = 80;

// Software version sent in the APRS-IS login line.
constexpr const char *aprs_software_version = "1.10";

// How long a sender waits for a server, in seconds.
// - connect: for each TCP connection to complete (per APRS server slot). A
//   time-out counts as a failed connection.
// - receive: for each receive to bring its first byte, and for each send to
//   find room in the socket's buffer. A receive that times out ends its step
//   as a closed connection would; a send that times out is a failed send.
// - drain: for the whole answer of an upload, however slowly it trickles in;
//   when it runs out the drain ends as if the server had closed.
constexpr int connect_timeout_seconds = 10;
constexpr int receive_timeout_seconds = 10;
constexpr int drain_timeout_seconds = 60;

// The same waits in milliseconds, as the entry points below take them.
struct sender_timeouts {
    int connect_ms;
    int receive_ms;
    int drain_ms;
};

constexpr sender_timeouts default_sender_timeouts{
    connect_timeout_seconds * 1000, receive_timeout_seconds * 1000, drain_timeout_seconds * 1000};

// http_request_url against `host` at `port`, with `timeouts`. Contract:
// - refuses, with -1 and "Request target refused" through perror (errno
//   EINVAL) before opening any connection, a target that is null, longer than
//   max_request_target_length, or holds a blank or a control character;
// - otherwise -1 with one message through perror when the host does not
//   resolve ("Host not known by DNS server or DNS server not working"), no
//   socket opens ("Cannot open socket"), the connection fails or times out
//   ("Cannot connect to host") or the request cannot be sent whole ("Cannot
//   send to host");
// - 0 once the request is sent and the answer drained, whatever it says.
int http_request_to(const char *host, int port, const char *target,
                    const sender_timeouts &timeouts);

// citizen_weather_send with `timeouts`. Contract:
// - refuses, with -1 and a message through perror (errno EINVAL) before
//   opening any connection: a null `config` or a `citizen_weather_id` that is
//   empty or holds a blank or a control character ("Station identifier
//   refused"); a `report` that is null, longer than max_report_line_length or
//   holds a control character ("Report line refused");
// - walks the first num_aprs_servers slots (taken as 0 to 6) with one
//   message per slot that fails: "Host, %s, not known ", "Cannot open socket
//   on %s ", "Cannot connect to host: %s " (%s the slot's host; a connection
//   time-out is a failed connection); -1 when none connects;
// - with the connected server: one receive (the greeting), the login line,
//   the report line with a line feed, one more receive; -1 with "Cannot send
//   to host: %s " when a line cannot be sent whole, else 0.
int citizen_weather_send_with(const config_record *config, const char *report,
                              const sender_timeouts &timeouts);

// ---- Steps shared by the senders -------------------------------------------

// What either sender prints when the socket layer does not start.
constexpr const char *unusable_socket_layer_message = "Couldn't find a useable winsock.dll";

// Prints `message` through perror with errno EINVAL and returns -1: the end
// of a call whose input is refused before anything is opened.
int refuse_input(const char *message);

// True when `text` is not null, at most `max_length` characters long, and
// holds no control character (below 0x20, or 0x7F) and, unless `allow_blank`,
// no blank.
bool is_sendable_text(const char *text, std::size_t max_length, bool allow_blank);

// Where connect_first_address stopped.
enum class connect_failure { none, resolve, open, connect };

// Resolves `host`, opens a stream socket and connects it to the first address
// at `port`, waiting at most `timeout_ms` for the connection. Returns the
// connected socket, or a closed handle with `*failure` naming the step that
// failed and errno describing why.
socket_handle connect_first_address(const char *host, std::uint16_t port, int timeout_ms,
                                    connect_failure *failure);
