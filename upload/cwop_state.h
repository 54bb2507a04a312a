// The CWOP state file: when the last packet was sent, so that no more than
// one packet goes out in five minutes, as CWOP asks.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "platform/atomic_file.h"

// The state file, in the working folder.
constexpr const char *cwop_state_file = "skytarn-cwop.state";

constexpr std::time_t cwop_interval_seconds = 300;

// The time of the last packet sent, as recorded in `path`; empty when the
// file is missing or does not hold one.
std::optional<std::time_t> read_last_sent(const char *path);

// Records `time` as the last packet sent, replacing `path` in one step
// (`path` is unchanged when that fails).
replace_result record_last_sent(const char *path, std::time_t time);

// Whether a packet of a reading at `time` would follow the one sent at
// `last` within the interval. Times count in whole minutes, as the packet
// states them (DDHHMM): a run at 10:05:01 after a packet of 10:00:58 sends.
// A `last` later than `time` (the clock was set back) does not hold a
// packet back for longer than the interval.
bool within_interval(std::time_t last, std::time_t time);
