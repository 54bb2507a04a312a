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
void obtain_values(station_handle station, const config_record &config,
                   const saved_record &saved, fetch_values *values);

// Keeps the batch file's sleep delay in step with the save file: rewrites
// the sleep lines when UpdateBAT is 1 and FetchDelay is positive (UpdateBAT
// becomes 0 once that worked), otherwise scans the batch file and asks for a
// rewrite (UpdateBAT 1) when it was read to its end without a marker line.
void keep_batch_file_in_step(saved_record *saved);
