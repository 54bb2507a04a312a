// The two network senders against servers that the tests run on 127.0.0.1.
//
// Each server lives in a thread of the test, accepts at most one connection,
// and ends by itself within server_wait_ms whatever the sender does. The
// senders run with time-outs of a fraction of a second where a test waits
// for one, so that no test sits out the ten-second defaults.
#include "platform/senders.h"
#include "station/config.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

// The limit applies separately to the wait for a connection and to each read_until call, which
// starts its own deadline. It has to exceed the time-outs that the tests measure: if a silent
// server gave up first, the client would end on the server's close and not on its own time-out.
constexpr int server_wait_ms = 5000;

// For servers that answer promptly: generous, so that a slow machine passes.
constexpr sender_timeouts prompt_timeouts{2000, 3000, 5000};

// Uses the steady clock, so a change of the system time during a test cannot distort the result.
// Fractions are cut off: 300.9 ms counts as 300.
long long ms_since(steady::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start).count();
}

// What perror prints for `text` with errno `error`.
std::string perror_line(const std::string &text, int error) {
    // Builds on strerror, so the expectations follow the C library's wording. The text is taken as
    // it stands, trailing space included: "not known " becomes "not known : " followed by the
    // error. It must not be empty, because perror then leaves out the colon.
    return text + ": " + std::strerror(error) + "\n";
}

// Owns one file descriptor and closes it at the end of the scope; a negative value means there is
// nothing to close. Copying is disabled because a second close could hit a number that another
// thread has been given in the meantime.
class descriptor {
  public:
    explicit descriptor(int fd = -1) : fd_(fd) {}
    descriptor(const descriptor &) = delete;
    descriptor &operator=(const descriptor &) = delete;
    ~descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Port and address are stored in network byte order. Port 0 is meant for bind, which then lets the
// kernel pick a free port.
sockaddr_in loopback_address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listening socket on 127.0.0.1 at an ephemeral port.
int listen_on_loopback(int backlog, std::uint16_t *port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    // The calls run in this order and stop at the first failure, so errno still belongs to the
    // call that failed. getsockname has to come after bind, since the port chosen by the kernel is
    // not known earlier; it overwrites the 0 in address.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        // A non-fatal failure, because the fatal assertions of GoogleTest need a function
        // returning void. The caller still gets the descriptor, possibly -1, which both descriptor
        // and loopback_server treat as nothing to close.
        ADD_FAILURE() << "cannot listen on loopback: " << std::strerror(errno);
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// A loopback port with nobody listening: bound once, then released.
std::uint16_t closed_port() {
    // Call this after the test's servers are listening. A port they hold cannot be handed out
    // here, whereas a port released here could be given to a server that starts later, and the
    // connection would then be accepted.
    std::uint16_t port = 0;
    descriptor probe(listen_on_loopback(1, &port));
    return port;
}

// True when there is data or the peer has closed, since recv can then return without blocking. An
// expired deadline, a poll time-out and a poll error all give false. The check for a positive
// remainder must stay: poll takes a negative time-out as waiting forever.
bool wait_readable(int fd, steady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now());
    pollfd entry{fd, POLLIN, 0};
    return left.count() > 0 && ::poll(&entry, 1, static_cast<int>(left.count())) > 0;
}

// Appends what `peer` sends to `into` until `done(into)`, the peer closes,
// or the server's wait is over. Returns the last recv result (0: closed).
long read_until(int peer, std::string &into, const std::function<bool(const std::string &)> &done) {
    // One deadline covers the whole call, so a peer that sends byte by byte cannot extend it.
    const auto deadline = steady::now() + std::chrono::milliseconds(server_wait_ms);
    // Starts positive so that a return without any recv, because done already held or the wait ran
    // out, is not mistaken for a close (0) or an error (-1).
    long got = 1;
    while (!done(into) && wait_readable(peer, deadline)) {
        char chunk[512];
        got = ::recv(peer, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        into.append(chunk, static_cast<std::size_t>(got));
    }
    return got;
}

// Ends of what a server reads: a whole request, the two APRS lines, the peer's close.
bool request_complete(const std::string &text) {
    // The whole text collected so far is searched, so a blank line split over two recv calls is
    // still found. It looks for two bare line feeds, the ending that request_for expects, and not
    // for CR LF pairs.
    return text.find("\n\n") != std::string::npos;
}

bool login_and_report_read(const std::string &text) {
    return std::count(text.begin(), text.end(), '\n') >= 2;
}

// As the end condition of read_until, this makes it read until the peer closes, an error occurs or
// the wait is over.
bool never(const std::string &) {
    return false;
}

bool write_text(int peer, const std::string &text) {
    // With MSG_NOSIGNAL a vanished peer gives an error here and not a SIGPIPE that would end the
    // test program. A partial send counts as failure. Empty text succeeds, as 0 bytes sent equals
    // size 0.
    return ::send(peer, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<long>(text.size());
}

// Serves one connection with `session`, which gets the peer's descriptor and
// the text to record what the peer sent. The descriptor is closed after the
// session.
class loopback_server {
  public:
    using session = std::function<void(int peer, std::string &received)>;

    // The socket is already listening when the thread starts, so a client may connect as soon as
    // the constructor returns; the kernel queues the connection until serve accepts it. port_ is
    // set before the thread exists and does not change afterwards.
    explicit loopback_server(session run) : run_(std::move(run)) {
        listener_ = listen_on_loopback(4, &port_);
        thread_ = std::thread([this] { serve(); });
    }
    loopback_server(const loopback_server &) = delete;
    loopback_server &operator=(const loopback_server &) = delete;
    // Joining here matters when a test leaves early: destroying a std::thread that is still
    // joinable ends the process.
    ~loopback_server() { finish(); }

    std::uint16_t port() const { return port_; }

    // Stops waiting for a connection, lets a running session end, and
    // returns what the peer sent.
    const std::string &finish() {
        // The order is fixed: serve polls listener_ until the join, so the socket is closed only
        // after it. The join also makes the thread's writes to received_ and contacted_ visible,
        // which is why these need no lock. A second call finds nothing to join or close and
        // returns the same text.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        return received_;
    }

    // Whether anyone connected; meaningful after finish().
    bool contacted() const { return contacted_; }

  private:
    void serve() {
        const auto deadline = steady::now() + std::chrono::milliseconds(server_wait_ms);
        while (steady::now() < deadline) {
            // Waiting in slices of 20 ms lets the loop notice stop_ soon, so finish() on a server
            // that nobody contacts costs about 20 ms and not the full server_wait_ms.
            pollfd entry{listener_, POLLIN, 0};
            // A connection already queued is still taken after stop_.
            if (::poll(&entry, 1, 20) > 0) {
                // Lives until serve returns, so the connection is closed right after the session,
                // and a session that returns at once closes at once. No second connection is
                // accepted after that.
                descriptor peer(::accept(listener_, nullptr, nullptr));
                contacted_ = true;
                run_(peer.get(), received_);
                return;
            }
            if (stop_) return;
        }
    }

    session run_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    // Atomic because finish() sets it while the server thread may be reading it.
    std::atomic<bool> stop_{false};
    bool contacted_ = false;
    std::string received_;
    std::thread thread_;
};

// Redirects standard error (the descriptor, which perror writes to) into a
// temporary file for as long as it lives.
class stderr_capture {
  public:
    stderr_capture() : file_(std::tmpfile()) {
        // Flushes what was buffered earlier to the old target before the descriptor is switched;
        // otherwise it would end up in the captured text.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    stderr_capture(const stderr_capture &) = delete;
    stderr_capture &operator=(const stderr_capture &) = delete;
    ~stderr_capture() {
        restore();
        std::fclose(file_);
    }

    // Ends the redirection and returns what was written.
    std::string text() {
        // Restoring first flushes pending output into the file and sends later messages, including
        // those of failed expectations, to the real standard error again. Output after this call
        // is therefore not captured.
        restore();
        std::string all;
        // The redirected descriptor shares its file offset with file_, so after the writes the
        // position is at the end and reading has to start over.
        std::rewind(file_);
        char chunk[512];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0)
            all.append(chunk, got);
        return all;
    }

  private:
    void restore() {
        // Already restored: the destructor comes here again after text() has run, and must not
        // close the saved descriptor twice.
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    std::FILE *file_;
    int saved_ = -1;
};

// ---- Weather Underground request -------------------------------------------

const std::string upload_target = "/weatherstation/updateweatherstation.php?ID=KXXTEST1"
                                  "&PASSWORD=secret&dateutc=now&tempf=50.2&action=updateraw";

std::string request_for(const std::string &target) {
    return "GET " + target + " HTTP/1.0\n\n";
}

// Reads the request, answers with `answer` and closes.
loopback_server::session answering_with(std::string answer) {
    // The answer is captured by value because the session runs in the server's thread after this
    // function has returned.
    return [answer](int peer, std::string &received) {
        read_until(peer, received, request_complete);
        write_text(peer, answer);
    };
}

TEST(WeatherUndergroundRequest, SendsTheRequestAndYieldsZeroWhateverTheAnswer) {
    const struct {
        const char *name;
        std::string answer;
    } cases[] = {
        {"success page", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nsuccess\n"},
        {"error page", "HTTP/1.0 401 Unauthorized\r\n\r\n<html>INVALIDPASSWORDID</html>\n"},
        {"closed without an answer", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        loopback_server server(answering_with(c.answer));
        stderr_capture errors;
        EXPECT_EQ(
            http_request_to("127.0.0.1", server.port(), upload_target.c_str(), prompt_timeouts), 0);
        EXPECT_EQ(errors.text(), "");
        EXPECT_EQ(server.finish(), request_for(upload_target));
    }
}

TEST(WeatherUndergroundRequest, LongestTargetFillsTheWorkBuffer) {
    // The target is 1 + (max_request_target_length - 1) characters long, exactly the limit. "GET "
    // adds 4 bytes and " HTTP/1.0" with two line feeds adds 11, so the sizes below agree only if
    // the limit is sender_buffer_size - 16. Change the two constants together.
    const std::string target = "/" + std::string(max_request_target_length - 1, 'a');
    loopback_server server(answering_with("HTTP/1.0 200 OK\r\n\r\nsuccess\n"));
    EXPECT_EQ(http_request_to("127.0.0.1", server.port(), target.c_str(), prompt_timeouts), 0);
    const std::string &received = server.finish();
    EXPECT_EQ(received.size(), static_cast<std::size_t>(sender_buffer_size - 1));
    EXPECT_EQ(received, request_for(target));
}

TEST(WeatherUndergroundRequest, DrainsALongAnswerToTheEnd) {
    // A client that closes with answer bytes still unread resets the
    // connection; one that drained everything closes it cleanly.
    long server_saw = -2;
    // This flag and server_saw are written by the server's thread through references. They are
    // declared before the server so that they outlive it, and are read only after finish() has
    // joined the thread.
    bool all_written = true;
    loopback_server server([&](int peer, std::string &received) {
        read_until(peer, received, request_complete);
        for (int part = 0; part < 6; ++part) {
            // Six parts of 1000 bytes, 'a' to 'f', with pauses between them, so the answer arrives
            // spread over time and a client that stops after its first read leaves bytes behind.
            all_written = all_written && write_text(peer, std::string(1000, 'a' + part));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::shutdown(peer, SHUT_WR);
        std::string after;
        // The half-close before this ends the answer while the server can still read. A clean
        // close by the client then gives 0, a reset gives -1.
        server_saw = read_until(peer, after, never);
    });
    const auto start = steady::now();
    EXPECT_EQ(http_request_to("127.0.0.1", server.port(), upload_target.c_str(), prompt_timeouts),
              0);
    EXPECT_LT(ms_since(start), prompt_timeouts.receive_ms) << "waited for a time-out";
    server.finish();
    EXPECT_TRUE(all_written);
    EXPECT_EQ(server_saw, 0) << "the client did not read the whole answer before closing";
}

TEST(WeatherUndergroundRequest, RefusesUnsafeTargetsWithoutConnecting) {
    // The slash plus max_request_target_length letters is one character over the limit, the
    // shortest length that must be refused.
    const std::string over_long = "/" + std::string(max_request_target_length, 'a');
    const char *cases[] = {
        over_long.c_str(),
        "/update.php?ID=A B",
        "/update.php?ID=A\nHost: elsewhere",
        "/a HTTP/1.0\r\n\r\nGET /b",
        "/update.php?ID=A\tB",
        "/update.php?ID=A\x7f",
        "/update.php?ID=\x01",
        nullptr,
    };
    for (const char *target : cases) {
        // The null case needs its own label, as a std::string cannot be built from a null pointer.
        // Long targets are cut to 40 characters to keep the trace readable.
        SCOPED_TRACE(target ? std::string(target).substr(0, 40) : "null");
        loopback_server server(answering_with(""));
        stderr_capture errors;
        EXPECT_EQ(http_request_to("127.0.0.1", server.port(), target, prompt_timeouts), -1);
        EXPECT_EQ(errors.text(), perror_line("Request target refused", EINVAL));
        server.finish();
        EXPECT_FALSE(server.contacted());
    }
}

TEST(WeatherUndergroundRequest, ReportsAHostThatCannotBeReached) {
    // The top-level domain .invalid is reserved and does not resolve, so the first case fails at
    // the name lookup. The second gets past the lookup and is refused at the port. Both must fail
    // well before the connect time-out of 2000 ms.
    const struct {
        const char *host;
        std::uint16_t port;
        std::string message;
    } cases[] = {
        {"upload.example.invalid", 80,
         perror_line("Host not known by DNS server or DNS server not working", EHOSTUNREACH)},
        {"127.0.0.1", closed_port(), perror_line("Cannot connect to host", ECONNREFUSED)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        stderr_capture errors;
        const auto start = steady::now();
        EXPECT_EQ(http_request_to(c.host, c.port, upload_target.c_str(), prompt_timeouts), -1);
        EXPECT_LT(ms_since(start), 1000);
        EXPECT_EQ(errors.text(), c.message);
    }
}

TEST(WeatherUndergroundRequest, GivesUpOnAServerThatNeverConnects) {
    // A listener whose accept queue is full drops further connection
    // requests, so the next connect neither completes nor is refused.
    std::uint16_t port = 0;
    descriptor listener(listen_on_loopback(0, &port));
    // The sockets stay open for the rest of the test, because closing them would free places in
    // the queue. They are held through pointers, as a descriptor can be neither copied nor moved.
    std::vector<std::unique_ptr<descriptor>> fillers;
    bool saturated = false;
    for (int i = 0; i < 16 && !saturated; ++i) {
        fillers.push_back(
            std::make_unique<descriptor>(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)));
        sockaddr_in address = loopback_address(port);
        ::connect(fillers.back()->get(), reinterpret_cast<sockaddr *>(&address), sizeof address);
        pollfd entry{fillers.back()->get(), POLLOUT, 0};
        // A non-blocking connect becomes writable once it completes or fails. Poll returning 0
        // after 200 ms means neither happened, so the queue is full and the next connect will hang
        // as well.
        saturated = ::poll(&entry, 1, 200) == 0;
    }
    if (!saturated) GTEST_SKIP() << "this system completes every connection to a full listener";

    const sender_timeouts timeouts{300, 300, 1000};
    stderr_capture errors;
    const auto start = steady::now();
    EXPECT_EQ(http_request_to("127.0.0.1", port, upload_target.c_str(), timeouts), -1);
    const long long waited = ms_since(start);
    EXPECT_GE(waited, timeouts.connect_ms);
    EXPECT_LT(waited, 2500);
    EXPECT_EQ(errors.text(), perror_line("Cannot connect to host", ETIMEDOUT));
}

TEST(WeatherUndergroundRequest, SilentServerEndsTheDrainAfterTheReceiveTimeOut) {
    loopback_server server([](int peer, std::string &received) {
        read_until(peer, received, request_complete);
        std::string after;
        read_until(peer, after, never); // silent until the client goes
    });
    // The drain limit of 5000 ms is far above the upper bound checked below, so only the receive
    // time-out of 300 ms can end the call in time. The result is still 0, since the request was
    // sent.
    const sender_timeouts timeouts{1000, 300, 5000};
    const auto start = steady::now();
    EXPECT_EQ(http_request_to("127.0.0.1", server.port(), upload_target.c_str(), timeouts), 0);
    const long long waited = ms_since(start);
    EXPECT_GE(waited, timeouts.receive_ms);
    EXPECT_LT(waited, 2500);
    EXPECT_EQ(server.finish(), request_for(upload_target));
}

TEST(WeatherUndergroundRequest, TricklingAnswerIsCutOffAtTheDrainLimit) {
    loopback_server server([](int peer, std::string &received) {
        read_until(peer, received, request_complete);
        const auto deadline = steady::now() + std::chrono::milliseconds(server_wait_ms);
        // A byte every 50 ms keeps each receive below its 300 ms time-out, so only the drain limit
        // of 700 ms, after about 14 bytes, can stop the client. Once the client has closed, a
        // write fails and ends the loop.
        while (steady::now() < deadline && write_text(peer, "x"))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    const sender_timeouts timeouts{1000, 300, 700};
    const auto start = steady::now();
    EXPECT_EQ(http_request_to("127.0.0.1", server.port(), upload_target.c_str(), timeouts), 0);
    const long long waited = ms_since(start);
    EXPECT_GE(waited, timeouts.drain_ms);
    EXPECT_LT(waited, 3000);
}

// ---- APRS report -------------------------------------------------------------

const std::string login_line = "user CW0001 pass -1 vers skytarn 1.10\n";
// Carries no line end: the sender adds it, so the tests expect this text followed by a line feed.
const std::string report_line =
    "CW0001>APRS,TCPIP*:@221330z5540.12N/01224.60E_180/004g006t050r000p000P000h80b10132 skytarn";

// The port is an int so that a test can also enter a value beyond 16 bits.
struct slot {
    std::string host;
    int port;
};

// Fields not set here are zero. snprintf cuts overlong text and always terminates it, so a test
// that needs a field without a NUL must overwrite it afterwards. The caller must not pass more
// slots than aprs_server holds.
config_record aprs_config(const std::vector<slot> &slots, const char *id = "CW0001") {
    config_record config{};
    std::snprintf(config.citizen_weather_id, sizeof config.citizen_weather_id, "%s", id);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::snprintf(config.aprs_server[i].host, sizeof config.aprs_server[i].host, "%s",
                      slots[i].host.c_str());
        config.aprs_server[i].port = slots[i].port;
    }
    config.num_aprs_servers = static_cast<int>(slots.size());
    return config;
}

// Greets, reads the login and report lines, answers and closes.
void aprs_server_session(int peer, std::string &received) {
    // The greeting comes first because the client waits for one before it logs in; without it each
    // test would sit out a receive time-out.
    write_text(peer, "# aprsc 2.1.10 22 Dec 2026 13:30:00 GMT T2TEST 127.0.0.1:14580\r\n");
    read_until(peer, received, login_and_report_read);
    write_text(peer, "# logresp CW0001 unverified, server T2TEST\r\n");
}

TEST(AprsReport, WalksPastFailingSlotsToTheFirstServerThatAccepts) {
    loopback_server first_good(aprs_server_session);
    loopback_server second_good(aprs_server_session);
    const std::uint16_t refused = closed_port();
    const config_record config = aprs_config({{"nowhere.invalid", 14580},
                                              {"127.0.0.1", refused},
                                              {"127.0.0.1", first_good.port()},
                                              {"127.0.0.1", second_good.port()}});
    stderr_capture errors;
    EXPECT_EQ(citizen_weather_send_with(&config, report_line.c_str(), prompt_timeouts), 0);
    EXPECT_EQ(errors.text(), perror_line("Host, nowhere.invalid, not known ", EHOSTUNREACH) +
                                 perror_line("Cannot connect to host: 127.0.0.1 ", ECONNREFUSED));
    EXPECT_EQ(first_good.finish(), login_line + report_line + "\n");
    second_good.finish();
    EXPECT_FALSE(second_good.contacted());
}

TEST(AprsReport, EverySlotFailingGivesOneMessageEachInListOrder) {
    // Sits in the sixth slot while the count is set to 5, so a contact would show that the sender
    // read past num_aprs_servers.
    loopback_server beyond_the_count(aprs_server_session);
    const std::uint16_t refused = closed_port();
    const std::string longest_host = std::string(41, 'a') + ".invalid"; // 49, the field's limit
    const std::string unterminated = std::string(42, 'b') + ".invalid"; // 50, no room for a NUL
    // The fourth slot has a port above 65535. With 40000 as the refused port it would be 105536,
    // whose low 16 bits are 40000 again, and the expected message is the same as for the refused
    // port itself.
    config_record config = aprs_config({{longest_host, 14580},
                                        {"127.0.0.1", refused},
                                        {"", 14580},
                                        {"127.0.0.1", 0x10000 + refused},
                                        {"", 14580},
                                        {"127.0.0.1", beyond_the_count.port()}});
    std::memcpy(config.aprs_server[4].host, unterminated.data(), sizeof config.aprs_server[4].host);
    config.num_aprs_servers = 5;

    stderr_capture errors;
    const auto start = steady::now();
    EXPECT_EQ(citizen_weather_send_with(&config, report_line.c_str(), prompt_timeouts), -1);
    EXPECT_LT(ms_since(start), 1000);
    EXPECT_EQ(errors.text(),
              perror_line("Host, " + longest_host + ", not known ", EHOSTUNREACH) +
                  perror_line("Cannot connect to host: 127.0.0.1 ", ECONNREFUSED) +
                  perror_line("Host, , not known ", EHOSTUNREACH) +
                  perror_line("Cannot connect to host: 127.0.0.1 ", ECONNREFUSED) +
                  perror_line("Host, " + unterminated + ", not known ", EHOSTUNREACH));
    beyond_the_count.finish();
    EXPECT_FALSE(beyond_the_count.contacted());
}

TEST(AprsReport, AnEmptyServerListFailsWithoutAMessage) {
    loopback_server server(aprs_server_session);
    config_record config = aprs_config({{"127.0.0.1", server.port()}});
    // The first slot still names a listening server, so the test shows that the count decides and
    // not what the slots contain.
    config.num_aprs_servers = 0;
    stderr_capture errors;
    EXPECT_EQ(citizen_weather_send_with(&config, report_line.c_str(), prompt_timeouts), -1);
    EXPECT_EQ(errors.text(), "");
    server.finish();
    EXPECT_FALSE(server.contacted());
}

TEST(AprsReport, LongestReportLineFillsTheWorkBuffer) {
    std::string longest = report_line;
    // Pads with spaces, which are allowed inside a report, up to exactly the limit. The full stop
    // then makes the last byte visible, so a line cut short by one cannot pass.
    longest.resize(max_report_line_length, ' ');
    longest.back() = '.';
    loopback_server server(aprs_server_session);
    const config_record config = aprs_config({{"127.0.0.1", server.port()}});
    EXPECT_EQ(citizen_weather_send_with(&config, longest.c_str(), prompt_timeouts), 0);
    EXPECT_EQ(server.finish(), login_line + longest + "\n");
}

TEST(AprsReport, RefusesUnsafeInputWithoutConnecting) {
    const std::string over_long(max_report_line_length + 1, 'r');
    const std::string full_id(sizeof(config_record::citizen_weather_id), 'C'); // no NUL
    // The first six cases spoil the report and the last three the identifier, each with the other
    // part valid, so the message shows which check refused the input.
    const struct {
        const char *id;
        const char *report;
        const char *message;
    } cases[] = {
        {"CW0001", over_long.c_str(), "Report line refused"},
        {"CW0001", "CW0001>APRS:first\nCW0001>APRS:second", "Report line refused"},
        {"CW0001", "CW0001>APRS:report\r", "Report line refused"},
        {"CW0001", "CW0001>APRS:\x01", "Report line refused"},
        {"CW0001", "CW0001>APRS:\x7f", "Report line refused"},
        {"CW0001", nullptr, "Report line refused"},
        {"CW 01", report_line.c_str(), "Station identifier refused"},
        {"CW01\npass", report_line.c_str(), "Station identifier refused"},
        {"", report_line.c_str(), "Station identifier refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " / " +
                     (c.report ? std::string(c.report).substr(0, 40) : "null"));
        loopback_server server(aprs_server_session);
        const config_record config = aprs_config({{"127.0.0.1", server.port()}}, c.id);
        stderr_capture errors;
        EXPECT_EQ(citizen_weather_send_with(&config, c.report, prompt_timeouts), -1);
        EXPECT_EQ(errors.text(), perror_line(c.message, EINVAL));
        server.finish();
        EXPECT_FALSE(server.contacted());
    }

    stderr_capture errors;
    // A null configuration has no identifier to offer and is expected to be reported in the same
    // way as a bad one.
    EXPECT_EQ(citizen_weather_send_with(nullptr, report_line.c_str(), prompt_timeouts), -1);
    EXPECT_EQ(errors.text(), perror_line("Station identifier refused", EINVAL));
}

TEST(AprsReport, IdentifierFillingItsWholeFieldIsSentWithinIt) {
    loopback_server server(aprs_server_session);
    config_record config = aprs_config({{"127.0.0.1", server.port()}});
    // Overwrites the terminator that aprs_config wrote. The expected login holds exactly sizeof
    // citizen_weather_id letters, so the sender has to stop at the end of the field and not search
    // for a NUL beyond it.
    std::memset(config.citizen_weather_id, 'C', sizeof config.citizen_weather_id); // no NUL
    EXPECT_EQ(citizen_weather_send_with(&config, report_line.c_str(), prompt_timeouts), 0);
    EXPECT_EQ(server.finish(), "user " + std::string(sizeof config.citizen_weather_id, 'C') +
                                   " pass -1 vers skytarn 1.10\n" + report_line + "\n");
}

TEST(AprsReport, ServerThatClosesItsSideAtOnceStillGetsBothLines) {
    loopback_server server([](int peer, std::string &received) {
        ::shutdown(peer, SHUT_WR);
        // The server's sending side is closed, so the client's receives return 0 at once, but its
        // own direction is still open. The client must not take that 0 as a reason to skip the
        // login or the report.
        read_until(peer, received, login_and_report_read);
    });
    const config_record config = aprs_config({{"127.0.0.1", server.port()}});
    const auto start = steady::now();
    EXPECT_EQ(citizen_weather_send_with(&config, report_line.c_str(), prompt_timeouts), 0);
    EXPECT_LT(ms_since(start), prompt_timeouts.receive_ms) << "a receive waited for its time-out";
    EXPECT_EQ(server.finish(), login_line + report_line + "\n");
}

TEST(AprsReport, ServerThatResetsAtOnceIsAFailedSendNotAKilledProcess) {
    // With the default action a SIGPIPE would end this test binary.
    auto previous = std::signal(SIGPIPE, SIG_DFL);
    loopback_server server([](int peer, std::string &) {
        // Lingering switched on with a time of 0 makes close send a reset in place of an orderly
        // end. serve closes the descriptor as soon as this session returns, which triggers it.
        linger abort_on_close{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    });
    const config_record config = aprs_config({{"127.0.0.1", server.port()}});
    stderr_capture errors;
    EXPECT_EQ(citizen_weather_send_with(&config, report_line.c_str(), prompt_timeouts), -1);
    const std::string printed = errors.text();
    // The reset may reach the client while it still checks its connection,
    // which then counts as a failed connect: a failure all the same.
    EXPECT_TRUE(printed == perror_line("Cannot send to host: 127.0.0.1 ", EPIPE) ||
                printed == perror_line("Cannot send to host: 127.0.0.1 ", ECONNRESET) ||
                printed == perror_line("Cannot connect to host: 127.0.0.1 ", ECONNRESET))
        << printed;
    server.finish();
    std::signal(SIGPIPE, previous);
}

TEST(AprsReport, SilentServerCostsOneReceiveTimeOutBeforeAndOneAfter) {
    loopback_server server([](int peer, std::string &received) {
        read_until(peer, received, login_and_report_read);
        std::string after;
        read_until(peer, after, never); // silent until the client goes
    });
    const config_record config = aprs_config({{"127.0.0.1", server.port()}});
    // One 300 ms time-out passes waiting for the greeting before the login, another waiting for
    // the answer after the report. Hence the lower bound of 600 ms, and the result 0 although the
    // server never spoke.
    const sender_timeouts timeouts{1000, 300, 1000};
    const auto start = steady::now();
    EXPECT_EQ(citizen_weather_send_with(&config, report_line.c_str(), timeouts), 0);
    const long long waited = ms_since(start);
    EXPECT_GE(waited, 2 * timeouts.receive_ms);
    EXPECT_LT(waited, 3000);
    EXPECT_EQ(server.finish(), login_line + report_line + "\n");
}

} // namespace
