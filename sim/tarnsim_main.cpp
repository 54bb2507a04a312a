// tarnsim: a weather station on a pseudo-terminal.
//
// Opens a pty, prints the path of its slave side on the first line of
// standard output, and answers the station's command protocol on it from a
// memory image, until SIGINT or SIGTERM. See sim/README.md.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "sim/line_pacing.h"
#include "sim/pty_pair.h"
#include "sim/station_image.h"
#include "sim/station_model.h"
#include "sim/station_server.h"
#include "sim/stop_signals.h"
#include "sim/tarnsim_exit.h"
#include "sim/tarnsim_options.h"

int main(int argc, char **argv) {
    const tarnsim_options chosen = parse_tarnsim_options(argc, argv);

    station_model station(chosen.faults);
    if (!chosen.image.empty()) {
        std::string message;
        if (!load_station_image_file(chosen.image, station, message)) {
            std::fprintf(stderr, "tarnsim: %s\n", message.c_str());
            return tarnsim_usage_status;
        }
    }

    // The output files are opened before anything else is set up, so that a
    // bad path is reported at once rather than at the end.
    std::FILE *log = nullptr;
    if (!chosen.log.empty() && !(log = std::fopen(chosen.log.c_str(), "w"))) {
        std::fprintf(stderr, "tarnsim: --log %s: %s\n", chosen.log.c_str(), std::strerror(errno));
        return tarnsim_usage_status;
    }
    std::ofstream dump;
    if (!chosen.dump.empty()) {
        dump.open(chosen.dump, std::ios::binary | std::ios::trunc);
        if (!dump) {
            std::fprintf(stderr, "tarnsim: --dump %s: cannot be written\n", chosen.dump.c_str());
            return tarnsim_usage_status;
        }
    }

    become_session_leader();
    const stop_notice stop;
    if (chosen.pace) tighten_timer_slack();

    pty_pair pty = open_pty();
    if (!chosen.link.empty()) make_link(chosen.link, pty.slave_path);

    std::printf("%s\n", pty.slave_path.c_str());
    std::fflush(stdout);

    station_server server(station, pty.master.get(), log, chosen.pace);
    serve_until_stopped(server, pty, stop.read_fd());

    server.finish();
    if (log) std::fclose(log);
    if (!chosen.link.empty()) remove_link(chosen.link);
    if (dump.is_open()) {
        write_station_image(dump, station);
        dump.close();
        if (!dump) {
            std::fprintf(stderr, "tarnsim: --dump %s: write failed\n", chosen.dump.c_str());
            return tarnsim_failure_status;
        }
    }
    return 0;
}
