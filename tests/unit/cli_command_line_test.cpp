// skytarn's command line: what each form asks for, and that every bad form
// is caught before anything could reach the station.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "station/resets.h"

namespace {

// Puts the program name in front as argv[0], so the tables below list just what a user would type.
// The vector is taken by value and leaves the caller's table row unchanged. It is gone once this
// returns; the words a request still points to stay readable because they are string literals.
cli_request parse(std::vector<const char *> words) {
    words.insert(words.begin(), "skytarn");
    return parse_command_line(static_cast<int>(words.size()), words.data());
}

// Captures what a print function writes by handing it a temporary file and reading that back. When
// no temporary file can be made, the placeholder text comes back instead, and the caller's
// comparison fails with a readable message.
std::string printed(void (*print)(std::FILE *, const cli_request &), const cli_request &request) {
    std::FILE *file = std::tmpfile();
    if (file == nullptr) return "(no temporary file)";
    print(file, request);
    // C requires a repositioning call between writing and reading the same stream, and the reading
    // has to start at the first byte.
    std::rewind(file);
    std::string text;
    // The character is kept in an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// A request for help or the version wins over mistakes elsewhere in the words: "--help bogus
// words" is still plain help, and "light bogus --help" is help on light although bogus is no valid
// argument for it.
TEST(cli_command_line, options_help_and_version) {
    struct {
        std::vector<const char *> words;
        cli_request::action_type action;
        const char *command; // null: none
    } cases[] = {
        {{"--help"}, cli_request::help, nullptr},
        {{"-h"}, cli_request::help, nullptr},
        {{"--version"}, cli_request::version, nullptr},
        {{"-c", "a.conf", "--version"}, cli_request::version, nullptr},
        {{"--help", "bogus", "words"}, cli_request::help, nullptr},
        {{"help"}, cli_request::help, nullptr},
        {{"help", "reset"}, cli_request::command_help, "reset"},
        {{"reset", "--help"}, cli_request::command_help, "reset"},
        {{"history", "1", "-h"}, cli_request::command_help, "history"},
        {{"light", "bogus", "--help"}, cli_request::command_help, "light"},
    };
    for (const auto &c : cases) {
        const cli_request request = parse(c.words);
        const std::string shown = ::testing::PrintToString(c.words);
        EXPECT_EQ(request.action, c.action) << shown;
        if (c.command == nullptr) {
            EXPECT_EQ(request.command, nullptr) << shown;
        } else {
            // The assertion has to stop the test here, because the next line reads through the
            // pointer.
            ASSERT_NE(request.command, nullptr) << shown;
            EXPECT_STREQ(request.command->name, c.command) << shown;
        }
    }
}

TEST(cli_command_line, configuration_path) {
    // Without -c the path is null, not an empty string, so the two cases can be told apart.
    EXPECT_EQ(parse({"minmax"}).config_path, nullptr);
    const cli_request request = parse({"-c", "/tmp/station.conf", "wind"});
    ASSERT_EQ(request.action, cli_request::run);
    EXPECT_STREQ(request.config_path, "/tmp/station.conf");
    EXPECT_STREQ(request.command->name, "wind");
}

// FIRST defaults to 0 and COUNT to 175, and each is judged without the other: "history 170" is
// accepted with a count of 175, and a count of 0 is valid too. Leading zeros are allowed, so 007
// gives 7. The first values refused, 175 for FIRST and 176 for COUNT, are in the usage error
// table.
TEST(cli_command_line, history_range_and_defaults) {
    struct {
        std::vector<const char *> words;
        int first, count;
    } cases[] = {
        {{"history"}, 0, 175},
        {{"history", "170"}, 170, 175},
        {{"history", "170", "10"}, 170, 10},
        {{"history", "174", "0"}, 174, 0},
        {{"history", "0", "175"}, 0, 175},
        {{"history", "007", "01"}, 7, 1},
    };
    for (const auto &c : cases) {
        const cli_request request = parse(c.words);
        const std::string shown = ::testing::PrintToString(c.words);
        ASSERT_EQ(request.action, cli_request::run) << shown << ": " << request.error;
        EXPECT_EQ(request.args.first, c.first) << shown;
        EXPECT_EQ(request.args.count, c.count) << shown;
    }
}

// The selector is 1 for min, 2 for max and 3, the sum of both, for "both" or for no word at all.
// So "reset wind max" gives wind_reset with 2, and "reset outdoor-humidity" gives
// humidity_outdoor_reset with 3.
TEST(cli_command_line, resets_pick_their_operation_and_selector) {
    struct {
        std::vector<const char *> words;
        int (*reset)(station_handle, int);
        int selector;
    } cases[] = {
        {{"reset", "indoor-temperature"}, temperature_indoor_reset, 3},
        {{"reset", "outdoor-temperature", "min"}, temperature_outdoor_reset, 1},
        {{"reset", "dewpoint", "max"}, dewpoint_reset, 2},
        {{"reset", "windchill", "both"}, windchill_reset, 3},
        {{"reset", "indoor-humidity", "min"}, humidity_indoor_reset, 1},
        {{"reset", "outdoor-humidity"}, humidity_outdoor_reset, 3},
        {{"reset", "wind", "max"}, wind_reset, 2},
        {{"reset", "pressure", "min"}, pressure_reset, 1},
    };
    for (const auto &c : cases) {
        const cli_request request = parse(c.words);
        const std::string shown = ::testing::PrintToString(c.words);
        ASSERT_EQ(request.action, cli_request::run) << shown << ": " << request.error;
        // Function addresses are compared and nothing is called, so no station is needed to show
        // that the right reset was chosen.
        EXPECT_EQ(request.args.record_reset, c.reset) << shown;
        EXPECT_STREQ(request.args.record, c.words[1]) << shown;
        EXPECT_EQ(request.args.selector, c.selector) << shown;
    }

    // The rain counters have no minimum or maximum to choose between. Their functions take the
    // station alone and travel in a separate field, counter_reset.
    struct {
        const char *word;
        int (*reset)(station_handle);
    } counters[] = {
        {"1h", rain_1h_reset},         {"24h", rain_24h_reset},         {"total", rain_total_reset},
        {"1h-max", rain_1h_max_reset}, {"24h-max", rain_24h_max_reset},
    };
    for (const auto &c : counters) {
        const cli_request request = parse({"rain-reset", c.word});
        ASSERT_EQ(request.action, cli_request::run) << c.word << ": " << request.error;
        EXPECT_EQ(request.args.counter_reset, c.reset) << c.word;
        EXPECT_STREQ(request.args.counter, c.word);
    }

    EXPECT_EQ(parse({"light", "on"}).args.light_on, 1);
    const cli_request off = parse({"light", "off"});
    // A light_on of 0 would not by itself show that "off" was understood, so the action is checked
    // as well.
    EXPECT_EQ(off.action, cli_request::run);
    EXPECT_EQ(off.args.light_on, 0);
}

// A null command means the mistake came before a command was settled, as with a bad option, or lay
// in the words after "help". Once a command is recognised, a mistake in its arguments keeps that
// command in the request. Matching is case-sensitive, so MINMAX and "light ON" are refused.
TEST(cli_command_line, usage_errors_name_what_is_wrong) {
    struct {
        std::vector<const char *> words;
        // Just a part of the message, enough to tell this mistake from the others, so the rest of
        // the wording can change without touching the table.
        const char *error_part;
        const char *command; // the command whose usage is shown, or null
    } cases[] = {
        {{}, "no command given", nullptr},
        {{"-c"}, "-c needs", nullptr},
        {{"-c", "a.conf"}, "no command given", nullptr},
        {{"-c", "a.conf", "-c", "b.conf", "wind"}, "-c given more than once", nullptr},
        {{"-x", "wind"}, "unknown option '-x'", nullptr},
        {{"--config", "a.conf", "wind"}, "unknown option '--config'", nullptr},
        {{"frobnicate"}, "unknown command 'frobnicate'", nullptr},
        {{"MINMAX"}, "unknown command 'MINMAX'", nullptr},
        {{"help", "frobnicate"}, "unknown command 'frobnicate'", nullptr},
        {{"help", "reset", "wind"}, "at most one", nullptr},
        {{"minmax", "now"}, "minmax: takes no arguments", "minmax"},
        {{"wind", "-c", "a.conf"}, "wind: takes no arguments", "wind"},
        {{"correction", "1"}, "takes no arguments", "correction"},
        {{"history", "175"}, "FIRST must be", "history"},
        {{"history", "-1"}, "not '-1'", "history"},
        {{"history", "1x"}, "not '1x'", "history"},
        {{"history", ""}, "FIRST must be", "history"},
        {{"history", " 1"}, "FIRST must be", "history"},
        {{"history", "0", "176"}, "COUNT must be", "history"},
        {{"history", "0", "99999999999999999999"}, "COUNT must be", "history"},
        {{"history", "0", "1", "2"}, "at most two", "history"},
        {{"reset"}, "needs a RECORD", "reset"},
        {{"reset", "temperature"}, "unknown record 'temperature'", "reset"},
        {{"reset", "wind", "minimum"}, "not 'minimum'", "reset"},
        {{"reset", "wind", "min", "max"}, "at most two", "reset"},
        {{"rain-reset"}, "exactly one", "rain-reset"},
        {{"rain-reset", "2h"}, "unknown rain counter '2h'", "rain-reset"},
        {{"rain-reset", "1h", "24h"}, "exactly one", "rain-reset"},
        {{"light"}, "exactly one", "light"},
        {{"light", "ON"}, "not 'ON'", "light"},
        {{"light", "on", "off"}, "exactly one", "light"},
    };
    for (const auto &c : cases) {
        const cli_request request = parse(c.words);
        const std::string shown = ::testing::PrintToString(c.words);
        ASSERT_EQ(request.action, cli_request::usage_error) << shown;
        EXPECT_NE(request.error.find(c.error_part), std::string::npos)
            << shown << " gave: " << request.error;
        const std::string message = printed(print_usage_error, request);
        // Searching backwards from position 0 can match at the very start and nowhere else, which
        // makes this a prefix test: the message must open with the program name, the error and a
        // line end.
        EXPECT_EQ(message.rfind("skytarn: " + request.error + "\n", 0), 0u) << message;
        if (c.command == nullptr) {
            EXPECT_EQ(request.command, nullptr) << shown;
            // With no command to explain, the message points to the general help; otherwise it has
            // to show the usage line of the command at fault.
            EXPECT_NE(message.find("skytarn --help"), std::string::npos) << message;
        } else {
            ASSERT_NE(request.command, nullptr) << shown;
            EXPECT_STREQ(request.command->name, c.command) << shown;
            EXPECT_NE(message.find(std::string("usage: skytarn [-c CONFIG] ") + c.command),
                      std::string::npos)
                << message;
        }
    }
}

} // namespace
