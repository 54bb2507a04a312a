// Any bytes as a configuration file: the record keeps its shape.
#include "fuzz_folder.h"
#include "station/config.h"

#include <cstring>

// Reads arbitrary bytes as a configuration, then checks the ranges and table values that the
// record must keep. Bad content is no error: the read must still return 0 and leave every checked
// field in its permitted form.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::enter_folder();
    fuzz::write_input("fuzz.conf", data, size);
    config_record config;
    fuzz::require(get_configuration(&config, "fuzz.conf") == 0, "an opened file reads to its end");

    using fuzz::require;
    using fuzz::terminated;
    require(terminated(config.serial_device) && terminated(config.citizen_weather_id) &&
                terminated(config.citizen_weather_latitude) &&
                terminated(config.citizen_weather_longitude) &&
                terminated(config.weather_underground_id) &&
                terminated(config.weather_underground_password) && terminated(config.timezone) &&
                terminated(config.mysql_host) && terminated(config.mysql_username) &&
                terminated(config.mysql_password) && terminated(config.mysql_database) &&
                terminated(config.pgsql_connect) && terminated(config.pgsql_table) &&
                terminated(config.pgsql_station),
            "every text ends within its field");
    // The two default servers count, so the number must not fall below 2 whatever the input says.
    require(config.num_aprs_servers >= 2 && config.num_aprs_servers <= max_aprs_servers,
            "two to six APRS servers");
    // The loop covers every slot, also those beyond num_aprs_servers. It must come before the
    // strcmp() calls below, which read until a terminating zero.
    for (const aprs_server_entry &slot : config.aprs_server)
        require(terminated(slot.host), "every APRS host ends within its field");
    require(std::strcmp(config.aprs_server[0].host, "rotate.aprs.net") == 0 &&
                std::strcmp(config.aprs_server[1].host, "cwop.aprs.net") == 0,
            "the default servers stay in front");
    require(config.temperature_unit == 0 || config.temperature_unit == 1,
            "temperature unit is 0 or 1");
    // Comparing doubles exactly works here because a factor is picked from a table, not
    // calculated; km/h, for example, selects 3.6.
    require(config.wind_speed_factor == 1.0 || config.wind_speed_factor == 3.6 ||
                config.wind_speed_factor == 2.23693629,
            "wind factor from the table");
    require(config.rain_factor == 1.0 || config.rain_factor == 25.4, "rain factor from the table");
    require(config.pressure_factor == 1.0 || config.pressure_factor == 33.8638864,
            "pressure factor from the table");
    return 0;
}
