#include "cli/station_values.h"

#include "station/rwtarn.h"

config_record metric_config() {
    config_record config{};
    config.temperature_unit = 0;
    config.wind_speed_factor = 1.0;
    config.rain_factor = 1.0;
    config.pressure_factor = 1.0;
    return config;
}

minmax_values read_minmax_values(station_handle handle, const read_options &options) {
    return read_minmax_values(handle, metric_config(), options);
}

wind_values read_wind_values(station_handle handle) {
    wind_values values;
    int direction_nibble = 0;
    values.speed =
        wind_all(handle, metric_config().wind_speed_factor, &direction_nibble, values.directions);
    return values;
}

double read_pressure_correction_hpa(station_handle handle) {
    return pressure_correction(handle, metric_config().pressure_factor);
}
