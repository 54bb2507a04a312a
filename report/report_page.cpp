/*
 * Turns the gathered data into the page's JSON and puts the finished page on disk. report_json
 * picks the decimals once for the chosen units and hands them down, so that the texts and the
 * charts round alike; values stay metric until they are converted for output. The table
 * value_views supplies the label, conversion, unit and decimals of each report_value to the
 * latest, today and chart parts. embedded_json then makes the JSON fit to stand inside the page's
 * script element, and write_report stores the charting library before the page that loads it.
 */
#include "report/report_page.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "report/local_time.h"
#include "reading/reading.h"
#include "report/page_template.h"

namespace {

using nlohmann::ordered_json;

// Figures on the page: whole percent, tenths of the metric units, and a
// further decimal where the unit is ten times larger or more (inches).
struct decimals {
    int temperature = 1;
    int humidity = 0;
    int wind_speed = 1;
    int rain = 1;
    int pressure = 1;
};

// A factor is the number of metric units in one of the page's: 25.4 millimetres to the inch gives
// 2 decimals, a factor of 1 gives 1. A tenth of an inch would hide light rain.
decimals decimals_of(const report_units &units) {
    decimals d;
    d.rain = units.rain_factor >= 10 ? 2 : 1;
    d.pressure = units.pressure_factor >= 10 ? 2 : 1;
    return d;
}

// Gives text with a fixed number of decimals, so 12 at one place reads "12.0". The charts take
// numbers from rounded_figure instead.
std::string figure(double value, int places) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

// What each report_value is called on the page, its unit and decimals.
struct value_view {
    // `unit` and `places` are pointers to members, so one constant table serves whatever units and
    // decimals are passed in at run time.
    report_value which;
    const char *key;
    const char *label;
    double (*convert)(const report_units &, double);
    const std::string report_units::*unit; // null: percent
    int decimals::*places;
};

// Gives percentages the same signature as the unit conversions, so callers can call `convert`
// without a test.
double same(const report_units &, double value) {
    return value;
}

// view_of indexes this table by the number of the report_value, so the rows must keep the enum's
// order; a swapped row would give a value another's label and unit. The loops over the table also
// take their output order from it.
const value_view value_views[] = {
    {report_value::outdoor_temperature, "outdoor_temperature", "Outdoor temperature",
     temperature_in, &report_units::temperature_name, &decimals::temperature},
    {report_value::indoor_temperature, "indoor_temperature", "Indoor temperature", temperature_in,
     &report_units::temperature_name, &decimals::temperature},
    {report_value::dewpoint, "dewpoint", "Dew point", temperature_in,
     &report_units::temperature_name, &decimals::temperature},
    {report_value::windchill, "windchill", "Wind chill", temperature_in,
     &report_units::temperature_name, &decimals::temperature},
    {report_value::outdoor_humidity, "outdoor_humidity", "Outdoor humidity", same, nullptr,
     &decimals::humidity},
    {report_value::indoor_humidity, "indoor_humidity", "Indoor humidity", same, nullptr,
     &decimals::humidity},
    {report_value::relative_pressure, "relative_pressure", "Relative pressure", pressure_in,
     &report_units::pressure_name, &decimals::pressure},
    {report_value::absolute_pressure, "absolute_pressure", "Absolute pressure", pressure_in,
     &report_units::pressure_name, &decimals::pressure},
    {report_value::wind_speed, "wind_speed", "Wind speed", wind_speed_in,
     &report_units::wind_speed_name, &decimals::wind_speed},
};

const value_view &view_of(report_value which) {
    return value_views[static_cast<std::size_t>(which)];
}

// The null test has to come first: a null member pointer must not be applied to `units`.
std::string unit_of(const value_view &view, const report_units &units) {
    return view.unit ? units.*(view.unit) : "%";
}

// A value in its unit, rounded to its decimals; null when missing.
ordered_json plotted(const std::optional<double> &value, report_value which,
                     const report_units &units, const decimals &places) {
    // The missing value is passed on as null rather than left out, so each point keeps its time
    // and Chart.js, by default, breaks the line there.
    if (!value) return nullptr;
    const value_view &view = view_of(which);
    return rounded_figure(view.convert(units, *value), places.*(view.places));
}

// The local clock's time as milliseconds since 1970, for the x axis.
long long local_milliseconds(std::time_t time) {
    // Adds the offset in force at that very time, so a reader that treats the result as UTC shows
    // the local clock: 1700000000 at one hour ahead becomes 1700003600000. Widening first keeps
    // the product by 1000 from overflowing a smaller time type.
    return (static_cast<long long>(time) + utc_offset(time)) * 1000;
}

const char *const compass_points[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                      "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};

std::string compass(double degrees) {
    // Adding half of a 22.5 degree sector centres each point on its direction: 350 becomes 361.25,
    // wraps to 1.25 and gives 0, N; 100 becomes 111.25 and gives 4, E.
    const int point = static_cast<int>(std::floor(std::fmod(degrees + 11.25, 360.0) / 22.5));
    // fmod keeps the sign, so a negative direction gives a negative point. The second wrap brings
    // it back into the table: -20 gives -1, then 15, NNW.
    return compass_points[((point % 16) + 16) % 16];
}

const char *const missing_text = "\u2014";

// Builds the rows of the latest reading as finished texts. A missing value keeps its row and shows
// a dash, unlike in today_json, where the row drops out.
ordered_json latest_json(const station_reading &reading, const report_units &units,
                         const decimals &places) {
    ordered_json values = ordered_json::array();
    const auto add = [&values](const char *key, const char *label, const std::string &text) {
        values.push_back({{"key", key}, {"label", label}, {"text", text}});
    };
    for (const value_view &view : value_views) {
        // The speed is left to the wind row below, which joins it with the direction.
        if (view.which == report_value::wind_speed) continue;
        const std::optional<double> value = value_of(reading, view.which);
        add(view.key, view.label,
            value ? figure(view.convert(units, *value), places.*(view.places)) + " " +
                        unit_of(view, units)
                  : missing_text);
    }
    std::string wind = missing_text;
    // The direction is shown only beside a speed; without one the whole row is a dash. With both,
    // the text reads like "3.4 m/s from NNW (340°)".
    if (reading.wind_speed) {
        wind = figure(wind_speed_in(units, *reading.wind_speed), places.wind_speed) + " " +
               units.wind_speed_name;
        if (reading.wind_direction)
            wind += " from " + compass(*reading.wind_direction) + " (" +
                    figure(*reading.wind_direction, 0) + "\u00b0)";
    }
    add("wind", "Wind", wind);
    const auto rain = [&](const std::optional<double> &millimetres) {
        return millimetres
                   ? figure(rain_in(units, *millimetres), places.rain) + " " + units.rain_name
                   : std::string(missing_text);
    };
    add("rain_1h", "Rain, last hour", rain(reading.rain_1h));
    add("rain_24h", "Rain, last 24 hours", rain(reading.rain_24h));
    add("rain_total", "Rain, station total", rain(reading.rain_total));
    // These two are plain strings, so empty text is what stands for missing here.
    add("tendency", "Pressure tendency",
        reading.tendency.empty() ? missing_text : reading.tendency);
    add("forecast", "Forecast", reading.forecast.empty() ? missing_text : reading.forecast);
    return {{"time", local_time_text(reading.time, "%Y-%m-%d %H:%M")}, {"values", values}};
}

ordered_json today_json(const report_data &data, const report_units &units,
                        const decimals &places) {
    ordered_json rows = ordered_json::array();
    for (const value_view &view : value_views) {
        const value_extremes &extremes = data.today[static_cast<std::size_t>(view.which)];
        // note_extremes sets both ends together, so a row is left out only when no reading since
        // midnight held the value. With a single reading, low and high are the same.
        if (!extremes.low || !extremes.high) continue;
        // From here to the end of the loop body this name hides the struct `decimals`.
        const int decimals = places.*(view.places);
        rows.push_back({{"key", view.key},
                        {"label", view.label},
                        {"unit", unit_of(view, units)},
                        {"low", figure(view.convert(units, extremes.low->value), decimals)},
                        {"low_time", local_time_text(extremes.low->time, "%H:%M")},
                        {"high", figure(view.convert(units, extremes.high->value), decimals)},
                        {"high_time", local_time_text(extremes.high->time, "%H:%M")}});
    }
    return rows;
}

// One line of a chart. Its label is shorter than the one in value_views, because the chart's title
// already names the quantity.
struct line_set {
    const char *label;
    report_value which;
};

// Gives one [milliseconds, value] pair per reading, the empty gap readings included, so the lines
// of one chart share the same times and break at the same gaps.
ordered_json line_data(const std::vector<station_reading> &readings, report_value which,
                       const report_units &units, const decimals &places) {
    ordered_json points = ordered_json::array();
    // The braces become a two-element array, not a key with its value, because the first element
    // is a number and not a string.
    for (const station_reading &reading : readings)
        points.push_back({local_milliseconds(reading.time),
                          plotted(value_of(reading, which), which, units, places)});
    return points;
}

// Kept apart from line_data because the direction is no report_value: it has no row in value_views
// and needs no conversion, just rounding to whole degrees.
ordered_json direction_data(const std::vector<station_reading> &readings) {
    ordered_json points = ordered_json::array();
    for (const station_reading &reading : readings) {
        ordered_json direction = nullptr;
        if (reading.wind_direction) direction = rounded_figure(*reading.wind_direction, 0);
        points.push_back({local_milliseconds(reading.time), direction});
    }
    return points;
}

// The axis limits come from the caller and not from the readings, so the charts of one range line
// up even when the log starts late. The texts are copied into the JSON, so callers may pass
// pointers into temporary strings.
ordered_json line_chart(const char *id, const char *title, const char *range,
                        const std::string &unit, std::time_t from, std::time_t to,
                        const std::vector<station_reading> &readings,
                        std::initializer_list<line_set> sets, const report_units &units,
                        const decimals &places) {
    ordered_json datasets = ordered_json::array();
    // Lines built here share the axis "y" and one unit; a line on another scale has to be added
    // afterwards, as the wind direction is.
    for (const line_set &set : sets)
        datasets.push_back({{"label", set.label},
                            {"axis", "y"},
                            {"data", line_data(readings, set.which, units, places)}});
    return {{"id", id},
            {"title", title},
            {"range", range},
            {"kind", "line"},
            {"unit", unit},
            {"x_min", local_milliseconds(from)},
            {"x_max", local_milliseconds(to)},
            {"datasets", datasets}};
}

// The bars stand at text labels instead of times, and a label and its value are matched by
// position. An empty bar therefore pushes null: leaving it out would shift the later bars under
// wrong labels, and 0 would claim a dry hour.
ordered_json rain_chart(const char *id, const char *title, const char *range,
                        const std::vector<rain_bar> &bars, const char *label_format,
                        const report_units &units, const decimals &places) {
    ordered_json labels = ordered_json::array();
    ordered_json values = ordered_json::array();
    for (const rain_bar &bar : bars) {
        labels.push_back(local_time_text(bar.start, label_format));
        if (bar.millimetres)
            values.push_back(rounded_figure(rain_in(units, *bar.millimetres), places.rain));
        else
            values.push_back(nullptr);
    }
    // The list with its one data set is made by an explicit array call, since braces around a
    // single element can be read as a copy of that element.
    return {
        {"id", id},
        {"title", title},
        {"range", range},
        {"kind", "bar"},
        {"unit", units.rain_name},
        {"labels", labels},
        {"datasets", ordered_json::array({{{"label", "Rain"}, {"axis", "y"}, {"data", values}}})}};
}

// The charts of one range: the temperatures, the humidities, the pressure,
// the wind with its direction.
void add_line_charts(ordered_json &charts, const char *range, const char *span, std::time_t from,
                     std::time_t to, const std::vector<station_reading> &readings,
                     const report_units &units, const decimals &places) {
    // Makes ids such as "day-temperature" and "week-wind", so the two ranges can stand on one page
    // without clashing.
    const std::string prefix = std::string(range) + "-";
    const std::string suffix = std::string(", ") + span;
    charts.push_back(line_chart((prefix + "temperature").c_str(), ("Temperatures" + suffix).c_str(),
                                range, units.temperature_name, from, to, readings,
                                {{"Outdoor", report_value::outdoor_temperature},
                                 {"Indoor", report_value::indoor_temperature},
                                 {"Dew point", report_value::dewpoint},
                                 {"Wind chill", report_value::windchill}},
                                units, places));
    charts.push_back(line_chart(
        (prefix + "humidity").c_str(), ("Humidity" + suffix).c_str(), range, "%", from, to,
        readings,
        {{"Outdoor", report_value::outdoor_humidity}, {"Indoor", report_value::indoor_humidity}},
        units, places));
    charts.push_back(
        line_chart((prefix + "pressure").c_str(), ("Relative pressure" + suffix).c_str(), range,
                   units.pressure_name, from, to, readings,
                   {{"Relative pressure", report_value::relative_pressure}}, units, places));
    ordered_json wind = line_chart((prefix + "wind").c_str(), ("Wind" + suffix).c_str(), range,
                                   units.wind_speed_name, from, to, readings,
                                   {{"Speed", report_value::wind_speed}}, units, places);
    // Degrees need a scale of their own, so this set goes onto the axis "direction" after
    // line_chart has put the speed on "y".
    wind["datasets"].push_back(
        {{"label", "Direction"}, {"axis", "direction"}, {"data", direction_data(readings)}});
    charts.push_back(wind);
}

std::string message_of(const report_data &data) {
    // Tested first because log_empty is only worked out when the week has no readings. An empty
    // text means there is nothing to tell.
    if (data.week_readings > 0) return "";
    if (data.log_empty) return "The weather log holds no readings yet.";
    return "The weather log holds no readings from the last 7 days.";
}

} // namespace

// The ordered JSON type keeps the keys in the order in which they are set here. Without readings
// in the week, `latest` is null, `today` and `charts` are empty lists and the message says why;
// otherwise there are 10 charts, five for each range.
ordered_json report_json(const report_data &data, const report_units &units,
                         const std::string &station) {
    const decimals places = decimals_of(units);
    ordered_json json;
    json["station"] = station;
    json["generated"] = local_time_text(data.now, "%Y-%m-%d %H:%M");
    json["timezone"] = local_time_text(data.now, "%Z");
    json["message"] = message_of(data);
    json["latest"] = data.latest ? latest_json(*data.latest, units, places) : ordered_json();
    json["today"] = today_json(data, units, places);
    ordered_json charts = ordered_json::array();
    if (data.week_readings > 0) {
        add_line_charts(charts, "day", "last 24 hours", data.now - 24 * 3600, data.now, data.day,
                        units, places);
        charts.push_back(rain_chart("day-rain", "Rain per hour, last 24 hours", "day",
                                    data.day_rain, "%H:00", units, places));
        // The axis starts at the first hour's start, so the first mean sits on the left edge. The
        // other branch keeps front() from being called on an empty list.
        const std::time_t week_from =
            data.week_hours.empty() ? data.now - 7 * 86400 : data.week_hours.front().time;
        add_line_charts(charts, "week", "last 7 days (hourly means)", week_from, data.now,
                        data.week_hours, units, places);
        charts.push_back(rain_chart("week-rain", "Rain per day, last 7 days", "week",
                                    data.week_rain, "%a %-d", units, places));
    }
    json["charts"] = charts;
    return json;
}

std::string embedded_json(const ordered_json &json) {
    // dump throws when a string is not valid UTF-8, so such a station name or forecast ends in an
    // exception, not in broken JSON.
    const std::string text = json.dump();
    std::string safe;
    safe.reserve(text.size());
    // "<" stands only inside JSON strings, where \u003c means the same.
    for (const char c : text) {
        if (c == '<')
            safe += "\\u003c";
        else
            safe += c;
    }
    return safe;
}

namespace {

// The first part of `folder` (the folder itself or one it lies in) that is a
// symbolic link of another user; empty when there is none. Such a link in a
// shared working folder would point a root run's page at any folder.
std::string foreign_link_in(const std::string &folder) {
    std::filesystem::path part;
    // Grows the path one name at a time: for /srv/weather it tests /, /srv and /srv/weather. A
    // test of the full path alone would miss a link higher up.
    for (const std::filesystem::path &name : std::filesystem::path(folder)) {
        part /= name;
        if (is_foreign_link(part.string().c_str())) return part.string();
    }
    return std::string();
}

} // namespace

// Returns false with a message in `error` at the first step that fails. The library is read before
// anything is created, so a wrong library path leaves the folder as it was; a later failure can
// leave a new folder or a new library behind.
bool write_report(const std::string &folder, const std::string &page,
                  const std::string &chart_library, std::string &error) {
    std::ifstream library_file(chart_library, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. Stream buffer iterators take the bytes as they are, white space included.
    const std::string library((std::istreambuf_iterator<char>(library_file)),
                              std::istreambuf_iterator<char>());
    // A file that did not open has its fail state set without end of file and stops here. One that
    // opened but holds nothing passes and is caught by the next test.
    if (!library_file.good() && !library_file.eof()) {
        error = "cannot read the charting library " + chart_library;
        return false;
    }
    if (library.empty()) {
        error = "cannot read the charting library " + chart_library;
        return false;
    }
    // Must come before create_directories, which would follow such a link and make folders behind
    // it.
    const std::string link = foreign_link_in(folder);
    if (!link.empty()) {
        error = "cannot write into " + folder + ": " + link +
                " is a symbolic link of another user, left alone";
        return false;
    }
    std::error_code failure;
    // A folder that already exists is no failure, so repeated runs pass. The error_code form
    // reports a refusal by the system through `failure` instead of throwing.
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        error = "cannot make the folder " + folder + ": " + failure.message();
        return false;
    }
    const std::string library_path = (std::filesystem::path(folder) / chart_library_name).string();
    // Written first, so that a new index.html does not appear without its library; if this fails,
    // the page is not touched.
    const replace_result library_written =
        replace_file(library_path.c_str(), library.data(), library.size());
    if (!library_written.ok()) {
        error = "cannot write " + library_path + ": " + describe(library_written);
        return false;
    }
    const std::string page_path = (std::filesystem::path(folder) / "index.html").string();
    const replace_result page_written = replace_file(page_path.c_str(), page.data(), page.size());
    if (!page_written.ok()) {
        error = "cannot write " + page_path + ": " + describe(page_written);
        return false;
    }
    return true;
}

// The path is a macro fixed when the program is built. write_report takes its path as a parameter,
// so a caller can pass another.
const char *installed_chart_library() {
    return SKYTARN_CHART_LIBRARY;
}
