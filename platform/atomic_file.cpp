// The steps of a one-step replacement; platform/file_system.h has the calls
// of each operating system behind them.
#include "platform/atomic_file.h"

#include "platform/file_system.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// A new file beside the one it is to replace, removed again unless it has
// been put in place.
class temp_file {
  public:
    explicit temp_file(const std::string &target) {
        static unsigned counter = 0;
        const std::string stem = target + ".tmp-" + std::to_string(this_process_id()) + "-";
        for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
            name_ = stem + std::to_string(counter++);
            fd_.reset(create_new_text_file(name_));
            if (!fd_ && errno != EEXIST) break;
        }
        created_ = static_cast<bool>(fd_);
    }
    temp_file(const temp_file &) = delete;
    temp_file &operator=(const temp_file &) = delete;

    ~temp_file() {
        fd_.reset();
        if (created_ && !placed_) remove_file(name_);
    }

    bool created() const { return created_; }
    int fd() const { return fd_.get(); }
    const std::string &name() const { return name_; }
    void placed() { placed_ = true; }

    // Closes the file; false when the close reports a failed write.
    bool close() { return fd_.close(); }

  private:
    std::string name_;
    unique_fd fd_;
    bool created_ = false;
    bool placed_ = false;
};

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
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const std::string::size_type dash = rest.find('-');
        const bool ours = dash != std::string::npos && dash > 0 && dash + 1 < rest.size() &&
                          rest.find_first_not_of("0123456789") == dash &&
                          rest.find_first_not_of("0123456789", dash + 1) == std::string::npos;
        if (!ours || dash > 9) continue;
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        if (pid == this_process_id() || process_is_running(pid)) continue;
        remove_file(entry->path().string());
    }
}

replace_result failure() {
    return {replace_status::failed, errno};
}

} // namespace

replace_result replace_file(const char *path, const char *data, std::size_t size) {
    const resolved_path resolved = resolve_links(path, link_rule::own_or_root);
    if (resolved.foreign_link) return {replace_status::foreign_link, 0};
    const std::string &target = resolved.path;
    const path_status old = status_of(target);
    if (old.exists) {
        if (!old.regular) return {replace_status::not_regular_file, 0};
        // A new file renamed over a read-only one would get past the
        // protection; it must hold as it would for a rewrite in place.
        if (!can_open_for_writing(target)) return {replace_status::read_only, 0};
    }

    remove_abandoned_temp_files(target);
    temp_file temp(target);
    if (!temp.created()) return failure();
    if (old.exists && !keep_owner_and_mode(temp.fd(), old)) return failure();
    if (!write_all(temp.fd(), data, size) || !flush_to_disk(temp.fd()) || !temp.close())
        return failure();
    switch (replace_existing_file(temp.name(), target)) {
    case move_result::moved:
        break;
    case move_result::held_open:
        return {replace_status::held_open, 0};
    case move_result::failed:
        return failure();
    }
    temp.placed();
    sync_folder_of(target);
    return {replace_status::replaced, 0};
}

std::string describe(const replace_result &result) {
    switch (result.status) {
    case replace_status::replaced:
        return "replaced";
    case replace_status::foreign_link:
        return "a symbolic link of another user, left alone";
    case replace_status::not_regular_file:
        return "not a regular file";
    case replace_status::read_only:
        return "read-only";
    case replace_status::held_open:
        return "held open by another program";
    case replace_status::failed:
        break;
    }
    return std::strerror(result.error);
}
