// An APRS-IS server on 127.0.0.1 for the CWOP tests, for one connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

// An APRS-IS server for one connection: greets, reads the login and the
// packet lines, answers and closes. Runs in the private network's child.
struct aprs_server {
    int listener = -1;
    int port = 0;
    bool contacted = false;
    std::string received;
    std::thread thread;

    aprs_server() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener, 4);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }

    void serve() {
        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, 8000) <= 0) return;
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0) return; // the listener was shut: nobody called
        contacted = true;
        const std::string greeting = "# aprsc 2.1.10 test\r\n";
        ::send(peer, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        timeval limit{5, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char chunk[512];
        long got = 0;
        while (std::count(received.begin(), received.end(), '\n') < 2 &&
               (got = ::recv(peer, chunk, sizeof chunk, 0)) > 0)
            received.append(chunk, static_cast<std::size_t>(got));
        const std::string answer = "# logresp CW0001 unverified, server TEST\r\n";
        ::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(peer);
    }

    // Waits for the session (a server nobody called gives up by itself).
    void finish() {
        if (thread.joinable()) thread.join();
        ::close(listener);
    }
};
