// The Windows build's variant of json_output: that build has no JSON
// library, so the argument checks refuse --json with a usage error and the
// printers below are never reached; should one be, it says so and fails.
#include "cli/json_output.h"

#include "cli/command_line.h"

namespace {

int not_in_this_build() {
    std::fprintf(stderr, "skytarn: --json is not in this build\n");
    return usage_exit_status;
}

} // namespace

bool json_option_available(std::string &error) {
    error = "--json is not in this build (it needs the JSON library of the Linux build)";
    return false;
}

int print_minmax_json(std::FILE *, const minmax_values &) {
    return not_in_this_build();
}
int print_wind_json(std::FILE *, const wind_values &) {
    return not_in_this_build();
}
int print_history_json(std::FILE *, const history_info *, const std::vector<history_entry> &) {
    return not_in_this_build();
}
int print_correction_json(std::FILE *, double) {
    return not_in_this_build();
}
