// The station's history log and its pressure correction.
#pragma once

#include "platform/serial_line.h"
#include "station/config.h"
#include "station/timestamp.h"

// The pressure correction in hPa divided by `pressure_factor`.
double pressure_correction(station_handle handle, double pressure_factor);

// Reads the info block of the log. Returns its first record byte and stores
// the second in `second_byte`.
int read_history_info(station_handle handle, int *interval, int *countdown,
                      timestamp_record *time, int *second_byte);

// Reads record `index` (0 to 174; not tested) and returns the index of the
// record after it, (index + 1) mod 175. Values are in the units of `config`;
// wind chill and dew point are worked out from the outdoor values in Celsius
// and m/s before any unit setting. An outdoor humidity of 0 leaves the dew
// point undefined: it is then NaN.
int read_history_record(station_handle handle, int index, const config_record *config,
                        double *temperature_indoor, double *temperature_outdoor,
                        double *pressure, int *humidity_indoor, int *humidity_outdoor,
                        double *rain, double *wind_speed, double *wind_direction,
                        double *dewpoint, double *windchill);
