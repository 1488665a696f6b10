// The simulated sensor on its transports: a TCP server on loopback and/or a pty standing in for a
// serial line. It runs on a thread of its own, so a test process can drive the program's event
// pump while the sensor answers.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sensor_core.h"

namespace sim {

struct LogEntry {
  double time;     // seconds since the simulator started
  std::chrono::system_clock::time_point wall;  // the PC's clock at the same moment
  bool received;   // true: a request the sensor read; false: bytes it sent
  Bytes bytes;
};

struct Options {
  int tcpPort = -1;         // -1: no TCP server; 0: any free port
  bool pty = false;         // open a pty...
  std::string ptyLink;      // ...and link its slave here (optional)
  std::string logFile;      // append every logged frame here as text (optional)
  bool memoryLog = true;    // keep frames in memory for log() (long runs may not want to)
};

class Simulator {
 public:
  explicit Simulator(Options options);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the transports and starts the thread; false with a reason on failure.
  bool start(std::string& error);
  void stop();

  int tcpPort() const { return tcpPort_; }
  const std::string& ptyPath() const { return ptySlave_; }

  // Runs `fn` on the sensor core under the simulator's lock (faults, parameters, stream rate...).
  void withCore(const std::function<void(SensorCore&)>& fn);
  // The descriptors the simulator holds now (its pipe, listener, conversations): a test that
  // watches the program's descriptors in the same process leaves these out.
  std::vector<int> descriptors();
  // Sends `count` junk bytes on every open transport at once.
  void flood(int count);
  // Closes the TCP conversation, as a sensor that drops off the network.
  void dropClient();

  std::vector<LogEntry> log();
  void clearLog();
  // The requests received, as command codes, in order (from the in-memory log).
  std::vector<std::uint16_t> commandsReceived();
  // How many requests of a command were received since the start.
  std::uint64_t requestCount(std::uint16_t command);

  // A control-channel line ("mute on", "delay 500", "help"...); returns the answer to print.
  std::string command(const std::string& line);

 private:
  struct Outgoing {
    double due;
    Bytes bytes;
    bool disconnect = false;
  };
  struct Channel {
    int fd = -1;
    Bytes received;
    std::deque<Outgoing> queue;
    std::size_t queuedBytes = 0;
  };

  void run();
  void wake();
  double now() const;
  void readFrom(Channel& ch, bool isTcp);
  void schedule(Channel& ch, Bytes bytes, bool disconnect, double at);
  void flushQueue(Channel& ch, bool isTcp);
  void closeClient();
  // The pty's device goes away, as an unplugged adapter.
  void hangUpPty();
  void record(bool received, const Bytes& bytes);

  Options options_;
  std::mutex mutex_;
  SensorCore core_;
  std::vector<LogEntry> log_;
  std::map<std::uint16_t, std::uint64_t> requestCounts_;
  std::ofstream logFile_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  int wakePipe_[2] = {-1, -1};
  int listenFd_ = -1;
  int tcpPort_ = 0;
  Channel tcp_, pty_;
  int ptyHeldSlave_ = -1;
  std::string ptySlave_;
  bool streamOnTcp_ = false;
  int pendingFlood_ = 0;
  bool pendingDrop_ = false;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace sim
