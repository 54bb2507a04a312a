#include "sim/line_pacing.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

#include "sim/stop_signals.h"

long long now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

namespace {

// A timed wake-up comes tens of microseconds after its time (more on a busy
// machine), and each one that ends an answer delays the host by as much as
// a longer line would. The sleep therefore ends this long before the
// deadline and the rest is spun: a few per cent of a core while paced.
constexpr long long spin_before_deadline_ns = 150000;

} // namespace

bool sleep_until(long long deadline) {
    const long long wake = deadline - spin_before_deadline_ns;
    const timespec when{static_cast<time_t>(wake / 1000000000LL),
                        static_cast<long>(wake % 1000000000LL)};
    while (!stop_requested) {
        const int result = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr);
        if (result != EINTR) break;
    }
    while (!stop_requested && now_ns() < deadline) {
    }
    return !stop_requested;
}

// Each paced byte is a timed wake-up, which the default timer slack lets
// come up to 50 us late; the absolute deadlines keep that from adding up,
// and a slack of 1 ns keeps each byte near its time.
void tighten_timer_slack() {
    ::prctl(PR_SET_TIMERSLACK, 1UL);
}
