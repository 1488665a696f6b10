// The commands of ovantis-cli: the window's transactions, with what they report printed instead
// of shown on pages.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli.h"
#include "link/report.h"
#include "link/sensor_link.h"
#include "platform/pump.h"
#include "platform/serial.h"
#include "platform/services.h"
#include "platform/tcp.h"
#include "recorder/record_file.h"
#include "settings/settings.h"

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
};
CliState cliState;

void Status(const std::string& text) { cliState.lastStatus = text; }
void Message(const std::string& title, const std::string& text) { std::cerr << title << " " << text << "\n"; }
void TakeBaudIndex() { state.settings.baudIndex = cliState.newBaudIndex; }

void StopRun() {
  cliState.stopRequested = true;
  state.runFlag = 0;
}

// Prints the status text the window would show, and what failed; returns the exit status.
int Fail(int code, const std::string& what) {
  if (!cliState.lastStatus.empty()) std::cerr << cliState.lastStatus << "\n";
  std::cerr << "ovantis-cli: " << what << "\n";
  return code;
}

// A failure of the program's own (a file), with its own text.
int FailWith(int code, const std::string& text) {
  std::cerr << text << "\n";
  return code;
}

int TransactionFailed(const std::string& what) {
  const bool answered = state.bytesMissing == 0;
  return Fail(EXIT_TIMEOUT, what + (answered ? ": the reply did not match the request" : ": no complete reply"));
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

void PrintParameters(Format format) {
  const auto& p = state.parameters;
  std::ostringstream out;
  if (format == Format::Json) out << "{";
  if (format == Format::Csv) out << "name,value\n";
  for (int i = 0; i < sensorlink::ParameterCount; ++i) {
    const std::string name = ParameterName(i);
    if (format == Format::Text) out << name << "=" << p[i] << "\n";
    if (format == Format::Csv) out << name << "," << p[i] << "\n";
    if (format == Format::Json) out << (i ? ", " : "") << JsonString(name) << ": " << p[i];
  }
  if (format == Format::Json) out << "}\n";
  std::cout << out.str() << std::flush;
}

void PrintMeasurement(Format format, bool first) {
  const auto& m = state.measurement;
  const platform::DateTimeText now = platform::DateTimeStr();
  const std::string& date = now.date;
  const std::string& time = now.time;
  const unsigned raw = m[sensorlink::M_RAW], ref = m[sensorlink::M_REF], out = m[sensorlink::M_OUTPUT],
                 temp = m[sensorlink::M_TEMP];
  std::ostringstream line;
  if (format == Format::Text)
    line << date << " " << time << " RAW=" << raw << " REF=" << ref << " OUTPUT=" << out << " TEMP=" << temp;
  if (format == Format::Csv) {
    if (first) line << "date,time,raw,ref,output,temp\n";
    line << date << "," << time << "," << raw << "," << ref << "," << out << "," << temp;
  }
  if (format == Format::Json)
    line << "{\"date\": \"" << date << "\", \"time\": \"" << time << "\", \"raw\": " << raw << ", \"ref\": " << ref
         << ", \"output\": " << out << ", \"temp\": " << temp << "}";
  std::cout << line.str() << "\n" << std::flush;
}

// Pumps events until `seconds` have passed since `start`, or the run is stopped.
void WaitUntil(double start, double seconds) {
  while (!cliState.stopRequested && platform::Timer() - start < seconds) platform::ProcessSystemEvents();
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
  sensorlink::ConnectSensor();
  if (state.linkOpenResult < 0) {
    const std::string where = !o.tcpHost.empty() ? o.tcpHost + ":" + o.tcpPortText
                              : !o.device.empty() ? o.device.string()
                                                  : "COM" + std::to_string(o.comPort) + " (" +
                                                        platform::ComDeviceName(o.comPort) + ")";
    return Fail(EXIT_NO_LINK, "cannot open " + where);
  }
  if (state.transactionOk != 1) return TransactionFailed("identify and read the parameters");
  return EXIT_OK;
}

int Identify(const Options& o) {
  const std::string id = sensorlink::IdentificationString();
  if (o.format == Format::Text) std::cout << id << "\n";
  if (o.format == Format::Csv) std::cout << "identification\n" << CsvField(id) << "\n";
  if (o.format == Format::Json) std::cout << "{\"identification\": " << JsonString(id) << "}\n";
  return EXIT_OK;
}

int Get(const Options& o) {
  if (o.eeprom) {
    state.transferTarget = sensorlink::TARGET_EEPROM;
    sensorlink::GetParameters();
    if (state.transactionOk != 1) return TransactionFailed("read the EEPROM");
  }
  if (o.output.empty()) {
    PrintParameters(o.format);
    return EXIT_OK;
  }
  sensorlink::CopyParametersToFrameWords();
  if (!settings::WriteParameterFile(o.output))
    return FailWith(EXIT_FILE, "The parameter file could not be written:\n" + o.output.string());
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
  if (state.transactionOk != 1) return TransactionFailed(o.eeprom ? "write and store the parameters" : "write the parameters");
  // What the sensor holds now, read back from where it was written.
  sensorlink::GetParameters();
  if (state.transactionOk != 1) return TransactionFailed("read the parameters back");
  PrintParameters(o.format);
  std::string differences;
  for (int i = 0; i < sensorlink::ParameterCount; ++i)
    if (sent[i] != state.parameters[i])
      differences += "  " + ParameterName(i) + ": sent " + std::to_string(sent[i]) + ", stored " +
                     std::to_string(state.parameters[i]) + "\n";
  if (!differences.empty()) {
    std::cerr << "ovantis-cli: the sensor stored other values than were sent:\n" << differences;
    return EXIT_NOT_STORED;
  }
  return EXIT_OK;
}

int Measure(const Options& o) {
  const long count = o.count < 0 ? 1 : o.count;
  const double interval = o.interval < 0 ? 0.0 : o.interval;
  platform::StopOnInterrupt(StopRun);
  for (long k = 0; k < count && !cliState.stopRequested; ++k) {
    const double start = platform::Timer();
    if (!sensorlink::ReadMeasurement()) return TransactionFailed("measure");
    PrintMeasurement(o.format, k == 0);
    if (k + 1 < count) WaitUntil(start, interval);
  }
  return EXIT_OK;
}

struct RecordCounts {
  unsigned long written = 0;
  unsigned long notWritten = 0;
  unsigned long dropped = 0;
};

void ShowProgress(const RecordCounts& c, double start, bool last) {
  static double shownAt = -1.0;
  const double now = platform::Timer();
  if (!last && now - shownAt < 0.25) return;
  shownAt = now;
  const double elapsed = now - start;
  std::fprintf(stderr, "\r%lu lines written, %lu frames dropped, %.1f lines/s   %s", c.written, c.dropped,
               elapsed > 0 ? static_cast<double>(c.written) / elapsed : 0.0, last ? "\n" : "");
  std::fflush(stderr);
}

int Record(const Options& o) {
  recorder::state.recordPath = o.output;
  recorder::WriteRecordHeader();
  std::error_code ec;
  if (std::filesystem::file_size(o.output, ec) == 0 || ec)
    return FailWith(EXIT_FILE, "The record file could not be written:\n" + o.output.string());

  platform::StopOnInterrupt(StopRun);
  if (o.duration > 0) platform::StopAfter(o.duration, StopRun);
  const bool progress = platform::StandardErrorIsTerminal();
  const double start = platform::Timer();
  RecordCounts c;
  bool failed = false;
  auto append = [&c] {
    if (recorder::AppendRecordLine())
      ++c.written;
    else
      ++c.notWritten;
  };
  auto done = [&c, &o] {
    return o.count > 0 && c.written + c.notWritten >= static_cast<unsigned long>(o.count);
  };
  state.runFlag = 1;
  if (o.triggered) {
    sensorlink::StartTriggeredStream();
    while (!done() && sensorlink::ReceiveStreamedFrame()) {
      c.dropped = static_cast<unsigned long>(sensorlink::StreamFramesDropped());
      sensorlink::CopyMeasurementWords();
      append();
      if (progress) ShowProgress(c, start, false);
    }
  } else {
    while (state.runFlag == 1 && !done()) {
      const double requested = platform::Timer();
      if (!sensorlink::ReadMeasurement()) {
        failed = true;
        break;
      }
      append();
      if (progress) ShowProgress(c, start, false);
      if (!done()) WaitUntil(requested, o.interval);
    }
  }
  // A triggered run that neither reached its count nor was stopped was ended by the link (the
  // server closed, the device went away): that is a failure, whatever was written before.
  const bool linkLost = o.triggered && !cliState.stopRequested && !done();
  state.runFlag = 0;
  if (o.triggered) c.dropped = static_cast<unsigned long>(sensorlink::StreamFramesDropped());
  if (progress) ShowProgress(c, start, true);
  std::cerr << c.written << " lines written to " << o.output.string() << ", " << c.notWritten
            << " not written, " << c.dropped << " frames dropped\n";
  if (failed) return TransactionFailed("measure");
  if (linkLost) return Fail(EXIT_TIMEOUT, "record: the link to the sensor was lost");
  if (c.notWritten > 0)
    return FailWith(EXIT_FILE, "ATTENTION! " + std::to_string(c.notWritten) + " records could not be written to " +
                                   o.output.string());
  if (c.dropped > 0) return EXIT_FRAMES_LOST;
  return EXIT_OK;
}

int Baud(const Options& o) {
  cliState.newBaudIndex = static_cast<std::uint16_t>(o.newBaudIndex);
  sensorlink::ChangeBaudRate();
  if (state.transactionOk != 1) return TransactionFailed("change the baud rate");
  std::cout << sensorlink::BaudRate(cliState.newBaudIndex) << "\n";
  return EXIT_OK;
}

}  // namespace

int Run(const Options& o) {
  report::procedures.status = Status;
  report::procedures.message = Message;
  report::procedures.takeBaudIndex = TakeBaudIndex;

  // Files first: a wrong file must not cost a connection, let alone a half-done command.
  std::vector<std::uint16_t> fileValues;
  if (!o.parameterFile.empty() && !settings::ReadParameterValues(o.parameterFile, fileValues))
    return FailWith(EXIT_FILE, "Not a parameter file (16 values from 0 to 65535 expected):\n" + o.parameterFile.string());
  std::error_code ec;
  if (o.command == Command::Record && std::filesystem::symlink_status(o.output, ec).type() !=
                                           std::filesystem::file_type::not_found)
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
      case Command::None: break;
    }
  }
  if (state.tcpConnected) platform::DisconnectFromTCPServer(state.tcpHandle);
  if (state.settings.interface == sensorlink::RS232) platform::CloseCom(state.settings.comPort);
  return code;
}

}  // namespace cli
