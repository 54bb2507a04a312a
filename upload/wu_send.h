// Sending the Weather Underground request: one HTTPS (or HTTP) GET through
// libcurl, certificates verified, every wait bounded.
#pragma once

#include <string>

struct wu_timeouts {
    long connect_ms; // to have the connection (TCP and TLS) up
    long total_ms;   // for the whole request, connection included
};

constexpr wu_timeouts default_wu_timeouts{10000, 30000};

// What the service said.
struct wu_outcome {
    bool ok = false;
    // On failure: "HTTP <status>: <first line of the body>" when an answer
    // came, else libcurl's description of what failed (a time-out, a
    // certificate that is not trusted). Never holds `secret`.
    std::string message;
};

// GETs `url`. Success is HTTP 200 with a body whose first line is "success".
// `ca_file`, when not empty, names the certificates to trust instead of the
// system's. Redirects are not followed; only http and https are spoken.
// `secret` (the password in the URL) is removed from every message.
wu_outcome wu_send(const std::string &url, const std::string &ca_file, const std::string &secret,
                   const wu_timeouts &timeouts = default_wu_timeouts);
