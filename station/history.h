// The station's history log and its pressure correction.
#pragma once

#include <vector>

#include "platform/serial_line.h"
#include "station/config.h"
#include "station/planned_read.h"
#include "station/timestamp.h"

// The pressure correction in hPa divided by `pressure_factor`.
double pressure_correction(station_handle handle, double pressure_factor);

// Reads the info block of the log. Returns its first record byte and stores
// the second in `second_byte`.
int read_history_info(station_handle handle, int *interval, int *countdown, timestamp_record *time,
                      int *second_byte);

// Reads record `index` (0 to 174; not tested) and returns the index of the
// record after it, (index + 1) mod 175. Values are in the units of `config`;
// wind chill and dew point are worked out from the outdoor values in Celsius
// and m/s before any unit setting. An outdoor humidity of 0 leaves the dew
// point undefined: it is then NaN.
int read_history_record(station_handle handle, int index, const config_record *config,
                        double *temperature_indoor, double *temperature_outdoor, double *pressure,
                        int *humidity_indoor, int *humidity_outdoor, double *rain,
                        double *wind_speed, double *wind_direction, double *dewpoint,
                        double *windchill);

// ---- The whole log in the fewest reads ------------------------------------

// The info block, as read_history_info gives it.
struct history_info_values {
    int interval;
    int countdown;
    timestamp_record time;
    int first_byte;
    int second_byte;
};

// One record, as read_history_record gives it.
struct history_record_values {
    double temperature_indoor;
    double temperature_outdoor;
    double pressure;
    int humidity_indoor;
    int humidity_outdoor;
    double rain;
    double wind_speed;
    double wind_direction;
    double dewpoint;
    double windchill;
};

struct history_entry {
    int index;
    bool present; // false: its read was not confirmed (read_ranges)
    history_record_values values;
};

struct history_log {
    bool info_present;
    history_info_values info;
    std::vector<history_entry> records; // in ring order from `first`
};

// The nibbles of the info block and of `count` records from `first` on
// (0 to 174, wrapping after 174; count 0 to 175; neither tested).
std::vector<nibble_range> history_log_ranges(int first, int count);

// Reads the info block and `count` records from `first` on, in the reads
// that read_ranges plans for history_log_ranges(first, count), and decodes
// each as read_history_info and read_history_record do.
history_log read_history_log(station_handle handle, int first, int count,
                             const config_record *config, const read_options &options = {});
