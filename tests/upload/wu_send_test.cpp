// Sending the Weather Underground request to an HTTPS server on 127.0.0.1:
// what counts as success, how each failure is named, that the certificate
// is checked and every wait bounded, and that the password shows nowhere.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "query_text.h"
#include "upload_fixture.h"
#include "upload/wu_send.h"

#include <stdlib.h>

namespace {

using steady = std::chrono::steady_clock;

// The percent sign and the space make the plain and the encoded spelling differ, so a step that
// forgets to encode, or encodes twice, shows up in a comparison. The percent becomes %25 and the
// space %20.
const std::string password = "s3cr%t pw";
const std::string encoded_password = "s3cr%25t%20pw";

// Gives each test its own temporary folder holding the trusted certificate as a PEM file, whose
// path the tests hand to wu_send as the CA file.
class wu_send_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters in place, so the pattern has to
        // be a writable string.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "skytarn-wu-XXXXXX").string();
        // A failed ASSERT leaves SetUp here, before folder_ is set, so TearDown then works on an
        // empty path and not on the unfilled pattern.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        ca_file_ = (folder_ / "ca.pem").string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before a test reads it.
        std::ofstream(ca_file_) << trusted_->certificate_pem;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The password goes in already encoded, because wu_send is given a finished URL. The plain
    // password is passed to it separately.
    static std::string url(int port) {
        return "https://127.0.0.1:" + std::to_string(port) +
               "/weatherstation/updateweatherstation.php?ID=KXXTEST1&PASSWORD=" + encoded_password +
               "&action=updateraw";
    }

    // Not owned: both point into the object certificates() refers to. Only trusted_ is written to
    // the CA file, so a server using other_ has to be refused.
    const test_certificate *trusted_ = &certificates().trusted;
    const test_certificate *other_ = &certificates().other;
    std::filesystem::path folder_;
    std::string ca_file_;
};

TEST_F(wu_send_test, success_is_http_200_with_the_body_success) {
    https_server server(*trusted_, https_server::reply, http_answer(200, "success\n"));
    const wu_outcome outcome = wu_send(url(server.port()), ca_file_, password);
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.message, "");
    const std::string request = server.finish();
    EXPECT_EQ(request.substr(0, 4), "GET ");
    // The expected password is the plain one, which shows that the URL was sent without a second
    // encoding: s3cr%25t%20pw encoded again would come back as s3cr%25t%20pw and not as s3cr%t pw.
    EXPECT_EQ(query_parameters(request_target(request)),
              (std::vector<std::pair<std::string, std::string>>{
                  {"ID", "KXXTEST1"}, {"PASSWORD", password}, {"action", "updateraw"}}));
}

TEST_F(wu_send_test, every_other_answer_is_a_failure_named_by_status_and_first_line) {
    // Each message is compared whole, as "HTTP", the status, a colon and the first line of the
    // body. The line ending goes, with or without a carriage return, and so do later lines: "bad
    // request\nID missing\n" leaves "bad request". In the last case only the escape byte turns
    // into a question mark; the printable "[31m" after it stays.
    const struct {
        const char *name;
        std::string answer;
        std::string message;
    } cases[] = {
        {"unauthorized", http_answer(401, "unauthorized\n"), "HTTP 401: unauthorized"},
        {"unauthorized with 200", http_answer(200, "unauthorized\r\n"), "HTTP 200: unauthorized"},
        {"bad request", http_answer(400, "bad request\nID missing\n"), "HTTP 400: bad request"},
        {"server error", http_answer(500, "Internal Server Error\n<html>\n"),
         "HTTP 500: Internal Server Error"},
        {"success below another line", http_answer(200, "ok\nsuccess\n"), "HTTP 200: ok"},
        {"empty body", http_answer(200, ""), "HTTP 200: (empty body)"},
        {"a redirect is not followed", http_answer(302, "moved\n"), "HTTP 302: moved"},
        {"the password echoed back", http_answer(401, "bad key " + password + "\n"),
         "HTTP 401: bad key ****"},
        {"control characters", http_answer(500, "a\x1b[31mb\n"), "HTTP 500: a?[31mb"},
    };
    for (const auto &c : cases) {
        // Adds the case's name to a failure below, which would otherwise not tell which row of the
        // table it came from.
        SCOPED_TRACE(c.name);
        https_server server(*trusted_, https_server::reply, c.answer);
        const wu_outcome outcome = wu_send(url(server.port()), ca_file_, password);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        server.finish();
    }
}

TEST_F(wu_send_test, a_server_that_closes_without_an_answer_is_a_failure) {
    https_server server(*trusted_, https_server::close_at_once);
    const wu_outcome outcome = wu_send(url(server.port()), ca_file_, password);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.message.empty());
    // Without an answer there is no status to report, so the message must not look like one of the
    // "HTTP 500: ..." kind.
    EXPECT_EQ(outcome.message.find("HTTP"), std::string::npos) << outcome.message;
    // A request that arrived proves that the connection and the certificate check succeeded, so
    // the failure is about the missing answer and nothing earlier.
    EXPECT_FALSE(server.finish().empty()) << "the request was read";
}

TEST_F(wu_send_test, a_silent_server_fails_at_the_time_out) {
    https_server server(*trusted_, https_server::silent);
    const wu_timeouts timeouts{1000, 1500};
    // The steady clock is not moved when the system time is set, so the measured wait cannot jump.
    const auto start = steady::now();
    const wu_outcome outcome = wu_send(url(server.port()), ca_file_, password, timeouts);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start).count();
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("timed out"), std::string::npos) << outcome.message;
    // The lower bound rules out an early failure of another kind, with 50 ms allowed for timer
    // differences. The upper bound shows that the wait ends, with two seconds of room for a slow
    // machine.
    EXPECT_GE(waited, timeouts.total_ms - 50);
    EXPECT_LT(waited, timeouts.total_ms + 2000);
    server.finish();
}

TEST_F(wu_send_test, a_certificate_that_is_not_trusted_fails_before_any_request) {
    https_server untrusted(*other_, https_server::reply, http_answer(200, "success\n"));
    const wu_outcome with_ca = wu_send(url(untrusted.port()), ca_file_, password);
    EXPECT_FALSE(with_ca.ok);
    EXPECT_NE(with_ca.message.find("certificate"), std::string::npos) << with_ca.message;
    // The password is part of the request line, so an empty request shows that it was not sent
    // ahead of the certificate check.
    EXPECT_EQ(untrusted.finish(), "") << "no request reached the server";

    // The system's certificates do not know the throwaway one either.
    https_server unknown(*trusted_, https_server::reply, http_answer(200, "success\n"));
    // This server has the certificate that the success test accepts; what differs from that call
    // is the CA argument.
    const wu_outcome system_store = wu_send(url(unknown.port()), "", password);
    EXPECT_FALSE(system_store.ok);
    EXPECT_EQ(unknown.finish(), "");
}

TEST_F(wu_send_test, the_certificate_must_name_the_host) {
    // 127.0.0.1 is in the certificate; "localhost" is not.
    https_server server(*trusted_, https_server::reply, http_answer(200, "success\n"));
    std::string by_name = url(server.port());
    by_name.replace(by_name.find("127.0.0.1"), 9, "localhost");
    const wu_outcome outcome = wu_send(by_name, ca_file_, password);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(server.finish(), "");
}

TEST_F(wu_send_test, no_message_holds_the_password) {
    // A refused connection, a host that does not resolve, a URL that is no URL.
    const std::string targets[] = {
        "https://127.0.0.1:1/x?PASSWORD=" + encoded_password,
        "https://nowhere.invalid/x?PASSWORD=" + encoded_password,
        "https://127.0.0.1:99999/x?PASSWORD=" + encoded_password,
        "gopher://127.0.0.1/x?PASSWORD=" + encoded_password,
    };
    for (const std::string &target : targets) {
        // Short limits keep a slow name lookup or connection from holding up the run.
        const wu_outcome outcome = wu_send(target, ca_file_, password, {1000, 2000});
        EXPECT_FALSE(outcome.ok) << target;
        EXPECT_FALSE(outcome.message.empty());
        // "s3cr" is the part that the plain and the encoded password share, so one search finds
        // either spelling.
        EXPECT_EQ(outcome.message.find("s3cr"), std::string::npos) << outcome.message;
    }
}

TEST_F(wu_send_test, plain_http_is_spoken_too) {
    // A plain listener that answers like the service, without TLS.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which asks the system for a free one; getsockname below reads back
    // which it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Once the socket listens, a connection waits in its queue until accept runs, so wu_send may
    // start before the thread is ready.
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    std::string request;
    // Started after the last ASSERT: a return from the test with the thread still joinable would
    // end the program.
    std::thread server([&] {
        // Waits ten seconds at most, so that the join below returns even when wu_send never
        // connects.
        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, 10000) <= 0) return;
        const int peer = ::accept(listener, nullptr, nullptr);
        // A peer that stops sending makes recv fail after ten seconds, which ends the read loop.
        timeval limit{10, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char chunk[1024];
        long got = 0;
        // A request may arrive in pieces. The search covers all the text so far, so a blank line
        // split between two chunks is still found; a GET has nothing after it to read.
        while (request.find("\r\n\r\n") == std::string::npos &&
               (got = ::recv(peer, chunk, sizeof chunk, 0)) > 0)
            request.append(chunk, static_cast<std::size_t>(got));
        const std::string answer = http_answer(200, "success\n");
        ::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(peer);
    });
    const std::string target = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                               "/up?ID=K&PASSWORD=" + encoded_password;
    const wu_outcome outcome = wu_send(target, "", password);
    // The thread writes to request by reference, so it must have ended before the test reads it.
    server.join();
    ::close(listener);
    EXPECT_TRUE(outcome.ok) << outcome.message;
    // Compares the target as sent, undecoded: the encoded password has to pass through unchanged.
    EXPECT_EQ(request_target(request), "/up?ID=K&PASSWORD=" + encoded_password);
}

} // namespace
