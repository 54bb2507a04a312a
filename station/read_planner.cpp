// The plan is a shortest path over the needed nibbles in address order: a
// read that covers needed nibbles may always start at the first of them
// (moving it up loses nothing before it), so from each needed nibble the
// choices are the fifteen read lengths, each landing on the first needed
// nibble past its end. The path is exact, and a full history log of 3,345
// nibbles takes some 50,000 steps.
#include "station/read_planner.h"

#include <algorithm>
#include <climits>

namespace {

struct path_cost {
    long bytes = LONG_MAX;
    int reads = 0;
    bool operator<(const path_cost &other) const {
        return bytes != other.bytes ? bytes < other.bytes : reads < other.reads;
    }
};

std::vector<int> needed_nibbles(const std::vector<nibble_range> &ranges) {
    std::vector<int> needed;
    for (const nibble_range &range : ranges)
        for (int i = 0; i < range.nibbles; ++i)
            needed.push_back(range.address + i);
    std::sort(needed.begin(), needed.end());
    needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
    return needed;
}

} // namespace

std::vector<planned_read> plan_reads(const std::vector<nibble_range> &ranges) {
    const std::vector<int> needed = needed_nibbles(ranges);
    const std::size_t n = needed.size();
    // best[k]: the cheapest reads covering needed[0 .. k-1]; the read that
    // ends that path starts at needed[from[k]] and is bytes[k] long.
    std::vector<path_cost> best(n + 1);
    std::vector<std::size_t> from(n + 1, 0);
    std::vector<int> length(n + 1, 0);
    best[0] = {0, 0};
    for (std::size_t k = 0; k < n; ++k) {
        if (best[k].bytes == LONG_MAX) continue;
        std::size_t next = k;
        for (int bytes = 1; bytes <= largest_read_bytes; ++bytes) {
            const int end = needed[k] + 2 * bytes;
            while (next < n && needed[next] < end)
                ++next;
            const path_cost cost{best[k].bytes + read_cost(bytes), best[k].reads + 1};
            if (cost < best[next]) {
                best[next] = cost;
                from[next] = k;
                length[next] = bytes;
            }
            if (next == n) break; // longer reads only cost more
        }
    }
    std::vector<planned_read> plan;
    for (std::size_t k = n; k > 0; k = from[k])
        plan.push_back({needed[from[k]], length[k]});
    std::reverse(plan.begin(), plan.end());
    return plan;
}

int plan_cost(const std::vector<planned_read> &plan) {
    int bytes = 0;
    for (const planned_read &read : plan)
        bytes += read_cost(read.bytes);
    return bytes;
}
