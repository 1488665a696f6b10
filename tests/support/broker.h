// A real MQTT broker for a test: mosquitto on a free loopback port with a generated configuration
// (its store kept across a restart), and a subscriber that prints what it receives.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "temp_dir.h"

namespace testsupport {

inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

inline bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

inline bool WaitFor(const std::function<bool()>& condition, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class Broker {
 public:
  // `extra`: more configuration lines for the listener (a password file, TLS).
  explicit Broker(const std::string& extra = "") : port_(FreePort()) {
    // Started as root, the broker would become another user, who cannot read the test's files.
    const passwd* me = getpwuid(getuid());
    dir_.write("mosquitto.conf", "listener " + std::to_string(port_) + " 127.0.0.1\n" +
                                     (me ? "user " + std::string(me->pw_name) + "\n" : std::string()) +
                                     (extra.empty() ? "allow_anonymous true\n" : extra) +
                                     "persistence true\npersistence_location " + dir_.path().string() + "/\n");
  }
  ~Broker() { Stop(); }

  int port() const { return port_; }
  const TempDir& dir() const { return dir_; }

  bool Start() {
    pid_ = StartProcess({MOSQUITTO, "-c", (dir_ / "mosquitto.conf").string()}, dir_, nullptr);
    return pid_ > 0 && WaitFor([this] { return Accepts(port_); }, 10);
  }
  // Ends the broker as a service manager would; it saves its store first.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  TempDir dir_;
  int port_;
  pid_t pid_ = -1;
};

// mosquitto_sub with a session the broker keeps (QoS 1, reconnecting by itself), printing
// "TOPIC PAYLOAD" lines into a file.
class Subscriber {
 public:
  Subscriber(const Broker& broker, const std::string& prefix, const std::string& extra = "")
      : broker_(broker), prefix_(prefix) {
    std::vector<std::string> args{MOSQUITTO_SUB, "-h", "127.0.0.1", "-p", std::to_string(broker.port()),
                                  "-v", "-c", "-i", "test-subscriber", "-q", "1", "-t", prefix + "/#"};
    if (!extra.empty()) {
      args.push_back("-u");
      args.push_back(extra.substr(0, extra.find(':')));
      args.push_back("-P");
      args.push_back(extra.substr(extra.find(':') + 1));
    }
    pid_ = StartProcess(args, dir_, (dir_ / "received").c_str());
  }
  ~Subscriber() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits until the subscription stands: a retained probe comes back through it.
  bool Ready() {
    const std::string topic = prefix_ + "/probe";
    std::vector<std::string> pub{MOSQUITTO_PUB, "-h", "127.0.0.1", "-p", std::to_string(broker_.port()),
                                 "-t", topic, "-m", "probe", "-q", "1"};
    return WaitFor(
        [&] {
          TempDir quiet;
          int status = 0;
          const pid_t p = StartProcess(pub, quiet, nullptr);
          waitpid(p, &status, 0);
          return WaitFor([&] { return Received().find(topic + " probe") != std::string::npos; }, 0.5);
        },
        10);
  }
  std::string Received() const { return dir_.read("received"); }
  std::vector<std::pair<std::string, std::string>> Messages() const {
    std::vector<std::pair<std::string, std::string>> m;
    for (const std::string& line : Lines(Received())) {
      const auto blank = line.find(' ');
      if (blank != std::string::npos) m.emplace_back(line.substr(0, blank), line.substr(blank + 1));
    }
    return m;
  }

 private:
  const Broker& broker_;
  std::string prefix_;
  TempDir dir_;
  pid_t pid_ = -1;
};

}  // namespace testsupport
