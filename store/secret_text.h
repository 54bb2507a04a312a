// Messages of a database client library with the secrets taken out: a
// library may echo part of what it was given (a connection string it could
// not parse), and no password is ever printed.
#pragma once

#include <string>
#include <vector>

// `text` with every occurrence of each non-empty secret replaced by "****".
inline std::string without_secrets(std::string text, const std::vector<std::string> &secrets) {
    for (const std::string &secret : secrets) {
        if (secret.empty()) continue;
        for (std::string::size_type at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 4))
            text.replace(at, secret.size(), "****");
    }
    return text;
}

// A library's message, possibly several lines with a line feed at the end,
// as one line without secrets.
inline std::string one_line_without_secrets(const std::string &message,
                                            const std::vector<std::string> &secrets) {
    const auto ends_with_separator = [](const std::string &text) {
        return text.size() >= 2 && text.compare(text.size() - 2, 2, "; ") == 0;
    };
    std::string line;
    for (const char c : without_secrets(message, secrets)) {
        if (c == '\n' || c == '\r') {
            if (!line.empty() && !ends_with_separator(line)) line += "; ";
        } else if ((c == ' ' || c == '\t') && (line.empty() || ends_with_separator(line))) {
            continue;
        } else {
            line += c;
        }
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ';'))
        line.pop_back();
    return line;
}
