/*
 * Stores the time as a single text line, "last_sent" and the seconds, and treats a line that does
 * not read back in that form as no time at all.
 */
#include "upload/cwop_state.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/atomic_file.h"
#include "station/key_value.h"

namespace {

constexpr const char *state_key = "last_sent";

std::time_t minute_of(std::time_t time) {
    // The remainder of a negative time is negative; adding 60 and taking it again gives 0 to 59,
    // so times round down: -1 becomes -60.
    return time - ((time % 60) + 60) % 60;
}

} // namespace

std::optional<std::time_t> read_last_sent(const char *path) {
    const file_handle file = open_for_reading(path);
    if (!file) return std::nullopt;
    char line[128];
    if (std::fgets(line, sizeof line, file.get()) == nullptr) return std::nullopt;
    char key[32];
    long long time = 0;
    char rest = 0;
    // The last conversion catches text after the number: "last_sent 5 x" yields three results and
    // is refused.
    if (std::sscanf(line, "%31s %lld %c", key, &time, &rest) != 2 || std::string(key) != state_key)
        return std::nullopt;
    return static_cast<std::time_t>(time);
}

replace_result record_last_sent(const char *path, std::time_t time) {
    const std::string text =
        std::string(state_key) + " " + std::to_string(static_cast<long long>(time)) + "\n";
    return replace_file(path, text.data(), text.size());
}

bool within_interval(std::time_t last, std::time_t time) {
    const std::time_t gap = minute_of(time) - minute_of(last);
    // A gap of exactly 300 seconds lies outside the interval.
    return gap < cwop_interval_seconds && gap > -cwop_interval_seconds;
}
