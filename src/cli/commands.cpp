// The commands of ovantis-cli: the window's transactions, with what they report printed instead
// of shown on pages.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "cli.h"
#include "link/report.h"
#include "link/sensor_link.h"
#include "platform/runtime/pump.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"
#include "platform/transport/tcp.h"
#include "recorder/record_file.h"
#include "settings/settings.h"
#include "setup/setup.h"

namespace cli {
namespace {

using sensorlink::state;

// --device PATH is reached through this COM number.
constexpr int kDeviceComPort = 1;
constexpr std::uint16_t kDefaultBaudIndex = 1;  // 19200, as on a fresh installation

struct CliState {
  std::string lastStatus;     // the latest status text the link reported
  std::uint16_t newBaudIndex = 0;
  bool stopRequested = false;  // Ctrl-C, or the end of a timed run
  bool outputClosed = false;   // standard output is a pipe nobody reads any more
  std::string openFailureReason;
};
CliState cliState;

void Status(const std::string& text) { cliState.lastStatus = text; }
void OpenFailureReason(const std::string& reason) { cliState.openFailureReason = reason; }
void Message(const std::string& title, const std::string& text) { std::cerr << title << " " << text << "\n"; }
void TakeBaudIndex() { state.settings.baudIndex = cliState.newBaudIndex; }

void StopRun() {
  cliState.stopRequested = true;
  state.runFlag = 0;
}

// A run that is ending because it was told to (a signal, a closed pipe) says nothing more: a wait it
// cut short is no failure of the sensor.
bool Ending() { return platform::InterruptSignal() != 0 || cliState.outputClosed; }

// Writes to standard output; false when that failed, which ends the run: nothing more would
// arrive. A reader that went away ends it as SIGPIPE would.
bool Emit(const std::string& text) {
  std::cout << text << std::flush;
  if (std::cout) return true;
  cliState.outputClosed = platform::StandardOutputClosed();
  StopRun();
  return false;
}

std::string SystemReason() { return std::strerror(errno); }

// Prints the status text the window would show, and what failed; returns the exit status.
int Fail(int code, const std::string& what) {
  if (Ending()) return code;
  if (!cliState.lastStatus.empty()) std::cerr << cliState.lastStatus << "\n";
  std::cerr << "ovantis-cli: " << what << "\n";
  return code;
}

}  // namespace

// A failure of the program's own (a file), with its own text.
int FailWith(int code, const std::string& text) {
  std::cerr << text << "\n";
  return code;
}

int TransactionFailed(const std::string& what) {
  const bool answered = state.bytesMissing == 0;
  return Fail(EXIT_TIMEOUT, what + (answered ? ": the reply did not match the request" : ": no complete reply"));
}

namespace {

// Keys and column names of csv and json: lower-case snake_case, parameter names too.
std::string KeyName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string WithoutTrailingBlanks(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

void PrintParameters(Format format, const std::array<std::uint16_t, sensorlink::ParameterCount>& p) {
  std::ostringstream out;
  if (format == Format::Json) out << "{";
  if (format == Format::Csv) out << "name,value\n";
  for (int i = 0; i < sensorlink::ParameterCount; ++i) {
    const std::string name = ParameterName(i);
    if (format == Format::Text) out << name << "=" << p[i] << "\n";
    if (format == Format::Csv) out << KeyName(name) << "," << p[i] << "\n";
    if (format == Format::Json) out << (i ? ", " : "") << setup::JsonString(KeyName(name)) << ": " << p[i];
  }
  if (format == Format::Json) out << "}\n";
  Emit(out.str());
}

void PrintMeasurement(Format format, bool first) {
  const auto& m = state.measurement;
  const unsigned raw = m[sensorlink::M_RAW], ref = m[sensorlink::M_REF], out = m[sensorlink::M_OUTPUT],
                 temp = m[sensorlink::M_TEMP];
  std::ostringstream line;
  if (format == Format::Text) {
    const platform::DateTimeText now = platform::DateTimeStr();
    line << now.date << " " << now.time << " RAW=" << raw << " REF=" << ref << " OUTPUT=" << out << " TEMP=" << temp;
  }
  // Machines get a stamp that sorts, parses and tells lines 0.2 s apart.
  if (format == Format::Csv) {
    if (first) line << "time,raw,ref,output,temp\n";
    line << platform::IsoTimestamp() << "," << raw << "," << ref << "," << out << "," << temp;
  }
  if (format == Format::Json)
    line << "{\"time\": \"" << platform::IsoTimestamp() << "\", \"raw\": " << raw << ", \"ref\": " << ref
         << ", \"output\": " << out << ", \"temp\": " << temp << "}";
  Emit(line.str() + "\n");
}

// Pumps events until `seconds` have passed since `start`, or the run is stopped. A reader of
// standard output that goes away meanwhile ends the run at once, not at the next line: the pump
// wakes at least ten times a second to look.
void WaitUntil(double start, double seconds, bool watchOutput) {
  while (!cliState.stopRequested && platform::Timer() - start < seconds) {
    const double end = start + seconds;
    platform::ProcessSystemEventsUntil(watchOutput ? std::min(end, platform::Timer() + 0.1) : end);
    if (watchOutput && platform::StandardOutputClosed()) {
      cliState.outputClosed = true;
      StopRun();
    }
  }
}

std::string LinkName(const Options& o) {
  return !o.tcpHost.empty()  ? o.tcpHost + ":" + o.tcpPortText
         : !o.device.empty() ? o.device.string()
                             : "COM" + std::to_string(o.comPort) + " (" + platform::ComDeviceName(o.comPort) + ")";
}

int Connect(const Options& o) {
  auto& s = state.settings;
  if (!o.tcpHost.empty()) {
    s.interface = sensorlink::TCPIP;
    s.serverName = o.tcpHost;
    s.tcpPortText = o.tcpPortText;
  } else {
    s.interface = sensorlink::RS232;
    s.comPort = static_cast<std::uint16_t>(o.comPort > 0 ? o.comPort : kDeviceComPort);
    if (!o.device.empty()) platform::SetComDeviceOverride(kDeviceComPort, o.device);
    s.baudIndex = static_cast<std::uint16_t>(o.baudIndex.value_or(kDefaultBaudIndex));
  }
  if (o.timeout > 0) state.replyTimeout = state.identifyTcpReplyTimeout = o.timeout;
  sensorlink::ConnectSensor();
  if (state.linkOpenResult < 0) {
    const std::string& reason = cliState.openFailureReason;
    return Fail(EXIT_NO_LINK, "cannot open " + LinkName(o) + (reason.empty() ? "" : ": " + reason));
  }
  if (state.transactionOk != 1) return TransactionFailed("identify and read the parameters");
  return EXIT_OK;
}

int Identify(const Options& o) {
  // Text shows it as the sensor sent it; machines get it without the padding.
  const std::string id = sensorlink::IdentificationString();
  if (o.format == Format::Text) Emit(id + "\n");
  if (o.format == Format::Csv) Emit("identification\n" + CsvField(WithoutTrailingBlanks(id)) + "\n");
  if (o.format == Format::Json) Emit("{\"identification\": " + setup::JsonString(WithoutTrailingBlanks(id)) + "}\n");
  return EXIT_OK;
}

int Get(const Options& o) {
  if (o.eeprom) {
    state.transferTarget = sensorlink::TARGET_EEPROM;
    sensorlink::GetParameters();
    if (state.transactionOk != 1) return TransactionFailed("read the EEPROM");
  }
  if (o.output.empty()) {
    PrintParameters(o.format, state.parameters);
    return EXIT_OK;
  }
  sensorlink::CopyParametersToFrameWords();
  const std::string text = settings::ParameterFileText();
  if (o.output == "-") return Emit(text) || Ending() ? EXIT_OK : EXIT_FILE;
  // Through a new file and a rename: a failed write leaves no empty or cut file behind.
  if (platform::WriteFileReplacing(o.output, text) != 0)
    return FailWith(EXIT_FILE, "The parameter file could not be written:\n" + o.output.string() + "\n" + SystemReason());
  return EXIT_OK;
}

int Send(const Options& o, const std::vector<std::uint16_t>& fileValues) {
  if (!fileValues.empty()) {
    for (int i = 0; i < sensorlink::ParameterCount; ++i) state.frameParameterWords[i] = fileValues[i];
    sensorlink::CopyFrameWordsToParameters();
  }
  for (const auto& [word, value] : o.assignments) state.parameters[word] = value;
  const auto sent = state.parameters;
  state.transferTarget = o.eeprom ? sensorlink::TARGET_EEPROM : sensorlink::TARGET_RAM;
  sensorlink::SendParameters();
  // An echo that differs from the request may be a sensor that stored another value (it clamps):
  // what it holds then decides. The EEPROM was not written, so its RAM is what to read back.
  const bool echoDiffered = state.transactionOk != 1 && state.bytesMissing == 0 && !Ending();
  // Said whenever the sensor's answers show the values sent in its RAM and not in its EEPROM.
  auto sayIfRamOnly = [] {
    if (state.knowledge.RamNotStored())
      std::cerr << "ovantis-cli: the values are in the sensor's RAM only, not stored in its EEPROM "
                   "(send --eeprom stores them)\n";
  };
  if (state.transactionOk != 1 && !echoDiffered) {
    const int code = TransactionFailed(o.eeprom ? "write and store the parameters" : "write the parameters");
    sayIfRamOnly();
    return code;
  }
  if (echoDiffered) state.transferTarget = sensorlink::TARGET_RAM;
  // What the sensor holds now, read back from where it was written.
  sensorlink::GetParameters();
  if (state.transactionOk != 1) return TransactionFailed("read the parameters back");
  if (echoDiffered && state.parameters == sent) {
    // It stored what was sent: the echo itself was wrong.
    return TransactionFailed(o.eeprom ? "write and store the parameters" : "write the parameters");
  }
  PrintParameters(o.format, state.parameters);
  if (echoDiffered && o.eeprom) std::cerr << "ovantis-cli: nothing was stored in the EEPROM\n";
  std::string differences;
  for (int i = 0; i < sensorlink::ParameterCount; ++i)
    if (sent[i] != state.parameters[i])
      differences += "  " + ParameterName(i) + ": sent " + std::to_string(sent[i]) + ", stored " +
                     std::to_string(state.parameters[i]) + "\n";
  if (!differences.empty()) {
    std::cerr << "ovantis-cli: the sensor stored other values than were sent:\n" << differences;
    return EXIT_NOT_STORED;
  }
  sayIfRamOnly();
  return EXIT_OK;
}

int Measure(const Options& o) {
  const bool endless = o.count <= 0;  // not given, or 0: until stopped
  const double interval = o.interval < 0 ? 0.0 : o.interval;
  monitor::SwitchingWatch switching;
  const auto& p = state.parameters;
  const auto& m = state.measurement;
  for (long k = 0; (endless || k < o.count) && !cliState.stopRequested; ++k) {
    const double start = platform::Timer();
    if (!sensorlink::ReadMeasurement()) return TransactionFailed("measure");
    PrintMeasurement(o.format, k == 0);
    monitor::WatchSwitching(switching, m[sensorlink::M_RAW], m[sensorlink::M_REF], m[sensorlink::M_OUTPUT], start,
                            p[7], p[12], p[13], p[6]);
    if (endless || k + 1 < o.count) WaitUntil(start, interval, true);
  }
  if (o.stats) PrintSwitchingFigures(o.format, switching);
  return EXIT_OK;
}

struct RecordCounts {
  unsigned long written = 0;
  unsigned long notWritten = 0;
  sensorlink::FrameLoss dropped;  // frames of the stream not recorded: for certain, and at most
};

// "30 frames dropped", or with the part the bytes cannot tell: "30 frames dropped (2 for certain)".
std::string DroppedText(const sensorlink::FrameLoss& lost) {
  std::string text = std::to_string(lost.most) + " frames dropped";
  if (lost.least != lost.most) text += " (" + std::to_string(lost.least) + " for certain)";
  return text;
}

void ShowProgress(const RecordCounts& c, double start, bool now, bool last) {
  static double shownAt = -1.0;
  const double time = platform::Timer();
  if (!now && !last && time - shownAt < 0.25) return;
  shownAt = time;
  const double elapsed = time - start;
  std::fprintf(stderr, "\r%lu lines written, %lu not written, %s, %.1f lines/s   %s", c.written,
               c.notWritten, DroppedText(c.dropped).c_str(), elapsed > 0 ? static_cast<double>(c.written) / elapsed : 0.0,
               last ? "\n" : "");
  std::fflush(stderr);
}

// The end of a run for a script: file, counts and duration in seconds.
std::string RecordSummary(Format format, const std::string& file, const RecordCounts& c, double seconds) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3f", seconds);
  if (format == Format::Csv)
    return "file,lines_written,lines_not_written,frames_dropped,duration_s\n" + CsvField(file) + "," +
           std::to_string(c.written) + "," + std::to_string(c.notWritten) + "," + std::to_string(c.dropped.most) + "," +
           duration + "\n";
  return "{\"file\": " + setup::JsonString(file) + ", \"lines_written\": " + std::to_string(c.written) +
         ", \"lines_not_written\": " + std::to_string(c.notWritten) + ", \"frames_dropped\": " +
         std::to_string(c.dropped.most) + ", \"frames_dropped_for_certain\": " + std::to_string(c.dropped.least) +
         ", \"duration_s\": " + duration + "}\n";
}

int Record(const Options& o) {
  // "-o -" sends the record file's lines to standard output; the summary then goes to standard error.
  const bool toStandardOutput = o.output == "-";
  const std::string name = toStandardOutput ? "standard output" : o.output.string();
  recorder::state.recordPath = toStandardOutput ? std::filesystem::path("/dev/stdout") : o.output;
  const bool headerWritten = recorder::WriteRecordHeader();
  const std::string headerReason = SystemReason();
  std::error_code ec;
  if (!headerWritten || (!toStandardOutput && (std::filesystem::file_size(o.output, ec) == 0 || ec))) {
    if (!toStandardOutput) std::filesystem::remove(o.output, ec);  // it did not exist before this run
    return FailWith(EXIT_FILE, "The record file could not be written:\n" + name + "\n" + headerReason);
  }

  if (o.duration > 0) platform::StopAfter(o.duration, StopRun);
  const bool progress = platform::StandardErrorIsTerminal();
  const double start = platform::Timer();
  RecordCounts c;
  std::string writeReason;  // why the first line that could not be written was not
  bool failed = false;
  // Lines reach the file in batches: a failed write shows when its batch goes out, at once in the
  // progress line, and ends the run with --stop-on-write-error.
  unsigned long lostSeen = 0;
  auto lineFailed = [&](unsigned long count, int error) {
    if (writeReason.empty()) writeReason = std::strerror(error);
    c.notWritten += count;
    if (toStandardOutput && platform::StandardOutputClosed()) cliState.outputClosed = true;
    if (o.stopOnWriteError || cliState.outputClosed) StopRun();
    if (progress) ShowProgress(c, start, c.notWritten == count, false);  // the first failure shows at once
  };
  auto countLost = [&] {
    const auto lost = static_cast<unsigned long>(recorder::RecordLinesLost());
    if (lost <= lostSeen) return;
    const unsigned long fresh = lost - lostSeen;
    lostSeen = lost;
    c.written -= std::min(fresh, c.written);
    lineFailed(fresh, recorder::RecordWriteError());
  };
  auto append = [&] {
    if (recorder::AppendRecordLine()) {
      ++c.written;
      if (progress) ShowProgress(c, start, false, false);
    } else {
      lineFailed(1, errno);
    }
    countLost();
  };
  auto done = [&c, &o] {
    return o.count > 0 && c.written + c.notWritten >= static_cast<unsigned long>(o.count);
  };
  recorder::BeginRecordRun();
  state.runFlag = 1;
  if (o.triggered) {
    sensorlink::StartTriggeredStream();
    while (!done()) {
      const bool frame = sensorlink::ReceiveStreamedFrame();
      countLost();
      if (!frame) break;  // the run is over and nothing whole is left
      c.dropped = sensorlink::StreamFramesLost();
      sensorlink::CopyMeasurementWords();
      append();
    }
  } else {
    while (state.runFlag == 1 && !done()) {
      const double requested = platform::Timer();
      if (!sensorlink::ReadMeasurement()) {
        failed = true;
        break;
      }
      append();
      if (!done()) WaitUntil(requested, o.interval, toStandardOutput);
    }
  }
  // A triggered run that neither reached its count nor was stopped was ended by the link (the
  // server closed, the device went away): that is a failure, whatever was written before.
  const bool linkLost = o.triggered && !cliState.stopRequested && !done();
  state.runFlag = 0;
  // Lines the run took that the last writes cut off.
  const auto lost = static_cast<unsigned long>(recorder::EndRecordRun());
  if (lost > lostSeen) {
    c.written -= std::min(lost - lostSeen, c.written);
    c.notWritten += lost - lostSeen;
    const int error = recorder::RecordWriteError();
    if (writeReason.empty()) writeReason = error != 0 ? std::strerror(error) : "a write stopped short";
  }
  if (o.triggered) c.dropped = sensorlink::StreamFramesLost();
  if (progress) ShowProgress(c, start, true, true);
  std::cerr << c.written << " lines written to " << name << ", " << c.notWritten << " not written, "
            << DroppedText(c.dropped) << "\n";
  if (o.format != Format::Text) {
    const std::string summary = RecordSummary(o.format, name, c, platform::Timer() - start);
    if (toStandardOutput)
      std::cerr << summary;
    else
      Emit(summary);
  }
  if (failed) return TransactionFailed("measure");
  if (linkLost) return Fail(EXIT_TIMEOUT, "record: the link to the sensor was lost");
  if (c.notWritten > 0 && !cliState.outputClosed)
    return FailWith(EXIT_FILE, "ATTENTION! " + std::to_string(c.notWritten) + " records could not be written to " +
                                   name + ": " + writeReason);
  if (c.dropped.most > 0) return EXIT_FRAMES_LOST;
  return EXIT_OK;
}

int Baud(const Options& o) {
  cliState.newBaudIndex = static_cast<std::uint16_t>(o.newBaudIndex);
  sensorlink::ChangeBaudRate();
  if (state.transactionOk != 1) return TransactionFailed("change the baud rate");
  const std::string rate = std::to_string(sensorlink::BaudRate(cliState.newBaudIndex));
  if (o.format == Format::Text) Emit(rate + "\n");
  if (o.format == Format::Csv) Emit("baud_rate\n" + rate + "\n");
  if (o.format == Format::Json) Emit("{\"baud_rate\": " + rate + "}\n");
  return EXIT_OK;
}

}  // namespace

int SensorSetsNotRead(const Options& o, const std::string& what) {
  const int code = TransactionFailed(what);
  const auto& known = state.knowledge;
  if (!known.LostRam()) return code;
  // Printed even after Ctrl-C: nothing else tells what the RAM held.
  const auto& lost = *known.LostRam();
  PrintParameters(o.format, lost);
  std::string taken, assignments;
  if (known.Ram())
    for (const auto& d : setup::Differences(lost, *known.Ram()))
      taken += "  " + ParameterName(d.word) + ": held " + std::to_string(d.left) + ", took " +
               std::to_string(d.right) + "\n";
  for (int i = 0; i < sensorlink::ParameterCount; ++i)
    assignments += " " + ParameterName(i) + "=" + std::to_string(lost[static_cast<std::size_t>(i)]);
  std::cerr << "ovantis-cli: reading the EEPROM replaced the values in the sensor's RAM, and writing them back failed"
            << (taken.empty() ? ".\n" : "; the sensor took other values:\n" + taken)
            << "ovantis-cli: standard output shows the values the RAM held; with the same link options this "
               "restores them:\n  ovantis-cli send"
            << assignments << "\n";
  return code;
}

int Run(const Options& o) {
  report::procedures.status = Status;
  report::procedures.message = Message;
  report::procedures.openFailureReason = OpenFailureReason;
  report::procedures.takeBaudIndex = TakeBaudIndex;
  // From here on a signal to end cuts every wait short and the command cleans up.
  platform::StopOnInterrupt(StopRun);

  // Files first: a wrong file must not cost a connection, let alone a half-done command.
  std::vector<std::uint16_t> fileValues;
  if (!o.parameterFile.empty() && !settings::ReadParameterValues(o.parameterFile, fileValues)) {
    const std::string& file = o.parameterFile.string();
    std::error_code ec;
    const auto type = std::filesystem::status(o.parameterFile, ec).type();
    if (type == std::filesystem::file_type::not_found)
      return FailWith(EXIT_FILE, "The parameter file was not found:\n" + file);
    if (type == std::filesystem::file_type::directory)
      return FailWith(EXIT_FILE, "The parameter file is a directory:\n" + file);
    if (std::FILE* f = std::fopen(file.c_str(), "rb"))
      std::fclose(f);
    else
      return FailWith(EXIT_FILE, "The parameter file could not be read:\n" + file + "\n" + SystemReason());
    return FailWith(EXIT_FILE, "Not a parameter file (16 values from 0 to 65535 expected):\n" + file);
  }
  std::error_code ec;
  if (o.command == Command::Record && o.output != "-" &&
      std::filesystem::symlink_status(o.output, ec).type() != std::filesystem::file_type::not_found)
    return FailWith(EXIT_FILE, "File already exist! \n" + o.output.string());

  int code = Connect(o);
  if (code == EXIT_OK) {
    switch (o.command) {
      case Command::Identify: code = Identify(o); break;
      case Command::Get: code = Get(o); break;
      case Command::Send: code = Send(o, fileValues); break;
      case Command::Measure: code = Measure(o); break;
      case Command::Record: code = Record(o); break;
      case Command::Baud: code = Baud(o); break;
      case Command::Diff: code = Diff(o, fileValues); break;
      case Command::Report: code = Report(o, LinkName(o)); break;
      case Command::None: break;
    }
  }
  if (state.tcpConnected) platform::DisconnectFromTCPServer(state.tcpHandle);
  if (state.settings.interface == sensorlink::RS232) platform::CloseCom(state.settings.comPort);
  return code;
}

bool OutputReaderGone() { return cliState.outputClosed; }

}  // namespace cli
