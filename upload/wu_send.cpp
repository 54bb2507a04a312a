/*
 * Performs one blocking GET per call and reduces it to a success flag and a message. The transfer
 * runs on a handle owned by the call, while libcurl's process-wide start is shared by all calls
 * and happens once, before the first handle. Body chunks collect in a bounded string whose first
 * line decides success. Failure text passes through the secret's replacement just before it is
 * returned.
 */
#include "upload/wu_send.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

struct curl_easy_cleanup_call {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using curl_handle = std::unique_ptr<CURL, curl_easy_cleanup_call>;

// The answer's body, kept only as far as a first line needs: a server that
// sends without end costs no memory beyond this.
constexpr std::size_t body_kept = 4096;

// Returns the full chunk size even when part is dropped, because libcurl treats a smaller count as
// a write error and aborts the transfer. With 4000 bytes held, a chunk of 1000 adds 96 and still
// returns 1000.
std::size_t keep_body(char *data, std::size_t size, std::size_t count, void *user) {
    auto *body = static_cast<std::string *>(user);
    const std::size_t bytes = size * count;
    if (body->size() < body_kept) body->append(data, std::min(bytes, body_kept - body->size()));
    return bytes;
}

// The body's first line without its line end, as it is shown on standard
// error: control characters as '?', and no more than a line's worth.
std::string first_line(const std::string &body) {
    // Without a newline, find gives npos and the whole body counts as the line.
    std::string line = body.substr(0, body.find('\n'));
    // Makes "success\r\n" compare equal to "success".
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    for (char &c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    constexpr std::size_t shown = 200;
    if (line.size() > shown) line = line.substr(0, shown) + "...";
    return line;
}

void replace_all(std::string &text, const std::string &secret, const char *shown) {
    if (secret.empty()) return;
    const std::string replacement = shown;
    // The search resumes after the inserted text; a secret of "*" would otherwise match inside its
    // own replacement forever.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + replacement.size()))
        text.replace(at, secret.size(), replacement);
}

// `text` with the secret, plain and percent-encoded, written as "****".
std::string without_secret(std::string text, const std::string &secret) {
    replace_all(text, secret, "****");
    // The URL carries the password percent-encoded, so an error quoting it would not match the
    // plain form.
    if (char *encoded =
            curl_easy_escape(nullptr, secret.c_str(), static_cast<int>(secret.size()))) {
        replace_all(text, encoded, "****");
        curl_free(encoded);
    }
    return text;
}

void start_curl() {
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

wu_outcome wu_send(const std::string &url, const std::string &ca_file, const std::string &secret,
                   const wu_timeouts &timeouts) {
    start_curl();
    curl_handle handle(curl_easy_init());
    if (!handle) return {false, "cannot start libcurl"};
    CURL *curl = handle.get();
    std::string body;
    // Starts empty so that a failure libcurl did not describe here falls back to
    // curl_easy_strerror.
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // A 302 therefore ends as a failure with its status in the message.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connect_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeouts.total_ms);
    // No signal for the resolver's time-out: the process's handlers stay ours.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "skytarn/" SKYTARN_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

    const CURLcode code = curl_easy_perform(curl);
    // Stays 0 when no response arrived, which keeps the "HTTP" prefix off connection errors.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
        std::string message = error[0] != '\0' ? error : curl_easy_strerror(code);
        if (status != 0) message = "HTTP " + std::to_string(status) + ": " + message;
        return {false, without_secret(message, secret)};
    }
    const std::string line = first_line(body);
    if (status == 200 && line == "success") return {true, ""};
    return {false, without_secret("HTTP " + std::to_string(status) + ": " +
                                      (line.empty() ? "(empty body)" : line),
                                  secret)};
}
