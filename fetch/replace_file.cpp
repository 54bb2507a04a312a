#include "fetch/replace_file.h"

#include "platform/file_replace.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A new file beside the one it is to replace, removed again unless it has
// been put in place.
class temp_file {
  public:
    explicit temp_file(const std::string &target) {
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            name_ = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            fd_ = create_new_text_file(name_.c_str());
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        created_ = fd_ >= 0;
    }
    temp_file(const temp_file &) = delete;
    temp_file &operator=(const temp_file &) = delete;

    ~temp_file() {
        close();
        if (created_ && !placed_)
            ::unlink(name_.c_str());
    }

    bool created() const { return created_; }
    int fd() const { return fd_; }
    const std::string &name() const { return name_; }
    void placed() { placed_ = true; }

    // Closes the file; false when the close reports a failed write.
    bool close() {
        if (fd_ < 0)
            return true;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

  private:
    std::string name_;
    int fd_ = -1;
    bool created_ = false;
    bool placed_ = false;
};

bool write_all(int fd, const char *data, std::size_t size) {
    constexpr std::size_t chunk = 1 << 20;
    while (size > 0) {
        const auto written = ::write(fd, data, size < chunk ? size : chunk);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool replace_file(const char *path, const char *data, std::size_t size) {
    const std::string target = file_behind(path);
    struct stat old_status;
    const bool exists = ::stat(target.c_str(), &old_status) == 0;
    if (exists) {
        if (!S_ISREG(old_status.st_mode))
            return false;
        // A new file renamed over a read-only one would get past the
        // protection; it must hold as it would for a rewrite in place.
        if (!can_open_for_writing(target.c_str()))
            return false;
    }

    temp_file temp(target);
    if (!temp.created())
        return false;
    if (exists && !copy_permission_bits(temp.fd(), old_status.st_mode))
        return false;
    if (!write_all(temp.fd(), data, size) || !flush_to_disk(temp.fd()) || !temp.close())
        return false;
    if (!replace_existing_file(temp.name().c_str(), target.c_str()))
        return false;
    temp.placed();
    sync_folder_of(target);
    return true;
}
