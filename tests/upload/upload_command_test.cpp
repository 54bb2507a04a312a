// skytarn upload, the built executable, against tarnsim on a pty: the
// Weather Underground request at an HTTPS server on 127.0.0.1, and the CWOP
// packet at an APRS-IS server on 127.0.0.1 in a private network namespace
// (where the two default servers, listed first, cannot resolve).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_run.h"
#include "aprs_server.h"
#include "private_network.h"
#include "query_text.h"
#include "upload_fixture.h"

namespace {

const std::string demo_image = read_text_file(SKYTARN_SOURCE_DIR "/sim/images/demo.img");
// The % and & would break the query if they were sent unescaped. The first four characters need no
// percent-encoding, so a search for them finds the password in both its raw and its encoded form.
const std::string password = "s3cr%t&pw!";

// Settings lines and image lines for the cases beyond the demo.
const std::string cold_image = demo_image + "outdoor temperature -20.6\n";
// The demo reading's humidity is 81, so this range rejects it while the other values stay usable.
const std::string humidity_limit = "LIMIT_OUTDOOR_HUMIDITY 1 50\n";

// Reads the text as UTC whatever the local time zone is. Text that does not match gives -1, which
// is earlier than before_ and so fails the caller's range check.
std::time_t parse_utc(const std::string &text) {
    std::tm utc{};
    if (!::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &utc)) return -1;
    return ::timegm(&utc);
}

// Holds what one Weather Underground run needs. The simulator is a member so that it outlives
// upload(), and a second call in the same test replaces it.
class upload_wu : public ::testing::Test {
  protected:
    // Runs skytarn upload wu against the demo image (or `image`) with the
    // service at `port`.
    program_result upload(int port, const std::vector<std::string> &options = {},
                          const std::string &image = demo_image, const std::string &extra = "") {
        sim_ = std::make_unique<tarnsim_process>(image);
        // The program is told to trust this certificate whichever one the server presents; a
        // server started with other_ is therefore refused.
        const std::string ca = work_.write("ca.pem", trusted_->certificate_pem);
        // The extra text goes last, after the fixture's own lines, so a case can give a setting
        // such as the URL a second time.
        const std::string config = work_.write(
            "station.conf",
            "SERIAL_DEVICE " + sim_->device() +
                "\nWEATHER_UNDERGROUND_ID KXXTEST1\n"
                "WEATHER_UNDERGROUND_PASSWORD " +
                password + "\nWEATHER_UNDERGROUND_URL https://127.0.0.1:" + std::to_string(port) +
                "/weatherstation/updateweatherstation.php\n"
                "WEATHER_UNDERGROUND_CA_FILE " +
                ca + "\n" + extra);
        std::vector<std::string> arguments = {SKYTARN_PATH, "-c", config, "upload", "wu"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // Taken right before and right after the run: the dateutc that the program sends has to
        // fall between the two, both ends included.
        before_ = std::time(nullptr);
        program_result result = run_program(work_.path(), arguments);
        after_ = std::time(nullptr);
        // Checked here and not in the tests, so that successes, failures and dry runs alike are
        // searched for the password.
        EXPECT_EQ(result.out.find("s3cr"), std::string::npos) << result.out;
        EXPECT_EQ(result.err.find("s3cr"), std::string::npos) << result.err;
        return result;
    }

    // Both point into the static pair behind certificates(), which outlives the fixture; nothing
    // here owns them.
    const test_certificate *trusted_ = &certificates().trusted;
    const test_certificate *other_ = &certificates().other;
    temp_folder work_;
    std::unique_ptr<tarnsim_process> sim_;
    std::time_t before_ = 0, after_ = 0;
};

using parameter_map = std::map<std::string, std::string>;

// Gives up the order of the query for lookup by name. Tests that care about order compare the list
// itself.
parameter_map as_map(const std::vector<std::pair<std::string, std::string>> &parameters) {
    return parameter_map(parameters.begin(), parameters.end());
}

// Compares the request in order: three leading parameters that depend on the configuration and the
// clock, then the shared demo list.
TEST_F(upload_wu, sends_the_demo_reading_field_by_field) {
    https_server server(*trusted_, https_server::reply, http_answer(200, "success\n"));
    const program_result result = upload(server.port());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    // The request is taken from finish(), so this has to come after the program has run.
    const std::string request = server.finish();
    const std::string target = request_target(request);
    EXPECT_EQ(target.substr(0, target.find('?')), "/weatherstation/updateweatherstation.php");
    const auto parameters = query_parameters(target);
    // An assertion that stops the test, because the lines below index the list. With the twelve
    // demo values the total is 15.
    ASSERT_EQ(parameters.size(), 3 + demo_wu_values().size()) << "no dailyrainin without a log";
    EXPECT_EQ(parameters[0], (std::pair<std::string, std::string>{"ID", "KXXTEST1"}));
    EXPECT_EQ(parameters[1], (std::pair<std::string, std::string>{"PASSWORD", password}));
    EXPECT_EQ(parameters[2].first, "dateutc");
    const std::time_t stamp = parse_utc(parameters[2].second);
    EXPECT_GE(stamp, before_);
    EXPECT_LE(stamp, after_);
    EXPECT_EQ(query_list(parameters.begin() + 3, parameters.end()), demo_wu_values());
}

// An upload with gaps still succeeds: unusable values are dropped from the query and the rest is
// sent.
TEST_F(upload_wu, leaves_out_a_missing_wind_and_a_limit_breaking_value) {
    https_server server(*trusted_, https_server::reply, http_answer(200, "success\n"));
    const program_result result = upload(
        server.port(), {}, cold_image + "wind speed-count 510 direction 90\n", humidity_limit);
    EXPECT_EQ(result.status, 0) << result.err;
    // The match is exact, so it also shows that the missing wind causes no message; only the
    // broken limit is reported.
    EXPECT_EQ(result.err, "skytarn: outdoor_humidity 81 is outside its limit 1 to 50\n");
    const parameter_map sent = as_map(query_parameters(request_target(server.finish())));
    // -20.6 C is -20.6 * 1.8 + 32 = -5.08 F, which rounds to -5.1.
    EXPECT_EQ(sent.at("tempf"), "-5.1");
    // The direction goes together with the speed, although the image gives a plausible 90 degrees
    // for it.
    for (const char *key : {"humidity", "windspeedmph", "winddir"})
        EXPECT_EQ(sent.count(key), 0u) << key;
    EXPECT_EQ(sent.at("indoorhumidity"), "38");
}

TEST_F(upload_wu, dry_run_prints_the_url_with_the_password_masked_and_sends_nothing) {
    // The server would accept an upload; it runs only so that a request made by mistake would be
    // noticed.
    https_server server(*trusted_, https_server::reply, http_answer(200, "success\n"));
    const program_result result = upload(server.port(), {"--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Stops at dateutc= because the time that follows differs from run to run.
    const std::string prefix = "https://127.0.0.1:" + std::to_string(server.port()) +
                               "/weatherstation/updateweatherstation.php?ID=KXXTEST1&PASSWORD=****&"
                               "dateutc=";
    EXPECT_EQ(result.out.substr(0, prefix.size()), prefix) << result.out;
    EXPECT_NE(result.out.find("&tempf=25.7&humidity=81&"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.back(), '\n');
    // Finishing comes first, so that contacted is read once the server is done.
    server.finish();
    EXPECT_FALSE(server.contacted());
}

// Covers a refusal, a server fault, a dropped connection and a failed certificate check, which all
// share exit status 3.
TEST_F(upload_wu, every_failure_is_named_and_exits_3) {
    const struct {
        const char *name;
        // The certificate the server presents, not the one the program trusts; upload() keeps the
        // latter fixed.
        const test_certificate *certificate;
        https_server::behaviour how;
        std::string answer;
        std::string error_part;
    } cases[] = {
        {"unauthorized", trusted_, https_server::reply, http_answer(401, "unauthorized\n"),
         "Weather Underground: HTTP 401: unauthorized\n"},
        {"server error", trusted_, https_server::reply, http_answer(500, "Internal Server Error\n"),
         "HTTP 500: Internal Server Error\n"},
        {"no answer at all", trusted_, https_server::close_at_once, "", "Weather Underground: "},
        {"untrusted certificate", other_, https_server::reply, http_answer(200, "success\n"),
         "certificate"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, since certificate, behaviour and answer are set when it is
        // built; upload() then writes its port into a new configuration.
        https_server server(*c.certificate, c.how, c.answer);
        const program_result result = upload(server.port());
        EXPECT_EQ(result.status, 3);
        EXPECT_NE(result.err.find(c.error_part), std::string::npos) << result.err;
        // Position 0 means that stderr begins with the program's name, not merely that the name
        // occurs somewhere.
        EXPECT_EQ(result.err.find("skytarn: "), 0u) << result.err;
        server.finish();
    }
}

TEST_F(upload_wu, configuration_errors_exit_2_without_a_request) {
    // One working server serves both cases, so the single check at the end covers them together.
    https_server server(*trusted_, https_server::reply, http_answer(200, "success\n"));
    const struct {
        const char *extra;
        const char *error_part;
    } cases[] = {
        {"WEATHER_UNDERGROUND_URL ftp://127.0.0.1/x\n", "WEATHER_UNDERGROUND_URL"},
        {"WEATHER_UNDERGROUND_CA_FILE /nonexistent/ca.pem\n", "WEATHER_UNDERGROUND_CA_FILE"},
    };
    for (const auto &c : cases) {
        // The faulty line follows a valid one for the same setting, and the run must still fail
        // and name that setting.
        const program_result result = upload(server.port(), {}, demo_image, c.extra);
        EXPECT_EQ(result.status, 2) << c.extra;
        EXPECT_NE(result.err.find(c.error_part), std::string::npos) << result.err;
    }
    server.finish();
    EXPECT_FALSE(server.contacted());
}

// ---- CWOP -----------------------------------------------------------------

struct cwop_run {
    program_result result;
    // Kept apart from received, so that a connection that carried no data still counts as contact.
    bool contacted = false;
    std::string received;
};

// Runs the program inside a private network namespace and collects one cwop_run per option list.
// The runs of one call share the work folder, so the state file left by one is seen by the next.
class upload_cwop : public ::testing::Test {
  protected:
    // Runs skytarn upload cwop once per entry of `options` in a private
    // network, each with a fresh APRS-IS server listed after the defaults.
    std::vector<cwop_run> upload(const std::vector<std::vector<std::string>> &options,
                                 const std::string &image = demo_image,
                                 const std::string &extra = "") {
        // Started outside the private network and shared by the runs; a network namespace does not
        // hide a pty.
        sim_ = std::make_unique<tarnsim_process>(image);
        const std::string base = "SERIAL_DEVICE " + sim_->device() +
                                 "\nCITIZEN_WEATHER_ID CW0001\n"
                                 "CITIZEN_WEATHER_LATITUDE 5540.12N\n"
                                 "CITIZEN_WEATHER_LONGITUDE 01224.60E\n" +
                                 extra;
        const std::filesystem::path folder = work_.path();
        before_ = std::time(nullptr);
        // Results leave the callback as numbered files in the work folder, not through captured
        // variables, and are read back once it has ended.
        const int status = run_in_private_network(
            [&] {
                for (std::size_t k = 0; k < options.size(); ++k) {
                    aprs_server server;
                    // Rewritten on each pass because each new server has its own port.
                    const std::string config =
                        work_.write("station.conf", base + "APRS_SERVER 127.0.0.1 " +
                                                        std::to_string(server.port) + "\n");
                    std::vector<std::string> arguments = {SKYTARN_PATH, "-c", config, "upload",
                                                          "cwop"};
                    arguments.insert(arguments.end(), options[k].begin(), options[k].end());
                    const program_result result = run_program(folder, arguments);
                    ::shutdown(server.listener, SHUT_RDWR);
                    // On Linux, shutting down a listening socket makes a blocked accept return, so
                    // the shutdown above keeps a run that never connects from holding this up.
                    server.finish();
                    const std::string n = std::to_string(k);
                    work_.write("status" + n, std::to_string(result.status));
                    work_.write("out" + n, result.out);
                    work_.write("err" + n, result.err);
                    work_.write("received" + n, server.received);
                    work_.write("contacted" + n, server.contacted ? "1" : "0");
                }
                // Says only that the loop got through; the program's own exit statuses travel in
                // the status files.
                return 0;
            },
            std::chrono::seconds(120));
        after_ = std::time(nullptr);
        std::vector<cwop_run> runs;
        // GTEST_SKIP returns from the function it stands in without a value, which this one cannot
        // do, so the flag passes the decision to the test body.
        if (status == no_private_network) {
            skipped_ = true;
            return runs;
        }
        EXPECT_EQ(status, 0);
        for (std::size_t k = 0; k < options.size(); ++k) {
            const std::string n = std::to_string(k);
            const std::string path = (folder / ("status" + n)).string();
            cwop_run run;
            const std::string status_text = read_text_file(path);
            // std::stoi throws on empty text; -99 lies outside the range of real exit statuses and
            // fails the test's comparison instead.
            run.result.status = status_text.empty() ? -99 : std::stoi(status_text);
            run.result.out = read_text_file((folder / ("out" + n)).string());
            run.result.err = read_text_file((folder / ("err" + n)).string());
            run.received = read_text_file((folder / ("received" + n)).string());
            run.contacted = read_text_file((folder / ("contacted" + n)).string()) == "1";
            runs.push_back(run);
        }
        return runs;
    }

    temp_folder work_;
    std::unique_ptr<tarnsim_process> sim_;
    std::time_t before_ = 0, after_ = 0;
    bool skipped_ = false;
};

// Must stand in the test body straight after upload(), before the runs are counted or indexed:
// when skipped, the list is empty.
#define SKIP_WITHOUT_PRIVATE_NETWORK()                                                             \
    if (skipped_) GTEST_SKIP() << "this system gives no private network namespace"

// Gives day, hour and minute in UTC, the form of the packet's stamp: 08:15 on the 22nd becomes
// 220815.
std::string utc_stamp(std::time_t time) {
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%d%H%M", &utc);
    return text;
}

TEST_F(upload_cwop, sends_the_demo_packet_field_by_field_then_waits_five_minutes) {
    // Two runs without options; the second one finds the state file that the first has just
    // written.
    const std::vector<cwop_run> runs = upload({{}, {}});
    SKIP_WITHOUT_PRIVATE_NETWORK();
    ASSERT_EQ(runs.size(), 2u);
    const cwop_run &first = runs[0];
    EXPECT_EQ(first.result.status, 0) << first.result.err;
    EXPECT_EQ(first.result.out, "");
    // The two default servers come first and do not resolve here.
    EXPECT_NE(first.result.err.find("Host, rotate.aprs.net, not known"), std::string::npos)
        << first.result.err;
    EXPECT_NE(first.result.err.find("Host, cwop.aprs.net, not known"), std::string::npos);
    const std::string login = "user CW0001 pass -1 vers skytarn 1.10\n";
    ASSERT_EQ(first.received.substr(0, login.size()), login) << first.received;
    std::string packet = first.received.substr(login.size());
    ASSERT_FALSE(packet.empty());
    EXPECT_EQ(packet.back(), '\n');
    packet.pop_back();
    std::map<std::string, std::string> fields = cwop_fields(packet);
    const std::string stamp = fields["stamp"];
    // The stamp has no seconds, and the minute may change during the runs: from 08:15:59 to
    // 08:16:02, both 0815 and 0816 are accepted.
    EXPECT_TRUE(stamp == utc_stamp(before_) || stamp == utc_stamp(after_)) << stamp;
    // Removed once checked, so that the remaining fields can be compared with fixed text in one
    // go.
    fields.erase("stamp");
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"id", "CW0001"},
                                                          {"lat", "5540.12N"},
                                                          {"lon", "01224.60E"},
                                                          {"dir", "293"},
                                                          {"speed", "009"},
                                                          {"gust", "..."},
                                                          {"temp", "026"},
                                                          {"r", "000"},
                                                          {"p", "005"},
                                                          {"P", "..."},
                                                          {"h", "81"},
                                                          {"b", "10213"},
                                                          {"software", "skytarn-1.10"}}));
    const std::string state = read_text_file((work_.path() / "skytarn-cwop.state").string());
    EXPECT_EQ(state.substr(0, 10), "last_sent ") << state;

    const cwop_run &second = runs[1];
    EXPECT_EQ(second.result.status, 0) << second.result.err;
    // An exact match: no host lookup is reported, so the five-minute check comes before any server
    // is tried.
    EXPECT_EQ(second.result.err,
              "skytarn: CWOP: a packet went out less than five minutes ago; nothing sent\n");
    EXPECT_FALSE(second.contacted);
}

TEST_F(upload_cwop, negative_temperature_invalid_wind_and_a_broken_limit) {
    const std::vector<cwop_run> runs =
        upload({{}}, cold_image + "wind speed-count 510 direction 90\n", humidity_limit);
    SKIP_WITHOUT_PRIVATE_NETWORK();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].result.status, 0) << runs[0].result.err;
    // Searched for, not compared whole, because the failed lookups of the default servers are on
    // stderr as well.
    EXPECT_NE(
        runs[0].result.err.find("skytarn: outdoor_humidity 81 is outside its limit 1 to 50\n"),
        std::string::npos)
        << runs[0].result.err;
    // Skips the login line. Without a newline, npos + 1 wraps to 0 and cwop_fields gets the whole
    // text.
    const std::string line = runs[0].received.substr(runs[0].received.find('\n') + 1);
    const auto fields = cwop_fields(line.substr(0, line.find('\n')));
    // -5.08 F rounds to -5 and is padded with a zero after the sign to keep three characters.
    EXPECT_EQ(fields.at("temp"), "-05");
    EXPECT_EQ(fields.at("dir"), "...");
    EXPECT_EQ(fields.at("speed"), "...");
    EXPECT_EQ(fields.at("h"), "..");
    EXPECT_EQ(fields.at("b"), "10213");
}

TEST_F(upload_cwop, a_failed_send_exits_3_and_records_nothing) {
    // Only the two default servers: neither resolves in the private network.
    sim_ = std::make_unique<tarnsim_process>(demo_image);
    // Neither an APRS_SERVER nor a position is given, and the run still gets as far as trying the
    // servers.
    const std::string config = work_.write("station.conf", "SERIAL_DEVICE " + sim_->device() +
                                                               "\nCITIZEN_WEATHER_ID CW0001\n");
    const std::filesystem::path folder = work_.path();
    const int status = run_in_private_network(
        [&] {
            const program_result result =
                run_program(folder, {SKYTARN_PATH, "-c", config, "upload", "cwop"});
            work_.write("err", result.err);
            // Unlike in upload(), the program's exit status is the callback's result, so the value
            // below is either that or no_private_network.
            return result.status;
        },
        std::chrono::seconds(60));
    if (status == no_private_network) GTEST_SKIP() << "no private network namespace";
    EXPECT_EQ(status, 3);
    EXPECT_NE(read_text_file((folder / "err").string())
                  .find("skytarn: CWOP: no APRS-IS server took the packet\n"),
              std::string::npos);
    // Without a state file, a failed attempt does not hold back the next one for five minutes.
    EXPECT_FALSE(std::filesystem::exists(folder / "skytarn-cwop.state"));
}

TEST_F(upload_cwop, dry_run_prints_the_packet_and_sends_nothing) {
    const std::vector<cwop_run> runs = upload({{"--dry-run"}});
    SKIP_WITHOUT_PRIVATE_NETWORK();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].result.status, 0) << runs[0].result.err;
    EXPECT_FALSE(runs[0].contacted);
    const std::string out = runs[0].result.out;
    // Stops the test on empty output, where size() - 1 below would wrap around.
    ASSERT_FALSE(out.empty());
    // The first newline is also the last character, so the output is exactly one line.
    EXPECT_EQ(out.find('\n'), out.size() - 1);
    EXPECT_EQ(cwop_fields(out.substr(0, out.size() - 1)).at("b"), "10213");
    // A dry run must not start the five-minute wait for a real upload.
    EXPECT_FALSE(std::filesystem::exists(work_.path() / "skytarn-cwop.state"));
}

TEST_F(upload_cwop, configuration_errors_exit_2) {
    const struct {
        const char *settings;
        const char *error;
    } cases[] = {
        {"CITIZEN_WEATHER_ID CW0001\nCITIZEN_WEATHER_LATITUDE 55.4012N\n",
         "skytarn: CWOP: CITIZEN_WEATHER_LATITUDE must read ddmm.hhN or ddmm.hhS, not "
         "'55.4012N'\n"},
        {"CITIZEN_WEATHER_ID CW0001\nCITIZEN_WEATHER_LONGITUDE 1224.60E\n",
         "skytarn: CWOP: CITIZEN_WEATHER_LONGITUDE must read dddmm.hhE or dddmm.hhW, not "
         "'1224.60E'\n"},
        {"", "skytarn: CWOP: CITIZEN_WEATHER_ID is not set (it is the placeholder CW0000)\n"},
    };
    for (const auto &c : cases) {
        sim_ = std::make_unique<tarnsim_process>(demo_image);
        const std::string config =
            work_.write("station.conf", "SERIAL_DEVICE " + sim_->device() + "\n" + c.settings);
        // The empty string stands for a real run; both ways must give the same error and status.
        for (const char *dry : {"--dry-run", ""}) {
            std::vector<std::string> arguments = {SKYTARN_PATH, "-c", config, "upload", "cwop"};
            // Adds the option only when there is one, because an empty argument would still reach
            // the program as an argument.
            if (dry[0] != '\0') arguments.push_back(dry);
            const program_result result = run_program(work_.path(), arguments);
            EXPECT_EQ(result.status, 2) << c.settings;
            // The whole of stderr is compared, so a server failure reported next to the
            // configuration error would fail the test.
            EXPECT_EQ(result.err, c.error);
            EXPECT_EQ(result.out, "");
        }
    }
}

} // namespace
