// ovantis-cli's setup commands as a child process against the simulated sensor: diff, send
// --verify, report and measure --stats; their output parsed, their exit statuses, and the frames
// that reached the sensor.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "settings/settings.h"
#include "link/sensor_link.h"
#include "simulator.h"
#include "sim_start.h"
#include "cli_process.h"
#include "cli_sensor.h"
#include "full_disk.h"
#include "temp_dir.h"

namespace {

using testsupport::TempDir;
using Words = std::array<std::uint16_t, 16>;

using Result = testsupport::CliResult;

using testsupport::Lines;

// Both checks are non-fatal, so after a bad parse the caller goes on with an empty object, whose
// lookups give false, 0 or an empty string. Failures reported after that one may be mere
// consequences.
QJsonObject Json(const std::string& text) {
  QJsonParseError error;
  const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  EXPECT_TRUE(doc.isObject()) << text;
  return doc.object();
}

// Gives the tests a simulated sensor whose two parameter sets differ in a known way: TOLERANCE is
// 120 in RAM and 300 in EEPROM, P15 is 7 and 0. The tests start the CLI through Run and then look
// into the simulator itself, so what the CLI says is held against what the sensor really has.
class SetupCli : public testsupport::CliSensor {
 protected:
  void SetUp() override {
    CliSensor::SetUp();
    // A fatal failure in the base SetUp leaves just that function, so it is asked for here before
    // the simulator is used.
    if (HasFatalFailure()) return;
    // RAM and EEPROM differ in TOLERANCE and P15 only.
    simulator->withCore([](sim::SensorCore& core) {
      // The copy comes first, so the EEPROM keeps 300 and 0. Made after the two changes it would
      // take them over and the sets would be equal.
      core.eeprom = core.ram;
      core.ram.words[12] = 120;
      core.ram.words[15] = 7;
    });
  }

  // Hides the base's Run and puts the TCP link options in, so a row lists just what is special to
  // it.
  Result Run(const std::vector<std::string>& args) { return CliSensor::Run(Tcp(), args); }
  // A parameter file as the window writes it.
  std::string ParameterFile(const Words& values, const std::string& name) {
    // Non-fatal, since ASSERT cannot be used in a function that returns a value; the path comes
    // back even if the write failed.
    EXPECT_TRUE(settings::WriteParameterFile(dir / name, values));
    return (dir / name).string();
  }
  // Steps are written VALUExCOUNT: 3000x10 1000x10 is ten samples of 3000, ten of 1000, then from
  // the start again. The ASSERT leaves the lambda alone, so a refused pattern fails the test
  // without ending it.
  void Signal(const std::string& values) {
    simulator->withCore([&](sim::SensorCore& c) { ASSERT_TRUE(c.setSignal(values)); });
  }
};

TEST_F(SetupCli, DiffComparesRamEepromAndFilesAndLeavesTheSensorAsItWas) {
  // Taken before the first run, so a row that damages the sensor fails and its damage does not
  // become the next row's reference.
  const Words ram = Ram(), eeprom = Eeprom();
  Words file = ram;
  file[0] = 900;  // the file differs from the RAM in POWER, from the EEPROM in POWER, TOLERANCE and P15
  const std::string path = ParameterFile(file, "line3.ini");
  const std::string same = ParameterFile(eeprom, "same.ini");
  const struct {
    std::vector<std::string> args;
    // 1 when the sets differ and 0 when they are equal; 1 is a result here, not a failure.
    int status;
    std::string out;
    // Command 3 reads the RAM, 8 loads the EEPROM into the RAM and 1 writes the RAM. The EEPROM is
    // therefore read by 3, 8, 3, 1: save the RAM, load over it, read the result, put the saved
    // values back. A file against the RAM needs a single 3 and puts nothing at risk.
    std::vector<std::uint16_t> frames;  // after the connection's 7, 3
  } rows[] = {
      {{"diff"}, 1, "TOLERANCE: ram 120, eeprom 300\nP15: ram 7, eeprom 0\n", {3, 8, 3, 1}},
      {{"--format", "csv", "diff"}, 1, "parameter,ram,eeprom\ntolerance,120,300\np15,7,0\n", {3, 8, 3, 1}},
      {{"--format", "csv", "diff", path}, 1, "parameter,file,ram\npower,900,800\n", {3}},
      {{"diff", path, "--eeprom"}, 1,
       "POWER: file 900, eeprom 800\nTOLERANCE: file 120, eeprom 300\nP15: file 7, eeprom 0\n", {3, 8, 3, 1}},
      {{"diff", same, "--eeprom"}, 0, "no differences between file and eeprom\n", {3, 8, 3, 1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    // The log would otherwise run on from row to row, while the comparison below expects the
    // frames of one run.
    simulator->clearLog();
    const Result r = Run(row.args);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(r.out, row.out);
    std::vector<std::uint16_t> frames{7, 3};
    frames.insert(frames.end(), row.frames.begin(), row.frames.end());
    EXPECT_EQ(simulator->commandsReceived(), frames);
    EXPECT_EQ(Ram(), ram) << "reading the EEPROM must not cost the RAM its values";
    EXPECT_EQ(Eeprom(), eeprom);
  }
}

TEST_F(SetupCli, DiffInJsonAndWithEqualSetsWritesNothing) {
  Result r = Run({"--format", "json", "diff"});
  EXPECT_EQ(r.status, 1);
  QJsonObject o = Json(r.out);
  EXPECT_FALSE(o["same"].toBool());
  const QJsonArray d = o["differences"].toArray();
  // Fatal, because the elements are indexed below.
  ASSERT_EQ(d.size(), 2);
  EXPECT_EQ(d[0].toObject()["parameter"].toString(), "tolerance");
  EXPECT_EQ(d[0].toObject()["ram"].toInt(), 120);
  EXPECT_EQ(d[0].toObject()["eeprom"].toInt(), 300);
  EXPECT_EQ(d[1].toObject()["parameter"].toString(), "p15");

  // With equal sets, loading the EEPROM changes nothing in the RAM, so the run ends after the
  // second read: 3, 8, 3 without the write-back 1.
  simulator->withCore([](sim::SensorCore& core) { core.eeprom = core.ram; });
  simulator->clearLog();
  r = Run({"--format", "json", "diff"});
  EXPECT_EQ(r.status, 0) << r.err;
  o = Json(r.out);
  EXPECT_TRUE(o["same"].toBool());
  EXPECT_TRUE(o["differences"].toArray().isEmpty());
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 3, 3, 8, 3})) << "nothing to write back";
}

TEST_F(SetupCli, SendVerifyFailsOnAnyValueTheSensorDidNotTakeAndSaysWhatRamHolds) {
  Words values = Ram();
  // HYSTERESIS, 50 until now; the other values are those the RAM already holds.
  values[13] = 77;
  const std::string path = ParameterFile(values, "p.ini");

  Result r = Run({"send", path, "--verify"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("RAM only, not stored in its EEPROM"), std::string::npos) << r.err;

  // The same file, now stored as well: the first run's warning must be gone and the EEPROM must
  // hold the whole set, the RAM's TOLERANCE and P15 included.
  r = Run({"send", path, "--verify", "--eeprom"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("not stored"), std::string::npos) << r.err;
  EXPECT_EQ(Eeprom(), values);

  // A sensor that acknowledges a write but keeps its old HYSTERESIS.
  values[13] = 66;
  // The name is the same, so path now leads to the file with 66.
  ParameterFile(values, "p.ini");
  simulator->withCore([](sim::SensorCore& core) { core.faults.ignoredParameter = 13; });
  simulator->clearLog();
  r = Run({"send", path, "--verify"});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("HYSTERESIS: sent 66, stored 77"), std::string::npos) << r.err;
  // The values go out with 1 and are read back with 3. The write itself was acknowledged, so the
  // second read is what uncovers the 77 left by the earlier sends.
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 3, 1, 3}));
}

// Between command 8 and the write-back the old RAM values exist in the CLI alone, so a fault there
// could lose them. The rows break the sequence at different points and check that the user gets
// the values in the chosen format and as a command line.
TEST_F(SetupCli, AWriteBackThatFailsPrintsWhatTheRamHeldAndTheSendThatRestoresIt) {
  const Words ram = Ram(), eeprom = Eeprom();
  // The RAM after a write-back in which the sensor limits TOLERANCE to 100 and takes the other
  // values as sent.
  Words clamped = ram;
  clamped[12] = 100;
  const std::string report = (dir / "r.json").string();
  const std::string heldText =
      "POWER=800\nPOWER_MODE=0\nDYN_WIN_LO=1500\nDYN_WIN_HI=2500\nAVERAGE=4\nOUTMODE=0\nHOLD=10\n"
      "THRESHOLD_MODE=0\nTRACING=0\nTT_UP=100\nTT_DOWN=100\nTEACH_VALUE=2000\nTOLERANCE=120\nHYSTERESIS=50\n"
      "TEMPCOMP=1\nP15=7\n";
  // This command looks the same whatever --format says; the two leading blanks belong to the
  // expected text.
  const std::string restore =
      "  ovantis-cli send POWER=800 POWER_MODE=0 DYN_WIN_LO=1500 DYN_WIN_HI=2500 AVERAGE=4 OUTMODE=0 HOLD=10 "
      "THRESHOLD_MODE=0 TRACING=0 TT_UP=100 TT_DOWN=100 TEACH_VALUE=2000 TOLERANCE=120 HYSTERESIS=50 TEMPCOMP=1 P15=7";
  const struct {
    const char* name;
    std::function<void(sim::Faults&)> fault;
    std::vector<std::string> args;
    std::string out;    // standard output: the values the RAM held, as get prints them, or nothing
    std::string took;   // what standard error says the sensor took instead
    // Depends on where the break falls: after 8 but before 1 is taken, the RAM holds the EEPROM's
    // values; once 1 is taken it holds its own again, limited or not.
    Words sensorRam;    // what the sensor's RAM holds afterwards
  } rows[] = {
      {"link lost after the command-8 reply", [](sim::Faults& f) { f.dropAfterReplyTo = 8; }, {"diff"}, heldText, "",
       eeprom},
      {"link lost before the write-back", [](sim::Faults& f) { f.disconnectOnRequest = true, f.onlyCommand = 1; },
       {"--format", "csv", "report", "-o", report},
       "name,value\npower,800\npower_mode,0\ndyn_win_lo,1500\ndyn_win_hi,2500\naverage,4\noutmode,0\nhold,10\n"
       "threshold_mode,0\ntracing,0\ntt_up,100\ntt_down,100\nteach_value,2000\ntolerance,120\nhysteresis,50\n"
       "tempcomp,1\np15,7\n",
       "", eeprom},
      // The sensor took the write-back, but its echo never came: the CLI cannot tell.
      {"write-back taken, its echo cut short", [](sim::Faults& f) { f.shortReply = 20, f.onlyCommand = 1; },
       {"--format", "json", "diff"},
       "{\"power\": 800, \"power_mode\": 0, \"dyn_win_lo\": 1500, \"dyn_win_hi\": 2500, \"average\": 4, "
       "\"outmode\": 0, \"hold\": 10, \"threshold_mode\": 0, \"tracing\": 0, \"tt_up\": 100, \"tt_down\": 100, "
       "\"teach_value\": 2000, \"tolerance\": 120, \"hysteresis\": 50, \"tempcomp\": 1, \"p15\": 7}\n",
       "", ram},
      {"write-back clamped", [](sim::Faults& f) { f.clampParameter = 12, f.clampMax = 100; }, {"diff"}, heldText,
       "; the sensor took other values:\n  TOLERANCE: held 120, took 100\n", clamped},
      // The write-back was echoed; the report's measurement then finds no sensor.
      {"link lost after the write-back", [](sim::Faults& f) { f.dropAfterReplyTo = 1; }, {"report", "-o", report}, "",
       "", ram},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Some rows leave the EEPROM's values in the RAM, so each row starts from the same two sets
    // and without faults.
    simulator->withCore([&](sim::SensorCore& core) {
      core.ram.words = ram;
      core.eeprom.words = eeprom;
      core.faults = sim::Faults{};
    });
    Faults(row.fault);
    // A run whose reply is lost has to wait for it; the short timeout keeps that wait down.
    std::vector<std::string> args{"--timeout", "1"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const Result r = Run(args);
    // After the last row this also lets the send below through undisturbed.
    Faults([](sim::Faults& f) { f = sim::Faults{}; });
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(Ram(), row.sensorRam);
    EXPECT_EQ(Eeprom(), eeprom);
    // Two rows ask for this report, and a failed run must not leave one behind.
    EXPECT_FALSE(std::filesystem::exists(report));
    // A clamped write-back adds the parameters that came out differently; otherwise the sentence
    // just ends. The text is searched for as one piece, so its parts must follow one another
    // directly.
    const std::string told = "ovantis-cli: reading the EEPROM replaced the values in the sensor's RAM, and writing them "
                             "back failed" + (row.took.empty() ? ".\n" : row.took) +
                             "ovantis-cli: standard output shows the values the RAM held; with the same link options "
                             "this restores them:\n" + restore + "\n";
    // No values on standard output must go with no word of a loss: the RAM has its values back.
    if (row.out.empty()) {
      EXPECT_EQ(r.err.find("replaced"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
    }
  }

  // What standard error gives restores the RAM.
  simulator->withCore([&](sim::SensorCore& core) { core.ram.words = eeprom; });
  // The printed command is split at blanks, its first word, the program, is dropped and the rest
  // is run. Run adds the link options the message tells the user to repeat. The RAM was just given
  // the EEPROM's values, so the send really has to change it.
  std::vector<std::string> send;
  std::istringstream words(restore);
  for (std::string w; words >> w;)
    if (w != "ovantis-cli") send.push_back(w);
  const Result r = Run(send);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Ram(), ram);
}

// Both rows ask for 150 with --eeprom and neither may change the EEPROM. Limited to 100, the value
// differs from the one sent, and the CLI gives 5 without storing. With command 6 unanswered the
// RAM has taken 150 but the store is not confirmed, which gives 4.
TEST_F(SetupCli, SendSaysWhatTheSensorTookWhenItClampsOrIgnoresTheStore) {
  const Words eeprom = Eeprom();
  const struct {
    const char* name;
    std::function<void(sim::Faults&)> fault;
    int status;
    const char* err;  // a line standard error shows
    std::uint16_t ramTolerance;
  } rows[] = {
      {"clamped", [](sim::Faults& f) { f.clampParameter = 12, f.clampMax = 100; }, 5,
       "ovantis-cli: nothing was stored in the EEPROM\n", 100},
      {"the store ignored", [](sim::Faults& f) { f.mute = true, f.onlyCommand = 6; }, 4,
       "ovantis-cli: the values are in the sensor's RAM only, not stored in its EEPROM (send --eeprom stores them)\n",
       150},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Faults(row.fault);
    const Result r = Run({"--timeout", "1", "send", "TOLERANCE=150", "--eeprom"});
    Faults([](sim::Faults& f) { f = sim::Faults{}; });
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    EXPECT_EQ(Ram()[12], row.ramTolerance);
    EXPECT_EQ(Eeprom(), eeprom);
  }
}

TEST_F(SetupCli, ReportFilesIdentificationSetsSwitchingVersionAndTime) {
  Signal("3000x10 1000x10");  // LOW around REF 2000: one switch every ten samples
  const auto ram = Ram();
  Result r = Run({"report", "-o", (dir / "r.json").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const QJsonObject o = Json(dir.read("r.json"));
  EXPECT_EQ(o["identification"].toString(), "OVANTIS SIM SENSOR V1.00 SN 000001");
  EXPECT_EQ(o["version"].toString(), "3.0");
  // A local time with milliseconds and a numeric UTC offset; one ending in Z would not match.
  EXPECT_TRUE(std::regex_match(o["time"].toString().toStdString(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
      << o["time"].toString().toStdString();
  // The RAM's 120 beside the EEPROM's 300 shows that the RAM was saved before the EEPROM was
  // loaded over it.
  EXPECT_EQ(o["ram"].toObject()["tolerance"].toInt(), 120);
  EXPECT_EQ(o["ram"].toObject()["power_mode"].toInt(), 0);
  EXPECT_EQ(o["ram"].toObject()["p15"].toInt(), 7);
  EXPECT_EQ(o["eeprom"].toObject()["tolerance"].toInt(), 300);
  EXPECT_EQ(o["ram"].toObject().size(), 16);
  EXPECT_FALSE(o["ram_stored_in_eeprom"].toBool());
  const QJsonObject m = o["measurement"].toObject();
  EXPECT_EQ(m["samples"].toInt(), 100);
  EXPECT_EQ(m["switches"].toInt(), 9);  // at samples 11, 21, ..., 91
  // The threshold is 2000 - 120 = 1880, so the two signal levels lie 1120 above and 880 below it.
  // The JSON keeps the sign: -880 for the switched side.
  EXPECT_EQ(m["reserve_closest_on_ref_side"].toObject()["raw"].toInt(), 3000 - (2000 - 120));
  EXPECT_EQ(m["reserve_closest_beyond_threshold"].toObject()["raw"].toInt(), 1000 - (2000 - 120));
  EXPECT_EQ(m["chatter"].toString(), "");
  EXPECT_EQ(Ram(), ram);

  // The ending of the file name picks the format, .json above and .html here.
  r = Run({"report", "-o", (dir / "r.html").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string html = dir.read("r.html");
  // rfind from position 0 can match at the very start alone, so this tests how the file begins.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("OVANTIS SIM SENSOR V1.00 SN 000001"), std::string::npos);
  std::size_t marked = 0;
  // The search goes on one character past the last hit; from the hit itself it would find the same
  // one for ever.
  for (auto at = html.find("class=\"differs\""); at != std::string::npos; at = html.find("class=\"differs\"", at + 1))
    ++marked;
  EXPECT_EQ(marked, 2u) << "TOLERANCE and P15";

  // The parent directory is missing, and report does not create it.
  r = Run({"report", "-o", (dir / "no-such-dir" / "r.html").string()});
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(Lines(r.err)[0], "The report could not be written:");
}

// A report on a full disk leaves the earlier one whole and nothing beside it, and says why.
TEST_F(SetupCli, AReportOnAFullDiskLeavesTheEarlierOneWhole) {
  for (const char* name : {"r.html", "r.json"}) {
    // A directory of its own, so the count of names below sees the report and its leftovers but
    // not the test's other files.
    const std::filesystem::path file = dir / "reports" / name;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the old content is written out
    // before the child starts.
    std::ofstream(file, std::ios::binary) << "EARLIER";
    // Start is called directly because the limit has to surround it, so the link options that Run
    // would add are put in here.
    auto args = Tcp();
    for (const std::string a : {"report", "-o"}) args.push_back(a);
    args.push_back(file.string());
    pid_t pid = -1;
    {
      const testsupport::FullDisk disk(256);  // room for what it says, not for a report
      pid = testsupport::Start(args, dir);
    }
    // The limit object is gone by now; it had to last just for the start of the child.
    const Result r = testsupport::Finish(pid, dir);
    EXPECT_EQ(r.status, 6) << name << ": " << r.err;
    EXPECT_EQ(r.err, "The report could not be written:\n" + file.string() + "\nFile too large\n") << name;
    EXPECT_EQ(dir.read("reports/" + std::string(name)), "EARLIER") << name;
    EXPECT_EQ(testsupport::NamesIn(file.parent_path()).size(), 1u) << name << ": nothing left beside it";
    // Leaves the directory empty for the second format, whose count must be 1 again.
    std::filesystem::remove(file);
  }
}

TEST_F(SetupCli, MeasureStatsCountsTheKnownSwitchesAndChatter) {
  // Threshold 1700, band up to 1750. Back to back, ten samples take less than HOLD's 10 ms.
  const struct {
    const char* signal;
    std::uint16_t hold;
    int switches;
    const char* chatter;
  } rows[] = {
      {"3000x10 1000x10", 0, 2, ""},
      {"3000x10 1000x10", 60000, 2, "output chatters: switches closer together than HOLD"},
      {"3000x5 1720x10 1000x10", 0, 1, "output chatters: RAW stays inside the hysteresis band"},
  };
  // 25 samples of the first pattern are 10, 10 and 5, with switches at samples 11 and 21. HOLD 0
  // raises no complaint about their spacing, while 60000 makes ten samples too close. In the third
  // row 1720 is still above 1700 and does not switch, though it lies in the band; the one switch
  // comes at sample 16.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.signal);
    simulator->withCore([&](sim::SensorCore& core) {
      // Parameter 12 is TOLERANCE, which puts the threshold at 2000 - 300 = 1700, and 6 is HOLD.
      core.ram.words[12] = 300;
      core.ram.words[6] = row.hold;
    });
    Signal(row.signal);
    const Result r = Run({"--format", "json", "measure", "-n", "25", "--stats"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    // 25 lines for the samples and one for the statistics, which must come last.
    ASSERT_EQ(lines.size(), 26u);
    const QJsonObject stats = Json(lines.back())["stats"].toObject();
    EXPECT_EQ(stats["samples"].toInt(), 25);
    EXPECT_EQ(stats["switches"].toInt(), row.switches);
    EXPECT_EQ(stats["chatter"].toString().toStdString(), row.chatter);
  }
  // The last row left its own pattern behind; its TOLERANCE 300 and HOLD 0 stay in force.
  Signal("3000x10 1000x10");
  const Result r = Run({"measure", "-n", "25", "--stats"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nswitches: 2\n"), std::string::npos) << r.out;
  // The text reads as the data page does: a switched output is no negative reserve.
  EXPECT_NE(r.out.find("\nlast sample: RESERVE 1300 (433.3 %) to threshold\n"), std::string::npos) << r.out;
  // 1000 lies 700 below the threshold of 1700. The last sample, the 25th, is 3000 again: 1300
  // above it, and 1300 / 300 = 433.3 %.
  EXPECT_NE(r.out.find("\nclosest beyond the threshold: SWITCHED: 700 past threshold\n"), std::string::npos)
      << r.out;
}

TEST_F(SetupCli, WrongSetupCommandLinesFailBeforeTheSensorIsTouched) {
  // In order: no output file, an ending that names no format, two options that belong to other
  // commands, two files where diff takes one, and --eeprom on measure.
  const std::vector<std::vector<std::string>> rows = {
      {"report"}, {"report", "-o", "r.txt"}, {"get", "--verify"}, {"get", "--stats"},
      {"diff", "a.ini", "b.ini"}, {"measure", "--eeprom"},
  };
  for (const auto& args : rows) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args) << r.err;
    EXPECT_FALSE(r.err.empty());
  }
  // Covers the six runs together: not even the connection's 7 and 3 went out.
  EXPECT_TRUE(simulator->commandsReceived().empty());
  // Help that was asked for is a success and goes to standard output, while the refusals above
  // write to standard error.
  for (const char* command : {"diff", "report"}) {
    const Result r = Run({command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(std::string("ovantis-cli ... ") + command, 0), 0u) << r.out;
  }
}

}  // namespace
