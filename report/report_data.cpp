/*
 * Fills report_data from one pass over the stored readings. gather_report_data first lays out
 * ascending hour and day starts; a callback then routes each reading into the hour sums, the rain
 * bars, the list of the last day and today's extremes, and afterwards the sums become means and
 * the gaps are marked. The table `fields` ties report_value to the members of a reading, and the
 * sums, the extremes and value_of all go through it. The pass needs readings in ascending time:
 * the rain differences, the latest reading and the first time of an extreme depend on it.
 */
#include "report/report_data.h"

#include <algorithm>
#include <cmath>

#include "report/local_time.h"

namespace {

// How each value is read from and written to a reading, in the order of
// report_value.
struct value_field {
    std::optional<double> (*get)(const station_reading &);
    void (*set)(station_reading &, double);
};

// Widens a whole-number humidity so that it fits the same table as the other values. A missing
// value stays missing instead of turning into 0.
std::optional<double> whole(const std::optional<int> &value) {
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

// Rows are found by casting report_value to an index, so their order must match the enum. With the
// size fixed, a forgotten row would still compile and leave null function pointers at the end.
// Humidity is rounded on the way back: a mean of 60.5 is stored as 61.
const value_field fields[report_value_count] = {
    {[](const station_reading &r) { return r.outdoor_temperature; },
     [](station_reading &r, double v) { r.outdoor_temperature = v; }},
    {[](const station_reading &r) { return r.indoor_temperature; },
     [](station_reading &r, double v) { r.indoor_temperature = v; }},
    {[](const station_reading &r) { return r.dewpoint; },
     [](station_reading &r, double v) { r.dewpoint = v; }},
    {[](const station_reading &r) { return r.windchill; },
     [](station_reading &r, double v) { r.windchill = v; }},
    {[](const station_reading &r) { return whole(r.outdoor_humidity); },
     [](station_reading &r, double v) { r.outdoor_humidity = static_cast<int>(std::lround(v)); }},
    {[](const station_reading &r) { return whole(r.indoor_humidity); },
     [](station_reading &r, double v) { r.indoor_humidity = static_cast<int>(std::lround(v)); }},
    {[](const station_reading &r) { return r.relative_pressure; },
     [](station_reading &r, double v) { r.relative_pressure = v; }},
    {[](const station_reading &r) { return r.absolute_pressure; },
     [](station_reading &r, double v) { r.absolute_pressure = v; }},
    {[](const station_reading &r) { return r.wind_speed; },
     [](station_reading &r, double v) { r.wind_speed = v; }},
};

const double pi = std::acos(-1.0);

// The sums of one hour's readings.
struct hour_sums {
    std::array<double, report_value_count> sum{};
    // Counted per value, because a reading may hold a temperature but no humidity; one shared
    // count would pull the means of the sparser values down.
    std::array<int, report_value_count> count{};
    // The wind as a vector, for a mean direction that does not turn north
    // into south (the mean of 350 and 10 degrees is 0, not 180).
    double wind_east = 0;
    double wind_north = 0;
    int wind_count = 0;

    void add(const station_reading &reading) {
        for (std::size_t k = 0; k < report_value_count; ++k) {
            if (const std::optional<double> value = fields[k].get(reading)) {
                sum[k] += *value;
                ++count[k];
            }
        }
        if (reading.wind_direction) {
            // A calm hour still has a direction: weigh each reading at
            // least a little.
            const double weight = std::max(reading.wind_speed.value_or(0.0), 0.01);
            // Compass degrees run clockwise from north, so the sine is the east part and the
            // cosine the north part: at 90 degrees the whole weight goes east.
            const double angle = *reading.wind_direction * pi / 180;
            wind_east += weight * std::sin(angle);
            wind_north += weight * std::cos(angle);
            ++wind_count;
        }
    }

    // A value that no reading held stays empty, so an hour without readings yields a reading with
    // only its time. The speed is a plain mean, while the direction comes from the vector sums.
    station_reading mean(std::time_t start) const {
        station_reading reading;
        reading.time = start;
        for (std::size_t k = 0; k < report_value_count; ++k)
            if (count[k] > 0) fields[k].set(reading, sum[k] / count[k]);
        if (wind_count > 0) {
            // East is passed first so that 0 means north and angles grow clockwise. atan2 answers
            // between -180 and 180, so west arrives as -90 and becomes 270.
            double degrees = std::atan2(wind_east, wind_north) * 180 / pi;
            if (degrees < 0) degrees += 360;
            reading.wind_direction = degrees;
        }
        return reading;
    }
};

// The index of the bucket of `starts` (ascending, the last one open-ended
// up to `end`) that holds `time`, or -1.
int bucket_of(const std::vector<std::time_t> &starts, std::time_t end, std::time_t time) {
    if (starts.empty() || time < starts.front() || time >= end) return -1;
    // upper_bound finds the first start after `time`, and the bucket is the one before it. With
    // starts 0 and 3600, a time of 3600 gives 2 - 1 = 1: a start belongs to its own bucket.
    const auto after = std::upper_bound(starts.begin(), starts.end(), time);
    return static_cast<int>(after - starts.begin()) - 1;
}

// The usual time between readings: the median of the steps.
std::time_t usual_interval(const std::vector<station_reading> &readings) {
    std::vector<std::time_t> steps;
    for (std::size_t k = 1; k < readings.size(); ++k)
        steps.push_back(readings[k].time - readings[k - 1].time);
    if (steps.empty()) return 0;
    // A median is not stretched by a long outage: steps of 60, 60, 60 and 600 give 60. Fewer than
    // two readings have no step and give 0, which turns gap marking off.
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    return steps[steps.size() / 2];
}

std::vector<station_reading> with_gaps(const std::vector<station_reading> &readings) {
    const std::time_t interval = usual_interval(readings);
    std::vector<station_reading> marked;
    marked.reserve(readings.size() + 8);
    for (std::size_t k = 0; k < readings.size(); ++k) {
        if (k > 0 && interval > 0) {
            const std::time_t step = readings[k].time - readings[k - 1].time;
            // One missing reading makes the step twice the interval; a
            // timer's jitter stays well under half of it.
            if (2 * step >= 3 * interval) {
                station_reading gap;
                // The step is at least 1.5 intervals, so this time falls before the next reading
                // and the list stays in order.
                gap.time = readings[k - 1].time + interval;
                marked.push_back(gap);
            }
        }
        marked.push_back(readings[k]);
    }
    return marked;
}

void note_extremes(const station_reading &reading,
                   std::array<value_extremes, report_value_count> &today) {
    // Strict comparisons keep the earliest time when a value recurs. The first value sets both low
    // and high, so the two are either both present or both empty.
    for (std::size_t k = 0; k < report_value_count; ++k) {
        const std::optional<double> value = fields[k].get(reading);
        if (!value) continue;
        value_extremes &extremes = today[k];
        if (!extremes.low || *value < extremes.low->value)
            extremes.low = value_extreme{*value, reading.time};
        if (!extremes.high || *value > extremes.high->value)
            extremes.high = value_extreme{*value, reading.time};
    }
}

} // namespace

std::optional<double> value_of(const station_reading &reading, report_value which) {
    return fields[static_cast<std::size_t>(which)].get(reading);
}

store_result gather_report_data(reading_store &store, const std::string &station, std::time_t now,
                                report_data &data) {
    data = report_data{};
    data.now = now;

    std::vector<std::time_t> hour_starts(report_week_hours);
    // The last entry is the current hour and loses 0 hours; the first loses 167.
    const std::time_t current_hour = local_hour_start(now);
    for (int k = 0; k < report_week_hours; ++k)
        hour_starts[k] = current_hour - static_cast<std::time_t>(report_week_hours - 1 - k) * 3600;
    // Each midnight is asked for separately, since a local day lasts 23 or 25 hours when the
    // clocks change and fixed steps would drift off midnight.
    std::vector<std::time_t> day_starts(report_week_days);
    for (int k = 0; k < report_week_days; ++k)
        day_starts[k] = local_day_start(now, report_week_days - 1 - k);
    const std::vector<std::time_t> day_hour_starts(hour_starts.end() - report_day_hours,
                                                   hour_starts.end());

    // bucket_of leaves `end` out, so the extra second keeps a reading taken exactly at `now`.
    const std::time_t end = now + 1;
    // The two ranges start apart: on a Sunday at 15:30 the hours begin the Sunday before at 16:00,
    // the days on Monday at 00:00. The earlier start serves both.
    const std::time_t week_start = std::min(hour_starts.front(), day_starts.front());
    const std::time_t day_start = now - 24 * 3600;
    const std::time_t midnight = day_starts.back();

    std::vector<hour_sums> sums(report_week_hours);
    data.day_rain.resize(report_day_hours);
    for (int k = 0; k < report_day_hours; ++k)
        data.day_rain[k].start = day_hour_starts[k];
    data.week_rain.resize(report_week_days);
    for (int k = 0; k < report_week_days; ++k)
        data.week_rain[k].start = day_starts[k];

    std::vector<station_reading> day;
    std::optional<double> previous_total;
    // Adding even 0 turns an empty bar into a number, which tells a dry hour from one without a
    // rain total.
    const auto add_rain = [](std::optional<double> &bar, double millimetres) {
        bar = bar.value_or(0.0) + millimetres;
    };

    // The hour before the week only gives the first rain difference.
    const store_result result =
        store.for_each(station, week_start - 3600, end, [&](const station_reading &reading) {
            // Totals of 10.0, 10.3 and 0.2 add 0, 0.3 and 0; the 0.2 then becomes the new base. A
            // reading without a total leaves the base alone, so rain fallen meanwhile counts at
            // the next total.
            double rain = 0;
            if (reading.rain_total) {
                if (previous_total && *reading.rain_total >= *previous_total)
                    rain = *reading.rain_total - *previous_total;
                previous_total = reading.rain_total;
            }
            // Must follow the update of previous_total, or the lead-in hour would give no base for
            // the first difference.
            if (reading.time < week_start) return true;
            ++data.week_readings;
            data.latest = reading;
            const int hour = bucket_of(hour_starts, end, reading.time);
            if (hour >= 0) sums[hour].add(reading);
            if (reading.rain_total) {
                const int day_hour = bucket_of(day_hour_starts, end, reading.time);
                if (day_hour >= 0) add_rain(data.day_rain[day_hour].millimetres, rain);
                const int week_day = bucket_of(day_starts, end, reading.time);
                if (week_day >= 0) add_rain(data.week_rain[week_day].millimetres, rain);
            }
            if (reading.time >= day_start) day.push_back(reading);
            if (reading.time >= midnight) note_extremes(reading, data.today);
            return true;
        });
    if (!result.ok) return result;

    data.day = with_gaps(day);
    data.week_hours.reserve(report_week_hours);
    for (int k = 0; k < report_week_hours; ++k)
        data.week_hours.push_back(sums[k].mean(hour_starts[k]));

    if (data.week_readings == 0) {
        // One row is enough to tell an empty log from an idle one.
        bool any = false;
        // Ends at week_start, so a reading in the lead-in hour, which week_readings leaves out,
        // still shows that the log is not empty.
        const store_result older =
            store.for_each(station, 0, week_start, [&any](const station_reading &) {
                any = true;
                return false;
            });
        if (!older.ok) return older;
        data.log_empty = !any;
    }
    return store_result::success();
}
