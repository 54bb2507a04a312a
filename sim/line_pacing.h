// The time of the real line, for tarnsim --pace: a monotonic clock and
// sleeps to absolute deadlines on it.
#pragma once

// 10 bits (start, 8 data, stop) at 2400 baud.
constexpr long long byte_time_ns = 1000000000LL * 10 / 2400;

// Nanoseconds on the monotonic clock.
long long now_ns();

// Sleeps until the absolute monotonic time `deadline`; false when a stop
// was asked for meanwhile (stop_signals.h).
bool sleep_until(long long deadline);

// Keeps each timed wake-up near its time for the rest of the process.
void tighten_timer_slack();
