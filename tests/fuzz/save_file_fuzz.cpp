// Any bytes as a measurement save file: the record keeps its shape, the
// freshness rule holds, and the settings survive a write and a read.
#include "fetch/save_file.h"
#include "fuzz_folder.h"

#include <cstring>
#include <ctime>

namespace {

// Feeds one input through the save file twice and checks the record after each read. The entry
// point writes the raw bytes as the save file, reads them into a record, writes a new save file
// from that record and reads it again. Both reads and the write share one clock value, so a clock
// step between them cannot change freshness. A broken promise ends the process through
// fuzz::require.
void check_shape(const saved_record &saved) {
    using fuzz::require;
    using fuzz::terminated;
    require(terminated(saved.date_text) && terminated(saved.time_text) &&
                terminated(saved.tendency) && terminated(saved.forecast),
            "every text ends within its field");
    require(!saved.fresh || (saved.date_set && saved.time_set), "fresh only with a data time");
    // A record lacking its date or time is not fresh either, but falls outside this check: its
    // value flags may be set.
    if (saved.date_set && saved.time_set && !saved.fresh)
        require(!saved.ti_set && !saved.to_set && !saved.dp_set && !saved.rhi_set &&
                    !saved.rho_set && !saved.wc_set && !saved.r1h_set && !saved.r24h_set &&
                    !saved.rtot_set && !saved.rp_set && !saved.tendency_set && !saved.forecast_set,
                "a stale file has no value flag");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::enter_folder();
    fuzz::write_input(save_file_name, data, size);
    const std::time_t now = std::time(nullptr);
    saved_record saved;
    read_saved_data_at(&saved, now);
    check_shape(saved);

    fetch_values values{};
    values.ti = saved.ti;
    values.to = saved.to;
    values.dp = saved.dp;
    values.rhi = saved.rhi;
    values.rho = saved.rho;
    values.ws = saved.ws;
    values.dir0 = saved.dir0;
    values.wc = saved.wc;
    values.r1h = saved.r1h;
    values.r24h = saved.r24h;
    values.rtot = saved.rtot;
    values.rp = saved.rp;
    std::memcpy(values.tendency, saved.tendency, sizeof values.tendency);
    std::memcpy(values.forecast, saved.forecast, sizeof values.forecast);
    text_buffer lines{};
    append_value_lines(lines, values);
    fuzz::require(lines.length < text_buffer_size, "the value text stays in its buffer");

    // Only a fresh record is sure to have a data time, as check_shape has just confirmed; for
    // others the current time is written instead.
    const std::time_t data_time = saved.fresh ? saved.data_time : now;
    fuzz::require(write_saved_data(data_time, now, lines, saved.update_bat, saved.update_seconds,
                                   saved.fetch_delay)
                      .ok(),
                  "the save file is written");
    saved_record again;
    read_saved_data_at(&again, now);
    check_shape(again);
    // Only the settings are compared; the values and their flags may differ after the round trip.
    fuzz::require(again.update_bat == saved.update_bat &&
                      again.update_seconds == saved.update_seconds &&
                      again.fetch_delay == saved.fetch_delay,
                  "the three settings come back as written");
    return 0;
}
