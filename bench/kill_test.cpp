// kill_test: fetchtarn killed with SIGKILL at random moments of its run.
//
// Each kill starts from the same two files: a stale save file, so that the
// run reads every value from a paced tarnsim (some 0.8 s), and a batch
// file. In the "rewrite" case the save file asks for the batch file's sleep
// lines to be rewritten (UpdateBAT 1, FetchDelay 45); in the "scan" case it
// does not, and the batch file must never change. After the kill both
// files must be the old file or the complete new one, byte for byte (the
// new save file up to its four date lines, which must be well formed):
// never empty, cut short or mixed.
//
// The moments: a third uniform over the whole run; a third uniform over
// its last milliseconds, from shortly before the first file event of an
// unkilled run to its end; a third right after the k-th change in the
// working folder (inotify: temporary file made, written, closed, renamed)
// plus a random delay of up to 0.4 ms, so that many land inside the
// replacement of a file. A temporary file left by a kill inside a
// replacement is expected (it was never renamed into place); they are
// counted, and removed before the next kill.
//
//   kill_test [--kills N] [--jobs J] [--seed S]
//   kill_test --quick     (CI: 15 kills)
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "e2e/tarnsim_process.h"
#include "fetch/save_file.h"

namespace {

const char usage[] = "usage: kill_test [--kills N] [--jobs J] [--seed S]\n"
                     "       kill_test --quick\n"
                     "Kills fetchtarn with SIGKILL N times (default 100; --quick: 15) at random\n"
                     "moments of a full run against tarnsim --pace, J at a time (default 4),\n"
                     "and checks that the save file and the batch file are each the old or the\n"
                     "new complete file afterwards. Exit status 0 when they always were.\n";

const char batch_name[] = "inittarn.bat";
const char old_batch[] = "@echo off\nsleep 30\nfetchtarn > o.txt\n";
const char old_values[] = "Ti 20.0\nTo 10.0\nDP 5.0\nRHi 40\nRHo 60\nWS 1.0\nDIR0 90.0\n"
                          "WC 10.0\nR1h 0.00\nR24h 0.00\nRtot 1000.00\nRP 1000.000\n"
                          "Tendency Steady\nForecast Cloudy\n";

struct scenario {
    const char *name;
    std::string old_save;
    // From an unkilled run: the new batch file, the new save file after its
    // date lines, and when (seconds after the start) the first change in
    // the folder came and the run ended, and how many changes there were.
    std::string new_batch, new_save_rest;
    double first_change = 0, end = 0;
    int changes = 0;
};

scenario make_scenario(const char *name, int update_bat) {
    scenario s;
    s.name = name;
    s.old_save = "Date 2025-Jan-01\nTime 00:00:00\nWDate 2025-Jan-01\nWTime 00:00:00\n" +
                 std::string(old_values) + "UpdateBAT " + std::to_string(update_bat) +
                 "\nUpdateSeconds 0\nFetchDelay 45\n";
    return s;
}

// A watch on the working folder for every change a file replacement makes.
class folder_watch {
  public:
    explicit folder_watch(const std::filesystem::path &folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, folder.c_str(),
                                IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE);
    }
    ~folder_watch() {
        if (fd_ >= 0) ::close(fd_);
    }
    folder_watch(const folder_watch &) = delete;
    folder_watch &operator=(const folder_watch &) = delete;

    bool ok() const { return fd_ >= 0; }

    // Changes seen since the last call, waiting at most `limit` seconds
    // for the first when there is none yet.
    int changes(double limit) {
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(limit * 1000)) <= 0) return 0;
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) return count;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

  private:
    int fd_;
};

enum class moment_kind { anywhere, late, after_change };
const char *const moment_names[] = {"anywhere in the run", "in its last milliseconds",
                                    "after a change in the folder"};

struct kill_plan {
    int scenario_index;
    moment_kind kind;
    double delay; // seconds after the start (anywhere, late)
    int change;   // the change to wait for (after_change)
    double extra; // then this much more
};

struct kill_result {
    kill_plan plan{};
    int status = -1;
    bool killed = false; // false: the run ended before the kill
    bool batch_new = false, save_new = false;
    int temp_files = 0;
    std::string fault; // empty when both files were whole
};

// The files a run may leave besides the two it replaces: temporary files
// of a replacement cut short.
int count_and_remove_leftovers(const std::filesystem::path &work, std::string &others) {
    int temp = 0;
    for (const auto &entry : std::filesystem::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        if (name == "skytarn.conf" || name == batch_name || name == save_file_name) continue;
        if (name.find(".tmp-") != std::string::npos)
            ++temp;
        else
            others += " " + name;
        std::filesystem::remove(entry.path());
    }
    return temp;
}

bool well_formed_dates(const std::string &save) {
    static const std::regex dates(
        "Date \\d{4}-[A-Z][a-z]{2}-\\d{2}\nTime \\d{2}:\\d{2}:\\d{2}\n"
        "WDate \\d{4}-[A-Z][a-z]{2}-\\d{2}\nWTime \\d{2}:\\d{2}:\\d{2}\n");
    const std::size_t cut = save.size() - without_lines(save, 4).size();
    return std::regex_match(save.substr(0, cut), dates);
}

// Puts the scenario's old files in the working folder.
void put_old_files(const bench_station &station, const scenario &s) {
    write_file_text(station.work() / batch_name, old_batch);
    write_file_text(station.work() / save_file_name, s.old_save);
}

// Puts the old files in place in a working folder, starts fetchtarn, kills it as
// `plan` says, and judges what it left.
kill_result kill_once(const scenario &s, const kill_plan &plan) {
    kill_result result;
    result.plan = plan;
    bench_station station({"--pace"});
    put_old_files(station, s);
    const std::filesystem::path &work = station.work();
    folder_watch watch(work);
    started_program run = station.start_fetch();
    if (plan.kind == moment_kind::after_change) {
        int seen = 0;
        const double give_up = run.started() + 2 * s.end + 1;
        while (seen < plan.change && monotonic_seconds() < give_up)
            seen += watch.changes(0.05);
        wait_until(monotonic_seconds() + plan.extra);
    } else {
        wait_until(run.started() + plan.delay);
    }
    run.signal(SIGKILL);
    result.status = run.wait(30);
    result.killed = result.status == 128 + SIGKILL;

    const std::string batch = file_text(work / batch_name);
    const std::string save = file_text(work / save_file_name);
    std::string others;
    result.temp_files = count_and_remove_leftovers(work, others);
    result.batch_new = batch == s.new_batch && batch != old_batch;
    result.save_new = save != s.old_save;
    if (result.status != 0 && !result.killed)
        result.fault += " fetchtarn ended with " + std::to_string(result.status) + ":\n" +
                        run.out() + run.err();
    if (batch != old_batch && batch != s.new_batch)
        result.fault += " batch file neither old nor new:\n" + batch;
    if (save != s.old_save &&
        !(well_formed_dates(save) && without_lines(save, 4) == s.new_save_rest))
        result.fault += " save file neither old nor new:\n" + save;
    if (!others.empty()) result.fault += " unexpected files:" + others;
    if (s.new_batch != old_batch && result.save_new && !result.batch_new)
        result.fault += " the save file was replaced before the batch file";
    return result;
}

// An unkilled run of the scenario: the new files and the times of its
// file phase.
bool learn(scenario &s) {
    std::vector<double> firsts, ends;
    for (int i = 0; i < 3; ++i) {
        bench_station station({"--pace"});
        put_old_files(station, s);
        const std::filesystem::path &work = station.work();
        folder_watch watch(work);
        if (!watch.ok()) return false;
        started_program run = station.start_fetch();
        double first = 0;
        int changes = 0;
        while (run.running() && monotonic_seconds() < run.started() + 10) {
            const int seen = watch.changes(0.002);
            if (seen > 0 && changes == 0) first = monotonic_seconds() - run.started();
            changes += seen;
        }
        if (run.wait(10) != 0 || without_lines(run.out(), 2) != bench_values) return false;
        changes += watch.changes(0);
        firsts.push_back(first);
        ends.push_back(run.seconds());
        s.changes = changes;
        s.new_batch = file_text(work / batch_name);
        const std::string save = file_text(work / save_file_name);
        s.new_save_rest = without_lines(save, 4);
        if (!well_formed_dates(save) || s.new_save_rest.rfind(bench_values, 0) != 0) return false;
    }
    s.first_change = median(firsts);
    s.end = median(ends);
    return s.first_change > 0;
}

} // namespace

int main(int argc, char **argv) {
    int kills = 100, jobs = 4;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--quick") {
            kills = 15;
        } else if (flag == "--kills" && i + 1 < argc) {
            kills = std::atoi(argv[++i]);
        } else if (flag == "--jobs" && i + 1 < argc) {
            jobs = std::atoi(argv[++i]);
        } else if (flag == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fputs(usage, flag == "--help" ? stdout : stderr);
            return flag == "--help" ? 0 : 2;
        }
    }
    if (kills < 1 || jobs < 1) {
        std::fputs(usage, stderr);
        return 2;
    }

    std::vector<scenario> scenarios = {make_scenario("rewrite", 1), make_scenario("scan", 0)};
    for (scenario &s : scenarios)
        if (!learn(s)) {
            std::fprintf(stderr, "kill_test: the unkilled %s run failed\n", s.name);
            return 1;
        }
    if (scenarios[0].new_batch == old_batch || scenarios[1].new_batch != old_batch) {
        std::fprintf(stderr, "kill_test: the batch file was not rewritten as planned\n");
        return 1;
    }

    std::mt19937 random(seed);
    std::vector<kill_plan> plans;
    for (int i = 0; i < kills; ++i) {
        kill_plan plan{};
        plan.scenario_index = i % 2;
        plan.kind = static_cast<moment_kind>((i / 2) % 3);
        const scenario &s = scenarios[static_cast<std::size_t>(plan.scenario_index)];
        if (plan.kind == moment_kind::anywhere)
            plan.delay = std::uniform_real_distribution<double>(0, s.end * 1.02)(random);
        else if (plan.kind == moment_kind::late)
            plan.delay =
                std::uniform_real_distribution<double>(s.first_change - 0.002, s.end)(random);
        plan.change = std::uniform_int_distribution<int>(1, std::max(1, s.changes))(random);
        plan.extra = std::uniform_real_distribution<double>(0, 0.0004)(random);
        plans.push_back(plan);
    }

    std::vector<kill_result> results(plans.size());
    for_each_parallel(plans.size(), jobs, [&](std::size_t i) {
        results[i] =
            kill_once(scenarios[static_cast<std::size_t>(plans[i].scenario_index)], plans[i]);
    });

    std::printf("kill test: %d SIGKILLs of fetchtarn against tarnsim --pace, %d at a time\n", kills,
                jobs);
    for (const scenario &s : scenarios)
        std::printf("  %-7s: unkilled run %.1f ms, first file change at %.1f ms, %d changes\n",
                    s.name, s.end * 1e3, s.first_change * 1e3, s.changes);
    int faults = 0;
    std::printf("\n%-8s %-30s %5s %6s %11s %13s %13s %9s %9s\n", "", "moment of the kill", "kills",
                "ended", "files old", "batch only", "both new", "temp left", "NOT WHOLE");
    for (std::size_t index = 0; index < scenarios.size(); ++index)
        for (int kind = 0; kind < 3; ++kind) {
            int count = 0, finished = 0, none = 0, batch_only = 0, both = 0, temp = 0, bad = 0;
            for (const kill_result &r : results) {
                if (r.plan.scenario_index != static_cast<int>(index) ||
                    static_cast<int>(r.plan.kind) != kind)
                    continue;
                ++count;
                finished += !r.killed;
                none += !r.batch_new && !r.save_new;
                batch_only += r.batch_new && !r.save_new;
                both += r.save_new; // the batch file comes first: with the save file both are new
                temp += r.temp_files;
                bad += !r.fault.empty();
            }
            std::printf("%-8s %-30s %5d %6d %11d %13d %13d %9d %9d\n",
                        kind == 0 ? scenarios[index].name : "", moment_names[kind], count, finished,
                        none, batch_only, both, temp, bad);
        }
    std::printf("\nended: the run was over before the kill came; files old: both files as they"
                " were;\nbatch only: the batch file replaced, the save file not yet; both new:"
                " the save file\nreplaced as well (in the scan case only the save file changes);"
                " temp left: temporary\nfiles of a replacement cut short, left in the folder;"
                " NOT WHOLE: a file that is\nneither the old nor the new one.\n");
    for (const kill_result &r : results)
        if (!r.fault.empty()) {
            ++faults;
            std::printf("\nFAULT (%s, %s):%s\n",
                        scenarios[static_cast<std::size_t>(r.plan.scenario_index)].name,
                        moment_names[static_cast<int>(r.plan.kind)], r.fault.c_str());
        }
    std::printf("\n%s\n", faults == 0 ? "kill test passed: every file old or new and whole"
                                      : "kill test FAILED");
    return faults == 0 ? 0 : 1;
}
