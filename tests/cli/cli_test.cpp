// ovantis-cli run as a user runs it, against the simulated sensor on a pty and over TCP: its
// output, its exit status, the files it writes (byte-compared with the window's writers) and the
// frames that reached the sensor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "cli_process.h"
#include "cli_sensor.h"
#include "link/sensor_link.h"
#include "settings/settings.h"
#include "simulator.h"
#include "sim_start.h"
#include "stream_check.h"
#include "temp_dir.h"

namespace {

using testsupport::TempDir;

using Result = testsupport::CliResult;
using testsupport::Finish;
using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::Start;

// The parameter file the window writes for these 16 values.
std::string WindowParameterFile(const std::array<std::uint16_t, 16>& values, const TempDir& dir) {
  // EXPECT is used because the ASSERT macros return void and can't stand in a function that
  // returns a string. The text comes from the settings library's own writer, so tests compare
  // bytes with it instead of a copy of the format. Each call in a test uses the same name,
  // window.ini, in that test's directory.
  EXPECT_TRUE(settings::WriteParameterFile(dir / "window.ini", values));
  return ReadFile(dir / "window.ini");
}

using testsupport::kRecordLine;
using Cli = testsupport::CliSensor;

// The parameter picks the link: true is serial, false is TCP. Each TEST_P below therefore runs
// twice and must hold for both, so anything that works over one link only belongs in a TEST_F on
// Cli.
class CliOnBothTransports : public Cli, public ::testing::WithParamInterface<bool> {
 protected:
  std::vector<std::string> Link() const { return GetParam() ? Serial() : Tcp(); }
};

// The empty first argument leaves the suite name without a prefix; the lambda ends the test names
// in Serial or Tcp instead of 1 or 0.
INSTANTIATE_TEST_SUITE_P(, CliOnBothTransports, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Serial" : "Tcp"; });

TEST_P(CliOnBothTransports, IdentifyPrintsTheTextInEachFormat) {
  // Text shows the identification as sent; csv and json without its trailing blanks.
  const std::string id = "OVANTIS SIM SENSOR V1.00 SN 000001  ";
  const std::string trimmed = "OVANTIS SIM SENSOR V1.00 SN 000001";
  const struct {
    const char* format;
    std::string out;
  } rows[] = {
      {"text", id + "\n"},
      {"csv", "identification\n" + trimmed + "\n"},
      {"json", "{\"identification\": \"" + trimmed + "\"}\n"},
  };
  for (const auto& row : rows) {
    const Result r = Run(Link(), {"--format", row.format, "identify"});
    EXPECT_EQ(r.status, 0) << row.format << r.err;
    EXPECT_EQ(r.out, row.out) << row.format;
  }
  // Each run sends 7 and then 3. The same simulator serves all three runs and its list keeps
  // growing, so the pair is expected three times.
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 3, 7, 3, 7, 3}));
}

TEST_P(CliOnBothTransports, GetPrintsNamesAndWritesTheWindowsParameterFile) {
  // The two memories get ranges that don't overlap, RAM 100 to 115 and EEPROM 60000 to 60015, so
  // the output shows which one was read. The EEPROM values are above 32767 and would come out
  // negative if handled as signed 16-bit numbers.
  simulator->withCore([](sim::SensorCore& core) {
    for (int i = 0; i < 16; ++i) core.ram.words[i] = static_cast<std::uint16_t>(100 + i);
    for (int i = 0; i < 16; ++i) core.eeprom.words[i] = static_cast<std::uint16_t>(60000 + i);
  });
  Result r = Run(Link(), {"get"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 16u);
  // A line's position is the index of the word, so word 9 holds 100 + 9 and prints as TT_UP=109.
  // Word 15 is printed under its index, as P15.
  EXPECT_EQ(lines[0], "POWER=100");
  EXPECT_EQ(lines[9], "TT_UP=109");
  EXPECT_EQ(lines[12], "TOLERANCE=112");
  EXPECT_EQ(lines[15], "P15=115");

  r = Run(Link(), {"get", "--eeprom", "-o", (dir / "cli.ini").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // With -o the values go to the file alone and standard output stays empty.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(dir / "cli.ini"), WindowParameterFile(Eeprom(), dir));
  // The list covers both runs: 7, 3 from the plain get, then 7, 3, 8, 3 from the one with
  // --eeprom.
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 3, 7, 3, 8, 3}));
}

TEST_P(CliOnBothTransports, SendNamedValuesChangesOnlyThoseAndPrintsWhatWasStored) {
  // Taken before the run, because the expected result is this snapshot with three words replaced;
  // the other 13 must come through the write unchanged.
  const auto before = Ram();
  // One name is in lower case on purpose: names are matched without regard to case, while the
  // output below uses upper case.
  const Result r = Run(Link(), {"send", "tolerance=120", "TT_UP=500", "P15=7"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto expected = before;
  expected[12] = 120;
  expected[9] = 500;
  expected[15] = 7;
  EXPECT_EQ(Ram(), expected);
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[12], "TOLERANCE=120");
  EXPECT_EQ(lines[15], "P15=7");
  // The 3 before the write (1) belongs to the opening exchange; the 3 after it reads the sensor
  // again, so the printed lines are what it holds and not what was typed.
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 3, 1, 3}));
}

TEST_P(CliOnBothTransports, SendFileToEepromStoresTheFileValues) {
  std::array<std::uint16_t, 16> values{};
  // Gives 1, 1001, 2001 and so on up to 15001: all different, so a swapped or shifted word shows,
  // and all within 16 bits.
  for (int i = 0; i < 16; ++i) values[i] = static_cast<std::uint16_t>(i * 1000 + 1);
  dir.write("line3.ini", WindowParameterFile(values, dir));
  const Result r = Run(Link(), {"send", (dir / "line3.ini").string(), "--eeprom", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Eeprom(), values);
  // Sending to the EEPROM is expected to leave the same values in RAM as well.
  EXPECT_EQ(Ram(), values);
  // rfind with position 0 can match only at the start, so this is a "starts with" test. The first
  // two values are words 0 and 1 of the file, 1 and 1001.
  EXPECT_EQ(r.out.rfind("{\"power\": 1, \"power_mode\": 1001, ", 0), 0u) << r.out;
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 3, 1, 6, 8, 3}));
}

TEST_P(CliOnBothTransports, MeasurePrintsOneLineEach) {
  Result r = Run(Link(), {"measure", "-n", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& l : lines)
    EXPECT_TRUE(std::regex_match(l, std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d RAW=\d+ REF=\d+ OUTPUT=\d TEMP=\d+)"))) << l;
  r = Run(Link(), {"--format", "csv", "measure", "-n", "2", "-i", "0.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The csv header plus two measurements.
  EXPECT_EQ(Lines(r.out).size(), 3u);
  EXPECT_EQ(Lines(r.out)[0], "time,raw,ref,output,temp");
  // The count runs on across both runs: 3 requests from the first and 2 from the second.
  EXPECT_EQ(simulator->requestCount(sensorlink::CMD_READ_MEASUREMENT), 5u);
}

TEST_P(CliOnBothTransports, RecordWritesTheWindowsRecordFile) {
  for (const std::vector<std::string>& mode : {std::vector<std::string>{"--interval", "0.2", "-n", "3"},
                                               std::vector<std::string>{"--triggered", "-n", "3"}}) {
    // Each mode gets its own file, record--interval.dat and record--triggered.dat, because record
    // refuses a file that already holds a recording and ends with status 6.
    const auto file = dir / ("record" + mode[0] + ".dat");
    std::vector<std::string> args{"record", "-o", file.string()};
    args.insert(args.end(), mode.begin(), mode.end());
    const Result r = Run(Link(), args);
    ASSERT_EQ(r.status, 0) << mode[0] << r.err;
    const std::string bytes = ReadFile(file);
    ASSERT_EQ(bytes.rfind("DATE\tTIME\tRAW\tTEMP\t\r\n", 0), 0u) << mode[0];
    const auto lines = Lines(bytes);
    // The header line and the three records asked for with -n.
    ASSERT_EQ(lines.size(), 4u) << mode[0];
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], kRecordLine)) << lines[i];
    EXPECT_NE(r.err.find("3 lines written"), std::string::npos) << r.err;
  }
}

TEST_P(CliOnBothTransports, HostileSensorFailsWithTheStatusTextAndItsOwnExitStatus) {
  const struct {
    const char* name;
    std::function<void(sim::Faults&)> fault;
    std::vector<std::string> args;
    int status;
  } rows[] = {
      // A reply that is not coming is given up after 1 s instead of 3.
      {"mute", [](sim::Faults& f) { f.mute = true; }, {"--timeout", "1", "identify"}, 4},
      {"wrong echo to write", [](sim::Faults& f) { f.wrongEcho = true, f.onlyCommand = 1; },
       {"--timeout", "1", "send", "HOLD=3"}, 4},
      {"short measurement", [](sim::Faults& f) { f.shortReply = 20, f.onlyCommand = 5; },
       {"--timeout", "1", "measure", "-n", "2"}, 4},
  };
  for (const auto& row : rows) {
    SetUp();  // a fresh sensor: the fault counts its frames from the sensor's first
    // Frames 20 ms apart: a reader that a busy machine holds up for a few milliseconds does not
    // look as if a frame had gone missing in the stray bytes.
    simulator->command("rate 50");
    Faults(row.fault);
    // Link() is called in each round, after SetUp(), so that the run is pointed at the new sensor
    // and not at the one it replaced.
    const Result r = Run(Link(), row.args);
    EXPECT_EQ(r.status, row.status) << row.name;
    // Guards the [0] below: with nothing on standard error the test stops here instead of reading
    // past the end of an empty vector.
    ASSERT_FALSE(Lines(r.err).empty()) << row.name;
    EXPECT_EQ(Lines(r.err)[0], "TIMEOUT") << row.name << "\n" << r.err;
  }
}

TEST_P(CliOnBothTransports, DroppedStreamFramesAreCountedAndEveryGoodOneRecorded) {
  Faults([](sim::Faults& f) { f.badStreamEvery = 3; });
  const auto file = dir / "belt.dat";
  // -n counts lines written, not frames sent. With every third frame bad, eight good ones take
  // about eleven frames, so the run has to carry on past the bad ones to finish.
  const Result r = Run(Link(), {"record", "--triggered", "-n", "8", "-o", file.string()});
  // 7 means the recording was completed but frames were lost on the way; a run that lost none ends
  // with 0.
  EXPECT_EQ(r.status, 7) << r.err;
  const auto lines = Lines(ReadFile(file));
  ASSERT_EQ(lines.size(), 9u);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], kRecordLine)) << lines[i];
  EXPECT_NE(r.err.find("8 lines written"), std::string::npos) << r.err;
  // The leading space matters: without it "10 frames dropped" would match too.
  EXPECT_EQ(r.err.find(" 0 frames dropped"), std::string::npos) << r.err;
}

// A slip in the stream (bytes lost or added) costs at most the frames it spoils: the recording
// goes on in step, every line holds a real RAW value, and the run says whether frames were lost.
TEST_P(CliOnBothTransports, StreamSlipsCostOnlyTheFramesAroundThem) {
  struct Row {
    const char* name;
    std::function<void(sim::Faults&)> fault;
    int status;  // 7: frames were lost
  } rows[] = {
      {"7 stray bytes", [](sim::Faults& f) { f.strayBeforeFrame = 5, f.strayBytes = 7; }, 0},
      {"35 stray bytes", [](sim::Faults& f) { f.strayBeforeFrame = 5, f.strayBytes = 35; }, 0},
      {"a frame 1 byte short", [](sim::Faults& f) { f.cutStreamFrame = 5, f.cutBytes = 1; }, 7},
  };
  for (const auto& row : rows) {
    SetUp();  // a fresh sensor: the fault counts its frames from the sensor's first
    // Frames 20 ms apart: a reader that a busy machine holds up for a few milliseconds does not
    // look as if a frame had gone missing in the stray bytes.
    simulator->command("rate 50");
    Faults(row.fault);
    const auto file = dir / "slip.dat";
    // The rows share one file name, and record refuses a file that already holds a recording. When
    // there is no such file, remove just returns false.
    std::filesystem::remove(file);
    const Result r = Run(Link(), {"record", "--triggered", "-n", "20", "-o", file.string()});
    EXPECT_EQ(r.status, row.status) << row.name << "\n" << r.err;
    const auto lines = Lines(ReadFile(file));
    ASSERT_EQ(lines.size(), 21u) << row.name << "\n" << r.err;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::smatch m;
      // Captures RAW and TEMP as numbers. The \r is part of the pattern because Lines leaves the
      // carriage return at the end of each line.
      const std::regex fields(R"(\S+\t\S+\t(\d+)\t(\d+)\r)");
      ASSERT_TRUE(std::regex_match(lines[i], m, fields)) << row.name << ": " << lines[i];
      // 4095 is the largest 12-bit number. A reader that had lost step would take other bytes of
      // the stream for RAW and could print a larger one, even though the line still looked well
      // formed.
      EXPECT_LE(std::stoul(m[1]), 4095u) << row.name << ": a RAW value the sensor never sent: " << lines[i];
    }
    EXPECT_NE(r.err.find("20 lines written"), std::string::npos) << row.name << "\n" << r.err;
    // Compares two truths, so it checks both directions: a row with status 7 must not report zero
    // drops, and a row with status 0 must report exactly zero.
    EXPECT_EQ(r.err.find(" 0 frames dropped") == std::string::npos, row.status == 7) << row.name << "\n" << r.err;
  }
}

// The parameter is an index into testsupport::StreamRows() and the transport, true for serial. The
// index keeps the parameter a plain int; the test looks the row up itself.
class CliStreamTable : public Cli, public ::testing::WithParamInterface<std::tuple<int, bool>> {
 protected:
  std::vector<std::string> Link() const { return std::get<1>(GetParam()) ? Serial() : Tcp(); }
  // Frames sent since this sensor was created, not since a recording began, so callers subtract a
  // count taken earlier. The value is copied out inside withCore.
  std::uint64_t Sent() {
    std::uint64_t sent = 0;
    simulator->withCore([&](sim::SensorCore& c) { sent = c.streamFramesSent(); });
    return sent;
  }
  // Returns as soon as the process is started. There is no -n or -t, so the recording goes on
  // until it gets a signal or loses its link, and the caller must hand the pid to Finish to get
  // the result.
  pid_t StartRecording(const std::filesystem::path& file) {
    std::vector<std::string> args = Link();
    for (const char* a : {"record", "--triggered", "-o"}) args.push_back(a);
    args.push_back(file.string());
    return Start(args, dir);
  }
};

TEST_P(CliStreamTable, EveryLineIsARealFrameInTimeAndTheCountsSayWhatWasLost) {
  const testsupport::StreamRow& row = testsupport::StreamRows()[std::get<0>(GetParam())];
  simulator->command("tag on");
  simulator->command(testsupport::kStreamPace);
  // The row's own commands come after the common pace, so a row that sets a pace of its own has
  // the last word.
  for (const char* c : row.commands) simulator->command(c);
  using namespace std::chrono_literals;
  pid_t holdUp = 0;  // the process to hold up once the sensor has sent `holdUpAt` frames
  std::uint64_t holdUpAt = 0;
  // Polls until done() holds or the time is up. Running out of time is not reported here; the
  // checks after the call have to notice it. The same loop carries out the hold-up: once the
  // sensor has sent holdUpAt frames, the recorder is stopped for kHeldUp and then continued, while
  // the sensor goes on sending. Clearing holdUp makes this happen once.
  auto waitFor = [&](const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
      if (holdUp > 0 && Sent() >= holdUpAt) {
        kill(holdUp, SIGSTOP);
        std::this_thread::sleep_for(testsupport::kHeldUp);
        kill(holdUp, SIGCONT);
        holdUp = 0;
      }
      // The shorter pause while a hold-up is pending brings the stop closer to the chosen frame.
      std::this_thread::sleep_for(holdUp > 0 ? 1ms : 2ms);
    }
  };

  if (row.kind == testsupport::StreamRow::Restart) {  // a first run; the sensor streams on after it
    const std::uint64_t before = Sent();
    const pid_t first = StartRecording(dir / "first.dat");
    waitFor([&] { return Sent() > before + 20; }, 20);
    kill(first, SIGINT);
    Finish(first, dir);
    std::this_thread::sleep_for(500ms);
    // Forgets the first run's traffic. The sensor is still streaming, so the log starts filling
    // again before the second run has begun; those entries are removed further down.
    simulator->clearLog();
  }
  const auto file = dir / "belt.dat";
  // Must be read before the process starts, or the run's first frames could be missing from the
  // count.
  const std::uint64_t sentBefore = Sent();
  const pid_t pid = StartRecording(file);
  ASSERT_GT(pid, 0);
  if (row.heldUpAt > 0) {
    holdUp = pid;
    holdUpAt = sentBefore + row.heldUpAt;
  }
  if (row.kind != testsupport::StreamRow::HangUp) {  // a hang-up ends the run by itself
    bool streaming = true;
    // Needs both halves. Before the recorder has started the stream, streaming is already false,
    // and without Sent() > sentBefore the wait would end at once with nothing recorded. After that
    // it ends when the sensor stops by itself or has sent row.frames frames, or after 30 s.
    waitFor([&] {
      simulator->withCore([&](sim::SensorCore& c) { streaming = c.streaming() && c.streamFramesSent() < sentBefore + row.frames; });
      return Sent() > sentBefore && !streaming;
    }, 30);
    // The sensor is silenced first, so that the sent count stands still. The pause then lets the
    // recorder read what is still on its way before Ctrl-C ends it; otherwise those frames would
    // be missing without having been dropped.
    simulator->command("stream off");
    std::this_thread::sleep_for(300ms);
    kill(pid, SIGINT);
  }
  const Result r = Finish(pid, dir);

  auto log = simulator->log();
  if (row.kind == testsupport::StreamRow::Restart) {
    // The loop keeps the time of the last start command received, a 36-byte frame with the command
    // in byte 3. The -1 stays if there was none, and the ASSERT below catches that.
    double restartedAt = -1;
    for (const auto& e : log)
      if (e.received && e.bytes.size() == 36 && e.bytes[3] == sensorlink::CMD_START_STREAM) restartedAt = e.time;
    ASSERT_GE(restartedAt, 0);
    // Drops what the sensor sent before the second run asked for its stream; those frames belong
    // to the first run's stream.
    std::erase_if(log, [&](const sim::LogEntry& e) { return e.time < restartedAt; });
  }
  const auto whole = testsupport::WholeFramesSent(log);
  // After a restart Sent() - sentBefore would also count the frames of the old stream, sent while
  // the second process was starting. The trimmed log is the right count there.
  const std::uint64_t sent = row.kind == testsupport::StreamRow::Restart ? whole.size() : Sent() - sentBefore;
  const auto lines = testsupport::RecordLines(ReadFile(file));
  std::smatch m;
  // The pattern also demands "0 not written", so a run that failed to store a line doesn't pass.
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"((\d+) lines written to .*, 0 not written, (\d+) frames dropped)"))) << r.err;
  EXPECT_EQ(std::stoul(m[1]), lines.size());
  const long dropped = std::stol(m[2]);
  testsupport::CheckRecording(row, lines, whole, sent, dropped);
  ASSERT_FALSE(lines.empty());
  if (row.kind == testsupport::StreamRow::HangUp) {
    // No signal is sent in this case: the recorder must notice the lost link, still store the last
    // frame received, and end with 4.
    EXPECT_EQ(lines.size(), row.frames) << "the last frame before the line dropped is recorded";
    EXPECT_EQ(r.status, 4) << r.err;
  } else {
    EXPECT_EQ(r.status, 130) << r.err;  // Ctrl-C ended it; the counts above say what was lost
  }
}

// Combines each row index with both transports. The names are built from the row, so a failure
// tells which fault and which link it was.
INSTANTIATE_TEST_SUITE_P(Hostile, CliStreamTable,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(testsupport::StreamRows().size())),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return testsupport::StreamRowName(testsupport::StreamRows()[std::get<0>(info.param)],
                                                             std::get<1>(info.param));
                         });

TEST_P(CliOnBothTransports, CtrlCEndsARecordingWithEveryLineWrittenAndTheCounts) {
  const auto file = dir / "shift.dat";
  std::vector<std::string> args = Link();
  for (const char* a : {"record", "--interval", "0.1", "-o"}) args.push_back(a);
  args.push_back(file.string());
  const pid_t pid = Start(args, dir);
  ASSERT_GT(pid, 0);
  // Waits up to about 10 s (200 times 50 ms) for the header and three records. Running out of time
  // shows up in the ASSERT_GE below.
  for (int i = 0; i < 200 && Lines(ReadFile(file)).size() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGINT);
  const Result r = Finish(pid, dir);
  // 130 is the shell's convention for a program ended by Ctrl-C: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(r.status, 130) << r.err;
  const auto lines = Lines(ReadFile(file));
  ASSERT_GE(lines.size(), 4u);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], kRecordLine)) << lines[i];
  // The reported count leaves out the header, so a file of 4 lines must go with "3 lines written".
  EXPECT_NE(r.err.find(std::to_string(lines.size() - 1) + " lines written"), std::string::npos) << r.err;
}

// A recording process killed outright loses at most its last batch, never part of a line: the file
// holds whole lines only, however far the run had got.
TEST_P(CliOnBothTransports, KilledRecordingLeavesOnlyWholeLines) {
  // The simulator in this process goes on streaming into the dead client's socket.
  auto* oldPipeHandler = std::signal(SIGPIPE, SIG_IGN);
  // The fast stream fills the 300-line case quickly and makes it likely that the kill lands while
  // the recorder is busy writing.
  simulator->withCore([](sim::SensorCore& c) { c.setStreamRate(2000); });
  // The counts include the header: 2 is a kill just after the first record, 300 one well into the
  // run.
  for (const std::size_t linesBeforeKill : {std::size_t{2}, std::size_t{300}}) {
    const auto file = dir / ("killed-" + std::to_string(linesBeforeKill) + ".dat");
    std::vector<std::string> args = Link();
    for (const char* a : {"record", "--triggered", "-o"}) args.push_back(a);
    args.push_back(file.string());
    const pid_t pid = Start(args, dir);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 1000 && Lines(ReadFile(file)).size() < linesBeforeKill; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // SIGKILL can't be caught, so the recorder gets no chance to flush or tidy up; what is in the
    // file is what it had already handed to the system.
    kill(pid, SIGKILL);
    Finish(pid, dir);
    const std::string text = ReadFile(file);
    // With fewer than two bytes, size() - 2 would wrap round to a huge number and substr would
    // throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << linesBeforeKill;
    const auto lines = Lines(text);
    EXPECT_GE(lines.size(), linesBeforeKill);
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], kRecordLine)) << lines[i];
  }
  // The simulator has to go before the old handler comes back. While it lives it may still write
  // to the dead client's socket, and SIGPIPE with its default action would end the whole test
  // program.
  simulator.reset();
  std::signal(SIGPIPE, oldPipeHandler);
}

TEST_F(Cli, BaudChangesTheRateAndReconnects) {
  const Result r = Run(Serial(), {"baud", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "38400\n");
  EXPECT_NE(r.err.find("INFO! Success! "), std::string::npos);
  // The opening pair 7 and 3, the change itself (190), then the pair again from reconnecting at
  // the new rate.
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{7, 3, 190, 7, 3}));
  EXPECT_EQ(Run(Serial(), {"--format", "json", "baud", "1"}).out, "{\"baud_rate\": 19200}\n");
  // A TCP link has no baud rate to change, so this counts as a wrong command line.
  EXPECT_EQ(Run(Tcp(), {"baud", "2"}).status, 2);
}

TEST_F(Cli, ServerThatHangsUpIsReported) {
  // Limiting the fault to command 5, the measurement, lets the opening exchange succeed, so the
  // hang-up strikes a link that is already up.
  Faults([](sim::Faults& f) { f.disconnectOnRequest = true, f.onlyCommand = 5; });
  const Result r = Run(Tcp(), {"measure"});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("TCP Client Server has closed connection!"), std::string::npos) << r.err;
}

TEST_F(Cli, ServerThatHangsUpDuringATriggeredRecordingFailsIt) {
  // Command 50 is not part of the opening exchange either, so the program has connected before the
  // server hangs up on it.
  Faults([](sim::Faults& f) { f.disconnectOnRequest = true, f.onlyCommand = 50; });
  const Result r = Run(Tcp(), {"record", "--triggered", "-n", "20", "-o", (dir / "cut.dat").string()});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("the link to the sensor was lost"), std::string::npos) << r.err;
}

TEST_F(Cli, LinkThatCannotOpenSaysWhy) {
  const struct {
    std::vector<std::string> link;
    std::string status;
  } rows[] = {
      {{"--tcp", "127.0.0.1:1"}, "UnableToEstablishConnection"},
      {{"--device", (dir / "no-such-tty").string()}, "No serial port found"},
  };
  for (const auto& row : rows) {
    const Result r = Run(row.link, {"identify"});
    // 3 is kept for a link that never opened; a link that fails later gives 4, as in the tests
    // above.
    EXPECT_EQ(r.status, 3) << row.status;
    ASSERT_FALSE(Lines(r.err).empty());
    EXPECT_EQ(Lines(r.err)[0], row.status);
  }
}

TEST_F(Cli, WrongCommandLinesAndFilesFailBeforeTheSensorIsTouched) {
  dir.write("bad.ini", "1\n2\n3\n");
  dir.write("taken.dat", "DATE\tTIME\tRAW\tTEMP\t\r\nold line\r\n");
  // Status 2 is a wrong command line, 6 a file that can't be used. The rows with 2 need no real
  // port, as they fail while the arguments are read. The rows with 6 name the simulator's own
  // port, so a program that connected before looking at its files would succeed in that and be
  // caught by the empty command list at the end.
  const struct {
    std::vector<std::string> args;
    int status;
  } rows[] = {
      {{"identify"}, 2},
      {{"--tcp", "host", "identify"}, 2},
      {{"--com", "0", "identify"}, 2},
      {{"--com", "1", "--tcp", "h:1", "identify"}, 2},
      {{"--com", "1", "--baud", "12345", "identify"}, 2},
      {{"--com", "1", "frobnicate"}, 2},
      {{"--com", "1", "send"}, 2},
      {{"--com", "1", "send", "NOPE=1"}, 2},
      {{"--com", "1", "send", "POWER=65536"}, 2},
      {{"--com", "1", "send", "POWER=-1"}, 2},
      {{"--com", "1", "record", "-o", "x.dat"}, 2},
      {{"--com", "1", "record", "--triggered"}, 2},
      {{"--com", "1", "record", "--interval", "1", "-n", "2", "-t", "3", "-o", "x.dat"}, 2},
      {{"--com", "1", "baud", "5"}, 2},
      {{"--com", "1", "identify", "--eeprom"}, 2},
      {{"--format", "xml", "--com", "1", "identify"}, 2},
      {{"--tcp", "127.0.0.1:" + std::to_string(simulator->tcpPort()), "send", (dir / "bad.ini").string()}, 6},
      {{"--tcp", "127.0.0.1:" + std::to_string(simulator->tcpPort()), "send", (dir / "none.ini").string()}, 6},
      {{"--tcp", "127.0.0.1:" + std::to_string(simulator->tcpPort()), "record", "--triggered", "-o",
        (dir / "taken.dat").string()},
       6},
  };
  for (const auto& row : rows) {
    // The link arguments are empty because each row brings its own, or leaves them out on purpose.
    const Result r = Run({}, row.args);
    EXPECT_EQ(r.status, row.status) << ::testing::PrintToString(row.args) << r.err;
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(row.args);
    EXPECT_FALSE(r.err.empty()) << ::testing::PrintToString(row.args);
  }
  // The refused recording must leave the existing file as it was, neither emptied nor added to.
  EXPECT_EQ(ReadFile(dir / "taken.dat"), "DATE\tTIME\tRAW\tTEMP\t\r\nold line\r\n");
  EXPECT_TRUE(simulator->commandsReceived().empty());
}

TEST_F(Cli, ParameterFileThatCannotBeWrittenIsReported) {
  const Result r = Run(Tcp(), {"get", "-o", (dir / "no-such-dir" / "p.ini").string()});
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(Lines(r.err)[0], "The parameter file could not be written:");
}

TEST_F(Cli, OutputThatCannotBeWrittenFails) {
  std::vector<std::string> args = Tcp();
  args.push_back("get");
  // On Linux each write to /dev/full fails as if the disk were full. Output is often buffered, so
  // the error may appear only when it is flushed; the program has to check for that before it
  // picks its exit status.
  const Result r = Finish(Start(args, dir, "/dev/full"), dir);
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.err, "ovantis-cli: standard output could not be written\n");
}

TEST_F(Cli, HelpExplainsEveryCommandWithAnExample) {
  for (const char* command : {"identify", "get", "send", "measure", "record", "baud"}) {
    // Help needs no link: the same command without --help and without a link ends with status 2.
    const Result r = Run({}, {command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("ovantis-cli ... ") + command, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("example"), std::string::npos) << command;
  }
  const Result r = Run({}, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Exit status: 0 success"), std::string::npos);
}

}  // namespace
