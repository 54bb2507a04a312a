#include "station/planned_read.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "station/protocol.h"

namespace {

using read_bytes = std::array<unsigned char, largest_read_bytes>;

// One more read of `read` for its confirmation; false when it failed all
// its tries.
bool read_again(station_handle handle, const planned_read &read, read_bytes &data) {
    unsigned char command[5];
    return read_safe_reported(handle, read.address, read.bytes, data.data(), command).result ==
           read.bytes;
}

struct done_read {
    planned_read read;
    read_bytes data;
};

// One read of the plan. Where `split` allows, a read that fails all its
// tries is not the end: its two halves are read the same way, down to
// single bytes, since on a line that garbles bytes at random a shorter read
// passes more often. Only a single byte that fails its tries ends the run.
void read_or_split(station_handle handle, const planned_read &read, bool split,
                   std::vector<done_read> &done, bool &noisy) {
    read_bytes data{};
    unsigned char command[5];
    const read_report report =
        read_safe_reported(handle, read.address, read.bytes, data.data(), command);
    noisy = noisy || report.noisy();
    if (report.result == read.bytes) {
        done.push_back({read, data});
        return;
    }
    if (!split || read.bytes == 1) read_error_exit();
    const int first = (read.bytes + 1) / 2;
    read_or_split(handle, {read.address, first}, split, done, noisy);
    read_or_split(handle, {read.address + 2 * first, read.bytes - first}, split, done, noisy);
}

// Reads `read` again until two of its successful reads agree, `first`
// among them; false when confirm_reads reads brought no two alike, or when
// a read again failed all its tries: one read of it is all there is, and
// one read is what confirmation does not take on a noisy line.
bool confirm_read(station_handle handle, const planned_read &read, read_bytes &first) {
    std::vector<read_bytes> seen{first};
    while (static_cast<int>(seen.size()) < confirm_reads) {
        read_bytes again{};
        if (!read_again(handle, read, again)) return false;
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
    const std::vector<planned_read> plan = plan_reads(ranges);
    if (plan.empty()) return fetched;
    fetched.base_ = plan.front().address;
    const planned_read &last = plan.back();
    fetched.nibbles_.assign(static_cast<std::size_t>(last.address + 2 * last.bytes - fetched.base_),
                            -1);

    std::vector<done_read> done;
    bool noisy = false;
    for (const planned_read &read : plan)
        read_or_split(handle, read, options.confirm, done, noisy);

    fetched.confirmed_ = options.confirm && noisy;
    for (done_read &d : done) {
        if (fetched.confirmed_ && !confirm_read(handle, d.read, d.data)) {
            ++fetched.unconfirmed_;
            continue;
        }
        fetched.keep(d.read, d.data.data());
    }
    return fetched;
}
