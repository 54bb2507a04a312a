/*
 * Turns a reading into a list of named texts, and such a list into the request URL. wu_parameters
 * converts the units and leaves out values that are missing, but encodes nothing. wu_url does the
 * percent encoding, so the list must hold plain text or it would be encoded twice. Its mask flag
 * makes a URL from the same list with the password replaced.
 */
#include "upload/wu_request.h"

#include <curl/curl.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>

#include "upload/imperial_units.h"

namespace {

std::string utc_date_time(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// Memory from curl_easy_escape has to be released with curl_free, so unique_ptr needs this
// deleter.
struct curl_text_free {
    void operator()(char *text) const { curl_free(text); }
};

std::string percent_encoded(const std::string &value) {
    // A null handle is allowed here: the escape needs no transfer.
    std::unique_ptr<char, curl_text_free> encoded(
        curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size())));
    // Null means that the escape failed, and a std::string must not be built from it.
    if (!encoded) throw std::bad_alloc();
    return encoded.get();
}

} // namespace

std::vector<wu_parameter> wu_parameters(const station_reading &reading,
                                        const std::optional<double> &daily_rain_mm,
                                        const std::string &id, const std::string &password) {
    std::vector<wu_parameter> parameters = {
        {"ID", id}, {"PASSWORD", password}, {"dateutc", utc_date_time(reading.time)}};
    // A null unit means that the value is already in the unit to send. Missing, infinite and NaN
    // values add no parameter, so the server gets no empty field.
    auto add = [&](const char *key, const std::optional<double> &value, double (*unit)(double),
                   int decimals) {
        if (value && std::isfinite(*value))
            parameters.emplace_back(key, rounded_text(unit ? unit(*value) : *value, decimals));
    };
    auto add_whole = [&](const char *key, const std::optional<int> &value) {
        if (value) parameters.emplace_back(key, std::to_string(*value));
    };
    add("tempf", reading.outdoor_temperature, fahrenheit, 1);
    add_whole("humidity", reading.outdoor_humidity);
    add("dewptf", reading.dewpoint, fahrenheit, 1);
    add("windchillf", reading.windchill, fahrenheit, 1);
    add("windspeedmph", reading.wind_speed, miles_per_hour, 1);
    // Degrees need no conversion; with no decimals 292.6 is sent as "293".
    add("winddir", reading.wind_direction, nullptr, 0);
    add("rainin", reading.rain_1h, inches, 2);
    add("dailyrainin", daily_rain_mm, inches, 2);
    // 1013.25 hPa comes out as "29.921".
    add("baromin", reading.relative_pressure, inches_of_mercury, 3);
    add("indoortempf", reading.indoor_temperature, fahrenheit, 1);
    add_whole("indoorhumidity", reading.indoor_humidity);
    parameters.emplace_back("softwaretype", "skytarn " SKYTARN_VERSION);
    parameters.emplace_back("action", "updateraw");
    return parameters;
}

std::string wu_url(const std::string &base_url, const std::vector<wu_parameter> &parameters,
                   bool mask) {
    std::string url = base_url;
    // The base may already hold part of a query. One ending in "?" or "&" takes the first
    // parameter directly, one with a "?" further back gets "&", and one without gets "?".
    const bool open_query = !url.empty() && (url.back() == '?' || url.back() == '&');
    const char *separator = open_query ? "" : url.find('?') == std::string::npos ? "?" : "&";
    for (const wu_parameter &parameter : parameters) {
        url += separator;
        url += percent_encoded(parameter.first);
        url += '=';
        // The mask goes in as it stands, without encoding, and only for the key spelled exactly
        // "PASSWORD".
        url += mask && parameter.first == "PASSWORD" ? masked_password
                                                     : percent_encoded(parameter.second);
        separator = "&";
    }
    return url;
}

bool is_wu_url(const std::string &url) {
    for (const std::string scheme : {"https://", "http://"})
        if (url.compare(0, scheme.size(), scheme) == 0 && url.size() > scheme.size()) return true;
    return false;
}
