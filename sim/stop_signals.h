// How tarnsim is stopped: SIGINT, SIGTERM or SIGHUP end the serving loop,
// and tarnsim leads a session of its own so that the pty can be its
// controlling terminal.
#pragma once

#include <csignal>

#include "platform/unique_fd.h"

// Set by the stop handlers; every wait of the server checks it.
extern volatile std::sig_atomic_t stop_requested;

// Returns in the process that is to serve the station, which then leads a
// session of its own. When this process cannot (it leads a process group),
// a child returns instead, and this process relays the stop signals to it
// and exits with its status. Exits with the failure status when fork or
// setsid fails.
void become_session_leader();

// The read end of a pipe that becomes readable when a stop is asked for,
// so that a poll() wakes for it. The handlers write to it only while this
// object lives.
class stop_notice {
  public:
    // Makes the pipe and installs the stop handlers; ignores the signals a
    // server without a terminal has no use for (SIGQUIT, SIGTSTP, SIGTTIN,
    // SIGTTOU, SIGPIPE). Exits with the failure status when no pipe can be
    // made.
    stop_notice();
    ~stop_notice();
    stop_notice(const stop_notice &) = delete;
    stop_notice &operator=(const stop_notice &) = delete;

    int read_fd() const { return read_.get(); }

  private:
    unique_fd read_;
    unique_fd write_;
};
