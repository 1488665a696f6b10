// ovantis-cli watch: several sensors in one process, each on a link of its own, each streaming at
// its full rate into its own record file and, optionally, to an MQTT broker.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "cli.h"
#include "mqtt.h"
#include "platform/runtime/pump.h"
#include "platform/runtime/services.h"
#include "platform/transport/serial.h"
#include "recorder/record_file.h"
#include "recorder/recording_session.h"
#include "setup/setup.h"

namespace cli {

namespace {

constexpr double kTick = 1.0 / 30;       // measurements go out in batches of a display's tick
constexpr double kRead = 1.0 / 60;       // the lines are read this often: a frame is stamped at most this late
constexpr double kHealthEvery = 1.0;
constexpr double kSensorRetry = 1.0;     // a sensor that went away is tried again this often
constexpr double kAlarmHysteresis = 5.0;  // % above the alarm's level at which it clears

void Log(const std::string& text) { std::cerr << platform::IsoTimestamp() << " " << text << std::endl; }

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// One sensor: its link, its recording, its messages.
class WatchedSensor final : public sensorlink::LinkObserver, public recorder::RecordingObserver {
 public:
  // `stopping` turns true when watch is asked to end.
  WatchedSensor(std::string name, std::string address, int comPort, const Options& o, const bool& stopping)
      : stopping_(stopping), name_(std::move(name)), address_(std::move(address)), link_(this), session_(link_), o_(o) {
    auto& s = link_.settings;
    if (address_.front() == '/') {
      s.interface = sensorlink::RS232;
      s.comPort = static_cast<std::uint16_t>(comPort);
      s.device = address_;
      s.baudIndex = static_cast<std::uint16_t>(o.baudIndex.value_or(sensorlink::DefaultBaudIndex));
    } else {
      const auto colon = address_.rfind(':');
      s.interface = sensorlink::TCPIP;
      s.serverName = address_.substr(0, colon);
      s.tcpPortText = address_.substr(colon + 1);
    }
    if (o.timeout > 0) link_.replyTimeout = link_.identifyTcpReplyTimeout = o.timeout;
    topic_ = o.prefix + "/" + name_ + "/";
    file_ = o.recordDir.empty() ? std::filesystem::path("/dev/null") : o.recordDir / (name_ + ".dat");
  }
  ~WatchedSensor() override { link_.Close(); }

  const std::string& name() const { return name_; }
  const std::string& address() const { return address_; }
  MqttPublisher* mqtt() { return mqtt_.get(); }
  std::string StatusTopic() const { return topic_ + "status"; }

  bool OpenMqtt(const MqttSettings& settings, const std::string& clientId, std::string& error) {
    mqtt_ = std::make_unique<MqttPublisher>();
    return mqtt_->Open(settings, clientId, StatusTopic(), "{\"state\": \"offline\"}", error);
  }

  // Connects and starts the stream; false when the sensor cannot be reached or another answers.
  bool Start() {
    const sensorlink::Outcome connected = link_.ConnectSensor();
    if (connected != sensorlink::Outcome::Ok) {
      NoteDown(connected == sensorlink::Outcome::NotOpen ? "cannot open " + address_ + (openReason_.empty() ? "" : ": " + openReason_)
                                        : "no answer from " + address_ + " (" + lastStatus_ + ")");
      link_.Disconnect();
      return false;
    }
    // A sensor is known by the USB serial number behind its device where there is one, else by
    // its identification text: the same sensor on another port name is still the same.
    const std::string id = setup::WithoutTrailingBlanks(link_.IdentificationString());
    const std::string usb = link_.settings.interface == sensorlink::RS232 ? platform::UsbSerialNumber(address_) : "";
    const std::string identity = usb.empty() ? id : "USB serial number " + usb;
    if (identity_.empty()) identity_ = identity;
    if (identity != identity_) {
      NoteDown("another sensor answers at " + address_ + ": " + identity + " (waiting for " + identity_ + ")");
      link_.Disconnect();
      return false;
    }
    identification_ = id;
    if (o_.recordDir.empty() || !std::filesystem::exists(file_)) recorder::WriteRecordHeader(file_);
    if (!session_.Start({recorder::RecordMode::Triggered, 0, 0, file_})) {
      NoteDown("the link was busy");
      return false;
    }
    recording_ = true;
    if (downSince_ >= 0) {
      Log(name_ + ": " + identity_ + " back after " + Number(platform::Timer() - downSince_) + " s");
      gap_ = platform::Timer() - downSince_;
    } else {
      Log(name_ + ": " + identity_ + " at " + address_ + ", recording" +
          (o_.recordDir.empty() ? "" : " to " + file_.string()));
    }
    downSince_ = -1;
    downReason_.clear();
    PublishStatus();
    return true;
  }

  // Reads what arrived; a sensor that went away is tried again now and then.
  void Step(double now) {
    if (recording_) {
      // One time stamp for the frames one pass reads: they were read together, and the clock
      // is not read (nor the time zone looked up) for every frame.
      readAt_ = platform::IsoTimestamp();
      if (session_.Poll(*this)) return;
      recording_ = false;
      TakeCounts();
      if (stopping_) return;
      NoteDown(link_.tcpConnected == 0 && link_.settings.interface == sensorlink::TCPIP
                   ? "the sensor closed the connection"
                   : "the link to the sensor was lost (" + lastStatus_ + ")");
      link_.Close();
      retryAt_ = now + kSensorRetry;
      return;
    }
    if (stopping_ || now < retryAt_) return;
    retryAt_ = now + kSensorRetry;
    // A device that is not there is not opened; a link attempt would only wait.
    if (link_.settings.interface == sensorlink::RS232 && !std::filesystem::exists(address_)) return;
    Start();
  }

  // The run ends: what is held is recorded.
  void Finish() {
    stopped_ = true;
    link_.Stop();
    readAt_ = platform::IsoTimestamp();
    while (recording_ && session_.Poll(*this)) platform::ProcessSystemEvents();
    if (recording_) TakeCounts();
    recording_ = false;
  }

  void PublishBatch() {
    if (!mqtt_ || batch_.empty()) return;
    Publish("measurement", "{\"run\": \"" + run_ + "\", \"frames\": [" + batch_ + "]}", false);
    batch_.clear();
  }

  void PublishHealth() {
    const auto lost = LostSoFar();
    const char* link = recording_ ? "up" : stopped_ ? "stopped" : "lost";
    std::string health = "{\"time\": \"" + platform::IsoTimestamp() + "\", \"link\": \"" + link +
                         "\", \"frames\": " + std::to_string(n_) +
                         ", \"frames_lost\": " + std::to_string(lost.most) +
                         ", \"frames_lost_for_certain\": " + std::to_string(lost.least) +
                         ", \"switches\": " + std::to_string(switches_);
    if (second_.samples > 0) {
      health += ", \"reserve_raw\": " + std::to_string(second_.last.raw) + ", \"reserve_percent\": " +
                (second_.last.percent ? Number(*second_.last.percent) : "null");
      health += ", \"chatter\": " + setup::JsonString(monitor::ChatterWarning(second_));
    }
    if (mqtt_)
      health += ", \"messages_kept\": " + std::to_string(mqtt_->Pending()) +
                ", \"messages_dropped\": " + std::to_string(mqtt_->Dropped()) +
                ", \"store_bound\": " + std::to_string(mqtt_->storeBound());
    health += "}";
    Publish("health", health, false);
    Alarm();
    second_ = {};
  }

  // A new connection to the broker: the retained status again.
  void OnBrokerEvents(double now) {
    if (!mqtt_) return;
    mqtt_->RetryIfDue(now);
    const auto state = mqtt_->state();
    if (mqtt_->TakeConnected()) {
      Log(name_ + ": broker " + o_.mqttHost + ":" + std::to_string(o_.mqttPort) + " connected" +
          (mqtt_->Pending() > 0 ? ", " + std::to_string(mqtt_->Pending()) + " kept messages going out" : ""));
      PublishStatus();
    } else if (state != brokerState_ && state == MqttPublisher::State::Away) {
      Log(name_ + ": broker away (" + mqtt_->reason() + "); messages are kept and the broker is tried again");
    }
    brokerState_ = state;
    if (mqtt_->Dropped() != droppedSaid_) {
      Log(name_ + ": " + std::to_string(mqtt_->Dropped() - droppedSaid_) + " messages dropped: the store of " +
          std::to_string(mqtt_->storeBound()) + " messages waiting for the broker is full");
      droppedSaid_ = mqtt_->Dropped();
    }
  }

  void PublishOffline() {
    if (mqtt_) Publish("status", "{\"state\": \"offline\", \"time\": \"" + platform::IsoTimestamp() + "\"}", true);
  }

  recorder::RecordCounts Totals() const { return totals_; }

  // RecordingObserver: a frame is in the MeasurementBlock.
  void Measured() override {
    const auto& m = link_.measurement;
    ++n_;
    if (mqtt_) {
      if (!batch_.empty()) batch_ += ", ";
      batch_ += "{\"n\": " + std::to_string(n_) + ", \"time\": \"" + readAt_ +
                "\", \"raw\": " + std::to_string(m[sensorlink::M_RAW]) + ", \"temp\": " +
                std::to_string(m[sensorlink::M_TEMP]) + ", \"ref\": " + std::to_string(m[sensorlink::M_REF]) +
                ", \"output\": " + std::to_string(m[sensorlink::M_OUTPUT]) + "}";
    }
    const auto& p = link_.parameters;
    const long before = second_.switches;
    monitor::WatchSwitching(second_, m[sensorlink::M_RAW], m[sensorlink::M_REF], m[sensorlink::M_OUTPUT],
                            platform::Timer(), monitor::ThresholdSettingsOf(p));
    switches_ += second_.switches - before;
  }

  // LinkObserver.
  void Status(const std::string& text) override { lastStatus_ = text; }
  void OpenFailureReason(const std::string& reason) override { openReason_ = reason; }

  std::string run_;  // when this watch started: with n, what tells a message sent twice

 private:
  void Publish(const std::string& leaf, const std::string& payload, bool retained) {
    if (mqtt_) mqtt_->Publish(topic_ + leaf, payload, retained);
  }

  void PublishStatus() {
    if (!mqtt_) return;
    std::string status = "{\"state\": \"" + std::string(recording_ ? "online" : "sensor lost") + "\", \"time\": \"" +
                         platform::IsoTimestamp() + "\", \"address\": " + setup::JsonString(address_);
    if (!identification_.empty()) status += ", \"identification\": " + setup::JsonString(identification_);
    if (!recording_ && !downReason_.empty()) status += ", \"reason\": " + setup::JsonString(downReason_);
    if (recording_ && gap_ > 0) status += ", \"gap_s\": " + Number(gap_);
    Publish("status", status + "}", true);
  }

  void NoteDown(const std::string& why) {
    if (why != downReason_) Log(name_ + ": " + why);
    const bool news = downSince_ < 0 || why != downReason_;
    if (downSince_ < 0) downSince_ = platform::Timer();
    downReason_ = why;
    if (news) PublishStatus();
  }

  void TakeCounts() {
    const auto& c = session_.counts();
    totals_.written += c.written;
    totals_.notWritten += c.notWritten;
    totals_.framesLost.least += c.framesLost.least;
    totals_.framesLost.most += c.framesLost.most;
  }

  sensorlink::FrameLoss LostSoFar() const {
    auto lost = totals_.framesLost;
    if (recording_) {
      lost.least += session_.counts().framesLost.least;
      lost.most += session_.counts().framesLost.most;
    }
    return lost;
  }

  // Raised when the smallest reserve on REF's side in the last second fell below the level,
  // cleared once it is back above the level and its hysteresis; a second without such a sample
  // changes nothing.
  void Alarm() {
    if (!o_.alarmBelow || !second_.closestOnRefSide || !second_.closestOnRefSide->percent) return;
    const double reserve = *second_.closestOnRefSide->percent;
    const bool raise = !alarmed_ && reserve < *o_.alarmBelow;
    const bool clear = alarmed_ && reserve > *o_.alarmBelow + kAlarmHysteresis;
    if (!raise && !clear) return;
    alarmed_ = raise;
    Log(name_ + ": alarm " + (raise ? "raised" : "cleared") + ", reserve " + Number(reserve) + " %");
    Publish("alarm",
            "{\"alarm\": " + std::string(raise ? "true" : "false") + ", \"time\": \"" + platform::IsoTimestamp() +
                "\", \"reserve_percent\": " + Number(reserve) + ", \"below\": " + Number(*o_.alarmBelow) + "}",
            true);
  }

  const bool& stopping_;
  std::string name_, address_, topic_;
  std::filesystem::path file_;
  sensorlink::SensorLink link_;
  recorder::RecordingSession session_;
  const Options& o_;
  std::unique_ptr<MqttPublisher> mqtt_;
  MqttPublisher::State brokerState_ = MqttPublisher::State::Connecting;
  long droppedSaid_ = 0;

  std::string identity_;        // what tells the sensor first found at the address from others
  std::string identification_;  // its identification text
  bool recording_ = false;
  bool stopped_ = false;  // watch is ending
  double downSince_ = -1, gap_ = 0, retryAt_ = 0;
  std::string downReason_, lastStatus_, openReason_;

  long n_ = 0;  // frames taken in this watch's run: the number of the latest
  std::string readAt_;  // when the frames of the current pass were read
  long switches_ = 0;
  std::string batch_;
  monitor::SwitchingWatch second_;  // the figures of the current second
  bool alarmed_ = false;
  recorder::RecordCounts totals_;  // counts of the runs that ended
};

// [NAME=]ADDRESS into its name and address; the name from the address when not given.
bool SplitSensor(const std::string& operand, std::string& name, std::string& address, std::string& error) {
  const auto eq = operand.find('=');
  address = eq == std::string::npos ? operand : operand.substr(eq + 1);
  if (address.empty()) {
    error = "'" + operand + "' names no sensor";
    return false;
  }
  if (address.front() != '/') {
    const auto colon = address.rfind(':');
    const std::string port = colon == std::string::npos ? "" : address.substr(colon + 1);
    if (colon == 0 || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stol(port) < 1 || std::stol(port) > 65535) {
      error = "'" + address + "' is neither a device path nor HOST:PORT with a port from 1 to 65535";
      return false;
    }
  }
  name = eq != std::string::npos ? operand.substr(0, eq)
         : address.front() == '/' ? std::filesystem::path(address).filename().string()
                                  : address.substr(0, address.rfind(':')) + "_" + address.substr(address.rfind(':') + 1);
  name = TopicLevel(name);
  if (name.empty()) {
    error = "'" + operand + "' gives an empty name";
    return false;
  }
  return true;
}

// Only one watch drives a sensor: a lock per address, released when the process ends however it
// ends. False with the holder's process number.
bool LockSensor(const std::string& address, std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::filesystem::path dir = runtime && *runtime ? runtime : "/tmp";
  const std::filesystem::path lock = dir / ("ovantis-watch-" + std::to_string(getuid()) + "-" +
                                            TopicLevel(address).substr(0, 200) + ".lock");
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "cannot lock " + lock.string() + ": " + std::strerror(errno);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char holder[32] = {};
    const ssize_t n = pread(fd, holder, sizeof holder - 1, 0);
    error = "another watch drives " + address + (n > 0 ? " (process " + std::string(holder, static_cast<std::size_t>(n)) + ")" : "");
    close(fd);
    return false;
  }
  const std::string pid = std::to_string(getpid());
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The lock holds without the process number in it.
  }
  return true;  // the descriptor stays open for the process's life
}

// The broker's user and password: from a file only its owner can read, or from the environment.
bool ReadCredentials(const Options& o, std::string& user, std::string& password, std::string& error) {
  if (o.credentials.empty()) {
    const char* u = std::getenv("OVANTIS_MQTT_USER");
    const char* p = std::getenv("OVANTIS_MQTT_PASSWORD");
    user = u ? u : "";
    password = p ? p : "";
    return true;
  }
  const std::string file = o.credentials.string();
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) {
    error = "the credentials file cannot be read: " + file + ": " + std::strerror(errno);
    return false;
  }
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = "the credentials file " + file + " can be read by others; make it readable by its owner only (chmod 600)";
    return false;
  }
  std::ifstream in(o.credentials);
  std::string line;
  if (!in || !std::getline(in, line)) {
    error = "the credentials file cannot be read: " + file;
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const auto colon = line.find(':');
  if (colon == std::string::npos || colon == 0) {
    error = "the credentials file holds no USER:PASSWORD line: " + file;
    return false;
  }
  user = line.substr(0, colon);
  password = line.substr(colon + 1);
  return true;
}

std::filesystem::path DefaultStore() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  const std::filesystem::path base = state && *state ? std::filesystem::path(state)
                                     : home && *home ? std::filesystem::path(home) / ".local" / "state"
                                                     : std::filesystem::path("/var/tmp");
  return base / "ovantis" / "mqtt";
}

int Fail(int code, const std::string& text) {
  std::cerr << "ovantis-cli: " << text << "\n";
  return code;
}

}  // namespace

int Watch(const Options& o) {
  // Every check that needs no sensor first: a wrong option costs no connection.
  std::vector<std::pair<std::string, std::string>> named;
  for (const std::string& operand : o.sensors) {
    std::string name, address, error;
    if (!SplitSensor(operand, name, address, error)) return Fail(EXIT_USAGE, "watch: " + error);
    for (const auto& [n, a] : named) {
      if (n == name) return Fail(EXIT_USAGE, "watch: two sensors are named " + name + "; give NAME= to tell them apart");
      if (a == address) return Fail(EXIT_USAGE, "watch: " + address + " is given twice");
    }
    named.emplace_back(name, address);
  }
  if (named.size() > 48) return Fail(EXIT_USAGE, "watch: at most 48 sensors");
  MqttSettings mqtt;
  if (!o.mqttHost.empty()) {
    std::string error;
    if (!ReadCredentials(o, mqtt.user, mqtt.password, error)) return Fail(EXIT_FILE, error);
    if (!o.caFile.empty() && access(o.caFile.c_str(), R_OK) != 0)
      return Fail(EXIT_FILE, "the CA file cannot be read: " + o.caFile.string() + ": " + std::strerror(errno));
    mqtt.host = o.mqttHost;
    mqtt.port = o.mqttPort;
    mqtt.caFile = o.caFile;
    mqtt.store = o.store.empty() ? DefaultStore() : o.store;
    std::error_code ec;
    std::filesystem::create_directories(mqtt.store, ec);
    if (!platform::DirectoryWritable(mqtt.store))
      return Fail(EXIT_FILE, "the message store cannot be written: " + mqtt.store.string());
  }
  if (!o.recordDir.empty() && !platform::DirectoryWritable(o.recordDir))
    return Fail(EXIT_FILE, "the record folder cannot be written: " + o.recordDir.string());
  for (const auto& [name, address] : named) {
    std::string error;
    if (!LockSensor(address, error)) return Fail(EXIT_NO_LINK, "watch: " + error);
  }

  bool stopping = false;
  platform::StopOnInterrupt([&stopping] { stopping = true; });
  std::vector<std::unique_ptr<WatchedSensor>> sensors;
  const std::string run = platform::IsoTimestamp();
  int comPort = 0;
  for (const auto& [name, address] : named)
    sensors.push_back(std::make_unique<WatchedSensor>(name, address, address.front() == '/' ? ++comPort : 0, o, stopping));
  for (auto& s : sensors) s->run_ = run;

  // The broker first: one that refuses (a wrong password, say) ends watch before any sensor is
  // touched; one that cannot be reached is tried again while the sensors run.
  if (!o.mqttHost.empty()) {
    for (auto& s : sensors) {
      std::string error;
      // One client a sensor, so that each sensor's status has its own last will.
      const std::string clientId = "ovantis-" + TopicLevel(o.prefix) + "-" + s->name();
      if (!s->OpenMqtt(mqtt, clientId.substr(0, 200), error)) return Fail(EXIT_FILE, error);
    }
    const double deadline = platform::Timer() + 5.0;
    for (auto& s : sensors) {
      while (s->mqtt()->state() == MqttPublisher::State::Connecting && platform::Timer() < deadline && !stopping)
        platform::PumpFor(0.02);
      if (s->mqtt()->state() == MqttPublisher::State::Refused)
        return Fail(EXIT_NO_LINK, "the broker " + o.mqttHost + ":" + std::to_string(o.mqttPort) +
                                      " refused the connection: " + s->mqtt()->reason());
    }
  }

  for (auto& s : sensors) s->Start();
  double nextTick = platform::Timer() + kTick, nextHealth = platform::Timer() + kHealthEvery;
  while (!stopping) {
    const double now = platform::Timer();
    for (auto& s : sensors) s->Step(now);
    if (now >= nextTick) {
      for (auto& s : sensors) s->PublishBatch();
      nextTick = now + kTick;
    }
    if (now >= nextHealth) {
      for (auto& s : sensors) s->PublishHealth();
      nextHealth += kHealthEvery;
      if (nextHealth < now) nextHealth = now + kHealthEvery;
    }
    for (auto& s : sensors) s->OnBrokerEvents(now);
    // Woken a few times a tick, not once a frame: what arrived meanwhile waits in the system's
    // buffers (far more than a fast stream sends in this time) and is read in one pass.
    const double wake = std::min({nextTick, nextHealth, now + kRead});
    if (const double rest = wake - platform::Timer(); rest > 0)
      std::this_thread::sleep_for(std::chrono::duration<double>(rest));
    platform::ProcessSystemEventsUntil(platform::Timer());
  }

  Log("stopping");
  for (auto& s : sensors) {
    s->Finish();
    s->PublishBatch();
    s->PublishHealth();
    s->PublishOffline();
    const auto t = s->Totals();
    Log(s->name() + ": " + std::to_string(t.written) + " lines written, " + std::to_string(t.notWritten) +
        " not written, " + std::to_string(t.framesLost.most) + " frames dropped");
  }
  for (auto& s : sensors)
    if (s->mqtt()) {
      s->mqtt()->Close(5.0);
      if (const int kept = s->mqtt()->Pending(); kept > 0)
        Log(s->name() + ": " + std::to_string(kept) + " messages kept for the broker; the next watch sends them");
    }
  return EXIT_OK;
}

}  // namespace cli
