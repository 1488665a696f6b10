// ovantis-cli watch against a real broker: four simulated sensors streaming numbered frames, a
// subscriber in this process that notes when each frame reached it, the broker stopped for a while
// in one of the runs.
#include <MQTTClient.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_bench.h"
#include "broker.h"
#include "simulator.h"

namespace bench {

namespace {

constexpr int kSensors = 4;
constexpr int kRate = 320;

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// A sensor's name in watch and in its record file's name (built by appending: GCC 12 at -O2 takes
// "s" + std::string for an overlapping copy).
std::string SensorName(int i) { return std::string("s").append(std::to_string(i)); }

// Receives every measurement; a frame's latency is from its time stamp (when watch took it off
// the line) to its arrival here, both on this machine's clock.
class Subscriber {
 public:
  explicit Subscriber(int port) {
    const std::string uri = "tcp://127.0.0.1:" + std::to_string(port);
    MQTTClient_create(&client_, uri.c_str(), "bench-subscriber", MQTTCLIENT_PERSISTENCE_NONE, nullptr);
    MQTTClient_setCallbacks(client_, this, nullptr, Arrived, nullptr);
  }
  ~Subscriber() {
    MQTTClient_disconnect(client_, 1000);
    MQTTClient_destroy(&client_);
  }
  // Connects (again) when not connected; the broker keeps the session and what came meanwhile.
  void KeepConnected() {
    if (MQTTClient_isConnected(client_)) return;
    MQTTClient_connectOptions o = MQTTClient_connectOptions_initializer;
    o.cleansession = 0;
    o.keepAliveInterval = 10;
    if (MQTTClient_connect(client_, &o) == MQTTCLIENT_SUCCESS) MQTTClient_subscribe(client_, "bench/#", 1);
  }
  long Frames() {
    std::lock_guard lock(mutex_);
    return static_cast<long>(seen_.size());
  }
  std::vector<double> Latencies() {
    std::lock_guard lock(mutex_);
    return latencies_;
  }

 private:
  static int Arrived(void* context, char* topic, int, MQTTClient_message* m) {
    auto* self = static_cast<Subscriber*>(context);
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
    const std::string t = topic;
    if (t.size() > 12 && t.compare(t.size() - 12, 12, "/measurement") == 0) {
      const QJsonObject batch =
          QJsonDocument::fromJson(QByteArray(static_cast<const char*>(m->payload), m->payloadlen)).object();
      const std::string run = batch["run"].toString().toStdString();
      std::lock_guard lock(self->mutex_);
      for (const auto& f : batch["frames"].toArray()) {
        const QJsonObject o = f.toObject();
        if (!self->seen_.insert({t + run, o["n"].toInteger()}).second) continue;
        const QDateTime time = QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs);
        self->latencies_.push_back(now - static_cast<double>(time.toMSecsSinceEpoch()));
      }
    }
    MQTTClient_freeMessage(&m);
    MQTTClient_free(topic);
    return 1;
  }
  MQTTClient client_ = nullptr;
  std::mutex mutex_;
  std::set<std::pair<std::string, long>> seen_;
  std::vector<double> latencies_;
};

struct PublishRun {
  long lost = 0;
  double cpuPercentPerSensor = 0;
  double latencyP99Ms = 0;
};

// Frames the sensors sent while watch ran, as their numbers (TEMP) in the record files tell.
long FramesSent(const std::filesystem::path& dir) {
  long sent = 0;
  for (int i = 0; i < kSensors; ++i) {
    std::ifstream in(dir / (SensorName(i) + ".dat"));
    long first = -1, last = -1;
    for (std::string line; std::getline(in, line);) {
      const auto tab = line.rfind('\t', line.size() - 2);
      if (line.rfind("DATE", 0) == 0 || tab == std::string::npos) continue;
      const long tag = std::atol(line.c_str() + tab + 1);
      if (first < 0) first = tag;
      last = tag;
    }
    if (first >= 0) sent += last - first + 1;
  }
  return sent;
}

PublishRun RunWatch(const std::string& cli, double seconds, bool restartBroker) {
  const testsupport::TempDir dir;
  std::vector<std::unique_ptr<sim::Simulator>> sensors;
  std::vector<std::string> args{cli, "watch", "--record", dir.path().string(), "--store", (dir / "store").string()};
  testsupport::Broker broker;
  if (!broker.Start()) return {-1, 0, 0};
  args.insert(args.end(), {"--mqtt", "127.0.0.1:" + std::to_string(broker.port()), "--prefix", "bench"});
  for (int i = 0; i < kSensors; ++i) {
    sim::Options options;
    options.tcpPort = 0;
    options.memoryLog = false;
    auto s = std::make_unique<sim::Simulator>(options);
    std::string error;
    if (!s->start(error)) return {-1, 0, 0};
    s->withCore([](sim::SensorCore& c) {
      c.tagFrames = true;
      c.setStreamRate(kRate);
    });
    args.push_back(SensorName(i).append("=127.0.0.1:").append(std::to_string(s->tcpPort())));
    sensors.push_back(std::move(s));
  }
  Subscriber subscriber(broker.port());
  subscriber.KeepConnected();
  const pid_t watch = testsupport::StartProcess(args, dir);
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  bool stopped = false, restarted = false;
  while (elapsed() < seconds) {
    if (restartBroker && !stopped && elapsed() > seconds / 3) {
      broker.Stop();
      stopped = true;
    }
    if (stopped && !restarted && elapsed() > seconds / 3 + 10) {
      broker.Start();
      restarted = true;
    }
    subscriber.KeepConnected();
    Sleep(0.1);
  }
  kill(watch, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(watch, &status, 0, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const long sent = FramesSent(dir.path());
  // What the broker still holds comes within a bounded wait: until nothing new for 3 s, 60 s at most.
  long received = -1;
  for (int quiet = 0, waited = 0; quiet < 30 && waited < 600; ++waited) {
    subscriber.KeepConnected();
    const long now = subscriber.Frames();
    quiet = now == received ? quiet + 1 : 0;
    received = now;
    Sleep(0.1);
  }
  std::vector<double> latencies = subscriber.Latencies();
  std::sort(latencies.begin(), latencies.end());
  PublishRun r;
  r.lost = sent - received;
  r.cpuPercentPerSensor = 100.0 * cpu / seconds / kSensors;
  r.latencyP99Ms = latencies.empty() ? -1 : latencies[latencies.size() * 99 / 100];
  return r;
}

}  // namespace

void PublishFigures(const std::function<void(const std::string&, double)>& print, const std::string& cli,
                    double seconds, bool withRestart) {
  const PublishRun plain = RunWatch(cli, seconds, false);
  print("publish_lost", static_cast<double>(plain.lost));
  print("publish_cpu_percent_per_sensor", plain.cpuPercentPerSensor);
  print("publish_latency_p99_ms", plain.latencyP99Ms);
  if (withRestart) print("publish_broker_restart_lost", static_cast<double>(RunWatch(cli, seconds, true).lost));
}

}  // namespace bench
