/*
 * Fills a run's values from the saved record or the station, and drives the batch file from the
 * saved settings. Both functions expect a record that was already read and aged, since they take
 * its flags as they stand. The batch step may change update_bat in that record, so it has to run
 * before the save file is written.
 */
#include "fetch/fetch_run.h"

#include "fetch/batch_file.h"
#include "platform/regular_file.h"
#include "station/current_readings.h"
#include "station/key_value.h"

namespace {

// The reading function is passed uncalled, so a set flag spares the station that request. The
// overloads differ in the argument the reading needs.
double saved_or(bool set, double saved, double (*reading)(station_handle, int),
                station_handle station, int temperature_unit) {
    return set ? saved : reading(station, temperature_unit);
}

double saved_or(bool set, double saved, double (*reading)(station_handle, double),
                station_handle station, double factor) {
    return set ? saved : reading(station, factor);
}

int saved_or(bool set, int saved, int (*reading)(station_handle), station_handle station) {
    return set ? saved : reading(station);
}

} // namespace

void obtain_values(station_handle station, const config_record &config, const saved_record &saved,
                   fetch_values *values) {
    const int unit = config.temperature_unit;
    values->ti = saved_or(saved.ti_set, saved.ti, temperature_indoor, station, unit);
    values->to = saved_or(saved.to_set, saved.to, temperature_outdoor, station, unit);
    values->dp = saved_or(saved.dp_set, saved.dp, dewpoint, station, unit);
    values->rhi = saved_or(saved.rhi_set, saved.rhi, humidity_indoor, station);
    values->rho = saved_or(saved.rho_set, saved.rho, humidity_outdoor, station);

    if (wind_current(station, config.wind_speed_factor, &values->ws, &values->dir0) == 0) {
        values->ws = saved.ws;
        values->dir0 = saved.dir0;
    }

    values->wc = saved_or(saved.wc_set, saved.wc, windchill, station, unit);
    values->r1h = saved_or(saved.r1h_set, saved.r1h, rain_1h, station, config.rain_factor);
    values->r24h = saved_or(saved.r24h_set, saved.r24h, rain_24h, station, config.rain_factor);
    values->rtot = saved_or(saved.rtot_set, saved.rtot, rain_total, station, config.rain_factor);
    values->rp = saved_or(saved.rp_set, saved.rp, rel_pressure, station, config.pressure_factor);

    // One station call fills both texts, so a text saved without the other is read anew and the
    // pair keeps a single source.
    if (saved.tendency_set && saved.forecast_set) {
        copy_text(values->tendency, saved.tendency);
        copy_text(values->forecast, saved.forecast);
    } else {
        tendency_forecast(station, values->tendency, values->forecast);
    }
}

batch_step keep_batch_file_in_step(saved_record *saved) {
    switch (
        open_regular_file(batch_file_name, link_rule::own_or_root, max_batch_file_size).status) {
    case open_status::foreign_link:
        return batch_step::foreign_link;
    case open_status::too_large:
        return batch_step::too_large;
    default:
        break;
    }
    // UpdateBAT 1 with FetchDelay 0 goes to the scan instead. A failed rewrite leaves update_bat
    // at 1, to be saved for the next run.
    if (saved->update_bat == 1 && saved->fetch_delay > 0) {
        if (write_inittarn_file(saved->fetch_delay) == 1) saved->update_bat = 0;
    } else if (read_inittarn_file() == 0) {
        // Nothing is rewritten in this run: the request takes effect once it is saved and read
        // back.
        saved->update_bat = 1;
    }
    return batch_step::kept_in_step;
}
