// Taking a request's query apart in the tests: its parameters in order,
// percent-decoded, to be checked one by one.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

inline std::string percent_decoded(const std::string &text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            plain += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// The parameters of the query of `target` (a URL or a request target).
inline std::vector<std::pair<std::string, std::string>>
query_parameters(const std::string &target) {
    std::vector<std::pair<std::string, std::string>> parameters;
    const std::size_t start = target.find('?');
    if (start == std::string::npos) return parameters;
    std::size_t at = start + 1;
    while (at <= target.size()) {
        std::size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string item = target.substr(at, end - at);
        const std::size_t equals = item.find('=');
        parameters.emplace_back(
            percent_decoded(item.substr(0, equals)),
            equals == std::string::npos ? "" : percent_decoded(item.substr(equals + 1)));
        at = end + 1;
    }
    return parameters;
}

// The request target of an HTTP request's first line.
inline std::string request_target(const std::string &request) {
    const std::size_t first = request.find(' ');
    const std::size_t second = request.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return "";
    return request.substr(first + 1, second - first - 1);
}
