// An HTTPS server on 127.0.0.1 for the upload tests: a throwaway
// self-signed certificate made with OpenSSL, and a server thread that takes
// one connection and answers it in one of a few ways.
//
//   const test_certificate cert = make_test_certificate();
//   https_server server(cert, https_server::reply, http_answer(200, "success\n"));
//   ... GET https://127.0.0.1:<server.port()>/... trusting cert.pem ...
//   server.finish();  // the request as the server read it
#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cerrno>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

struct test_certificate {
    std::string certificate_pem;
    std::string key_pem;
};

namespace tls_detail {

template <typename T, void (*free_function)(T *)> struct freer {
    void operator()(T *p) const { free_function(p); }
};
using key_ptr = std::unique_ptr<EVP_PKEY, freer<EVP_PKEY, EVP_PKEY_free>>;
using x509_ptr = std::unique_ptr<X509, freer<X509, X509_free>>;
using bio_ptr = std::unique_ptr<BIO, freer<BIO, BIO_free_all>>;
using ctx_ptr = std::unique_ptr<SSL_CTX, freer<SSL_CTX, SSL_CTX_free>>;
using ssl_ptr = std::unique_ptr<SSL, freer<SSL, SSL_free>>;

inline void check(bool ok, const char *what) {
    if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

inline std::string bio_text(BIO *bio) {
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

inline void add_extension(X509 *certificate, int nid, const char *value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

} // namespace tls_detail

// A self-signed P-256 certificate for the name and address 127.0.0.1, valid
// from an hour ago for a day; `name` goes into its organisation, so that two
// certificates differ.
inline test_certificate make_test_certificate(const char *name = "skytarn test") {
    using namespace tls_detail;
    key_ptr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    x509_ptr certificate(X509_new());
    X509 *x = certificate.get();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x),
                     static_cast<long>(std::random_device{}() & 0x7fffffff));
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key.get());
    X509_NAME *subject = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(name), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x, subject);
    add_extension(x, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(x, NID_subject_alt_name, "IP:127.0.0.1");
    add_extension(x, NID_subject_key_identifier, "hash");
    check(X509_sign(x, key.get(), EVP_sha256()) > 0, "sign");

    test_certificate result;
    bio_ptr cert_bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(cert_bio.get(), x);
    result.certificate_pem = bio_text(cert_bio.get());
    bio_ptr key_bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    result.key_pem = bio_text(key_bio.get());
    return result;
}

// A whole HTTP/1.1 answer with `status` and `body`.
inline std::string http_answer(int status, const std::string &body) {
    return "HTTP/1.1 " + std::to_string(status) + " Test\r\nContent-Type: text/plain\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

class https_server {
  public:
    enum behaviour {
        reply,         // reads the request, sends the answer, closes
        close_at_once, // reads the request, closes without a byte of answer
        silent,        // reads the request, then says nothing until the client goes
    };

    // How long the server waits for its connection and for each step of it.
    static constexpr int wait_ms = 10000;

    https_server(const test_certificate &certificate, behaviour how, std::string answer = "")
        : how_(how), answer_(std::move(answer)) {
        using namespace tls_detail;
        // OpenSSL writes to the socket with write(): a client that has gone
        // (one that turned the certificate down) would end the test binary.
        std::signal(SIGPIPE, SIG_IGN);
        context_.reset(SSL_CTX_new(TLS_server_method()));
        check(context_ != nullptr, "context");
        bio_ptr cert_bio(BIO_new_mem_buf(certificate.certificate_pem.data(),
                                         static_cast<int>(certificate.certificate_pem.size())));
        x509_ptr cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
        bio_ptr key_bio(BIO_new_mem_buf(certificate.key_pem.data(),
                                        static_cast<int>(certificate.key_pem.size())));
        key_ptr key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
        check(cert && key && SSL_CTX_use_certificate(context_.get(), cert.get()) == 1 &&
                  SSL_CTX_use_PrivateKey(context_.get(), key.get()) == 1,
              "server certificate");

        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    https_server(const https_server &) = delete;
    https_server &operator=(const https_server &) = delete;
    ~https_server() { finish(); }

    int port() const { return port_; }

    // Ends the server (a running session first ends its current wait) and
    // returns the request it read: the request line and the headers.
    const std::string &finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        return request_;
    }

    // Meaningful after finish().
    bool contacted() const { return contacted_; }
    bool handshake_done() const { return handshake_done_; }

  private:
    using steady = std::chrono::steady_clock;

    // Waits until `fd` is readable, the deadline passes or finish() is called.
    bool wait_readable(int fd, steady::time_point deadline) {
        while (steady::now() < deadline) {
            pollfd entry{fd, POLLIN, 0};
            const int ready = ::poll(&entry, 1, 20);
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
            if (stop_ && fd == listener_) return false;
        }
        return false;
    }

    void serve() {
        const auto deadline = steady::now() + std::chrono::milliseconds(wait_ms);
        if (!wait_readable(listener_, deadline)) return;
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        contacted_ = true;
        timeval limit{wait_ms / 1000, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        tls_detail::ssl_ptr ssl(SSL_new(context_.get()));
        SSL_set_fd(ssl.get(), peer);
        if (SSL_accept(ssl.get()) == 1) {
            handshake_done_ = true;
            session(ssl.get(), peer, deadline);
        }
        ERR_clear_error();
        ::close(peer);
    }

    void session(SSL *ssl, int peer, steady::time_point deadline) {
        char chunk[1024];
        while (request_.find("\r\n\r\n") == std::string::npos) {
            const int got = SSL_read(ssl, chunk, sizeof chunk);
            if (got <= 0) return;
            request_.append(chunk, static_cast<std::size_t>(got));
        }
        switch (how_) {
        case reply:
            SSL_write(ssl, answer_.data(), static_cast<int>(answer_.size()));
            SSL_shutdown(ssl);
            break;
        case close_at_once:
            break;
        case silent:
            // Until the client closes (readable at its end of file) or the test ends.
            while (!stop_ && steady::now() < deadline) {
                pollfd entry{peer, POLLIN, 0};
                if (::poll(&entry, 1, 20) > 0) break;
            }
            break;
        }
    }

    behaviour how_;
    std::string answer_;
    tls_detail::ctx_ptr context_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    bool contacted_ = false;
    bool handshake_done_ = false;
    std::string request_;
    std::thread thread_;
};
