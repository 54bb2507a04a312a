/*
 * Appends text to a file in one write and succeeds only once it is committed to disk, first ending
 * an unfinished last line and cutting off a partial write.
 */
#include "platform/append_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

class crt_file {
  public:
    explicit crt_file(int fd) : fd_(fd) {}
    ~crt_file() {
        if (fd_ >= 0) ::_close(fd_);
    }
    crt_file(const crt_file &) = delete;
    crt_file &operator=(const crt_file &) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool fail(std::string &error) {
    error = std::strerror(errno);
    return false;
}

} // namespace

// Binary mode: the spool's lines end in LF on every system, as they are read.
bool append_line_durably(const char *path, const std::string &line, std::string &error) {
    const crt_file fd(::_open(path, _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                              _S_IREAD | _S_IWRITE));
    if (fd.get() < 0) return fail(error);
    const long long size = ::_lseeki64(fd.get(), 0, SEEK_END);
    if (size < 0) return fail(error);
    bool whole_lines = true;
    if (size > 0) {
        char last = 0;
        // With "a\nb" the size is 3 and the byte at 2 is 'b', so the new text gets a leading line
        // end. A failed seek or read counts as unfinished too.
        whole_lines = ::_lseeki64(fd.get(), size - 1, SEEK_SET) >= 0 &&
                      ::_read(fd.get(), &last, 1) == 1 && last == '\n';
    }
    const std::string text = whole_lines ? line : "\n" + line;
    // _O_APPEND writes at the end, wherever the check above left the position.
    const int written = ::_write(fd.get(), text.data(), static_cast<unsigned>(text.size()));
    if (written != static_cast<int>(text.size())) {
        // A short write sets no errno, and the cut below may change it, so the reason is kept
        // first.
        const int reason = written < 0 ? errno : ENOSPC;
        if (written > 0) (void)::_chsize_s(fd.get(), size);
        errno = reason;
        return fail(error);
    }
    if (::_commit(fd.get()) != 0) return fail(error);
    return true;
}
