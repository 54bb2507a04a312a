// skytarn's MQTT client: libmosquitto behind one RAII handle. It connects,
// publishes messages at QoS 1 and waits for the broker's acknowledgement of
// each, all against one deadline.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "mqtt/message.h"

struct mosquitto;

// Where the broker is and how to log in.
struct mqtt_broker {
    std::string host;
    int port = 1883;
    std::string username; // empty: no login
    std::string password;
    std::string ca_file; // empty: plain TCP; else TLS, the broker's certificate
                         // and host name verified against this CA
};

// What a publication came to: `error` names the failure (never the
// password) when `ok` is false.
struct mqtt_result {
    bool ok = false;
    std::string error;
};

class mqtt_client {
  public:
    using clock = std::chrono::steady_clock;

    mqtt_client();
    ~mqtt_client();
    mqtt_client(const mqtt_client &) = delete;
    mqtt_client &operator=(const mqtt_client &) = delete;

    // Sets the login and TLS of `broker`, then connects and waits, until
    // `deadline` at the latest, for the broker to accept the connection.
    // The host name is looked up by the system's resolver, whose own
    // time-outs bound that step.
    mqtt_result connect(const mqtt_broker &broker, clock::time_point deadline);

    // Publishes every message at QoS 1 and waits, until `deadline` at the
    // latest, for the broker's PUBACK of each.
    mqtt_result publish(const std::vector<mqtt_message> &messages, clock::time_point deadline);

    // Says goodbye to the broker (the destructor closes the socket anyway).
    void disconnect();

  private:
    // Runs the network loop for up to 100 ms or until `deadline`; false, with
    // `error` set, when the connection failed.
    bool step(clock::time_point deadline, std::string &error);

    static void on_connect(mosquitto *, void *self, int code);
    static void on_publish(mosquitto *, void *self, int message_id);

    mosquitto *handle_ = nullptr;
    std::string where_; // "host:port", for the messages
    int connack_ = -1;  // the broker's answer to the connection; -1: none yet
    std::set<int> unacknowledged_;
};

// Connects to `broker`, publishes `messages` and waits for every
// acknowledgement, all within `limit`.
mqtt_result publish_messages(const mqtt_broker &broker, const std::vector<mqtt_message> &messages,
                             std::chrono::milliseconds limit);
