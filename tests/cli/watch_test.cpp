// ovantis-cli watch as a service runs it: a child process driving simulated sensors, publishing to
// a real broker started by the test, checked against what a subscriber received and against the
// frames the sensors numbered (TEMP carries each streamed frame's number).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <set>

#include "broker.h"
#include "cli_process.h"
#include "sim_start.h"
#include "stream_check.h"
#include "temp_dir.h"

namespace {

using namespace testsupport;

// Handed to watch with --prefix and compared as part of the full topic by the helpers below, so a
// message under another root counts as not received.
constexpr const char* kPrefix = "plant/line1";

// A frame as published. run tells one watch process from the next and n counts within it; temp
// holds the sensor's own number, an independent witness that no frame is missing or swapped.
struct Frame {
  std::string run;
  long n = 0;
  int raw = 0, temp = 0;
};

// Makes no check of its own: a payload that is no JSON object gives an empty one, whose fields
// read as 0, false or an empty string. Bad payloads have to show in the callers' comparisons.
QJsonObject Json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

// A sensor's frames as the subscriber received them, in order, repeats included.
std::vector<Frame> Received(const Subscriber& sub, const std::string& sensor) {
  // One message carries a batch of frames under a single run, so the run is copied into each
  // frame.
  std::vector<Frame> frames;
  for (const auto& [topic, payload] : sub.Messages()) {
    if (topic != std::string(kPrefix) + "/" + sensor + "/measurement") continue;
    const QJsonObject batch = Json(payload);
    for (const auto& f : batch["frames"].toArray()) {
      const QJsonObject o = f.toObject();
      frames.push_back({batch["run"].toString().toStdString(), o["n"].toInteger(), o["raw"].toInt(), o["temp"].toInt()});
    }
  }
  return frames;
}

// The frames once each: a repeat must be the same frame again (same run and n, same values), and
// the first showings come in the order of the frames' numbers.
std::vector<Frame> OnceEach(const std::vector<Frame>& frames) {
  // Keeps the order of first arrival: frames 1, 2, 1, 3 of one run give 1, 2, 3. The callers
  // compare the result position by position with the record file, and that is where a wrong order
  // shows.
  std::vector<Frame> once;
  std::map<std::pair<std::string, long>, Frame> seen;
  for (const Frame& f : frames) {
    // n starts at 1 in each run, so by the number alone the second run's frames would pass for
    // repeats of the first's.
    const auto key = std::make_pair(f.run, f.n);
    if (const auto it = seen.find(key); it != seen.end()) {
      EXPECT_EQ(it->second.raw, f.raw) << "frame " << f.n << " sent twice with other values";
      EXPECT_EQ(it->second.temp, f.temp) << "frame " << f.n << " sent twice with other values";
      continue;
    }
    seen.emplace(key, f);
    once.push_back(f);
  }
  return once;
}

// Repeated states are kept as they came; a caller interested in changes folds them itself.
std::vector<std::string> Statuses(const Subscriber& sub, const std::string& sensor) {
  std::vector<std::string> states;
  for (const auto& [topic, payload] : sub.Messages())
    if (topic == std::string(kPrefix) + "/" + sensor + "/status")
      states.push_back(Json(payload)["state"].toString().toStdString());
  return states;
}

// The comparison binds tighter than +=, so a matching topic adds 1. The count includes the
// messages received before the call, which matters to callers that wait for a number.
int Count(const Subscriber& sub, const std::string& topic) {
  int n = 0;
  for (const auto& [t, payload] : sub.Messages()) n += t == std::string(kPrefix) + "/" + topic;
  return n;
}

// A constant RAW makes a frame from another sensor give itself away, and tagFrames has the sensor
// number its frames in TEMP. The tests call this before watch starts, so the numbering holds from
// the first frame.
void Prepare(sim::Simulator& simulator, std::uint16_t raw, const std::string& identification = "") {
  simulator.withCore([&](sim::SensorCore& core) {
    core.tagFrames = true;
    core.setStreamRate(320);
    ASSERT_TRUE(core.setSignal(std::to_string(raw)));
    if (!identification.empty()) {
      core.identification = identification;
      // The identification is brought to 36 characters: a shorter text is filled up with blanks, a
      // longer one would be cut.
      core.identification.resize(36, ' ');
    }
  });
}

// The record files and the store of undelivered messages live in dir, which the watches of one
// test share; that is how a second watch finds what the first one left. What a watch prints goes
// to a directory chosen by the caller, so Says does not find the words of an earlier process.
class Watch : public ::testing::Test {
 protected:
  // ovantis-cli watch with these sensors, publishing to `broker`; its streams go to `out`.
  pid_t StartWatch(const TempDir& out, const Broker& broker, const std::vector<std::string>& sensors,
                   std::vector<std::string> more = {}) {
    std::vector<std::string> args{"watch", "--record", dir.path().string(), "--mqtt",
                                  "127.0.0.1:" + std::to_string(broker.port()), "--prefix", kPrefix,
                                  "--store", (dir / "store").string(), "--baud", "115200"};
    // Further options go in before the sensors, which carry no option name and come last.
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), sensors.begin(), sensors.end());
    return Start(args, out);
  }
  // Searches the whole of standard error so far, so text printed before the call counts too. Two
  // calls in a row therefore do not prove the order of their messages.
  static bool Says(const TempDir& out, const std::string& text, double seconds = 15) {
    return WaitFor([&] { return out.read("stderr").find(text) != std::string::npos; }, seconds);
  }
  // SIGTERM asks watch for a clean end, for which the tests expect status 0. The record file and
  // the counts are final once Finish has returned.
  static CliResult Stop(pid_t pid, const TempDir& out) {
    kill(pid, SIGTERM);
    return Finish(pid, out);
  }
  // Reads the file anew at each call, so while a watch runs two calls can give different lengths.
  std::vector<RecordLine> Recorded(const std::string& sensor) { return RecordLines(dir.read(sensor + ".dat")); }

  // Every frame recorded was published once at least, in order, and is the sensor's own.
  void ExpectPublishedAsRecorded(const Subscriber& sub, const std::string& sensor, int raw) {
    // The watch must have stopped by now, or the file would grow past what is compared here.
    const auto lines = Recorded(sensor);
    // An empty or tiny record would pass the loop below with next to nothing tested.
    ASSERT_GT(lines.size(), 100u) << sensor;
    std::vector<Frame> once;
    // The outcome of the wait is not looked at: once keeps what the last poll found, and the size
    // check after it reports both numbers. Waiting for at least as many and then asking for
    // equality also catches frames that were published but not recorded.
    WaitFor([&] { return (once = OnceEach(Received(sub, sensor))).size() >= lines.size(); }, 20);
    ASSERT_EQ(once.size(), lines.size()) << sensor;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(sensor + " frame " + std::to_string(i + 1));
      // Fatal, so that one slip does not print a failure for hundreds of frames after it.
      ASSERT_EQ(lines[i].raw, raw) << "nothing crossed";
      ASSERT_EQ(once[i].raw, raw);
      ASSERT_EQ(once[i].temp, lines[i].temp) << "the same frame in the file and on the broker";
    }
  }

  TempDir dir;
};

TEST_F(Watch, TwoSensorsAreRecordedAndPublishedFrameByFrame) {
  // One watch drives both sensors, one over a pseudo-terminal and one over TCP. Their RAW values
  // differ, so a frame filed under the wrong name is noticed.
  auto serial = StartSimulator();
  auto tcp = StartSimulator();
  ASSERT_TRUE(serial && tcp);
  Prepare(*serial, 1000);
  Prepare(*tcp, 3000);
  Broker broker;
  ASSERT_TRUE(broker.Start());
  // Subscribed before watch starts, so that the first status, online, is not missed.
  Subscriber sub(broker, kPrefix);
  ASSERT_TRUE(sub.Ready());

  TempDir out;
  const pid_t watch = StartWatch(out, broker, {"in=" + serial->ptyPath(), "127.0.0.1:" + std::to_string(tcp->tcpPort())});
  // A sensor given without a name is named after its address, with _ for the colon. The name
  // serves as file name and as topic level.
  const std::string tcpName = "127.0.0.1_" + std::to_string(tcp->tcpPort());
  ASSERT_TRUE(Says(out, "in: OVANTIS SIM SENSOR")) << out.read("stderr");
  ASSERT_TRUE(Says(out, tcpName + ": OVANTIS SIM SENSOR")) << out.read("stderr");
  // Two health messages per this sensor give the run time to collect the hundred frames asked for
  // later.
  ASSERT_TRUE(WaitFor([&] { return Count(sub, tcpName + "/health") >= 2; }, 10));
  const CliResult r = Stop(watch, out);
  EXPECT_EQ(r.status, 0) << r.err;

  ExpectPublishedAsRecorded(sub, "in", 1000);
  ExpectPublishedAsRecorded(sub, tcpName, 3000);
  for (const std::string& sensor : {std::string("in"), tcpName}) {
    // Every frame the sensor numbered, none missing (the stream's numbers start at 1).
    const auto lines = Recorded(sensor);
    // TEMP is the sensor's own number, so line i holding i + 1 rules out a gap, a repeat and a
    // swap at once.
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i].temp, static_cast<int>(i + 1)) << sensor;
    const auto states = Statuses(sub, sensor);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), "online");
    EXPECT_EQ(states.back(), "offline") << "a clean end says so";
    const auto health = sub.Messages();
    // Searched from the back, because the last health message is the one whose count must equal
    // the finished file; earlier ones were sent while frames were still coming.
    const auto last = std::find_if(health.rbegin(), health.rend(),
                                   [&](const auto& m) { return m.first == std::string(kPrefix) + "/" + sensor + "/health"; });
    ASSERT_NE(last, health.rend());
    EXPECT_EQ(Json(last->second)["frames"].toInteger(), static_cast<long>(lines.size()));
    EXPECT_EQ(Json(last->second)["frames_lost"].toInteger(), 0);
    EXPECT_EQ(Json(last->second)["link"].toString().toStdString(), "stopped");
  }
  // The summary on standard error is the third count of the same frames, beside the file and the
  // health message.
  EXPECT_NE(r.err.find("in: " + std::to_string(Recorded("in").size()) + " lines written, 0 not written, 0 frames dropped"),
            std::string::npos)
      << r.err;
}

// The broker goes away for seconds and comes back: what was measured meanwhile is kept and
// delivered, in order, and the record file never paused.
TEST_F(Watch, ABrokerRestartLosesNothing) {
  auto tcp = StartSimulator();
  ASSERT_TRUE(tcp);
  Prepare(*tcp, 2000);
  Broker broker;
  ASSERT_TRUE(broker.Start());
  Subscriber sub(broker, kPrefix);
  ASSERT_TRUE(sub.Ready());
  TempDir out;
  const pid_t watch = StartWatch(out, broker, {"s=127.0.0.1:" + std::to_string(tcp->tcpPort())});
  ASSERT_TRUE(Says(out, "s: OVANTIS SIM SENSOR")) << out.read("stderr");
  // A message has come through, so stopping the broker breaks a working connection and not a first
  // attempt.
  ASSERT_TRUE(WaitFor([&] { return Count(sub, "s/health") >= 1; }, 10));
  broker.Stop();
  ASSERT_TRUE(Says(out, "s: broker away")) << out.read("stderr");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // watch still has the address it was started with, so the broker has to come back on the same
  // port.
  ASSERT_TRUE(broker.Start());
  ASSERT_TRUE(Says(out, "kept messages going out")) << out.read("stderr");
  // The count runs on from before the outage; reaching six shows that publishing goes on after the
  // return.
  ASSERT_TRUE(WaitFor([&] { return Count(sub, "s/health") >= 6; }, 20));
  const CliResult r = Stop(watch, out);
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectPublishedAsRecorded(sub, "s", 2000);
}

// The broker cannot be reached at the start: watch records anyway, keeps the messages on disk
// when it is stopped, and the next watch delivers them before its own.
TEST_F(Watch, MessagesKeptByOneWatchAreDeliveredByTheNext) {
  auto tcp = StartSimulator();
  ASSERT_TRUE(tcp);
  Prepare(*tcp, 2500);
  // Its port can be asked for before the start, so watch can be told where the broker is going to
  // be.
  Broker broker;  // not started yet
  const std::string sensor = "s=127.0.0.1:" + std::to_string(tcp->tcpPort());
  {
    TempDir out;
    const pid_t watch = StartWatch(out, broker, {sensor});
    ASSERT_TRUE(Says(out, "s: OVANTIS SIM SENSOR")) << out.read("stderr");
    ASSERT_TRUE(Says(out, "tried again")) << out.read("stderr");
    // Time to gather more than the hundred frames demanded below.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const CliResult r = Stop(watch, out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("messages kept for the broker; the next watch sends them"), std::string::npos) << r.err;
  }
  // Counted before the second watch appends to the same file, since the checks at the end need the
  // border between the two runs.
  const std::size_t firstRun = Recorded("s").size();
  ASSERT_GT(firstRun, 100u);

  ASSERT_TRUE(broker.Start());
  // Has to be listening before the second watch starts, or the kept messages could go out unheard.
  Subscriber sub(broker, kPrefix);
  ASSERT_TRUE(sub.Ready());
  TempDir out;
  const pid_t watch = StartWatch(out, broker, {sensor});
  ASSERT_TRUE(Says(out, "s: OVANTIS SIM SENSOR")) << out.read("stderr");
  ASSERT_TRUE(WaitFor([&] { return Count(sub, "s/health") >= 4; }, 20));
  const CliResult r = Stop(watch, out);
  EXPECT_EQ(r.status, 0) << r.err;

  // Both runs' frames, each run numbered from 1, the first run's first; the record file goes on.
  const auto lines = Recorded("s");
  std::vector<Frame> once;
  WaitFor([&] { return (once = OnceEach(Received(sub, "s"))).size() >= lines.size(); }, 20);
  ASSERT_EQ(once.size(), lines.size());
  // If both runs had the same name, OnceEach would drop the second run's frame 1 as a repeat of
  // the first's.
  ASSERT_NE(once.front().run, once.back().run);
  for (std::size_t i = 0; i < once.size(); ++i) {
    const bool first = i < firstRun;
    EXPECT_EQ(once[i].run, first ? once.front().run : once.back().run) << i;
    // If the first run had 400 frames, i = 399 must be its n 400 and i = 400 the second run's n 1.
    EXPECT_EQ(once[i].n, static_cast<long>(first ? i + 1 : i + 1 - firstRun)) << i;
    EXPECT_EQ(once[i].temp, lines[i].temp) << i;
  }
}

// A sensor unplugged and plugged in again is taken back by what it is, not by where it is: another
// sensor at its place is not recorded.
TEST_F(Watch, AnUnpluggedSensorIsTakenBackWhenItReturnsAndNoOtherInItsPlace) {
  // A link at a fixed path plays the port the sensor is plugged into; the simulators started below
  // appear there one after another.
  const std::string place = (dir / "port").string();
  auto start = [&](std::uint16_t raw, const std::string& identification) {
    sim::Options options;
    options.pty = true;
    options.ptyLink = place;
    auto s = std::make_unique<sim::Simulator>(options);
    std::string error;
    // Non-fatal, as the lambda returns a value and ASSERT would need it to return nothing.
    EXPECT_TRUE(s->start(error)) << error;
    Prepare(*s, raw, identification);
    return s;
  };
  auto sensor = start(1000, "SENSOR SN 0001");
  Broker broker;
  ASSERT_TRUE(broker.Start());
  Subscriber sub(broker, kPrefix);
  ASSERT_TRUE(sub.Ready());
  TempDir out;
  const pid_t watch = StartWatch(out, broker, {"s=" + place});
  ASSERT_TRUE(Says(out, "s: SENSOR SN 0001 at")) << out.read("stderr");
  // Time to record before the sensor goes. This stretch and the one after its return must together
  // give more than a hundred lines.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  sensor.reset();  // unplugged
  ASSERT_TRUE(Says(out, "s: the link to the sensor was lost")) << out.read("stderr");
  // RAW 2222 marks the stranger: a single recorded frame of it would break the check for 1000 at
  // the end.
  sensor = start(2222, "SENSOR SN 0002");
  ASSERT_TRUE(Says(out, "another sensor answers at " + place + ": SENSOR SN 0002")) << out.read("stderr");
  // Released first, because in the assignment below the new simulator starts before the old one is
  // destroyed, and both use the same path.
  sensor.reset();
  sensor = start(1000, "SENSOR SN 0001");
  ASSERT_TRUE(Says(out, "s: SENSOR SN 0001 back after")) << out.read("stderr");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const CliResult r = Stop(watch, out);
  EXPECT_EQ(r.status, 0) << r.err;

  ExpectPublishedAsRecorded(sub, "s", 1000);
  const auto states = Statuses(sub, "s");
  // The stranger brings no state of its own: the sensor stays lost until SN 0001 answers again.
  // Repeats are folded before the comparison, because a state may be published more than once.
  const std::vector<std::string> expected{"online", "sensor lost", "online", "offline"};
  std::vector<std::string> changes;
  for (const auto& s : states)
    if (changes.empty() || changes.back() != s) changes.push_back(s);
  EXPECT_EQ(changes, expected);
  bool gapSaid = false;
  // A status without gap_s reads as 0 and does not count; one message with a real gap is enough.
  for (const auto& [topic, payload] : sub.Messages())
    gapSaid = gapSaid || (topic == std::string(kPrefix) + "/s/status" && Json(payload)["gap_s"].toDouble() > 0);
  EXPECT_TRUE(gapSaid) << "the gap is published";
}

// The alarm: REF 2000 and the threshold 300 below it, so RAW 1800 is a reserve of 33 %, 1860 one of
// 53 % and 1900 one of 67 %. Below 50 % it is raised; it clears only above 55 %.
TEST_F(Watch, AnAlarmIsRaisedBelowItsLevelAndClearsAboveItsHysteresis) {
  auto tcp = StartSimulator();
  ASSERT_TRUE(tcp);
  Prepare(*tcp, 1900);
  // Replaces the constant signal from Prepare. With the threshold at 1700, 1900 gives 200 / 300 =
  // 66.7 % and no alarm, 1800 gives 33.3 % and raises it, 1860 gives 53.3 % and leaves it raised,
  // and 1900 clears it. The last step is so long that the pattern does not start over during the
  // test.
  tcp->withCore([](sim::SensorCore& core) { ASSERT_TRUE(core.setSignal("1900x640 1800x640 1860x640 1900x100000")); });
  // Between the level and its hysteresis (1860) the alarm stays as it is.
  Broker broker;
  ASSERT_TRUE(broker.Start());
  Subscriber sub(broker, kPrefix);
  ASSERT_TRUE(sub.Ready());
  TempDir out;
  const pid_t watch = StartWatch(out, broker, {"s=127.0.0.1:" + std::to_string(tcp->tcpPort())}, {"--alarm-below", "50"});
  auto alarms = [&] {
    std::vector<bool> raised;
    for (const auto& [topic, payload] : sub.Messages())
      if (topic == std::string(kPrefix) + "/s/alarm") raised.push_back(Json(payload)["alarm"].toBool());
    return raised;
  };
  ASSERT_TRUE(WaitFor([&] { return alarms().size() >= 2; }, 20)) << out.read("stderr");
  // A third message, if one were sent, gets a second to arrive before the list is compared.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(Stop(watch, out).status, 0);
  EXPECT_EQ(alarms(), (std::vector<bool>{true, false})) << "once raised, once cleared, never in between";
  EXPECT_NE(out.read("stderr").find("s: alarm raised, reserve 33.3 %"), std::string::npos) << out.read("stderr");
  EXPECT_NE(out.read("stderr").find("s: alarm cleared, reserve 66.7 %"), std::string::npos) << out.read("stderr");
}

// TLS with a CA made by the test: a broker whose certificate that CA signed is taken; one signed
// by another CA is not, and nothing reaches it.
TEST_F(Watch, TlsTakesOnlyABrokerItsCaVouchesFor) {
  TempDir pki;
  // Waits for the tool to end before it returns, because the later calls read the files written by
  // the earlier ones.
  auto run = [&](const std::vector<std::string>& args) {
    const pid_t p = StartProcess(args, pki);
    int status = 0;
    waitpid(p, &status, 0);
    return ShellStatus(status);
  };
  // Two self-signed certificates made in the same way: ca signs the broker's below, other has no
  // part in it.
  for (const std::string ca : {"ca", "other"})
    ASSERT_EQ(run({OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + ca,
                   "-keyout", (pki / (ca + ".key")).string(), "-out", (pki / (ca + ".pem")).string()}),
              0)
        << pki.read("stderr");
  // The broker is reached by IP address, and an address is checked against an IP entry in the
  // certificate.
  pki.write("san.ext", "subjectAltName=IP:127.0.0.1\n");
  ASSERT_EQ(run({OPENSSL, "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                 (pki / "broker.key").string(), "-out", (pki / "broker.csr").string()}),
            0);
  // The extension file is given at signing, because by default this step does not take extensions
  // over from the request.
  ASSERT_EQ(run({OPENSSL, "x509", "-req", "-in", (pki / "broker.csr").string(), "-CA", (pki / "ca.pem").string(),
                 "-CAkey", (pki / "ca.key").string(), "-CAcreateserial", "-days", "2", "-extfile",
                 (pki / "san.ext").string(), "-out", (pki / "broker.pem").string()}),
            0)
      << pki.read("stderr");
  Broker broker("allow_anonymous true\ncafile " + (pki / "ca.pem").string() + "\ncertfile " +
                (pki / "broker.pem").string() + "\nkeyfile " + (pki / "broker.key").string() + "\n");
  ASSERT_TRUE(broker.Start());
  auto tcp = StartSimulator();
  ASSERT_TRUE(tcp);
  Prepare(*tcp, 2000);
  const std::string sensor = "s=127.0.0.1:" + std::to_string(tcp->tcpPort());

  TempDir wrong;
  // Same broker, same sensor, other CA: the CA alone makes the difference between this run and the
  // next.
  const pid_t stranger = StartWatch(wrong, broker, {sensor}, {"--ca", (pki / "other.pem").string()});
  ASSERT_TRUE(Says(wrong, "s: broker away")) << wrong.read("stderr");
  EXPECT_EQ(wrong.read("stderr").find("connected"), std::string::npos) << wrong.read("stderr");
  // Ended before the next watch starts, since a sensor already driven by one watch is refused to
  // another.
  EXPECT_EQ(Stop(stranger, wrong).status, 0);

  TempDir out;
  const pid_t watch = StartWatch(out, broker, {sensor}, {"--ca", (pki / "ca.pem").string()});
  ASSERT_TRUE(Says(out, "s: broker 127.0.0.1:" + std::to_string(broker.port()) + " connected")) << out.read("stderr");
  EXPECT_EQ(Stop(watch, out).status, 0);
}

// What watch refuses before it touches a sensor, and a broker that cannot be reached, which it is not.
TEST_F(Watch, WrongInputIsRefusedWithItsReasonAndNothingHalfDone) {
  auto tcp = StartSimulator();
  ASSERT_TRUE(tcp);
  Prepare(*tcp, 2000);
  const std::string sensor = "s=127.0.0.1:" + std::to_string(tcp->tcpPort());
  TempDir passwords;
  {
    const pid_t p = StartProcess({MOSQUITTO_PASSWD, "-b", "-c", (passwords / "passwd").string(), "line", "secret"},
                                 passwords);
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    ASSERT_EQ(ShellStatus(status), 0) << passwords.read("stderr");
  }
  // Demands a login, so the rows with a wrong one or none are refused by the broker itself.
  Broker guarded("allow_anonymous false\npassword_file " + (passwords / "passwd").string() + "\n");
  ASSERT_TRUE(guarded.Start());
  auto credentials = [&](const std::string& name, const std::string& text, mode_t mode) {
    dir.write(name, text);
    // Set explicitly, since the mode of a newly written file depends on the umask.
    chmod((dir / name).c_str(), mode);
    return (dir / name).string();
  };
  const std::string broker = "127.0.0.1:" + std::to_string(guarded.port());
  const struct {
    const char* name;
    std::vector<std::string> args;
    // 2 is a mistake on the command line, 6 a credentials file whose mode is too open, 3 a refusal
    // by the broker. The sensor given twice has two names, s and t, so it is recognised by its
    // address; 65536 is one above the highest port.
    int status;
    std::string says;
  } rows[] = {
      {"wildcard # in the prefix", {"--mqtt", broker, "--prefix", "plant/#", sensor}, 2, "'#' and '+' are wildcards"},
      {"wildcard + in the prefix", {"--mqtt", broker, "--prefix", "plant/+/x", sensor}, 2, "'#' and '+' are wildcards"},
      {"no sensor", {"--record", dir.path().string()}, 2, "watch: which sensors?"},
      {"neither record nor broker", {sensor}, 2, "watch needs --record DIR, --mqtt HOST:PORT or both"},
      {"a sensor given twice", {"--record", dir.path().string(), sensor, "t=" + sensor.substr(2)}, 2, "is given twice"},
      {"a port out of range", {"--record", dir.path().string(), "t=127.0.0.1:65536"}, 2, "with a port from 1 to 65535"},
      {"no port", {"--record", dir.path().string(), "t=sensor.local"}, 2, "neither a device path nor HOST:PORT"},
      {"credentials others can read",
       {"--mqtt", broker, "--credentials", credentials("open", "line:secret\n", 0644), sensor}, 6,
       "can be read by others"},
      {"a wrong password",
       {"--mqtt", broker, "--credentials", credentials("wrong", "line:guess\n", 0600), sensor}, 3,
       "refused the connection: "},
      {"no credentials where they are needed", {"--mqtt", broker, sensor}, 3, "refused the connection: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir out;
    std::vector<std::string> args{"watch"};
    // Rows with a broker get a store inside the test's directory, so their messages stay there.
    if (std::find(row.args.begin(), row.args.end(), "--mqtt") != row.args.end())
      args.insert(args.end(), {"--store", (dir / "store").string()});
    args.insert(args.end(), row.args.begin(), row.args.end());
    // No signal is sent: a refused watch must end by itself.
    const CliResult r = Finish(Start(args, out), out);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
    EXPECT_TRUE(Recorded("s").empty()) << "nothing recorded";
  }

  // The right password from the environment is taken.
  {
    TempDir out;
    // The child takes over the environment at its start, so the variables are removed straight
    // after it and the later watches run without them.
    setenv("OVANTIS_MQTT_USER", "line", 1);
    setenv("OVANTIS_MQTT_PASSWORD", "secret", 1);
    const pid_t watch = Start({"watch", "--store", (dir / "store").string(), "--mqtt", broker, sensor}, out);
    unsetenv("OVANTIS_MQTT_USER");
    unsetenv("OVANTIS_MQTT_PASSWORD");
    ASSERT_TRUE(Says(out, "s: broker " + broker + " connected")) << out.read("stderr");
    // A second watch on the same sensor is refused while the first runs.
    TempDir second;
    // Runs without a broker, so neither the login nor the connection can be the reason for its
    // refusal.
    const CliResult twice = Finish(Start({"watch", "--record", dir.path().string(), sensor}, second), second);
    EXPECT_EQ(twice.status, 3) << twice.err;
    EXPECT_NE(twice.err.find("another watch drives 127.0.0.1:"), std::string::npos) << twice.err;
    // Frees the sensor for the watch below.
    EXPECT_EQ(Stop(watch, out).status, 0);
  }

  // A broker nobody answers for: watch says so and goes on recording.
  Broker absent;
  TempDir out;
  const pid_t watch = StartWatch(out, absent, {sensor});
  ASSERT_TRUE(Says(out, "s: broker away")) << out.read("stderr");
  EXPECT_TRUE(Says(out, "messages are kept and the broker is tried again"));
  // Lines must keep coming although the broker was away from the start: a refused login ends
  // watch, an unreachable broker does not.
  ASSERT_TRUE(WaitFor([&] { return Recorded("s").size() > 50; }, 10));
  EXPECT_EQ(Stop(watch, out).status, 0);
}

}  // namespace
