#include "station/config.h"

#include "station/key_value.h"

#include <cstring>

namespace {

// Two public APRS-IS rotations that take CWOP weather reports.
constexpr const char *default_aprs_hosts[] = {"rotate.aprs.net", "cwop.aprs.net"};
constexpr int default_aprs_port = 23;

void set_defaults(config_record *config) {
    *config = config_record{};
    copy_text(config->serial_device, "COM1");
    copy_text(config->citizen_weather_id, "CW0000");
    copy_text(config->citizen_weather_latitude, "5540.12N");
    copy_text(config->citizen_weather_longitude, "01224.60E");
    for (const char *host : default_aprs_hosts) {
        aprs_server_entry &slot = config->aprs_server[config->num_aprs_servers++];
        copy_text(slot.host, host);
        slot.port = default_aprs_port;
    }
    copy_text(config->weather_underground_id, "WUID");
    copy_text(config->timezone, "1");
    config->wind_speed_factor = 1.0;
    config->temperature_unit = 0;
    config->rain_factor = 1.0;
    config->pressure_factor = 1.0;
    copy_text(config->mysql_host, "localhost");
    copy_text(config->mysql_username, "skytarn");
    copy_text(config->mysql_database, "skytarn");
    copy_text(config->pgsql_connect, "hostaddr='127.0.0.1'dbname='skytarn'user='postgres'");
    copy_text(config->pgsql_table, "weather");
    copy_text(config->pgsql_station, "skytarn");
}

struct text_field {
    const char *key;
    char *text;
    std::size_t size;
};

template <std::size_t size> text_field field(const char *key, char (&text)[size]) {
    return {key, text, size};
}

// Copies the value into the text field that `key` names; false when no text
// field has that key.
bool set_text(config_record *config, const char *key, const char *value) {
    const text_field fields[] = {
        field("SERIAL_DEVICE", config->serial_device),
        field("CITIZEN_WEATHER_ID", config->citizen_weather_id),
        field("CITIZEN_WEATHER_LATITUDE", config->citizen_weather_latitude),
        field("CITIZEN_WEATHER_LONGITUDE", config->citizen_weather_longitude),
        field("WEATHER_UNDERGROUND_ID", config->weather_underground_id),
        field("WEATHER_UNDERGROUND_PASSWORD", config->weather_underground_password),
        field("TIMEZONE", config->timezone),
        field("MYSQL_HOST", config->mysql_host),
        field("MYSQL_USERNAME", config->mysql_username),
        field("MYSQL_PASSWORD", config->mysql_password),
        field("MYSQL_DATABASE", config->mysql_database),
        field("PGSQL_CONNECT", config->pgsql_connect),
        field("PGSQL_TABLE", config->pgsql_table),
        field("PGSQL_STATION", config->pgsql_station),
    };
    for (const text_field &entry : fields) {
        if (std::strcmp(key, entry.key) == 0) {
            copy_text(entry.text, entry.size, value);
            return true;
        }
    }
    return false;
}

struct unit_word {
    const char *key;
    const char *word;
    double config_record::*factor;
    double value;
};

const unit_word unit_words[] = {
    {"WIND_SPEED", "m/s", &config_record::wind_speed_factor, 1.0},
    {"WIND_SPEED", "km/h", &config_record::wind_speed_factor, 3.6},
    {"WIND_SPEED", "MPH", &config_record::wind_speed_factor, 2.23693629},
    {"RAIN", "mm", &config_record::rain_factor, 1.0},
    {"RAIN", "IN", &config_record::rain_factor, 25.4},
    {"PRESSURE", "hPa", &config_record::pressure_factor, 1.0},
    {"PRESSURE", "mb", &config_record::pressure_factor, 1.0},
    {"PRESSURE", "INHG", &config_record::pressure_factor, 33.8638864},
};

// Applies a unit word; false when `key` is no unit key. A word the key does
// not know leaves the setting alone.
bool set_unit(config_record *config, const char *key, const char *word) {
    if (std::strcmp(key, "TEMPERATURE") == 0) {
        if (std::strcmp(word, "C") == 0)
            config->temperature_unit = 0;
        else if (std::strcmp(word, "F") == 0)
            config->temperature_unit = 1;
        return true;
    }
    bool unit_key = false;
    for (const unit_word &entry : unit_words) {
        if (std::strcmp(key, entry.key) != 0)
            continue;
        unit_key = true;
        if (std::strcmp(word, entry.word) == 0)
            config->*entry.factor = entry.value;
    }
    return unit_key;
}

void add_aprs_server(config_record *config, const key_value_fields &fields) {
    if (fields.second_value[0] == '\0' || config->num_aprs_servers >= max_aprs_servers)
        return;
    aprs_server_entry &slot = config->aprs_server[config->num_aprs_servers++];
    copy_text(slot.host, fields.value);
    slot.port = decimal_integer(fields.second_value);
}

void apply_line(config_record *config, const key_value_fields &fields) {
    if (fields.key[0] == '#' || fields.value[0] == '\0')
        return;
    if (set_text(config, fields.key, fields.value) || set_unit(config, fields.key, fields.value))
        return;
    if (std::strcmp(fields.key, "APRS_SERVER") == 0)
        add_aprs_server(config, fields);
    else if (std::strcmp(fields.key, "MYSQL_PORT") == 0)
        config->mysql_port = decimal_integer(fields.value);
}

} // namespace

namespace {

const char *const default_configuration_files[] = {"skytarn.conf", "/usr/local/etc/skytarn.conf",
                                                   "/etc/skytarn.conf"};

file_handle open_configuration_file(const char *path, std::string *opened) {
    if (path != nullptr) {
        if (file_handle file = open_for_reading(path)) {
            if (opened != nullptr) *opened = path;
            return file;
        }
    }
    for (const char *candidate : default_configuration_files) {
        if (file_handle file = open_for_reading(candidate)) {
            if (opened != nullptr) *opened = candidate;
            return file;
        }
    }
    return nullptr;
}

} // namespace

std::string configuration_file_path(const char *path) {
    std::string opened;
    open_configuration_file(path, &opened);
    return opened;
}

int get_configuration(config_record *config, const char *path) {
    set_defaults(config);
    const file_handle file = open_configuration_file(path, nullptr);
    if (!file)
        return -1;
    line_reader reader(file.get());
    key_value_fields fields;
    while (reader.next(&fields))
        apply_line(config, fields);
    return 0;
}
