#include "sim/station_server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "sim/line_pacing.h"
#include "sim/stop_signals.h"
#include "sim/tarnsim_exit.h"

void station_server::serve(const std::uint8_t *bytes, std::size_t count) {
    const long long arrival = now_ns();
    for (std::size_t i = 0; i < count && !stop_requested; ++i) {
        long long received = arrival;
        if (pace_) {
            // A byte counts as arrived once its last bit is in; bytes
            // the host wrote together come one after the other.
            received = std::max(arrival, receive_free_) + byte_time_ns;
            receive_free_ = received;
            if (!sleep_until(received)) return;
        }
        answer_.clear();
        const int resets_before = station_.resets();
        station_.receive(bytes[i], answer_);
        ++bytes_received_;
        log_transfers(station_.resets() != resets_before);
        send(received);
    }
}

void station_server::finish() {
    log_transfers(true);
    if (log_) {
        std::fprintf(log_, "bytes received %ld sent %ld\n", bytes_received_, bytes_sent_);
        std::fflush(log_);
    }
}

void station_server::send(long long ready) {
    if (!pace_) {
        write_out(answer_.data(), answer_.size());
        return;
    }
    for (const std::uint8_t byte : answer_) {
        const long long sent = std::max(ready, send_free_) + byte_time_ns;
        send_free_ = sent;
        if (!sleep_until(sent)) return;
        write_out(&byte, 1);
    }
}

// The master is non-blocking: a client that sends without ever reading
// fills the slave's input queue, and tarnsim must not hang on it. What
// the queue cannot take within a short while is lost, as it would be on
// a real line with nobody listening.
void station_server::write_out(const std::uint8_t *bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(master_, bytes + done, count - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            bytes_sent_ += put;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        pollfd room{master_, POLLOUT, 0};
        if (put < 0 && errno == EAGAIN && ::poll(&room, 1, 100) > 0) continue;
        return;
    }
}

// A write's record grows with each nibble until the transfer ends, so
// the last record is logged only once it cannot change: after a reset,
// or at the end. The model's list is emptied whenever all of it is out.
void station_server::log_transfers(bool all_complete) {
    const auto &transfers = station_.transfers();
    std::size_t complete = transfers.size();
    if (!all_complete && complete > 0 && transfers.back().kind == transfer_record::write_nibbles)
        --complete;
    for (std::size_t i = logged_; i < complete; ++i)
        if (log_) std::fprintf(log_, "%s\n", describe_transfer(transfers[i]).c_str());
    if (log_ && complete > logged_) std::fflush(log_);
    if (complete == transfers.size()) {
        station_.clear_transfers();
        logged_ = 0;
    } else {
        logged_ = complete;
    }
}

namespace {

// A real port forgets a client's exclusive mark (TIOCEXCL) when its last
// user closes it. Here the slave never closes, so a client killed before it
// could clear the mark would lock every later client out but root's. After
// this long without a byte from the host tarnsim clears the mark itself; a
// client that is still there keeps its flock(), which alone refuses a second
// opener.
constexpr int stale_exclusive_ms = 1000;

} // namespace

void serve_until_stopped(station_server &server, const pty_pair &pty, int stop_read) {
    const int master = pty.master.get();
    std::uint8_t buffer[256];
    while (!stop_requested) {
        pollfd waits[2] = {{master, POLLIN, 0}, {stop_read, POLLIN, 0}};
        const int ready = ::poll(waits, 2, stale_exclusive_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            tarnsim_system_failure("poll");
        }
        if (ready == 0) {
            clear_exclusive_mark(pty);
            continue;
        }
        if (waits[1].revents != 0) break;
        if (waits[0].revents & POLLIN) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) {
                server.serve(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        }
        // A hang-up or error on the master (no slave open: not while we hold
        // one) must not turn into a busy loop.
        const timespec breather{0, 10000000};
        ::nanosleep(&breather, nullptr);
    }
}
