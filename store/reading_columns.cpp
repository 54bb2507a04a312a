#include "store/reading_columns.h"

const char *const reading_column_names[reading_column_count] = {
    "station",
    "time",
    "indoor_temperature",
    "outdoor_temperature",
    "dewpoint",
    "windchill",
    "indoor_humidity",
    "outdoor_humidity",
    "wind_speed",
    "wind_direction",
    "rain_1h",
    "rain_24h",
    "rain_total",
    "relative_pressure",
    "absolute_pressure",
    "tendency",
    "forecast",
};
