// The pseudo-terminal that tarnsim serves, and the optional link to it.
#pragma once

#include <string>

#include "platform/unique_fd.h"

struct pty_pair {
    unique_fd master; // non-blocking, close-on-exec
    unique_fd slave;  // kept open so that the master never sees a hang-up
    std::string slave_path;
};

// Opens a new pty whose slave becomes this session's controlling terminal
// (a warning on standard error when it cannot). Exits with the failure
// status when the pty cannot be set up.
pty_pair open_pty();

// Makes `link` a symbolic link to `target`, replacing an old link (left by
// a tarnsim that was killed); anything else at the path is left alone and
// the process exits with the failure status.
void make_link(const std::string &link, const std::string &target);

// Removes the link again.
void remove_link(const std::string &link);

// Clears a client's exclusive mark (TIOCEXCL) on the slave.
void clear_exclusive_mark(const pty_pair &pty);
