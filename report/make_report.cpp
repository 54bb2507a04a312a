/*
 * Runs the steps from weather log to page in order: gather the data, lay it out as JSON in the
 * configured units, set it into the template and write the result.
 */
#include "report/make_report.h"

#include "report/page_template.h"
#include "report/report_data.h"
#include "report/report_page.h"
#include "report/report_units.h"

store_result make_report(reading_store &store, const std::string &station,
                         const config_record &config, std::time_t now, const std::string &folder) {
    report_data data;
    const store_result gathered = gather_report_data(store, station, now, data);
    // Returning here keeps write_report from being called when the data could not be gathered.
    if (!gathered.ok) return store_result::failure("the weather log: " + gathered.message);
    const std::string page = page_text(embedded_json(report_json(data, units_of(config), station)));
    std::string error;
    if (!write_report(folder, page, installed_chart_library(), error))
        return store_result::failure(error);
    return store_result::success();
}
