/*
 * Turns a reading into a JSON object and back. On the way out the numbers are first brought to the
 * station's figures, and missing values become null. On the way in each key must be present with
 * the right type, or the whole object is refused. The time travels as UTC text, converted by two
 * calendar functions that are each other's inverse and that also serve to check a parsed date. The
 * keys are spelled out in both directions, so a change to one needs the same change to the other.
 */
#include "reading/reading_json.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

using json = nlohmann::ordered_json;

// A value already at the station's figure (station_figures).
json number(const std::optional<double> &value) {
    return value ? json(*value) : json(nullptr);
}

json whole(const std::optional<int> &value) {
    return value ? json(*value) : json(nullptr);
}

// An empty string and null stand for the same thing: take_text turns the null back into an empty
// string.
json text(const std::string &value) {
    return value.empty() ? json(nullptr) : json(value);
}

// A number that its value does not hold (a whole number beyond an int, a
// figure past the range of a double, which reads as infinity) was never
// written here: it makes the object no reading rather than a value cut.
bool take(const json &object, const char *key, std::optional<int> &out) {
    const auto found = object.find(key);
    if (found == object.end()) return false;
    if (found->is_null()) {
        out.reset();
        return true;
    }
    // The unsigned case comes first because a large value would wrap in the signed conversion
    // below: 18446744073709551615 would read as -1 and pass the range check. A figure with a
    // fraction part, even 45.0, is not an integer here and is refused.
    if (found->is_number_unsigned()) {
        if (found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)) return false;
    } else if (!found->is_number_integer()) {
        return false;
    }
    const std::int64_t value = found->get<std::int64_t>();
    if (value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

bool take(const json &object, const char *key, std::optional<double> &out) {
    const auto found = object.find(key);
    if (found == object.end()) return false;
    if (found->is_null()) {
        out.reset();
        return true;
    }
    // Whole numbers are accepted as well, so 21 reads as 21.0.
    if (!found->is_number() || !std::isfinite(found->get<double>())) return false;
    out = found->get<double>();
    return true;
}

bool take_text(const json &object, const char *key, std::string &out) {
    const auto found = object.find(key);
    if (found == object.end()) return false;
    if (found->is_null()) {
        out.clear();
        return true;
    }
    if (!found->is_string()) return false;
    out = found->get<std::string>();
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard
// Hinnant's civil calendar algorithms), so that UTC needs no time zone.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end, where it shifts no other month.
    y -= m <= 2;
    // Rounds down for negative years too: -1 gives era -1, where plain division would give 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 1 March, which is 0. For March the -3 wraps in unsigned arithmetic and
    // the sum comes back to 0, as intended.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 itself: y 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civil_from_days(long long z, long long &y, unsigned &m, unsigned &d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count before dividing by 365, so the last day of a leap
    // year is not counted to the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March, 0 to 11; the lines below bring it back to 1 to 12 and move
    // January and February into the next calendar year.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

} // namespace

std::string utc_time_text(std::time_t time) {
    const long long seconds = static_cast<long long>(time);
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 gives rest 86399 and
    // day -1, which is 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    long long year = 0;
    unsigned month = 0, day = 0;
    civil_from_days(days, year, month, day);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", year, month, day,
                  rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}

std::optional<std::time_t> parse_utc_time_text(const std::string &text) {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char zone = 0;
    int used = 0;
    // The seven conversions do not count %n, which stores how far the scan came. Requiring 20 both
    // there and as the length rules out missing or trailing characters.
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%c%n", &year, &month, &day, &hour,
                    &minute, &second, &zone, &used) != 7 ||
        used != 20 || zone != 'Z')
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // An impossible day spills into the next month: 31 April comes back as 1 May, so the month
    // differs. The year needs no comparison, because December has all 31 days.
    const long long days = days_from_civil(year, month, day);
    long long check_year = 0;
    unsigned check_month = 0, check_day = 0;
    civil_from_days(days, check_year, check_month, check_day);
    if (check_month != month || check_day != day) return std::nullopt; // 31 April and the like
    return static_cast<std::time_t>(days * 86400 + hour * 3600 + minute * 60 + second);
}

nlohmann::ordered_json json_number(double value, int places) {
    if (!std::isfinite(value)) return nullptr;
    return rounded_figure(value, places);
}

nlohmann::ordered_json reading_to_json(const station_reading &taken) {
    const station_reading reading = station_figures(taken);
    // The ordered type keeps keys in the order of insertion, so the order of these assignments is
    // the order in the output.
    json object;
    object["time"] = utc_time_text(reading.time);
    object["indoor_temperature_C"] = number(reading.indoor_temperature);
    object["outdoor_temperature_C"] = number(reading.outdoor_temperature);
    object["dewpoint_C"] = number(reading.dewpoint);
    object["windchill_C"] = number(reading.windchill);
    object["indoor_humidity"] = whole(reading.indoor_humidity);
    object["outdoor_humidity"] = whole(reading.outdoor_humidity);
    object["wind_speed_m_s"] = number(reading.wind_speed);
    object["wind_dir_deg"] = number(reading.wind_direction);
    object["rain_1h_mm"] = number(reading.rain_1h);
    object["rain_24h_mm"] = number(reading.rain_24h);
    object["rain_total_mm"] = number(reading.rain_total);
    object["pressure_rel_hPa"] = number(reading.relative_pressure);
    object["pressure_abs_hPa"] = number(reading.absolute_pressure);
    object["tendency"] = text(reading.tendency);
    object["forecast"] = text(reading.forecast);
    return object;
}

std::optional<station_reading> reading_from_json(const std::string &text) {
    // The false turns parse exceptions off; malformed text yields a discarded value, tested next.
    const json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    station_reading reading;
    const auto time = object.find("time");
    if (time == object.end() || !time->is_string()) return std::nullopt;
    const auto parsed_time = parse_utc_time_text(time->get<std::string>());
    if (!parsed_time) return std::nullopt;
    reading.time = *parsed_time;
    // The chain stops at the first key that is absent or of the wrong type. The partly filled
    // reading is then dropped, so callers get a whole reading or none.
    const bool complete = take(object, "indoor_temperature_C", reading.indoor_temperature) &&
                          take(object, "outdoor_temperature_C", reading.outdoor_temperature) &&
                          take(object, "dewpoint_C", reading.dewpoint) &&
                          take(object, "windchill_C", reading.windchill) &&
                          take(object, "indoor_humidity", reading.indoor_humidity) &&
                          take(object, "outdoor_humidity", reading.outdoor_humidity) &&
                          take(object, "wind_speed_m_s", reading.wind_speed) &&
                          take(object, "wind_dir_deg", reading.wind_direction) &&
                          take(object, "rain_1h_mm", reading.rain_1h) &&
                          take(object, "rain_24h_mm", reading.rain_24h) &&
                          take(object, "rain_total_mm", reading.rain_total) &&
                          take(object, "pressure_rel_hPa", reading.relative_pressure) &&
                          take(object, "pressure_abs_hPa", reading.absolute_pressure) &&
                          take_text(object, "tendency", reading.tendency) &&
                          take_text(object, "forecast", reading.forecast);
    if (!complete) return std::nullopt;
    return reading;
}
