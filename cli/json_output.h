// --json on the station's commands: one JSON document on standard output,
// metric units, keys with their unit in the style of the reading
// (`outdoor_temperature_min_C`), station times as "YYYY-MM-DDTHH:MM", null
// for a figure that is not a number.
//
// Two build variants: json_output.cpp writes JSON with nlohmann-json (the
// build with the sinks' libraries); no_json_output.cpp, for the Windows
// build, refuses the option in the argument check, so no run reaches its
// printers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/station_values.h"

// Whether this build takes --json; false with `error` naming why not.
bool json_option_available(std::string &error);

// Each prints one JSON document and a line end to `out`; returns the exit
// status (0). A record that is not present (its reads never agreed on a
// noisy line) has null in each of its keys, and is named on standard error.
int print_minmax_json(std::FILE *out, const minmax_values &values);
int print_wind_json(std::FILE *out, const wind_values &values);
// {"info": {...}, "records": [{...}, ...]}, one object a record; "info" is
// null when `info` is.
int print_history_json(std::FILE *out, const history_info *info,
                       const std::vector<history_entry> &records);
int print_correction_json(std::FILE *out, double correction_hpa);
