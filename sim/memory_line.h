// A serial_line joined to an in-memory station_model, on a virtual clock:
// a read with nothing to deliver advances the clock by the 175 ms time-out
// at once, and a pause advances it by its length. No test waits real time.
#pragma once

#include <deque>
#include <vector>

#include "platform/serial_line.h"
#include "sim/station_model.h"

class memory_line : public serial_line {
  public:
    static constexpr long read_timeout_ms = 175;

    explicit memory_line(station_model &station) : station_(station) {}

    int read(unsigned char *buffer, int size) override;
    int write(const unsigned char *buffer, int size) override;
    void discard_input() override;
    void pause(int milliseconds) override;

    // Virtual time in milliseconds since the line was made.
    long clock_ms() const { return clock_ms_; }
    // Every pause asked for, in order.
    const std::vector<int> &pauses() const { return pauses_; }
    long timeouts() const { return timeouts_; }
    // Every byte the host wrote, in order.
    const std::vector<unsigned char> &written() const { return written_; }

    // Fails every write (result -1) while set.
    bool fail_writes = false;

  private:
    station_model &station_;
    std::deque<unsigned char> pending_;
    long clock_ms_ = 0;
    long timeouts_ = 0;
    std::vector<int> pauses_;
    std::vector<unsigned char> written_;
};
