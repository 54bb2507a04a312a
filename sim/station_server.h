// tarnsim's serving: the host's bytes from the pty's master go to the
// station model, its answers go back, optionally at the real line's pace,
// and every transfer is logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sim/pty_pair.h"
#include "sim/station_model.h"

class station_server {
  public:
    // `master` is the pty's master side; `log`, when not null, gets one
    // line per transfer served, flushed at once.
    station_server(station_model &station, int master, std::FILE *log, bool pace)
        : station_(station), master_(master), log_(log), pace_(pace) {}

    // Bytes just read from the master: the host's command bytes. Returns
    // early when a stop is asked for.
    void serve(const std::uint8_t *bytes, std::size_t count);

    // Logs what is still pending and the totals.
    void finish();

  private:
    void send(long long ready);
    void write_out(const std::uint8_t *bytes, std::size_t count);
    void log_transfers(bool all_complete);

    station_model &station_;
    int master_;
    std::FILE *log_;
    bool pace_;
    std::vector<std::uint8_t> answer_;
    long long receive_free_ = 0;
    long long send_free_ = 0;
    long bytes_received_ = 0;
    long bytes_sent_ = 0;
    std::size_t logged_ = 0;
};

// Reads the master and serves what comes until `stop_read` (stop_signals.h)
// becomes readable or a stop is asked for. Exits with the failure status
// when poll fails.
void serve_until_stopped(station_server &server, const pty_pair &pty, int stop_read);
