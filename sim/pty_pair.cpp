/*
 * Sets up the pseudo-terminal and the symbolic link that gives it a fixed name. Steps that must
 * succeed end the process through tarnsim_system_failure, so a returned pty_pair has both ends
 * open. A missing controlling terminal only causes a warning.
 */
#include "sim/pty_pair.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/tarnsim_exit.h"

pty_pair open_pty() {
    pty_pair pty;
    pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY));
    if (!pty.master) tarnsim_system_failure("posix_openpt");
    // The slave can be opened only after it has been unlocked, so both calls come before the open
    // below.
    if (::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0)
        tarnsim_system_failure("grantpt/unlockpt");
    const char *name = ::ptsname(pty.master.get());
    if (!name) tarnsim_system_failure("ptsname");
    pty.slave_path = name;
    pty.slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.slave) tarnsim_system_failure("open " + pty.slave_path);
    // As its controlling terminal the pty belongs to this session: no client
    // that opens it without O_NOCTTY can take it over and hang it up when
    // it exits.
    if (::ioctl(pty.slave.get(), TIOCSCTTY, 0) != 0)
        std::fprintf(stderr, "tarnsim: warning: %s is not our controlling terminal: %s\n", name,
                     std::strerror(errno));
    // The present flags are read first because F_SETFL replaces the whole set.
    const int flags = ::fcntl(pty.master.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pty.master.get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::fcntl(pty.master.get(), F_SETFD, FD_CLOEXEC) != 0)
        tarnsim_system_failure("fcntl");
    return pty;
}

void make_link(const std::string &link, const std::string &target) {
    if (::symlink(target.c_str(), link.c_str()) == 0) return;
    struct stat existing {};
    // errno is tested before lstat can change it. lstat looks at the link itself, so a link whose
    // target is gone is replaced too.
    if (errno == EEXIST && ::lstat(link.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode) &&
        ::unlink(link.c_str()) == 0 && ::symlink(target.c_str(), link.c_str()) == 0)
        return;
    tarnsim_system_failure("--link " + link);
}

void remove_link(const std::string &link) {
    ::unlink(link.c_str());
}

void clear_exclusive_mark(const pty_pair &pty) {
    ::ioctl(pty.slave.get(), TIOCNXCL);
}
