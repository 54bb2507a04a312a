// A subscriber for the tests, made with libmosquitto: it subscribes to
// every topic and collects what the broker sends, retained flag and all.
#pragma once

#include <mosquitto.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

struct received_message {
    std::string payload;
    bool retained = false;
};

class mqtt_subscriber {
  public:
    // Connects to 127.0.0.1:`port` (with the login and the CA when given)
    // and subscribes to '#'; throws when that fails within 5 s.
    explicit mqtt_subscriber(int port, const std::string &user = "",
                             const std::string &password = "", const std::string &ca_file = "") {
        mosquitto_lib_init();
        handle_ = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(handle_, on_message);
        mosquitto_connect_callback_set(handle_, on_connect);
        if (!user.empty()) mosquitto_username_pw_set(handle_, user.c_str(), password.c_str());
        if (!ca_file.empty())
            mosquitto_tls_set(handle_, ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (mosquitto_connect(handle_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
            throw std::runtime_error("the subscriber cannot connect");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (connack_ < 0 && std::chrono::steady_clock::now() < deadline)
            mosquitto_loop(handle_, 50, 1);
        if (connack_ != 0) throw std::runtime_error("the broker refused the subscriber");
        mosquitto_subscribe(handle_, nullptr, "#", 1);
    }

    ~mqtt_subscriber() {
        mosquitto_disconnect(handle_);
        mosquitto_destroy(handle_);
        mosquitto_lib_cleanup();
    }
    mqtt_subscriber(const mqtt_subscriber &) = delete;
    mqtt_subscriber &operator=(const mqtt_subscriber &) = delete;

    // Collects messages until `count` topics have one, or `limit` passes,
    // then a little longer so that one too many shows. Returns them by
    // topic (the last of each).
    const std::map<std::string, received_message> &
    collect(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (messages_.size() < count && std::chrono::steady_clock::now() < deadline)
            mosquitto_loop(handle_, 50, 1);
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < settle)
            mosquitto_loop(handle_, 50, 1);
        return messages_;
    }

  private:
    static void on_connect(mosquitto *, void *self, int code) {
        static_cast<mqtt_subscriber *>(self)->connack_ = code;
    }
    static void on_message(mosquitto *, void *self, const mosquitto_message *message) {
        received_message &kept = static_cast<mqtt_subscriber *>(self)->messages_[message->topic];
        kept.payload.assign(static_cast<const char *>(message->payload),
                            static_cast<std::size_t>(message->payloadlen));
        kept.retained = message->retain;
    }

    mosquitto *handle_ = nullptr;
    int connack_ = -1;
    std::map<std::string, received_message> messages_;
};
