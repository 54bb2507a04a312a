#include "platform/regular_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

// Opening never waits on Windows; reading a console or a port would. So the
// file is opened as a handle first and turned into a stream only when it is
// a file on a disk (not a console, port, pipe or folder).
opened_file open_regular_file(const char *path, link_rule, unsigned long long size_limit) {
    HANDLE handle = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {nullptr, open_status::cannot_open, 0};
    LARGE_INTEGER size;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) {
        ::CloseHandle(handle);
        return {nullptr, open_status::not_regular_file, 0};
    }
    const auto bytes = static_cast<unsigned long long>(size.QuadPart);
    if (bytes > size_limit) {
        ::CloseHandle(handle);
        return {nullptr, open_status::too_large, bytes};
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return {nullptr, open_status::cannot_open, bytes};
    }
    owned_file file{::_fdopen(fd, "rb")};
    if (!file) {
        ::_close(fd);
        return {nullptr, open_status::cannot_open, bytes};
    }
    return {std::move(file), open_status::opened, bytes};
}

bool is_foreign_link(const char *) {
    return false;
}
