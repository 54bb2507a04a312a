// The configuration: what skytarn.conf holds, with its defaults.
#pragma once

#include <cstdint>
#include <string>

constexpr int max_aprs_servers = 6;

struct aprs_server_entry {
    char host[50];
    int port;
};

struct config_record {
    char serial_device[50];
    char citizen_weather_id[30];
    char citizen_weather_latitude[20];
    char citizen_weather_longitude[20];
    aprs_server_entry aprs_server[max_aprs_servers];
    int num_aprs_servers;
    char weather_underground_id[30];
    char weather_underground_password[50];
    char timezone[12];
    double wind_speed_factor; // multiplies m/s
    int temperature_unit;     // 0 Celsius, anything else Fahrenheit
    double rain_factor;       // divides mm
    double pressure_factor;   // divides hPa
    char mysql_host[50];
    char mysql_username[25];
    char mysql_password[25];
    char mysql_database[32];
    int mysql_port;
    char pgsql_connect[128];
    char pgsql_table[25];
    char pgsql_station[50];
};

// Fills `config` with the defaults, then applies the keys of the first file
// that opens among `path` (when not null), "skytarn.conf",
// "/usr/local/etc/skytarn.conf" and "/etc/skytarn.conf". Returns 0 when a
// file was read, -1 when none opened (the defaults stand). Never prints.
int get_configuration(config_record *config, const char *path);

// The path of the first file that opens among the same list, for readers of
// keys beyond the record's; empty when none opens.
std::string configuration_file_path(const char *path);
