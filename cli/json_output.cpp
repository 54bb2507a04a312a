/*
 * Builds one JSON document for each kind of station result: the minimum and maximum records, the
 * wind, the history log and the pressure correction. Each printer fills an ordered object, so keys
 * appear in the order the code assigns them, and passes it to print, whose 0 becomes the exit
 * status. A record with a presence flag goes through present_or_null before its values are read,
 * so a missing one keeps its keys as nulls. Fractional figures pass through json_number with their
 * number of places, times through station_time.
 */
#include "cli/json_output.h"

#include <nlohmann/json.hpp>

#include "cli/format.h"
#include "reading/reading_json.h"

namespace {

using json = nlohmann::ordered_json;

// Decimals kept, as in the reading's JSON: the station's figure, not a long
// binary fraction. History rain comes in counts of 0.518 mm and keeps three.
constexpr int temperature_places = 2, wind_places = 1, rain_places = 2, pressure_places = 1,
              history_rain_places = 3;

// "YYYY-MM-DDTHH:MM", every field as the station holds it.
std::string station_time(const timestamp_record &time) {
    return format_time(time, 'T');
}

// NAME_min_UNIT, NAME_min_time, NAME_max_UNIT, NAME_max_time.
// Every key of a record that is not present null, and its name on standard
// error; true when it is present.
bool present_or_null(json &object, const std::string &name, bool present,
                     std::initializer_list<std::string> keys) {
    // A present record leaves object untouched and the caller writes the values. Otherwise each
    // suffix is joined to name, so rain_1h with _mm gives a null rain_1h_mm. The suffixes have to
    // match the keys the caller writes, or the document's shape would change with the noise on the
    // line.
    if (named_unless_present(present, name.c_str())) return true;
    for (const std::string &key : keys)
        object[name + key] = nullptr;
    return false;
}

// The unit goes after _min and _max but not on the times: dewpoint with _C gives dewpoint_min_C
// and dewpoint_min_time.
void add_pair(json &object, const std::string &name, const std::string &unit,
              const minmax_pair &pair, int places) {
    if (!present_or_null(object, name, pair.present,
                         {"_min" + unit, "_min_time", "_max" + unit, "_max_time"}))
        return;
    object[name + "_min" + unit] = json_number(pair.minimum, places);
    object[name + "_min_time"] = station_time(pair.time_min);
    object[name + "_max" + unit] = json_number(pair.maximum, places);
    object[name + "_max_time"] = station_time(pair.time_max);
}

// The current value has the bare name as its key, such as indoor_humidity, and the null branch
// covers the same five keys.
void add_humidity(json &object, const std::string &name, const humidity_minmax &humidity) {
    if (!present_or_null(object, name, humidity.present,
                         {"", "_min", "_min_time", "_max", "_max_time"}))
        return;
    object[name] = humidity.current;
    object[name + "_min"] = humidity.minimum;
    object[name + "_min_time"] = station_time(humidity.time_min);
    object[name + "_max"] = humidity.maximum;
    object[name + "_max_time"] = station_time(humidity.time_max);
}

void add_rain(json &object, const std::string &name, const rain_maximum &rain) {
    if (!present_or_null(object, name, rain.present, {"_mm", "_max_mm", "_max_time"})) return;
    object[name + "_mm"] = json_number(rain.current, rain_places);
    object[name + "_max_mm"] = json_number(rain.maximum, rain_places);
    object[name + "_max_time"] = station_time(rain.time_max);
}

int print(std::FILE *out, const json &document) {
    std::fprintf(out, "%s\n", document.dump().c_str());
    return 0;
}

} // namespace

// The parameter has no name because this variant has no refusal to explain; the signature is
// shared with the one that does.
bool json_option_available(std::string &) {
    return true;
}

int print_minmax_json(std::FILE *out, const minmax_values &values) {
    json object = json::object();
    add_pair(object, "indoor_temperature", "_C", values.indoor_temperature, temperature_places);
    add_pair(object, "outdoor_temperature", "_C", values.outdoor_temperature, temperature_places);
    add_pair(object, "dewpoint", "_C", values.dewpoint, temperature_places);
    add_pair(object, "windchill", "_C", values.windchill, temperature_places);
    add_humidity(object, "indoor_humidity", values.indoor_humidity);
    add_humidity(object, "outdoor_humidity", values.outdoor_humidity);
    add_pair(object, "wind_speed", "_m_s", values.wind_speed, wind_places);
    add_pair(object, "pressure_abs", "_hPa", values.pressure_abs, pressure_places);
    add_pair(object, "pressure_rel", "_hPa", values.pressure_rel, pressure_places);
    add_rain(object, "rain_1h", values.rain_1h);
    add_rain(object, "rain_24h", values.rain_24h);
    // The total has a start time and no maximum, so add_rain does not fit it. When it is absent
    // the nulls are already in place and the block is skipped.
    if (present_or_null(object, "rain_total", values.rain_total_present, {"_mm", "_start_time"})) {
        object["rain_total_mm"] = json_number(values.rain_total, rain_places);
        object["rain_total_start_time"] = station_time(values.rain_total_start);
    }
    return print(out, object);
}

int print_wind_json(std::FILE *out, const wind_values &values) {
    json object = json::object();
    object["wind_speed_m_s"] = json_number(values.speed, wind_places);
    object["wind_dir_deg"] = json_number(values.directions[0], wind_places);
    // The first direction has the key without a number, and the other five become wind_dir_1_deg
    // to wind_dir_5_deg.
    for (int i = 1; i < 6; ++i)
        object["wind_dir_" + std::to_string(i) + "_deg"] =
            json_number(values.directions[i], wind_places);
    return print(out, object);
}

int print_history_json(std::FILE *out, const history_info *info,
                       const std::vector<history_entry> &records) {
    json document = json::object();
    // Asking for the key creates it as null, which fixes its place ahead of the records and is
    // what remains when info is null.
    json &head = document["info"];
    if (info != nullptr) {
        head["interval"] = info->interval;
        head["countdown"] = info->countdown;
        head["time"] = station_time(info->time);
        head["first_byte"] = info->first_byte;
        head["second_byte"] = info->second_byte;
    }
    // head must not be used from here on: an ordered_json object keeps its members in a vector, so
    // adding a key can move them. Starting from an array makes an empty log print as [] and not as
    // null.
    json &list = document["records"] = json::array();
    for (const history_entry &entry : records) {
        const history_values &v = entry.values;
        json record;
        record["index"] = entry.index;
        record["indoor_temperature_C"] = json_number(v.temperature_indoor, temperature_places);
        record["outdoor_temperature_C"] = json_number(v.temperature_outdoor, temperature_places);
        record["pressure_hPa"] = json_number(v.pressure, pressure_places);
        record["indoor_humidity"] = v.humidity_indoor;
        record["outdoor_humidity"] = v.humidity_outdoor;
        // With rain_places, a single count of 0.518 would lose its last digit.
        record["rain_mm"] = json_number(v.rain, history_rain_places);
        record["wind_speed_m_s"] = json_number(v.wind_speed, wind_places);
        record["wind_dir_deg"] = json_number(v.wind_direction, wind_places);
        record["dewpoint_C"] = json_number(v.dewpoint, temperature_places);
        record["windchill_C"] = json_number(v.windchill, temperature_places);
        list.push_back(record);
    }
    return print(out, document);
}

// Keeps one decimal, where pressure_decimals gives the key lines three.
int print_correction_json(std::FILE *out, double correction_hpa) {
    json object = json::object();
    object["pressure_correction_hPa"] = json_number(correction_hpa, pressure_places);
    return print(out, object);
}
