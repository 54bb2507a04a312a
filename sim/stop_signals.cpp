#include "sim/stop_signals.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "sim/tarnsim_exit.h"

volatile std::sig_atomic_t stop_requested = 0;

namespace {

volatile int stop_pipe_write = -1;

// The pty is this process's controlling terminal and its slave stays in
// the default mode of a fresh tty, so when tarnsim writes an answer byte
// that a cooked line discipline reads as INTR (0x03, the acknowledgement
// of address nibble 3), the kernel sends SIGINT to tarnsim itself. Those
// come with si_code SI_KERNEL; a SIGINT from kill() or a terminal of the
// user's (through the relay below) does not, and stops the server.
void on_stop_signal(int signal_number, siginfo_t *info, void *) {
#ifdef SI_KERNEL
    if (signal_number == SIGINT && info && info->si_code == SI_KERNEL) return;
#else
    (void)info;
#endif
    (void)signal_number;
    const int saved = errno;
    stop_requested = 1;
    if (stop_pipe_write >= 0) {
        const char byte = 's';
        [[maybe_unused]] const ssize_t ignored = ::write(stop_pipe_write, &byte, 1);
    }
    errno = saved;
}

volatile pid_t relay_child = 0;

void relay_signal(int signal_number) {
    if (relay_child > 0) ::kill(relay_child, signal_number);
}

} // namespace

// setsid() fails for a process group leader, as a job that an interactive
// shell starts is; then a child serves, and this process, whose PID the
// caller knows, passes the stop signals on to it and ends with its status.
void become_session_leader() {
    if (::setsid() >= 0) return;
    const pid_t child = ::fork();
    if (child < 0) tarnsim_system_failure("fork");
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::setsid() < 0) tarnsim_system_failure("setsid");
        return;
    }
    relay_child = child;
    struct sigaction action {};
    action.sa_handler = relay_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) tarnsim_system_failure("waitpid");
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

stop_notice::stop_notice() {
    int stop_pipe[2];
    if (::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) tarnsim_system_failure("pipe");
    read_.reset(stop_pipe[0]);
    write_.reset(stop_pipe[1]);
    stop_pipe_write = write_.get();

    struct sigaction action {};
    action.sa_sigaction = on_stop_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
    // QUIT and SUSP bytes in the answers (0x1C, 0x1A) reach us the same way;
    // job-control stops make no sense for a server without a terminal.
    for (const int signal_number : {SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
        ::signal(signal_number, SIG_IGN);
}

stop_notice::~stop_notice() {
    stop_pipe_write = -1;
}
