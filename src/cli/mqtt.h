// One sensor's connection to an MQTT broker: QoS 1 messages kept on disk until the broker has
// them, delivered in order after the broker or the network comes back and after a restart, a
// retained status with a last will that says offline.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace cli {

struct MqttSettings {
  std::string host;
  int port = 1883;
  std::string user, password;      // none when the user is empty
  std::filesystem::path caFile;    // TLS when given
  std::filesystem::path store;     // where messages wait for the broker
  int storeBound = 100000;         // messages kept at most while the broker is away
};

class MqttPublisher {
 public:
  MqttPublisher() = default;
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;
  ~MqttPublisher();

  // Creates the client (its kept messages, from an earlier run too, come back into its queue) and
  // starts connecting; `willTopic` gets `willPayload`, retained, when the connection is lost.
  // False with the reason when the client cannot be made.
  bool Open(const MqttSettings& settings, const std::string& clientId, const std::string& willTopic,
            const std::string& willPayload, std::string& error);
  // Queues a QoS 1 message. False when the store is full: the message is dropped and counted.
  bool Publish(const std::string& topic, const std::string& payload, bool retained);

  enum class State { Connecting, Connected, Refused, Away };
  State state() const { return state_; }
  // Why the broker is away or refused, in its words or the library's.
  std::string reason() const;
  // True once after each new connection: the retained status is due again.
  bool TakeConnected() { return newConnection_.exchange(false); }
  // Messages queued and not yet acknowledged by the broker.
  int Pending() const;
  long Dropped() const { return dropped_; }
  int storeBound() const { return settings_.storeBound; }

  // Tries again when a first connection failed (the library retries by itself once connected).
  void RetryIfDue(double now);
  // Gives the broker up to `seconds` to take what is queued, then disconnects; what it did not
  // take stays kept for the next run.
  void Close(double seconds);

  // What the library tells, on its own threads.
  void Connected();
  void ConnectFailed(int code, const char* message);
  void ConnectionLost(const char* cause);

 private:
  void Connect();

  void* client_ = nullptr;
  MqttSettings settings_;
  std::string willTopic_, willPayload_;
  std::atomic<State> state_{State::Connecting};
  std::atomic<bool> newConnection_{false};
  std::atomic<bool> connecting_{false};
  double retryAt_ = 0;
  long dropped_ = 0;
  mutable std::mutex mutex_;
  std::string reason_;
};

// A topic level from a name: the characters MQTT gives a meaning (/ + #) and blanks become _.
std::string TopicLevel(const std::string& name);

}  // namespace cli
