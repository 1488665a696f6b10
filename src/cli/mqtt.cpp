/*
 * Wraps the Paho asynchronous client so that a caller can queue messages whether or not a broker
 * answers. Open creates the client on its disk store, registers the callbacks and starts the first
 * connection, so it must succeed before the other calls. From then on two sides work at once: the
 * library's threads report through Connected, ConnectFailed and ConnectionLost, while the caller
 * publishes, polls state and drives RetryIfDue. They meet in the atomic flags and in reason_,
 * which mutex_ guards. Close drains the queue for a limited time, and the destructor frees the
 * client.
 */
#include "mqtt.h"

#include <MQTTAsync.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/runtime/services.h"

namespace cli {

namespace {

MQTTAsync Client(void* client) { return static_cast<MQTTAsync>(client); }

void OnConnected(void* context, char*) { static_cast<MqttPublisher*>(context)->Connected(); }
// The first connection can be reported here and through OnConnected as well; both set the same
// values, so the order does not matter. Later automatic reconnects come through OnConnected.
void OnConnectSuccess(void* context, MQTTAsync_successData*) { static_cast<MqttPublisher*>(context)->Connected(); }
// The library may pass no failure data at all, so a general failure code stands in for it.
void OnConnectFailure(void* context, MQTTAsync_failureData* failure) {
  static_cast<MqttPublisher*>(context)->ConnectFailed(failure ? failure->code : MQTTASYNC_FAILURE,
                                                      failure ? failure->message : nullptr);
}
void OnConnectionLost(void* context, char* cause) { static_cast<MqttPublisher*>(context)->ConnectionLost(cause); }
// Nothing is subscribed; a message that comes anyway is let go.
int OnMessage(void*, char* topic, int, MQTTAsync_message* message) {
  // Both the message and its topic belong to the callback once it accepts them, so both are freed.
  // Returning 1 says the message was handled; 0 would make the library deliver it again.
  MQTTAsync_freeMessage(&message);
  MQTTAsync_free(topic);
  return 1;
}

// The broker's answer to a connection it refused, in words.
std::string RefusalText(int code) {
  // These are the CONNACK return codes of MQTT 3.1.1. The empty text for anything else tells
  // ConnectFailed that the broker itself did not refuse.
  switch (code) {
    case 1: return "the broker does not speak this MQTT version";
    case 2: return "the broker rejected the client identifier";
    case 3: return "the broker is unavailable";
    case 4: return "bad user name or password";
    case 5: return "not authorised";
    default: return "";
  }
}

}  // namespace

// Different names can end up equal: "a/b" and "a+b" both give "a_b". A caller that needs unique
// names must compare the results, as Watch does. An empty name stays empty.
std::string TopicLevel(const std::string& name) {
  std::string level = name;
  for (char& c : level)
    if (c == '/' || c == '+' || c == '#' || c == ' ' || c == '\t') c = '_';
  return level;
}

// client_ is null when Open was not called or failed. The library wants the address of a handle of
// its own type, hence the local copy.
MqttPublisher::~MqttPublisher() {
  if (client_) {
    MQTTAsync client = Client(client_);
    MQTTAsync_destroy(&client);
  }
}

bool MqttPublisher::Open(const MqttSettings& settings, const std::string& clientId, const std::string& willTopic,
                         const std::string& willPayload, std::string& error) {
  // Kept as members because Connect reads them again at each retry, long after the caller's
  // arguments are gone.
  settings_ = settings;
  willTopic_ = willTopic;
  willPayload_ = willPayload;
  const std::string uri =
      (settings.caFile.empty() ? "tcp://" : "ssl://") + settings.host + ":" + std::to_string(settings.port);
  MQTTAsync_createOptions options = MQTTAsync_createOptions_initializer;
  options.sendWhileDisconnected = 1;
  options.allowDisconnectedSendAtAnyTime = 1;  // before the first connection too
  options.maxBufferedMessages = settings.storeBound;
  options.deleteOldestMessages = 0;  // a full store refuses the newest, which is counted
  options.restoreMessages = 1;       // what an earlier run kept is delivered now
  const std::string store = settings.store.string();
  MQTTAsync client = nullptr;
  const int rc = MQTTAsync_createWithOptions(&client, uri.c_str(), clientId.c_str(), MQTTCLIENT_PERSISTENCE_DEFAULT,
                                             const_cast<char*>(store.c_str()), &options);
  if (rc != MQTTASYNC_SUCCESS) {
    error = std::string("the MQTT client could not be made: ") + MQTTAsync_strerror(rc);
    return false;
  }
  client_ = client;
  // Callbacks have to be in place before Connect: the library takes them only while the client is
  // idle, and an early result would otherwise go unheard.
  MQTTAsync_setCallbacks(client, this, OnConnectionLost, OnMessage, nullptr);
  MQTTAsync_setConnected(client, this, OnConnected);
  Connect();
  return true;
}

// Used for the first attempt and for each one RetryIfDue makes. The option structs only point at
// strings, so those must live until MQTTAsync_connect returns: members for most, the local `ca`
// for the trust store.
void MqttPublisher::Connect() {
  MQTTAsync_willOptions will = MQTTAsync_willOptions_initializer;
  will.topicName = willTopic_.c_str();
  will.message = willPayload_.c_str();
  will.retained = 1;
  will.qos = 1;
  MQTTAsync_SSLOptions ssl = MQTTAsync_SSLOptions_initializer;
  const std::string ca = settings_.caFile.string();
  ssl.trustStore = ca.c_str();
  ssl.enableServerCertAuth = 1;
  ssl.verify = 1;  // the certificate must name the host connected to
  MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
  // A broker gives a silent client up after one and a half intervals, here 15 s, and then
  // publishes the will.
  options.keepAliveInterval = 10;
  // The broker keeps the session: acknowledged delivery survives a reconnect on either side.
  options.cleansession = 0;
  options.will = &will;
  if (!settings_.user.empty()) {
    options.username = settings_.user.c_str();
    options.password = settings_.password.c_str();
  }
  if (!ca.empty()) options.ssl = &ssl;
  options.automaticReconnect = 1;
  options.minRetryInterval = 1;
  options.maxRetryInterval = 4;
  options.connectTimeout = 5;
  options.onSuccess = OnConnectSuccess;
  options.onFailure = OnConnectFailure;
  options.context = this;
  // Set before the call, since a callback on a library thread may clear it before
  // MQTTAsync_connect returns.
  connecting_ = true;
  const int rc = MQTTAsync_connect(Client(client_), &options);
  // An attempt rejected on the spot brings no callback, so the state, the reason and the next try
  // are set here.
  if (rc != MQTTASYNC_SUCCESS) {
    connecting_ = false;
    std::lock_guard lock(mutex_);
    reason_ = MQTTAsync_strerror(rc);
    state_ = State::Away;
    retryAt_ = platform::Timer() + 2.0;
  }
}

// Acts only on Away, so a refusal is not retried. The first call after a failure just sets the
// time: seen at 10.0 s, the next attempt starts at the first call from 12.0 s on. Zero means no
// time is set.
void MqttPublisher::RetryIfDue(double now) {
  if (state_ != State::Away || connecting_ || MQTTAsync_isConnected(Client(client_))) return;
  if (retryAt_ == 0) retryAt_ = now + 2.0;
  if (now < retryAt_) return;
  retryAt_ = 0;
  Connect();
}

void MqttPublisher::Connected() {
  connecting_ = false;
  state_ = State::Connected;
  newConnection_ = true;
}

// Code 4 gives Refused, while code 3 or a library error gives Away, which RetryIfDue picks up.
void MqttPublisher::ConnectFailed(int code, const char* message) {
  std::string why = RefusalText(code);
  // An unavailable broker may take the client later; any other refusal stands.
  const bool refused = !why.empty() && code != 3;
  if (why.empty()) why = message ? message : MQTTAsync_strerror(code);
  {
    std::lock_guard lock(mutex_);
    reason_ = why;
  }
  state_ = refused ? State::Refused : State::Away;
  // Cleared last: RetryIfDue holds off while it is set, so a new attempt cannot start and then
  // have its state overwritten from here.
  connecting_ = false;
}

void MqttPublisher::ConnectionLost(const char* cause) {
  {
    std::lock_guard lock(mutex_);
    reason_ = cause ? cause : "the connection was lost";
  }
  state_ = State::Away;
}

std::string MqttPublisher::reason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

// True means queued, not delivered. With QoS 1 a message can reach subscribers twice, so the
// payload should let them recognise a repeat.
bool MqttPublisher::Publish(const std::string& topic, const std::string& payload, bool retained) {
  MQTTAsync_message message = MQTTAsync_message_initializer;
  message.payload = const_cast<char*>(payload.data());
  message.payloadlen = static_cast<int>(payload.size());
  message.qos = 1;
  message.retained = retained ? 1 : 0;
  MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
  if (MQTTAsync_sendMessage(Client(client_), topic.c_str(), &message, &options) == MQTTASYNC_SUCCESS) return true;
  ++dropped_;
  return false;
}

// The library's list ends with -1, so {7, 9, -1} counts as 2. The list is ours to free. A failed
// query counts as 0.
int MqttPublisher::Pending() const {
  MQTTAsync_token* tokens = nullptr;
  int count = 0;
  if (MQTTAsync_getPendingTokens(Client(client_), &tokens) == MQTTASYNC_SUCCESS && tokens) {
    while (tokens[count] != -1) ++count;
    MQTTAsync_free(tokens);
  }
  return count;
}

// Waits only while connected, as an absent broker would use up the time for nothing. A regular
// disconnect makes the broker discard the will, so an offline status has to be published before
// this call.
void MqttPublisher::Close(double seconds) {
  if (!client_) return;
  const double deadline = platform::Timer() + seconds;
  while (state_ == State::Connected && Pending() > 0 && platform::Timer() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
  // Disconnecting runs in the background with 1000 ms to finish; the loop below waits for it up to
  // 150 x 10 ms = 1.5 s.
  options.timeout = 1000;
  if (MQTTAsync_disconnect(Client(client_), &options) == MQTTASYNC_SUCCESS)
    for (int i = 0; i < 150 && MQTTAsync_isConnected(Client(client_)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace cli
