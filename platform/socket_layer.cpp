// The part of the socket layer that is the same on every operating system.
#include "platform/socket_layer.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// RFC 6761 reserves "invalid" as a domain that never resolves and asks
// resolver libraries to answer such names at once. Common system resolvers
// forward them to the configured DNS server all the same, which would make
// a query leave the machine for a name that cannot exist.
bool is_reserved_invalid_name(const char *host) {
    static const char domain[] = "invalid";
    const std::size_t domain_length = sizeof domain - 1;
    std::size_t length = std::strlen(host);
    if (length > 0 && host[length - 1] == '.') --length;
    if (length < domain_length) return false;
    const char *tail = host + length - domain_length;
    if (tail != host && tail[-1] != '.') return false;
    for (std::size_t i = 0; i < domain_length; ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != domain[i]) return false;
    }
    return true;
}

} // namespace

bool resolve_ipv4(const char *host, ipv4_address *address) {
    if (host == nullptr || host[0] == '\0' || is_reserved_invalid_name(host)) {
        errno = EHOSTUNREACH;
        return false;
    }
    return system_resolve_ipv4(host, address);
}
