// The Windows Sockets backend and the two senders on it, against servers on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/senders.h"
#include "platform/socket_layer.h"
#include "station/config.h"

namespace {

using clock_type = std::chrono::steady_clock;

long long ms_since(clock_type::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
}

const ipv4_address loopback{{127, 0, 0, 1}};

// A listening socket on 127.0.0.1 at a port of the system's choosing. The
// test's own WSAStartup keeps Windows Sockets up between the layer's calls.
class loopback_server : public ::testing::Test {
  protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_NE(listener_, INVALID_SOCKET);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener_, 4), 0);
        int length = sizeof address;
        ASSERT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
    }

    void TearDown() override {
        if (server_.joinable()) server_.join();
        close_listener();
        ::WSACleanup();
    }

    void close_listener() {
        if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
        listener_ = INVALID_SOCKET;
    }

    // Accepts one client on a thread: sends `greeting` (if any), reads until
    // `lines` line feeds have come or the client closes, answers with `reply`
    // (if any) and closes. What it read ends up in received_.
    void serve_one(std::string greeting, int lines, std::string reply) {
        server_ = std::thread([this, greeting, lines, reply] {
            const SOCKET client = ::accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            // A test that goes wrong must not leave this thread waiting.
            const DWORD limit_ms = 10000;
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&limit_ms),
                         sizeof limit_ms);
            if (!greeting.empty())
                ::send(client, greeting.data(), static_cast<int>(greeting.size()), 0);
            int seen = 0;
            char buffer[512];
            while (seen < lines) {
                const int got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                received_.append(buffer, static_cast<std::size_t>(got));
                for (int i = 0; i < got; ++i)
                    seen += buffer[i] == '\n';
            }
            if (!reply.empty()) ::send(client, reply.data(), static_cast<int>(reply.size()), 0);
            ::closesocket(client);
        });
    }

    SOCKET listener_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    std::thread server_;
    std::string received_;
};

TEST(win32_socket_layer, starts_and_ends_windows_sockets_1_1) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(socket_layer_start());
        socket_handle socket(open_stream_socket());
        EXPECT_TRUE(socket.is_open());
        socket = socket_handle();
        socket_layer_end();
    }
    // Every start was ended: without a start of its own, Windows Sockets
    // refuse to open a socket.
    EXPECT_EQ(::socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(::WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(loopback_server, bytes_go_both_ways_and_a_close_reads_as_zero) {
    serve_one("hello\n", 1, "answer");
    ASSERT_TRUE(socket_layer_start());
    {
        socket_handle socket(open_stream_socket());
        ASSERT_TRUE(socket.is_open());
        ASSERT_TRUE(connect_socket(socket.get(), loopback, port_, 5000));
        char buffer[64] = {};
        EXPECT_EQ(receive_some(socket.get(), buffer, sizeof buffer, 5000), 6);
        EXPECT_STREQ(buffer, "hello\n");
        static const char with_nul[] = "line with a NUL \0 inside\n";
        const std::string line(with_nul, sizeof with_nul - 1);
        ASSERT_TRUE(send_all(socket.get(), line.data(), line.size(), 5000));
        std::string answer;
        int got;
        while ((got = receive_some(socket.get(), buffer, sizeof buffer, 5000)) > 0)
            answer.append(buffer, static_cast<std::size_t>(got));
        EXPECT_EQ(got, 0);
        EXPECT_EQ(answer, "answer");
        server_.join();
        EXPECT_EQ(received_, line);
    }
    socket_layer_end();
}

TEST_F(loopback_server, a_silent_server_times_the_receive_out) {
    serve_one("", 1, "");
    ASSERT_TRUE(socket_layer_start());
    {
        socket_handle socket(open_stream_socket());
        ASSERT_TRUE(connect_socket(socket.get(), loopback, port_, 5000));
        char buffer[16];
        const auto start = clock_type::now();
        errno = 0;
        EXPECT_EQ(receive_some(socket.get(), buffer, sizeof buffer, 300), -1);
        EXPECT_EQ(errno, ETIMEDOUT);
        const long long waited = ms_since(start);
        EXPECT_GE(waited, 280);
        EXPECT_LT(waited, 3000);
        send_all(socket.get(), "\n", 1, 1000); // lets the server go
    }
    socket_layer_end();
}

// A peer that sends urgent data and then reads nothing: the send buffers
// fill, and the pending urgent data must not wake the send's wait without
// end (the exception set reports it at once on every select).
TEST_F(loopback_server, urgent_data_pending_does_not_stretch_a_send_past_its_limit) {
    std::atomic<bool> done{false};
    server_ = std::thread([this, &done] {
        const SOCKET client = ::accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        ::send(client, "!", 1, MSG_OOB);
        for (int waited = 0; !done && waited < 20000; waited += 10)
            ::Sleep(10);
        ::closesocket(client);
    });
    ASSERT_TRUE(socket_layer_start());
    {
        socket_handle socket(open_stream_socket());
        ASSERT_TRUE(connect_socket(socket.get(), loopback, port_, 5000));
        ::Sleep(100); // the urgent byte has arrived
        const std::string flood(64 << 20, 'x');
        const auto start = clock_type::now();
        errno = 0;
        EXPECT_FALSE(send_all(socket.get(), flood.data(), flood.size(), 1000));
        EXPECT_EQ(errno, ETIMEDOUT);
        const long long waited = ms_since(start);
        EXPECT_GE(waited, 950);
        EXPECT_LT(waited, 3000);
    }
    done = true;
    socket_layer_end();
}

TEST_F(loopback_server, a_refused_connection_fails_with_its_cause) {
    close_listener(); // nobody listens at port_ any more
    ASSERT_TRUE(socket_layer_start());
    {
        socket_handle socket(open_stream_socket());
        errno = 0;
        EXPECT_FALSE(connect_socket(socket.get(), loopback, port_, 5000));
        EXPECT_EQ(errno, ECONNREFUSED);
    }
    socket_layer_end();
}

TEST_F(loopback_server, the_upload_request_goes_out_as_written_and_is_drained) {
    serve_one("", 2, std::string(3000, 'x'));
    const sender_timeouts quick{5000, 5000, 10000};
    EXPECT_EQ(http_request_to("127.0.0.1", port_, "/update?ID=X&tempf=51.3", quick), 0);
    server_.join();
    EXPECT_EQ(received_, "GET /update?ID=X&tempf=51.3 HTTP/1.0\n\n");
}

TEST_F(loopback_server, the_aprs_report_logs_in_and_sends_its_line) {
    serve_one("# aprsc 2.1\n", 2, "# logresp\n");
    config_record config{};
    std::strcpy(config.citizen_weather_id, "CW0001");
    config.num_aprs_servers = 2;
    std::strcpy(config.aprs_server[0].host, "host.invalid");
    config.aprs_server[0].port = 14580;
    std::strcpy(config.aprs_server[1].host, "127.0.0.1");
    config.aprs_server[1].port = port_;
    const sender_timeouts quick{5000, 5000, 10000};
    testing::internal::CaptureStderr();
    const int result = citizen_weather_send_with(&config, "CW0001>APRS:report", quick);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    server_.join();
    EXPECT_EQ(received_, "user CW0001 pass -1 vers skytarn 1.10\nCW0001>APRS:report\n");
    EXPECT_EQ(messages.rfind("Host, host.invalid, not known : ", 0), 0u) << messages;
    EXPECT_EQ(messages.find('\n'), messages.size() - 1) << messages;
}

} // namespace
