#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/unique_fd.h"

#include <windows.h>

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

bool close_descriptor(int fd) {
    return ::_close(fd) == 0;
}

// A symbolic link on Windows is a reparse point that takes a privilege to
// make; MoveFileEx replaces the link itself, which is what the user sees
// listed, and nothing is followed.
resolved_path resolve_links(const char *path, link_rule) {
    return {path, false};
}

path_status status_of(const std::string &path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {false, false, 0, 0, 0};
    const bool regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    return {true, regular, 0, 0, 0};
}

// The read-only attribute, not an open for writing: a file that another
// program holds open cannot be opened, though it is no read-only file, and
// replace_existing_file waits for that program instead.
bool can_open_for_writing(const std::string &path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

int create_new_text_file(const std::string &path) {
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}

bool write_all(int fd, const char *data, std::size_t size) {
    constexpr std::size_t chunk = 1 << 20;
    while (size > 0) {
        const unsigned piece = static_cast<unsigned>(size < chunk ? size : chunk);
        const int written = ::_write(fd, data, piece);
        if (written < 0) return false;
        // In text mode the count is of the bytes given, before LF became CR LF.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool keep_owner_and_mode(int, const path_status &) {
    return true;
}

bool flush_to_disk(int fd) {
    return ::_commit(fd) == 0;
}

// An editor, a virus scanner or a backup that holds the old file open makes
// the move fail with a sharing or access error for as long as it does; most
// let go within moments, so the move is tried again until the limit.
move_result replace_existing_file(const std::string &from, const std::string &to) {
    constexpr DWORD pause_ms = 50;
    const ULONGLONG deadline = ::GetTickCount64() + held_open_retry_ms;
    for (;;) {
        if (::MoveFileExA(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return move_result::moved;
        const DWORD error = ::GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                          error == ERROR_ACCESS_DENIED;
        if (!held) {
            errno = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
            return move_result::failed;
        }
        if (::GetTickCount64() >= deadline) return move_result::held_open;
        ::Sleep(pause_ms);
    }
}

void remove_file(const std::string &path) {
    ::DeleteFileA(path.c_str());
}

// MOVEFILE_WRITE_THROUGH has already put the move on the disk.
void sync_folder_of(const std::string &) {}

long this_process_id() {
    return static_cast<long>(::GetCurrentProcessId());
}

bool process_is_running(long pid) {
    if (pid <= 0) return false;
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}
