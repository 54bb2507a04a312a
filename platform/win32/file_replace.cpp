#include "platform/file_replace.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// A symbolic link on Windows is a reparse point that few users ever make;
// MoveFileEx replaces the link itself, which is what the user sees listed.
std::string file_behind(const char *path) { return path; }

bool can_open_for_writing(const char *path) {
    const int fd = ::_open(path, _O_WRONLY | _O_NOINHERIT);
    if (fd < 0)
        return false;
    ::_close(fd);
    return true;
}

int create_new_text_file(const char *path) {
    return ::_open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}

bool copy_permission_bits(int, unsigned) { return true; }

bool flush_to_disk(int fd) { return ::_commit(fd) == 0; }

bool replace_existing_file(const char *from, const char *to) {
    return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// MOVEFILE_WRITE_THROUGH has already put the move on the disk.
void sync_folder_of(const std::string &) {}

bool process_is_running(long pid) {
    if (pid <= 0)
        return false;
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}
