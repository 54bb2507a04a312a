// The sink with which skytarn log rewrites the weather page after storing,
// when REPORT_DIR names its folder.
#include "cli/log_sinks.h"

#include <cstdio>
#include <ctime>

#include "report/make_report.h"
#include "store/log_station.h"
#include "store/reading_store.h"

namespace {

bool report_configured(const command_context &context) {
    return !context.settings.report_dir.empty();
}

// The reading parameter is unnamed because the page is made from the store. Without a store there
// is nothing to draw from, and returning early keeps the existing page.
bool run_report_sink(const command_context &context, const station_reading &,
                     reading_store *store) {
    if (store == nullptr) {
        std::fprintf(stderr,
                     "skytarn: report: the weather log cannot be reached; the page in %s "
                     "is left as it was\n",
                     context.settings.report_dir.c_str());
        return false;
    }
    // The folder is REPORT_DIR from the settings, not args.output_dir, which the report command's
    // own arguments fill.
    const store_result made =
        make_report(*store, log_station_name(context.settings), context.config, std::time(nullptr),
                    context.settings.report_dir);
    if (!made.ok) {
        std::fprintf(stderr, "skytarn: report: %s\n", made.message.c_str());
        return false;
    }
    return true;
}

} // namespace

const log_sink report_log_sink = {"report", report_configured, run_report_sink};
