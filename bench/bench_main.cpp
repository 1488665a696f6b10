// Benchmarks of the run-time layer. Prints one "name: value" line per figure; with names given on
// the command line, only those figures run. Every figure but the soak's is measured in interleaved
// rounds (each figure once per round, in turn: a shared machine's load falls on all alike) and
// printed as the median of its rounds; "--rounds N" sets how many (3 by default).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app_bench.h"
#include "simulator.h"
#include "platform/panels/runtime.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"
#include "platform/transport/tcp.h"

using namespace platform;

namespace {

constexpr int kFrame = 36;
constexpr double kRunSeconds = 3.0;
// Differs from the 47 used in app_bench.cpp, which runs in this same process, so the two device
// overrides do not collide.
constexpr int kComPort = 48;

// User plus system time of this process. RUSAGE_SELF leaves out children, so the echoing peer's
// work is not charged to the program.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// A peer in its own process that echoes every 36-byte frame back (or stays silent).
void EchoLoop(int fd, bool silent) {
  std::vector<char> buf(kFrame);
  while (true) {
    int got = 0;
    // A read may return part of a frame, so bytes are gathered until all 36 are there.
    while (got < kFrame) {
      const ssize_t n = read(fd, buf.data() + got, kFrame - got);
      if (n < 0 && errno == EIO) {  // a pty master reads EIO while no one holds the slave
        usleep(1000);
        continue;
      }
      // End of file or another error ends the child. It uses _exit because the fork copied the
      // parent's exit handlers and unflushed output, which must not run or appear twice. The
      // function never returns, and the callers rely on this: a child that returned would carry on
      // with the benchmark.
      if (n <= 0) _exit(0);
      got += static_cast<int>(n);
    }
    if (!silent && write(fd, buf.data(), kFrame) != kFrame) _exit(0);
  }
}

// Owns the child process. The test for a positive pid matters, since kill with -1 would signal
// every process it may reach. Waiting after the kill removes the zombie.
struct Peer {
  pid_t pid = -1;
  ~Peer() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// A pty whose master is served by a child; returns the slave's path.
std::string StartPtyPeer(Peer& peer, bool silent) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(master);
  unlockpt(master);
  const std::string slave = ptsname(master);
  const int s = open(slave.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(s, &t);
  // Raw mode stops the terminal layer from echoing input or translating bytes such as line ends,
  // which would corrupt binary frames. It is set before the child starts serving.
  cfmakeraw(&t);
  tcsetattr(s, TCSANOW, &t);
  close(s);
  peer.pid = fork();
  if (peer.pid == 0) EchoLoop(master, silent);
  // The child now holds the only master descriptor, so the pty goes away with the child.
  close(master);
  return slave;
}

// The address starts zeroed, so bind gets port 0 and the kernel picks a free one; getsockname then
// reads it back for the return value. Listening starts before the fork, so the parent can connect
// even if the child has not reached accept yet.
int StartTcpPeer(Peer& peer) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 1);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  peer.pid = fork();
  if (peer.pid == 0) {
    const int c = accept(listener, nullptr, nullptr);
    const int one = 1;
    // Without this, small echoes could be held back to be merged with later data, and the round
    // trip would measure that delay.
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    EchoLoop(c, false);
  }
  close(listener);
  return ntohs(addr.sin_port);
}

struct Rate {
  double perSecond, cpuPercent;
};

// Repeats `exchange` for about three seconds and counts only the calls that return true. The time
// is checked between calls, so a slow last call overruns; dividing by the real elapsed time allows
// for that. 6 000 exchanges in 3 s with 0.6 s of CPU give 2 000/s and 20 percent of one core.
template <class Exchange>
Rate Measure(Exchange exchange) {
  const double t0 = Timer(), c0 = CpuSeconds();
  long count = 0;
  while (Timer() - t0 < kRunSeconds)
    if (exchange()) ++count;
  const double wall = Timer() - t0;
  return {count / wall, 100.0 * (CpuSeconds() - c0) / wall};
}

// The peer is declared first, so it outlives the port, which is closed before the child is killed.
// The override has to be set before the port is opened. A failed open yields zeros, which enter
// the median like other samples.
Rate RoundTripPty() {
  Peer peer;
  SetComDeviceOverride(kComPort, StartPtyPeer(peer, false));
  if (const int e = OpenComConfig(kComPort, "", 115200, 0, 8, 1, 1024, 1024); e < 0) {
    std::fprintf(stderr, "cannot open the pty: %d\n", e);
    return {0, 0};
  }
  std::uint8_t frame[kFrame] = {0x00, 0x55, 0x00, 0x05}, reply[1024];
  const Rate r = Measure([&] {
    ComWrt(kComPort, frame);
    const double t0 = Timer();
    while (GetInQLen(kComPort) < kFrame && Timer() - t0 < 3.0) ProcessSystemEventsUntil(t0 + 3.0);
    // An exchange counts only when a whole frame came back; after a 3 s wait without one it is a
    // miss.
    return ComRd(kComPort, reply, kFrame) == kFrame;
  });
  CloseCom(kComPort);
  return r;
}

// Bytes of the current reply still to come, from 36 down to 0. It is shared at file level between
// the callback and the waiting loop.
int tcpMissing = 0;
std::uint8_t tcpReply[kFrame];

int TcpCallback(unsigned handle, int event, int) {
  if (event == TCP_DATAREADY && tcpMissing > 0) {
    // The write position follows from what is missing: with 16 of 36 bytes to come, reading goes
    // on at offset 20 for at most 16 bytes. The buffer therefore cannot overflow, however the
    // reply is split.
    const int n = ClientTCPRead(handle, std::span(tcpReply + kFrame - tcpMissing,
                                                  static_cast<std::size_t>(tcpMissing)));
    if (n > 0) tcpMissing -= n;
  }
  return 0;
}

Rate RoundTripTcp() {
  Peer peer;
  const int port = StartTcpPeer(peer);
  unsigned handle = 0;
  if (ConnectToTCPServer(handle, port, "127.0.0.1", TcpCallback, 5000) < 0) return {0, 0};
  std::uint8_t frame[kFrame] = {0x00, 0x55, 0x00, 0x05};
  const Rate r = Measure([&] {
    // Must be set before the write, because the callback ignores data while nothing is missing.
    tcpMissing = kFrame;
    ClientTCPWrite(handle, frame, 2000);
    const double t0 = Timer();
    while (tcpMissing > 0 && Timer() - t0 < 3.0) ProcessSystemEventsUntil(t0 + 3.0);
    return tcpMissing == 0;
  });
  DisconnectFromTCPServer(handle);
  return r;
}

// CPU used while waiting for a reply that never comes: the silent peer swallows the frame, so the
// wait lasts its full 5 s. 0.05 s of CPU in that time is 1 percent. Returns -1 if the port cannot
// be opened.
double WaitCpuPercent() {
  Peer peer;
  SetComDeviceOverride(kComPort, StartPtyPeer(peer, true));
  if (OpenComConfig(kComPort, "", 115200, 0, 8, 1, 1024, 1024) < 0) return -1;
  std::uint8_t frame[kFrame] = {0x00, 0x55, 0x00, 0x05};
  ComWrt(kComPort, frame);
  const double t0 = Timer(), c0 = CpuSeconds();
  while (Timer() - t0 < 5.0 && GetInQLen(kComPort) < kFrame) ProcessSystemEventsUntil(t0 + 5.0);
  const double result = 100.0 * (CpuSeconds() - c0) / (Timer() - t0);
  CloseCom(kComPort);
  return result;
}

// Frames a second the simulated sensor streams over TCP to a reader that only counts them: what it
// can offer the program at most.
double SimulatorStreamPerSecond() {
  sim::Options o;
  o.tcpPort = 0;
  o.memoryLog = false;
  sim::Simulator sensor(o);
  std::string error;
  if (!sensor.start(error)) return 0;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(sensor.tcpPort()));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 0;
  // The rate is set before the start frame goes out. It is also the ceiling of the result.
  sensor.withCore([](sim::SensorCore& c) { c.setStreamRate(1'000'000); });
  std::uint8_t start[kFrame] = {0x00, 0x55, 0x00, 50};
  if (write(fd, start, kFrame) != kFrame) return 0;
  std::vector<char> buf(1 << 16);
  long bytes = 0;
  const double t0 = Timer();
  while (Timer() - t0 < kRunSeconds) {
    // Reads up to 64 KiB at once, across frame borders, since only the byte total matters.
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    bytes += n;
  }
  const double wall = Timer() - t0;
  close(fd);
  // The integer division drops a frame cut off at the end: 3 600 020 bytes are 100 000 frames, or
  // about 33 333/s over 3 s.
  return bytes / kFrame / wall;
}

// Ends the benchmark when a figure overruns its deadline: a figure that cannot finish is said on
// stderr instead of holding up the table for ever. The figures printed so far stand.
class Deadline {
 public:
  Deadline(const char* figure, double seconds)
      : watch_([this, figure, seconds] {
          std::unique_lock lock(mutex_);
          // The predicate covers both a figure that finished before this thread began to wait and
          // a spurious wakeup. True means the figure ended in time.
          if (ended_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; })) return;
          std::fprintf(stderr, "%s: no figure within its deadline of %.0f s; the benchmark ends\n", figure,
                       seconds);
          // _exit does not flush stdio, so printed lines still in the buffer would be lost.
          // Samples collected in the rounds are lost all the same, as their medians are printed
          // only at the end.
          std::fflush(stdout);
          _exit(3);
        }) {}
  ~Deadline() {
    {
      // Changing the flag under the lock keeps the watcher from missing the notification between
      // its test and its wait. The join then ensures that the thread is done with the members
      // before they are destroyed.
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    watch_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  // Declared last because members are initialised in this order: the thread uses the mutex, the
  // condition and the flag as soon as it starts.
  std::thread watch_;
};

// Sorts its own copy, leaving the caller's samples in order. An even count averages the middle
// two: 1, 2, 3, 10 gives 2.5. The list must not be empty, which holds for each name in `order`,
// since print adds a name together with its first sample.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a platform already set in the environment, so the benchmark can also
  // be run on a real display. It comes before the run-time is initialised so that start-up sees
  // it.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitRunTime(argc, argv);
  int rounds = 3;
  std::set<std::string> wanted;
  for (int i = 1; i < argc; ++i) {
    // A count that is not a number reads as 0 and is raised to 1. "--rounds" as the last argument,
    // with no number after it, is taken as a figure name.
    if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else
      wanted.insert(argv[i]);
  }
  // True if at least one of the names was asked for, or if no names were given at all.
  auto want = [&](std::initializer_list<const char*> names) {
    if (wanted.empty()) return true;
    for (const char* n : names)
      if (wanted.count(n)) return true;
    return false;
  };
  auto printNow = [](const char* name, double value) {
    // From 100 up values are printed whole, below that with three significant digits: 123.4
    // becomes 123 and 0.01234 becomes 0.0123.
    std::printf(value >= 100 ? "%s: %.0f\n" : "%s: %.3g\n", name, value);
    std::fflush(stdout);
  };
  // Within the rounds a figure is only collected; its median is printed after the last round.
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> samples;
  auto print = [&](const char* name, double value) {
    // The map sorts by name, so the order of first appearance is kept separately for the output.
    if (!samples.count(name)) order.push_back(name);
    samples[name].push_back(value);
  };
  // Passes on only the names asked for, as one run yields several figures. The variant below lets
  // the companions through too: asking for stream_pty_lost also shows the frames offered and the
  // lines written.
  auto printFigure = [&](const std::string& name, double value) {
    if (wanted.empty() || wanted.count(name)) print(name.c_str(), value);
  };
  auto printAll = [&](const std::string& name, double value) { print(name.c_str(), value); };

  for (int round = 0; round < rounds; ++round) {
  if (want({"rtt_tcp_per_s", "rtt_tcp_cpu_percent"})) {
    // Lives to the end of its block, so each group in each round gets a deadline of its own.
    const Deadline d("rtt_tcp_per_s", 30);
    const Rate r = RoundTripTcp();
    print("rtt_tcp_per_s", r.perSecond);
    print("rtt_tcp_cpu_percent", r.cpuPercent);
  }
  if (want({"rtt_pty_per_s", "rtt_pty_cpu_percent"})) {
    const Deadline d("rtt_pty_per_s", 30);
    const Rate r = RoundTripPty();
    print("rtt_pty_per_s", r.perSecond);
    print("rtt_pty_cpu_percent", r.cpuPercent);
  }
  if (want({"wait_cpu_percent"})) {
    const Deadline d("wait_cpu_percent", 30);
    print("wait_cpu_percent", WaitCpuPercent());
  }
  if (want({"sim_stream_tcp_per_s"})) {
    const Deadline d("sim_stream_tcp_per_s", 30);
    print("sim_stream_tcp_per_s", SimulatorStreamPerSecond());
  }
  if (want({"acquisition_tcp_ratio", "acquisition_pty_ratio"})) {
    const Deadline d("acquisition_tcp_ratio, acquisition_pty_ratio", 60);
    bench::AcquisitionFigures(printFigure);
  }
  if (want({"graph_point_ms_1k", "graph_point_ms_10k", "graph_point_ms_100k", "graph_bytes_per_point",
            "graph_bytes_at_10m_points"})) {
    const Deadline d("graph_point_ms", 180);
    bench::GraphFigures(printFigure);
  }
  if (want({"record_open_10m_ms", "record_zoom_10m_ms"})) {
    const Deadline d("record_open_10m_ms", 180);
    bench::RecordOpenFigures(printFigure);
  }
  {
    // Asked separately, so that naming figures of one interface spares the other's 30 s run.
    const bool pty = want({"stream_pty_offered", "stream_pty_lines", "stream_pty_lost", "stream_cpu_percent",
                           "stream_wakeups_per_frame"});
    const bool tcp = want({"stream_tcp_offered", "stream_tcp_lines", "stream_tcp_lost"});
    if (pty || tcp) {
      const Deadline d("stream_pty_lost, stream_tcp_lost", 120);
      bench::StreamFigures(printAll, 30.0, pty, tcp);
    }
  }
  if (want({"stream_tcp_max_lossless_per_s", "stream_stop_ms"})) {
    const Deadline d("stream_tcp_max_lossless_per_s, stream_stop_ms", 120);
    bench::StreamSearchFigures(printAll);
  }
  if (want({"go_cpu_percent"})) {
    const Deadline d("go_cpu_percent", 60);
    bench::GoFigures(printAll);
  }
  if (want({"timed_interval_error_ms_mean", "timed_interval_error_ms_worst"})) {
    const Deadline d("timed_interval_error_ms", 120);
    bench::TimedIntervalFigures(printAll, 60);
  }
  }
  if (!order.empty()) printNow("rounds", rounds);
  for (const std::string& name : order) printNow(name.c_str(), Median(samples[name]));

  // Prints at once, without a median, because these figures have a single sample.
  auto printSoak = [&](const std::string& name, double value) { printNow(name.c_str(), value); };
  // Once each, outside the rounds: a minute of watch, and a minute with the broker restarted.
  if (want({"publish_lost", "publish_cpu_percent_per_sensor", "publish_latency_p99_ms",
            "publish_broker_restart_lost"})) {
    const Deadline d("publish_lost", 300);
    bench::PublishFigures(printSoak, OVANTIS_CLI, 60.0,
                          wanted.empty() || wanted.count("publish_broker_restart_lost") > 0);
  }
  if (want({"soak_stream_lost", "soak_peak_rss_kib", "soak_graph_points", "soak_rss_growth_percent",
            "soak_open_files_growth"})) {
    // Two runs of 600 s take 1 200 s, which leaves 300 s for connecting and winding up.
    const Deadline d("soak_rss_growth_percent", 1500);
    bench::SoakFigures(printSoak, 600.0);
  }
  CloseRunTime();
  return 0;
}
