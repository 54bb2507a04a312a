#include "platform/host_name.h"

#include <climits>
#include <unistd.h>

std::string host_name() {
    // HOST_NAME_MAX does not count the terminating NUL, and gethostname does
    // not promise one when the name fills the buffer.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}
