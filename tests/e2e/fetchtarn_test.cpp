// fetchtarn, the built executable, against tarnsim on a pty: what it prints,
// what it reads from the station, and what it leaves in its two files.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program_run.h"
#include "tarnsim_process.h"

#ifndef FETCHTARN_PATH
#error "FETCHTARN_PATH must name the fetchtarn executable"
#endif

namespace {

// Runs the built fetchtarn in a temporary folder against a simulated station and checks its
// output, exit status, files and transfers. A test usually calls start(), which launches tarnsim
// on an image and writes its device into skytarn.conf, then plants files, calls run() and
// compares. run() notes the time before and after, which dated_by_the_run needs to accept the
// printed date. reads() stops the simulator, so it comes after the last run. This image is the
// station's state in nearly all of it, and winter_values is what should be printed for it.
const char winter_image[] = "indoor temperature 21.4\n"
                            "outdoor temperature -3.5\n"
                            "dewpoint -6.3\n"
                            "windchill -8.8\n"
                            "indoor humidity 38\n"
                            "outdoor humidity 81\n"
                            "wind 4.2 292.5\n"
                            "rain 1h 0.00\n"
                            "rain 24h 1.20\n"
                            "rain total 412.37\n"
                            "relative pressure 1021.3\n"
                            "absolute pressure 1009.2\n"
                            "tendency Rising\n"
                            "forecast Sunny\n";

// The printed form in default units, without the two date lines. The order differs from the image:
// the humidities come before the wind and the windchill after it. The relative pressure gains
// decimals, 1021.3 becoming 1021.300, and the absolute pressure is not printed.
const char winter_values[] = "Ti 21.4\nTo -3.5\nDP -6.3\nRHi 38\nRHo 81\nWS 4.2\nDIR0 292.5\n"
                             "WC -8.8\nR1h 0.00\nR24h 1.20\nRtot 412.37\nRP 1021.300\n"
                             "Tendency Rising\nForecast Sunny\n";

const char save_name[] = "Measurement Save.txt";
const char batch_name[] = "inittarn.bat";

// The reads of a run that takes every value from the station, in order.
const char all_reads[] = "read 0x346 2\nread 0x373 2\nread 0x3CE 2\nread 0x3FB 1\n"
                         "read 0x419 1\nread 0x527 3\nread 0x3A0 2\nread 0x4B4 3\n"
                         "read 0x497 3\nread 0x4D2 3\nread 0x5E2 3\nread 0x26B 1\n";

// "Date 2026-Dec-22\nTime 13:45:01\n" for `when`, as the tool writes it.
std::string date_lines(std::time_t when, const char *prefix = "") {
    char text[64];
    std::tm local{};
    localtime_r(&when, &local);
    // The prefix goes before both words: "W" gives "WDate 2026-Dec-22" and "WTime 13:45:01". It
    // becomes part of the format, so it must not hold a percent sign.
    const std::string format = std::string(prefix) + "Date %Y-%b-%d\n" + prefix + "Time %H:%M:%S\n";
    std::strftime(text, sizeof text, format.c_str(), &local);
    return text;
}

// The transfer lines of tarnsim's log, without its closing totals.
std::string transfers(const tarnsim_process &sim) {
    std::istringstream in(sim.log());
    std::string line, out;
    // rfind with position 0 matches only at the start of the line. Writes and bit changes are kept
    // along with the reads, so a comparison with a list of reads also shows that nothing was
    // written to the station.
    while (std::getline(in, line))
        if (line.rfind("read ", 0) == 0 || line.rfind("write ", 0) == 0 ||
            line.rfind("setbit ", 0) == 0 || line.rfind("clearbit ", 0) == 0)
            out += line + "\n";
    return out;
}

// Drops the first two lines (the date and time of the run).
std::string without_date(const std::string &text) {
    // Each round moves to just after the next line feed. When there is none, npos plus one wraps
    // to 0, so a text of fewer than two lines comes back whole and shows up in the failed
    // comparison.
    std::size_t at = 0;
    for (int i = 0; i < 2 && at != std::string::npos; ++i)
        at = text.find('\n', at) + 1;
    return text.substr(at);
}

// The test framework builds a new object for each test, so folder and simulator are not shared
// between tests. Within one test they carry over from run to run, which the tests with several
// cases have to allow for.
class fetchtarn_run : public ::testing::Test {
  protected:
    // A second call replaces the simulator and rewrites skytarn.conf with the new device, so a
    // test that wants its own configuration calls config() after this.
    void start(const std::string &image, const std::vector<std::string> &flags = {}) {
        sim_ = std::make_unique<tarnsim_process>(image, flags);
        config("SERIAL_DEVICE " + sim_->device() + "\n");
    }

    void config(const std::string &text) { work_.write("skytarn.conf", text); }
    void file(const char *name, const std::string &text) { work_.write(name, text); }
    std::string file(const char *name) const { return read_text_file(path(name)); }
    bool exists(const char *name) const { return std::filesystem::exists(path(name)); }
    std::string path(const char *name) const { return (work_.path() / name).string(); }

    program_result run(const std::vector<std::string> &arguments = {},
                       const program_setting &setting = {}) {
        // The program's path comes first because it serves as argv[0]; the given arguments follow.
        std::vector<std::string> all = {FETCHTARN_PATH};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // The two times enclose the run, so a date it writes lies between them, both ends
        // included.
        before_ = std::time(nullptr);
        program_result result = run_program(work_.path(), all, std::chrono::seconds(60), setting);
        after_ = std::time(nullptr);
        return result;
    }

    // Stops tarnsim so that its log is complete.
    std::string reads() {
        // The simulator is gone after this; another run needs a new start().
        sim_->stop();
        return transfers(*sim_);
    }

    // True when `text` begins with date lines of a time during the last run.
    ::testing::AssertionResult dated_by_the_run(const std::string &text, const char *prefix = "") {
        // The exact second of the run is not known, so each one is tried: a run noted from 10 to
        // 12 compares three candidates.
        for (std::time_t t = before_; t <= after_; ++t)
            if (text.rfind(date_lines(t, prefix), 0) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not dated by the run: " << text.substr(0, 60);
    }

    // Defined further down, after nobody_uid, which it calls.
    void plant_foreign_link(const std::string &content, const char *name);

    // Declared before sim_, so the simulator is destroyed first and the folder after it.
    temp_folder work_;
    std::unique_ptr<tarnsim_process> sim_;
    std::time_t before_ = 0, after_ = 0;
};

TEST_F(fetchtarn_run, full_run_prints_and_saves_every_value) {
    start(winter_image);
    const program_result result = run();
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(dated_by_the_run(result.out));
    EXPECT_EQ(without_date(result.out), winter_values);
    EXPECT_EQ(result.err, "");

    const std::string saved = file(save_name);
    EXPECT_TRUE(dated_by_the_run(saved));
    // The save file holds two pairs of date lines, the data's and then the wind's with a "W"
    // before each word. Dropping the first pair brings the second to the front.
    EXPECT_TRUE(dated_by_the_run(without_date(saved), "W"));
    // Dropping both pairs leaves the values, followed by the three settings, which are all 0 when
    // no save file gave others.
    EXPECT_EQ(without_date(without_date(saved)),
              std::string(winter_values) + "UpdateBAT 0\nUpdateSeconds 0\nFetchDelay 0\n");
    EXPECT_EQ(reads(), all_reads);
}

TEST_F(fetchtarn_run, fresh_save_file_leaves_only_the_wind_to_read) {
    start(winter_image);
    // Sixty seconds old against the UpdateSeconds 300 saved below, so the values still count as
    // fresh. They all differ from the image, which shows where each printed value came from.
    const std::time_t taken = std::time(nullptr) - 60;
    const std::string saved_values = "Ti 20.0\nTo 1.0\nDP -1.0\nRHi 40\nRHo 70\nWS 9.9\nDIR0 45.0\n"
                                     "WC 0.5\nR1h 0.10\nR24h 0.20\nRtot 100.00\nRP 1000.000\n"
                                     "Tendency Steady\nForecast Rainy\n";
    file(save_name, date_lines(taken) + date_lines(taken, "W") + saved_values +
                        "UpdateBAT 0\nUpdateSeconds 300\nFetchDelay 0\n");
    const program_result result = run();
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(dated_by_the_run(result.out)); // standard output shows now
    std::string expected = saved_values;
    // The 16 characters replaced are the two wind lines without the last line feed; the rest must
    // be printed as saved.
    expected.replace(expected.find("WS 9.9\nDIR0 45.0"), 16, "WS 4.2\nDIR0 292.5");
    EXPECT_EQ(without_date(result.out), expected);

    const std::string saved = file(save_name);
    // The data keep the time at which they were taken, while the wind, read anew, gets the time of
    // this run.
    EXPECT_EQ(saved.substr(0, date_lines(taken).size()), date_lines(taken)); // data time stands
    EXPECT_TRUE(dated_by_the_run(without_date(saved), "W"));
    EXPECT_EQ(reads(), "read 0x527 3\n");
}

TEST_F(fetchtarn_run, stale_save_file_reads_everything_and_keeps_the_settings) {
    start(winter_image);
    // An hour old against a limit of 300 seconds, so everything has to be read again.
    const std::time_t taken = std::time(nullptr) - 3600;
    file(save_name, date_lines(taken) + "Ti 20.0\nRHo 70\nWS 9.9\nDIR0 45.0\n"
                                        "UpdateBAT 0\nUpdateSeconds 300\nFetchDelay 0\n");
    const program_result result = run();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(without_date(result.out), winter_values);
    const std::string saved = file(save_name);
    EXPECT_TRUE(dated_by_the_run(saved));
    // The limit came from the old file and has to survive its replacement.
    EXPECT_NE(saved.find("UpdateSeconds 300\n"), std::string::npos);
    EXPECT_EQ(reads(), all_reads);
}

TEST_F(fetchtarn_run, invalid_wind_takes_the_saved_wind_or_zero) {
    // A speed count of 510 (51.0 m/s) is one the station cannot have measured.
    std::string image = winter_image;
    // The 14 characters replaced are the whole wind entry, speed and direction.
    image.replace(image.find("wind 4.2 292.5"), 14, "wind speed-count 510 direction 90");
    start(image);
    // A stale file: its wind still stands in.
    file(save_name, "Date 2001-Jan-01\nTime 00:00:00\nWS 9.9\nDIR0 45.0\n");
    program_result result = run();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\nWS 9.9\nDIR0 45.0\n"), std::string::npos) << result.out;

    // The first run saved 9.9 again, so the file has to go before the case with no earlier wind
    // can be seen.
    std::filesystem::remove(path(save_name));
    result = run();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\nWS 0.0\nDIR0 0.0\n"), std::string::npos) << result.out;
    // The zeros that stand in are saved as well as printed.
    EXPECT_NE(file(save_name).find("\nWS 0.0\nDIR0 0.0\n"), std::string::npos);
}

TEST_F(fetchtarn_run, unit_settings_convert_every_value) {
    start(winter_image);
    // The device is given with an equals sign here and with a space elsewhere; both forms have to
    // be read.
    config("SERIAL_DEVICE=" + sim_->device() +
           "\nTEMPERATURE F\nWIND_SPEED km/h\nRAIN IN\nPRESSURE INHG\n");
    const program_result result = run();
    ASSERT_EQ(result.status, 0) << result.err;
    // For example 21.4 °C is 21.4 × 1.8 + 32 = 70.52, printed 70.5; 4.2 m/s × 3.6 = 15.12 km/h,
    // printed 15.1; 1.20 mm / 25.4 = 0.047 in, printed 0.05. Humidity and direction have no unit
    // setting and stay as they are.
    EXPECT_EQ(without_date(result.out),
              "Ti 70.5\nTo 25.7\nDP 20.7\nRHi 38\nRHo 81\nWS 15.1\nDIR0 292.5\nWC 16.2\n"
              "R1h 0.00\nR24h 0.05\nRtot 16.24\nRP 30.159\nTendency Rising\nForecast Sunny\n");
}

TEST_F(fetchtarn_run, configuration_path_on_the_command_line) {
    start(winter_image);
    work_.write("other.conf", "SERIAL_DEVICE " + sim_->device() + "\nTEMPERATURE F\n");
    // The default configuration names a device that does not exist, so the run can only succeed by
    // using the file from the command line.
    config("SERIAL_DEVICE /nonexistent/tty\n");
    program_result result = run({path("other.conf")});
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("\nTi 70.5\n"), std::string::npos);
    // A path that does not open falls through to the search list. (The
    // first run's values would still be fresh within the same second.)
    std::filesystem::remove(path(save_name));
    // This one sets no temperature unit, so 21.4 instead of 70.5 shows that it was the file used.
    config("SERIAL_DEVICE " + sim_->device() + "\n");
    result = run({path("missing.conf")});
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("\nTi 21.4\n"), std::string::npos);
}

TEST_F(fetchtarn_run, update_bat_cycle_rewrites_and_scans_in_turn) {
    start(winter_image);
    file(batch_name, "@echo off\r\n:loop\r\nfetchtarn\r\nsleep 30\r\ngoto loop\r\n");
    // The flag starts at 1 and the delay of 45 differs from the batch file's 30, so the first run
    // has a change to make.
    file(save_name, "UpdateBAT 1\nFetchDelay 45\nUpdateSeconds 0\n");
    std::vector<std::string> settings;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(run().status, 0);
        const std::string saved = file(save_name);
        // Cuts off the dates and readings before the settings, since the dates change from run to
        // run.
        settings.push_back(saved.substr(saved.find("UpdateBAT")));
    }
    // From 1 the flag goes to 0, 1 and 0 again over the three runs, while the delay stays at 45.
    EXPECT_EQ(settings,
              (std::vector<std::string>{"UpdateBAT 0\nUpdateSeconds 0\nFetchDelay 45\n",
                                        "UpdateBAT 1\nUpdateSeconds 0\nFetchDelay 45\n",
                                        "UpdateBAT 0\nUpdateSeconds 0\nFetchDelay 45\n"}));
    // The rewrite changes the sleep line from 30 to 45 and also turns the CR LF line ends into
    // plain line feeds.
    EXPECT_EQ(file(batch_name), "@echo off\n:loop\nfetchtarn\nsleep 45\ngoto loop\n");
}

TEST_F(fetchtarn_run, fatal_ends_leave_both_files_byte_for_byte) {
    // The CR LF ends would show a rewrite even if the values stayed the same. The flag of 1 and
    // the delay of 45 against "sleep 30" ask for a change of the batch file, which a run that
    // fails must not make.
    const std::string save_text = "Date 2001-Jan-01\r\nTime 00:00:00\r\nTi 1.0\r\nUpdateBAT 1\r\n"
                                  "FetchDelay 45\r\n";
    const std::string batch_text = "sleep 30\r\n  nothing\r\n";
    struct {
        const char *name;
        std::vector<std::string> flags;
        const char *device; // null: tarnsim's
        const char *message;
        const char *stream;
    } cases[] = {
        {"no such device", {}, "/nonexistent/ttyS9", "\nUnable to open serial device", "out"},
        {"not a terminal", {}, "/dev/null", "\nUnable to GetCommState", "out"},
        {"reads that always fail",
         {"--bad-checksum", "100000"},
         nullptr,
         "read_safe() error: ",
         "err"},
    };
    for (const auto &c : cases) {
        start(winter_image, c.flags);
        // Comes after start(), which has just written the simulator's device into the same file.
        if (c.device) config(std::string("SERIAL_DEVICE ") + c.device + "\n");
        file(save_name, save_text);
        file(batch_name, batch_text);
        const program_result result = run();
        EXPECT_EQ(result.status, 1) << c.name;
        const std::string &stream = std::string(c.stream) == "out" ? result.out : result.err;
        EXPECT_EQ(stream.rfind(c.message, 0), 0u) << c.name << ": " << stream;
        // The space matters: "Ti " begins the first reading, while "Time" would not match.
        EXPECT_EQ(result.out.find("Ti "), std::string::npos) << c.name;
        EXPECT_EQ(file(save_name), save_text) << c.name;
        EXPECT_EQ(file(batch_name), batch_text) << c.name;
    }
}

TEST_F(fetchtarn_run, help_and_version_answer_without_the_station) {
    // No simulator is started and the named device cannot be opened, so an answer with status 0
    // shows that the station was not needed.
    config("SERIAL_DEVICE /nonexistent/tty\n");
    for (const char *flag : {"-h", "--help"}) {
        const program_result result = run({flag});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind("Usage: fetchtarn", 0), 0u) << result.out;
    }
    const program_result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "fetchtarn 1.10\n");
    // These runs must not create a save file either.
    EXPECT_FALSE(exists(save_name));
}

// The user ID of "nobody", or -1 when there is none.
long nobody_uid() {
    const passwd *entry = ::getpwnam("nobody");
    return entry ? static_cast<long>(entry->pw_uid) : -1;
}

// Makes `name` a symbolic link owned by "nobody" to "target.txt", which
// holds `content`: the link another user who may write to the folder plants.
void fetchtarn_run::plant_foreign_link(const std::string &content, const char *name) {
    file("target.txt", content);
    // The target is relative and so resolves within the same folder. The lchown that follows
    // changes the owner of the link itself and not of target.txt, which a plain chown would do.
    std::filesystem::create_symlink("target.txt", path(name));
    ::lchown(path(name).c_str(), static_cast<uid_t>(nobody_uid()), static_cast<gid_t>(-1));
}

// Runs whose readings were taken but not all kept: each prints the
// readings (where its standard output can take them), names what was lost
// on standard error and ends with status 3.
TEST_F(fetchtarn_run, readings_not_all_kept_end_with_status_3) {
    // Holds date lines and a sleep line, so it can stand behind either file; a run that wrote
    // through the link would be seen by the changed text.
    const std::string old_target = "Date 2001-Jan-01\nTime 00:00:00\nsleep 30\n";
    struct {
        const char *name;
        // Called after the folder has been cleared and just before the run.
        std::function<void()> set_up;
        program_setting setting;
        const char *message;
        bool needs_another_user;
    } cases[] = {
        {"standard output on a full disk",
         [] {},
         {"/dev/full", -1},
         "fetchtarn: standard output: No space left on device\n",
         false},
        // Room for standard output's 181 bytes, not for the save file's 257.
        {"save file on a full disk",
         [] {},
         {nullptr, 220},
         "fetchtarn: Measurement Save.txt not replaced: File too large\n",
         false},
        {"a folder as the save file",
         [this] { std::filesystem::create_directory(path(save_name)); },
         {},
         "fetchtarn: Measurement Save.txt not replaced: not a regular file\n",
         false},
        {"a FIFO as the save file",
         [this] { ::mkfifo(path(save_name).c_str(), 0600); },
         {},
         "fetchtarn: Measurement Save.txt not replaced: not a regular file\n",
         false},
        {"the save file a link of another user",
         [&, this] { plant_foreign_link(old_target, save_name); },
         {},
         "fetchtarn: Measurement Save.txt not replaced: a symbolic link of another user, left "
         "alone\n",
         true},
        {"the batch file a link of another user",
         [&, this] { plant_foreign_link(old_target, batch_name); },
         {},
         "fetchtarn: inittarn.bat: a symbolic link of another user, left alone\n",
         true},
    };
    // Giving a link to another user takes root, and there must be a "nobody" to give it to.
    const bool can_give_away = ::geteuid() == 0 && nobody_uid() >= 0;
    for (const auto &c : cases) {
        if (c.needs_another_user && !can_give_away) {
            // Passes over this case alone; a skip of the whole test would lose the cases that need
            // no special rights.
            std::printf("skipped \"%s\": needs root and a user \"nobody\"\n", c.name);
            continue;
        }
        start(winter_image);
        // The cases share one folder, so what the last one left is cleared, be it a file, folder,
        // FIFO or link; a link is removed without touching its target. Without a save file there
        // are also no fresh values to reuse.
        for (const char *name : {save_name, batch_name, "target.txt"})
            std::filesystem::remove_all(path(name));
        c.set_up();
        const program_result result = run({}, c.setting);
        EXPECT_EQ(result.status, 3) << c.name << ": " << result.err;
        EXPECT_EQ(result.err, c.message) << c.name;
        // Output sent to another path is not captured, so only the other cases can compare it.
        if (c.setting.stdout_path == nullptr) {
            EXPECT_EQ(without_date(result.out), winter_values) << c.name;
        }
        // Present only in the link cases. The target must keep its text and the link must still be
        // a link, not a new file put in its place.
        if (exists("target.txt")) {
            EXPECT_EQ(file("target.txt"), old_target) << c.name;
            EXPECT_TRUE(std::filesystem::is_symlink(path(save_name)) ||
                        std::filesystem::is_symlink(path(batch_name)))
                << c.name;
        }
    }
    // Standard output lost, the readings are still in the save file.
    start(winter_image);
    // The last case may have left a link under this name, which would keep the readings from being
    // saved.
    std::filesystem::remove_all(path(save_name));
    ASSERT_EQ(run({}, {"/dev/full", -1}).status, 3);
    EXPECT_NE(file(save_name).find(winter_values), std::string::npos);
}

// A SERIAL_DEVICE longer than the reader keeps is never opened cut, even
// where the cut name is a device; one of the longest length kept works, as
// the names under /dev/serial/by-id need.
TEST_F(fetchtarn_run, a_serial_device_that_does_not_fit_is_refused_before_anything_opens) {
    start(winter_image);
    std::string longest = path("");
    // Pads the folder's path with "p" to exactly 99 characters. The temporary folder's own path
    // therefore has to be shorter than that.
    longest += std::string(99 - longest.size(), 'p');
    ASSERT_EQ(longest.size(), 99u);
    // The name of 99 characters leads to the simulator's device, so a longer name cut to that
    // length would open the station and be noticed.
    std::filesystem::create_symlink(sim_->device(), longest);

    // Six more characters make 105, and the first 99 of them are the working link.
    config("SERIAL_DEVICE " + longest + "-port0\n");
    program_result result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "fetchtarn: SERIAL_DEVICE is longer than 99 characters; not used\n");
    EXPECT_EQ(result.out, "");

    config("SERIAL_DEVICE " + longest + "\n");
    result = run();
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(without_date(result.out), winter_values);
    EXPECT_EQ(reads(), all_reads); // from the second run only
}

// Special files in place of the configuration, the save file and the batch
// file neither hang the run nor feed it without end.
TEST_F(fetchtarn_run, special_files_are_passed_over_at_once) {
    start(winter_image);
    ::mkfifo(path("fifo.conf").c_str(), 0600);
    ::mkfifo(path(batch_name).c_str(), 0600);
    // Reading through this link would never reach an end. It belongs to the user of the test, so
    // the message expected is that of a special file and not that of another user's link.
    std::filesystem::create_symlink("/dev/zero", path(save_name));
    // The FIFO has no writer, so a plain open for reading would block. It has to be passed over
    // for skytarn.conf, which start() wrote and which names the device.
    const program_result result = run({path("fifo.conf")});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(without_date(result.out), winter_values);
    EXPECT_EQ(result.err, "fetchtarn: Measurement Save.txt not replaced: not a regular file\n");

    // A batch file over a mebibyte is left alone, with a message.
    std::filesystem::remove(path(batch_name));
    std::filesystem::remove(path(save_name));
    // 9 + 1048576 + 1 = 1048586 bytes, ten over the limit. The sleep line at the start is one that
    // the saved delay of 45 would otherwise change.
    const std::string huge = "sleep 30\n" + std::string(1 << 20, '#') + "\n";
    file(batch_name, huge);
    file(save_name, "UpdateBAT 1\nFetchDelay 45\n");
    const program_result large = run();
    // The readings were all kept, so this ends with status 0 despite the message.
    EXPECT_EQ(large.status, 0) << large.err;
    EXPECT_EQ(large.err, "fetchtarn: inittarn.bat: larger than 1048576 bytes, left alone\n");
    EXPECT_EQ(file(batch_name), huge);
    // The flag stays at 1, since the change it asks for was not made.
    EXPECT_NE(file(save_name).find("UpdateBAT 1\n"), std::string::npos);
}

} // namespace
