// How tarnsim ends when it cannot go on: the exit statuses and the two
// messages on standard error that go with them.
#pragma once

#include <string>

constexpr int tarnsim_usage_status = 2;   // bad arguments or a bad image
constexpr int tarnsim_failure_status = 1; // the pty or a file could not be set up

// Prints "tarnsim: MESSAGE" and a pointer to --help, and exits with the
// usage status.
[[noreturn]] void tarnsim_usage_error(const std::string &message);

// Prints "tarnsim: WHAT: " and the text of errno, and exits with the
// failure status.
[[noreturn]] void tarnsim_system_failure(const std::string &what);
