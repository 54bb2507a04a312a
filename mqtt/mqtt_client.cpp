/*
 * Delivers a batch of messages to an MQTT broker, driving libmosquitto's network loop by hand in
 * the calling thread. publish_messages fixes one deadline, then connects, publishes and
 * disconnects against it. Both waits work alike: step runs the loop, the loop calls on_connect or
 * on_publish, and these change connack_ or unacknowledged_, which connect and publish test between
 * steps. connect must succeed before publish is called, and a client serves one connection, since
 * connack_ is not set back.
 */
#include "mqtt/mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// libmosquitto's global state, set up once for the process and torn down at
// its end.
struct mosquitto_library {
    mosquitto_library() { mosquitto_lib_init(); }
    ~mosquitto_library() { mosquitto_lib_cleanup(); }
};

void use_library() {
    // A local static is set up on the first call only, so later clients share it. It must exist
    // before mosquitto_new is called, which is why the constructor calls this first.
    static mosquitto_library library;
}

// Keep-alive asked of the broker. The run is over in seconds; this only
// needs to outlast it.
constexpr int keepalive_seconds = 60;

mqtt_result failure(std::string error) {
    return {false, std::move(error)};
}

// The text of a libmosquitto result; MOSQ_ERR_ERRNO is the system's error.
std::string error_text(int code, int saved_errno) {
    if (code == MOSQ_ERR_ERRNO) return std::strerror(saved_errno);
    return mosquitto_strerror(code);
}

} // namespace

mqtt_client::mqtt_client() {
    use_library();
    // A random client id and a clean session: nothing is left queued on the
    // broker for a client that will not come back.
    handle_ = mosquitto_new(nullptr, true, this);
    // A null handle is not reported here, as a constructor has no result to return; connect turns
    // it into a failure.
    if (handle_ != nullptr) {
        mosquitto_connect_callback_set(handle_, on_connect);
        mosquitto_publish_callback_set(handle_, on_publish);
    }
}

mqtt_client::~mqtt_client() {
    if (handle_ != nullptr) mosquitto_destroy(handle_);
}

// Called from within mosquitto_loop; `self` is the pointer given to mosquitto_new. Code 0 means
// accepted, and any value from 0 up ends the wait in connect.
void mqtt_client::on_connect(mosquitto *, void *self, int code) {
    static_cast<mqtt_client *>(self)->connack_ = code;
}

// At QoS 1 this is called once the broker's PUBACK has arrived, not when the message is sent.
void mqtt_client::on_publish(mosquitto *, void *self, int message_id) {
    static_cast<mqtt_client *>(self)->unacknowledged_.erase(message_id);
}

bool mqtt_client::step(clock::time_point deadline, std::string &error) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    // With 5000 ms left the wait is 100, with 30 left it is 30, and past the deadline it is 0. The
    // lower bound matters because libmosquitto takes a negative timeout as its default of one
    // second.
    const int wait = static_cast<int>(std::clamp<long long>(left, 0, 100));
    // Cleared so that an error left by an earlier call is not reported as this one's.
    errno = 0;
    const int code = mosquitto_loop(handle_, wait, 1);
    if (code == MOSQ_ERR_SUCCESS) return true;
    // Saved before the message is built, since the string work may change errno.
    const int saved_errno = errno;
    if (code == MOSQ_ERR_TLS)
        error = "the TLS connection to the MQTT broker " + where_ +
                " failed (is its certificate signed by MQTT_CA_FILE's CA, for this host name?)";
    else
        error = "the connection to the MQTT broker " + where_ +
                " failed: " + error_text(code, saved_errno);
    return false;
}

mqtt_result mqtt_client::connect(const mqtt_broker &broker, clock::time_point deadline) {
    where_ = broker.host + ":" + std::to_string(broker.port);
    if (handle_ == nullptr) return failure("the MQTT client could not be made (out of memory)");
    // Without a user name the password is not used. An empty password is passed as null, so that
    // none is sent rather than an empty one.
    if (!broker.username.empty() &&
        mosquitto_username_pw_set(handle_, broker.username.c_str(),
                                  broker.password.empty() ? nullptr : broker.password.c_str()) !=
            MOSQ_ERR_SUCCESS)
        return failure("MQTT_USERNAME or MQTT_PASSWORD is not valid UTF-8");
    if (!broker.ca_file.empty()) {
        // Verification of the certificate and of the host name is
        // libmosquitto's default once a CA is set; it is never turned off.
        if (mosquitto_tls_set(handle_, broker.ca_file.c_str(), nullptr, nullptr, nullptr,
                              nullptr) != MOSQ_ERR_SUCCESS)
            return failure("MQTT_CA_FILE " + broker.ca_file + " cannot be read");
    }
    errno = 0;
    const int code =
        mosquitto_connect_async(handle_, broker.host.c_str(), broker.port, keepalive_seconds);
    if (code != MOSQ_ERR_SUCCESS) {
        if (code == MOSQ_ERR_EAI)
            return failure("the MQTT broker's host name " + broker.host + " does not resolve");
        return failure("cannot reach the MQTT broker " + where_ + ": " + error_text(code, errno));
    }
    std::string error;
    // mosquitto_connect_async only starts the connection; the login and the broker's answer are
    // handled in the loop that step runs.
    while (connack_ < 0) {
        if (clock::now() >= deadline)
            return failure("the MQTT broker " + where_ + " did not accept the connection in time");
        if (!step(deadline, error)) return failure(error);
    }
    if (connack_ != 0)
        return failure("the MQTT broker " + where_ +
                       " refused the connection: " + mosquitto_connack_string(connack_));
    return {true, {}};
}

mqtt_result mqtt_client::publish(const std::vector<mqtt_message> &messages,
                                 clock::time_point deadline) {
    for (const mqtt_message &message : messages) {
        int message_id = 0;
        const int code = mosquitto_publish(handle_, &message_id, message.topic.c_str(),
                                           static_cast<int>(message.payload.size()),
                                           message.payload.data(), 1, message.retain);
        if (code != MOSQ_ERR_SUCCESS)
            return failure("cannot publish to " + message.topic + ": " + error_text(code, errno));
        // Adding the id after the publish call loses no acknowledgement: PUBACKs are read only in
        // mosquitto_loop, which first runs below.
        unacknowledged_.insert(message_id);
    }
    std::string error;
    // With 16 messages sent and 3 ids left at the deadline, the error says 13 of 16. An empty list
    // of messages succeeds at once.
    while (!unacknowledged_.empty()) {
        if (clock::now() >= deadline)
            return failure("the MQTT broker " + where_ + " acknowledged " +
                           std::to_string(messages.size() - unacknowledged_.size()) + " of " +
                           std::to_string(messages.size()) + " messages in time");
        if (!step(deadline, error)) return failure(error);
    }
    return {true, {}};
}

void mqtt_client::disconnect() {
    if (mosquitto_disconnect(handle_) != MOSQ_ERR_SUCCESS) return;
    // One round of the loop sends the DISCONNECT packet.
    mosquitto_loop(handle_, 0, 1);
}

mqtt_result publish_messages(const mqtt_broker &broker, const std::vector<mqtt_message> &messages,
                             std::chrono::milliseconds limit) {
    // A point in time, not a span for each stage: of a 10 s limit, a connection that takes 4 s
    // leaves 6 s for publishing.
    const auto deadline = mqtt_client::clock::now() + limit;
    mqtt_client client;
    mqtt_result result = client.connect(broker, deadline);
    if (result.ok) result = client.publish(messages, deadline);
    // The result stays as it is whatever disconnect does, because each message has been
    // acknowledged by then.
    if (result.ok) client.disconnect();
    return result;
}
