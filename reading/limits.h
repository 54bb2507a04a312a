// Plausibility limits: a value outside its limit is not a reading, and every
// sink keeps it as missing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reading/reading.h"

// Each limit, by the name of its LIMIT_<NAME> configuration key, in metric
// units (the reading's own).
struct value_limit {
    double low;
    double high;
};

struct reading_limits {
    value_limit indoor_temperature{-40, 60};
    value_limit outdoor_temperature{-60, 60};
    value_limit dewpoint{-80, 40};
    value_limit windchill{-80, 60};
    value_limit indoor_humidity{1, 100};
    value_limit outdoor_humidity{1, 100};
    value_limit wind_speed{0, 60};
    value_limit rain_1h{0, 400};
    value_limit rain_24h{0, 2000};
    value_limit relative_pressure{870, 1090};
    value_limit absolute_pressure{500, 1090};
};

// The limit of the configuration key `name` (the part after "LIMIT_", e.g.
// "OUTDOOR_TEMPERATURE"), or null when no limit has that name.
value_limit *find_limit(reading_limits &limits, const std::string &name);

// `reading` with every value outside its limit removed (a wind speed outside
// its limit removes the direction too). `broken` receives one line per
// removed value, naming it with the value and the limit, for standard error.
station_reading apply_limits(const station_reading &reading, const reading_limits &limits,
                             std::vector<std::string> &broken);
