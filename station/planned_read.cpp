#include "station/planned_read.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "station/protocol.h"

namespace {

using read_bytes = std::array<unsigned char, largest_read_bytes>;

read_bytes read_once(station_handle handle, const planned_read &read, bool &noisy) {
    read_bytes data{};
    unsigned char command[5];
    const read_report report =
        read_safe_reported(handle, read.address, read.bytes, data.data(), command);
    if (report.result != read.bytes) read_error_exit();
    noisy = noisy || report.noisy();
    return data;
}

// Reads `read` again until two of its successful reads agree, `first`
// among them; false when confirm_reads reads brought no two alike.
bool confirm_read(station_handle handle, const planned_read &read, read_bytes &first) {
    std::vector<read_bytes> seen{first};
    bool noisy = false;
    while (static_cast<int>(seen.size()) < confirm_reads) {
        const read_bytes again = read_once(handle, read, noisy);
        for (const read_bytes &earlier : seen) {
            if (std::equal(again.begin(), again.begin() + read.bytes, earlier.begin())) {
                first = again;
                return true;
            }
        }
        seen.push_back(again);
    }
    return false;
}

} // namespace

int fetched_nibbles::nibble(int address) const {
    const int at = address - base_;
    if (at < 0 || at >= static_cast<int>(nibbles_.size())) return -1;
    return nibbles_[static_cast<std::size_t>(at)];
}

bool fetched_nibbles::has(const nibble_range &range) const {
    for (int i = 0; i < range.nibbles; ++i)
        if (nibble(range.address + i) < 0) return false;
    return true;
}

void fetched_nibbles::bytes_of(const nibble_range &range, unsigned char *data) const {
    for (int k = 0; k < (range.nibbles + 1) / 2; ++k) {
        const int low = std::max(nibble(range.address + 2 * k), 0);
        const int high = std::max(nibble(range.address + 2 * k + 1), 0);
        data[k] = static_cast<unsigned char>(low | high << 4);
    }
}

void fetched_nibbles::keep(const planned_read &read, const unsigned char *data) {
    for (int k = 0; k < read.bytes; ++k) {
        const std::size_t at = static_cast<std::size_t>(read.address + 2 * k - base_);
        nibbles_[at] = static_cast<signed char>(data[k] & 0x0F);
        nibbles_[at + 1] = static_cast<signed char>(data[k] >> 4);
    }
}

fetched_nibbles read_ranges(station_handle handle, const std::vector<nibble_range> &ranges,
                            const read_options &options) {
    fetched_nibbles fetched;
    fetched.plan_ = plan_reads(ranges);
    const std::vector<planned_read> &plan = fetched.plan_;
    if (plan.empty()) return fetched;
    fetched.base_ = plan.front().address;
    const planned_read &last = plan.back();
    fetched.nibbles_.assign(static_cast<std::size_t>(last.address + 2 * last.bytes - fetched.base_),
                            -1);

    std::vector<read_bytes> results;
    bool noisy = false;
    for (const planned_read &read : plan)
        results.push_back(read_once(handle, read, noisy));

    fetched.confirmed_ = options.confirm && noisy;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (fetched.confirmed_ && !confirm_read(handle, plan[i], results[i])) {
            ++fetched.unconfirmed_;
            continue;
        }
        fetched.keep(plan[i], results[i].data());
    }
    return fetched;
}
