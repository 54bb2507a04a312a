// The steps of one fetch run between opening and closing the station.
#pragma once

#include "fetch/save_file.h"
#include "platform/serial_line.h"
#include "station/config.h"

// Obtains the fourteen values in the run's order: each from `saved` while
// its flag is set, otherwise from the station in the configured units. The
// wind is read from the station on every run; when the station reports no
// valid speed, the saved WS and DIR0 stand in for speed and direction,
// however old the save file. Tendency and forecast come from the save file
// only when both were saved. Ends the process when the station fails.
void obtain_values(station_handle station, const config_record &config, const saved_record &saved,
                   fetch_values *values);

// What became of the batch file.
enum class batch_step {
    kept_in_step, // scanned or rewritten as the settings asked, or there is none
    foreign_link, // a symbolic link of another user: left alone
    too_large,    // larger than max_batch_file_size: left alone
};

// Keeps the batch file's sleep delay in step with the save file: rewrites
// the sleep lines when UpdateBAT is 1 and FetchDelay is positive (UpdateBAT
// becomes 0 once that worked), otherwise scans the batch file and asks for a
// rewrite (UpdateBAT 1) when it was read to its end without a marker line.
// A batch file that is a link of another user or too large is neither
// scanned nor rewritten, and UpdateBAT stays as read. Prints nothing.
batch_step keep_batch_file_in_step(saved_record *saved);

// Exit status of a run whose readings were taken but not all kept: standard
// output could not be written, the save file could not be replaced, or the
// save file or the batch file is a symbolic link of another user.
constexpr int readings_not_kept_status = 3;
