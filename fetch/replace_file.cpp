#include "fetch/replace_file.h"

#include "platform/file_replace.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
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

// A run killed while it wrote a replacement leaves its temporary file
// behind, named "<file>.tmp-<pid>-<n>". Such a file is never put in place,
// so once its writer has ended it is removed, before a new one is made. A
// file of a writer that still runs, and any other name, are left alone.
void remove_abandoned_temp_files(const std::string &target) {
    namespace fs = std::filesystem;
    const fs::path path(target);
    const std::string prefix = path.filename().string() + ".tmp-";
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = name.substr(prefix.size());
        const std::string::size_type dash = rest.find('-');
        const bool ours = dash != std::string::npos && dash > 0 && dash + 1 < rest.size() &&
                          rest.find_first_not_of("0123456789") == dash &&
                          rest.find_first_not_of("0123456789", dash + 1) == std::string::npos;
        if (!ours || dash > 9)
            continue;
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        if (pid == static_cast<long>(::getpid()) || process_is_running(pid))
            continue;
        std::error_code ignored;
        fs::remove(entry->path(), ignored);
    }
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

    remove_abandoned_temp_files(target);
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
