// The station's records as plain values in metric units (degrees Celsius,
// percent, m/s, mm, hPa), read for the commands' JSON output through the
// same planned reads as their value lines.
#pragma once

#include <vector>

#include "cli/format.h"
#include "platform/serial_line.h"
#include "station/history.h"
#include "station/minmax.h"
#include "station/timestamp.h"

using humidity_minmax = humidity_record_values;
using rain_maximum = rain_record_values;
using history_info = history_info_values;

struct wind_values {
    double speed = 0;          // 0 when the station holds no valid speed
    double directions[6] = {}; // the current direction, then the five before it
};

// The unit settings of the station's own units: Celsius, m/s, mm, hPa.
config_record metric_config();

// Each reads what the command of the same name prints, in metric units.
minmax_values read_minmax_values(station_handle handle, const read_options &options);
wind_values read_wind_values(station_handle handle);
double read_pressure_correction_hpa(station_handle handle);
