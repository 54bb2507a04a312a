/*
 * Each byte written goes straight to the station model, and its answer waits in pending_ until a
 * later read collects it.
 */
#include "sim/memory_line.h"

int memory_line::read(unsigned char *buffer, int size) {
    if (pending_.empty()) {
        clock_ms_ += read_timeout_ms;
        ++timeouts_;
        return 0;
    }
    int count = 0;
    // A short read returns what is queued, without advancing the clock.
    while (count < size && !pending_.empty()) {
        buffer[count++] = pending_.front();
        pending_.pop_front();
    }
    return count;
}

int memory_line::write(const unsigned char *buffer, int size) {
    if (fail_writes) return -1;
    std::vector<std::uint8_t> answer;
    for (int i = 0; i < size; ++i) {
        written_.push_back(buffer[i]);
        // Emptied for each byte, so an earlier answer cannot be queued twice.
        answer.clear();
        station_.receive(buffer[i], answer);
        pending_.insert(pending_.end(), answer.begin(), answer.end());
    }
    return size;
}

void memory_line::discard_input() {
    pending_.clear();
}

void memory_line::pause(int milliseconds) {
    pauses_.push_back(milliseconds);
    if (milliseconds > 0) clock_ms_ += milliseconds;
}
