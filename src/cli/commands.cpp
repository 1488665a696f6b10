// The commands of ovantis-cli: the window's transactions, with what they report printed instead
// of shown on pages.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "cli.h"
#include "session.h"
#include "link/sensor_link.h"
#include "platform/runtime/pump.h"
#include "platform/transport/serial.h"
#include "platform/runtime/services.h"
#include "platform/transport/tcp.h"
#include "recorder/record_file.h"
#include "recorder/recording_session.h"
#include "settings/settings.h"
#include "setup/setup.h"

namespace cli {

namespace {

// --device PATH is reached through this COM number.
constexpr int kDeviceComPort = 1;


std::string SystemReason() { return std::strerror(errno); }

}  // namespace


Session::Session(const Options& options) : o_(options) {}

void Session::Message(const std::string& title, const std::string& text) {
  std::cerr << title << " " << text << "\n";
}

void Session::Stop() { link_.Stop(); }

// A run that is ending because it was told to (a signal, a closed pipe) says nothing more: a wait it
// cut short is no failure of the sensor.
bool Session::Ending() { return platform::InterruptSignal() != 0 || outputClosed_; }

// Writes to standard output; false when that failed, which ends the run: nothing more would
// arrive. A reader that went away ends it as SIGPIPE would.
bool Session::Emit(const std::string& text) {
  std::cout << text << std::flush;
  if (std::cout) return true;
  outputClosed_ = platform::StandardOutputClosed();
  Stop();
  return false;
}

// Prints the status text the window would show, and what failed; returns the exit status.
int Session::Fail(int code, const std::string& what) {
  if (Ending()) return code;
  if (!lastStatus_.empty()) std::cerr << lastStatus_ << "\n";
  std::cerr << "ovantis-cli: " << what << "\n";
  return code;
}


// A failure of the program's own (a file), with its own text.
int FailWith(int code, const std::string& text) {
  std::cerr << text << "\n";
  return code;
}

int Session::TransactionFailed(const std::string& what) {
  const bool answered = link_.LastOutcome() == sensorlink::Outcome::WrongEcho;
  return Fail(EXIT_TIMEOUT, what + (answered ? ": the reply did not match the request" : ": no complete reply"));
}


namespace {

// Keys and column names of csv and json: lower-case snake_case, parameter names too.
std::string KeyName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

void Session::PrintParameters(Format format, const std::array<std::uint16_t, sensorlink::ParameterCount>& p) {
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

void Session::PrintMeasurement(Format format, bool first) {
  const auto& m = link_.measurement;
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

// A reader of standard output that goes away ends the command at once, not at its next line:
// looked for ten times a second while the command watches.
void Session::WatchOutput() {
  if (!watchingOutput_) return;
  if (platform::StandardOutputClosed()) {
    outputClosed_ = true;
    Stop();
    return;
  }
  platform::StopAfter(0.1, [this] { WatchOutput(); });
}

void Session::StartWatchingOutput() {
  watchingOutput_ = true;
  WatchOutput();
}

int Session::Connect(const Options& o) {
  auto& s = link_.settings;
  if (!o.tcpHost.empty()) {
    s.interface = sensorlink::TCPIP;
    s.serverName = o.tcpHost;
    s.tcpPortText = o.tcpPortText;
  } else {
    s.interface = sensorlink::RS232;
    s.comPort = static_cast<std::uint16_t>(o.comPort > 0 ? o.comPort : kDeviceComPort);
    s.device = o.device;
    s.baudIndex = static_cast<std::uint16_t>(o.baudIndex.value_or(sensorlink::DefaultBaudIndex));
  }
  if (o.timeout > 0) link_.replyTimeout = link_.identifyTcpReplyTimeout = o.timeout;
  const sensorlink::Outcome connected = link_.ConnectSensor();
  if (connected == sensorlink::Outcome::NotOpen) {
    const std::string& reason = openFailureReason_;
    return Fail(EXIT_NO_LINK, "cannot open " + sensorlink::LinkDescription(link_.settings) +
                                  (reason.empty() ? "" : ": " + reason));
  }
  if (connected != sensorlink::Outcome::Ok) return TransactionFailed("identify and read the parameters");
  return EXIT_OK;
}

int Session::Identify(const Options& o) {
  // Text shows it as the sensor sent it; machines get it without the padding.
  const std::string id = link_.IdentificationString();
  if (o.format == Format::Text) Emit(id + "\n");
  if (o.format == Format::Csv) Emit("identification\n" + CsvField(setup::WithoutTrailingBlanks(id)) + "\n");
  if (o.format == Format::Json) Emit("{\"identification\": " + setup::JsonString(setup::WithoutTrailingBlanks(id)) + "}\n");
  return EXIT_OK;
}

int Session::Get(const Options& o) {
  if (o.eeprom) {
    link_.transferTarget = sensorlink::TARGET_EEPROM;
    if (link_.GetParameters() != sensorlink::Outcome::Ok) return TransactionFailed("read the EEPROM");
  }
  if (o.output.empty()) {
    PrintParameters(o.format, link_.parameters);
    return EXIT_OK;
  }
  link_.CopyParametersToFrameWords();
  const std::string text = settings::ParameterFileText(link_.frameParameterWords);
  if (o.output == "-") return Emit(text) || Ending() ? EXIT_OK : EXIT_FILE;
  // Through a new file and a rename: a failed write leaves no empty or cut file behind.
  if (platform::WriteFileReplacing(o.output, text) != 0)
    return FailWith(EXIT_FILE, "The parameter file could not be written:\n" + o.output.string() + "\n" + SystemReason());
  return EXIT_OK;
}

int Session::Send(const Options& o, const std::vector<std::uint16_t>& fileValues) {
  if (!fileValues.empty()) {
    for (int i = 0; i < sensorlink::ParameterCount; ++i) link_.frameParameterWords[i] = fileValues[i];
    link_.CopyFrameWordsToParameters();
  }
  for (const auto& [word, value] : o.assignments) link_.parameters[word] = value;
  const auto sent = link_.parameters;
  link_.transferTarget = o.eeprom ? sensorlink::TARGET_EEPROM : sensorlink::TARGET_RAM;
  const sensorlink::Outcome written = link_.SendParameters();
  // An echo that differs from the request may be a sensor that stored another value (it clamps):
  // what it holds then decides. The EEPROM was not written, so its RAM is what to read back.
  const bool echoDiffered = written == sensorlink::Outcome::WrongEcho && !Ending();
  // Said whenever the sensor's answers show the values sent in its RAM and not in its EEPROM.
  auto sayIfRamOnly = [this] {
    if (link_.knowledge.RamNotStored())
      std::cerr << "ovantis-cli: the values are in the sensor's RAM only, not stored in its EEPROM "
                   "(send --eeprom stores them)\n";
  };
  if (written != sensorlink::Outcome::Ok && !echoDiffered) {
    const int code = TransactionFailed(o.eeprom ? "write and store the parameters" : "write the parameters");
    sayIfRamOnly();
    return code;
  }
  if (echoDiffered) link_.transferTarget = sensorlink::TARGET_RAM;
  // What the sensor holds now, read back from where it was written.
  if (link_.GetParameters() != sensorlink::Outcome::Ok) return TransactionFailed("read the parameters back");
  if (echoDiffered && link_.parameters == sent) {
    // It stored what was sent: the echo itself was wrong.
    return TransactionFailed(o.eeprom ? "write and store the parameters" : "write the parameters");
  }
  PrintParameters(o.format, link_.parameters);
  if (echoDiffered && o.eeprom) std::cerr << "ovantis-cli: nothing was stored in the EEPROM\n";
  std::string differences;
  for (int i = 0; i < sensorlink::ParameterCount; ++i)
    if (sent[i] != link_.parameters[i])
      differences += "  " + ParameterName(i) + ": sent " + std::to_string(sent[i]) + ", stored " +
                     std::to_string(link_.parameters[i]) + "\n";
  if (!differences.empty()) {
    std::cerr << "ovantis-cli: the sensor stored other values than were sent:\n" << differences;
    return EXIT_NOT_STORED;
  }
  sayIfRamOnly();
  return EXIT_OK;
}

int Session::Measure(const Options& o) {
  const bool endless = o.count <= 0;  // not given, or 0: until stopped
  monitor::SwitchingWatch switching;
  const auto& p = link_.parameters;
  const auto& m = link_.measurement;
  long taken = 0;
  StartWatchingOutput();
  const bool answered = link_.MeasuringLoop(o.interval < 0 ? 0.0 : o.interval, [&] {
    PrintMeasurement(o.format, taken++ == 0);
    monitor::WatchSwitching(switching, m[sensorlink::M_RAW], m[sensorlink::M_REF], m[sensorlink::M_OUTPUT],
                            platform::Timer(), monitor::ThresholdSettingsOf(p));
    return endless || taken < o.count;
  }) == sensorlink::Outcome::Ok;
  watchingOutput_ = false;
  if (!answered) return TransactionFailed("measure");
  if (o.stats) PrintSwitchingFigures(o.format, switching);
  return EXIT_OK;
}

namespace {

// "30 frames dropped", or with the part the bytes cannot tell: "30 frames dropped (2 for certain)".
std::string DroppedText(const sensorlink::FrameLoss& lost) {
  std::string text = std::to_string(lost.most) + " frames dropped";
  if (lost.least != lost.most) text += " (" + std::to_string(lost.least) + " for certain)";
  return text;
}

using recorder::RecordCounts;

}  // namespace

namespace {

// What a recording shows on standard error, and why its first line was not written.
class RecordView : public recorder::RecordingObserver {
 public:
  RecordView(Session& session, const Options& o, bool toStandardOutput)
      : session_(session), o_(o), toStandardOutput_(toStandardOutput), progress_(platform::StandardErrorIsTerminal()) {}

  // A failed write shows at once in the progress line, and ends the run with
  // --stop-on-write-error.
  void NotWritten(unsigned long, int error) override {
    if (writeReason_.empty()) {
      writeReason_ = error != 0 ? std::strerror(error) : "a write stopped short";
      showNow_ = true;
    }
    if (o_.stopOnWriteError) session_.Stop();
  }
  // A reader of the lines that went away ends the run at the next record.
  void Progress(const RecordCounts& c) override {
    if (toStandardOutput_ && platform::StandardOutputClosed()) session_.OutputGone();
    if (progress_) Show(c, false);
  }
  void Finished(const RecordCounts& c) {
    if (progress_) Show(c, true);
  }

  double start() const { return start_; }
  const std::string& writeReason() const { return writeReason_; }

 private:
  void Show(const RecordCounts& c, bool last) {
    const double time = platform::Timer();
    if (!showNow_ && !last && time - shownAt_ < 0.25) return;
    showNow_ = false;
    shownAt_ = time;
    const double elapsed = time - start_;
    std::fprintf(stderr, "\r%lu lines written, %lu not written, %s, %.1f lines/s   %s", c.written,
                 c.notWritten, DroppedText(c.framesLost).c_str(), elapsed > 0 ? static_cast<double>(c.written) / elapsed : 0.0,
                 last ? "\n" : "");
    std::fflush(stderr);
  }
  Session& session_;
  const Options& o_;
  bool toStandardOutput_;
  bool progress_;  // standard error is a terminal someone watches
  bool showNow_ = false;
  double shownAt_ = -1.0;
  const double start_ = platform::Timer();
  std::string writeReason_;  // why the first line that could not be written was not
};

}  // namespace

namespace {

// The end of a run for a script: file, counts and duration in seconds.
std::string RecordSummary(Format format, const std::string& file, const RecordCounts& c, double seconds) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3f", seconds);
  if (format == Format::Csv)
    return "file,lines_written,lines_not_written,frames_dropped,duration_s\n" + CsvField(file) + "," +
           std::to_string(c.written) + "," + std::to_string(c.notWritten) + "," + std::to_string(c.framesLost.most) + "," +
           duration + "\n";
  return "{\"file\": " + setup::JsonString(file) + ", \"lines_written\": " + std::to_string(c.written) +
         ", \"lines_not_written\": " + std::to_string(c.notWritten) + ", \"frames_dropped\": " +
         std::to_string(c.framesLost.most) + ", \"frames_dropped_for_certain\": " + std::to_string(c.framesLost.least) +
         ", \"duration_s\": " + duration + "}\n";
}

}  // namespace

int Session::Record(const Options& o) {
  // "-o -" sends the record file's lines to standard output; the summary then goes to standard error.
  const bool toStandardOutput = o.output == "-";
  const std::string name = toStandardOutput ? "standard output" : o.output.string();
  const std::filesystem::path file = toStandardOutput ? std::filesystem::path("/dev/stdout") : o.output;
  const bool headerWritten = recorder::WriteRecordHeader(file);
  const std::string headerReason = SystemReason();
  std::error_code ec;
  if (!headerWritten || (!toStandardOutput && (std::filesystem::file_size(o.output, ec) == 0 || ec))) {
    if (!toStandardOutput) std::filesystem::remove(o.output, ec);  // it did not exist before this run
    return FailWith(EXIT_FILE, "The record file could not be written:\n" + name + "\n" + headerReason);
  }

  if (o.duration > 0) platform::StopAfter(o.duration, [this] { Stop(); });
  if (toStandardOutput) StartWatchingOutput();
  RecordView view(*this, o, toStandardOutput);
  recorder::RecordingSession session(link_);
  const auto mode = o.triggered ? recorder::RecordMode::Triggered
                    : o.count > 0 ? recorder::RecordMode::Timed
                                  : recorder::RecordMode::Continuous;
  session.Run({mode, o.interval, o.count > 0 ? static_cast<unsigned long>(o.count) : 0ul,
               file},
              view);
  watchingOutput_ = false;
  const RecordCounts& c = session.counts();
  view.Finished(c);
  std::cerr << c.written << " lines written to " << name << ", " << c.notWritten << " not written, "
            << DroppedText(c.framesLost) << "\n";
  if (o.format != Format::Text) {
    const std::string summary = RecordSummary(o.format, name, c, platform::Timer() - view.start());
    if (toStandardOutput)
      std::cerr << summary;
    else
      Emit(summary);
  }
  if (session.linkFailed()) {
    // A triggered run that the link ended (the server closed, the device went away) fails,
    // whatever was written before.
    if (o.triggered) return Fail(EXIT_TIMEOUT, "record: the link to the sensor was lost");
    return TransactionFailed("measure");
  }
  if (c.notWritten > 0 && !outputClosed_)
    return FailWith(EXIT_FILE, "ATTENTION! " + std::to_string(c.notWritten) + " records could not be written to " +
                                   name + ": " + view.writeReason());
  if (c.framesLost.most > 0) return EXIT_FRAMES_LOST;
  return EXIT_OK;
}

int Session::Baud(const Options& o) {
  newBaudIndex_ = static_cast<std::uint16_t>(o.newBaudIndex);
  if (link_.ChangeBaudRate() != sensorlink::Outcome::Ok) return TransactionFailed("change the baud rate");
  const std::string rate = std::to_string(sensorlink::BaudRate(newBaudIndex_));
  if (o.format == Format::Text) Emit(rate + "\n");
  if (o.format == Format::Csv) Emit("baud_rate\n" + rate + "\n");
  if (o.format == Format::Json) Emit("{\"baud_rate\": " + rate + "}\n");
  return EXIT_OK;
}


int Session::SensorSetsNotRead(const Options& o, const std::string& what) {
  const int code = TransactionFailed(what);
  const auto& known = link_.knowledge;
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
    assignments.append(" ").append(ParameterName(i)).append("=").append(
        std::to_string(lost[static_cast<std::size_t>(i)]));
  std::cerr << "ovantis-cli: reading the EEPROM replaced the values in the sensor's RAM, and writing them back failed"
            << (taken.empty() ? ".\n" : "; the sensor took other values:\n" + taken)
            << "ovantis-cli: standard output shows the values the RAM held; with the same link options this "
               "restores them:\n  ovantis-cli send"
            << assignments << "\n";
  return code;
}

int Session::Run() {
  const Options& o = o_;
  // From here on a signal to end cuts every wait short and the command cleans up.
  platform::StopOnInterrupt([this] { Stop(); });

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
      case Command::Report: code = Report(o, sensorlink::LinkDescription(link_.settings)); break;
      case Command::Plot:  // needs no link: main runs it
      case Command::Watch:  // drives links of its own: main runs it
      case Command::None: break;
    }
  }
  link_.Close();
  return code;
}

int Run(const Options& options, bool& outputReaderGone) {
  Session session(options);
  const int code = session.Run();
  outputReaderGone = session.outputClosed();
  return code;
}

}  // namespace cli
