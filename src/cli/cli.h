// ovantis-cli: one sensor from the command line, on the window's own link, record-file and
// parameter-file code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/sensor_link.h"
#include "monitor/reserve.h"

namespace cli {

// Exit statuses; each failure has its own.
constexpr int EXIT_OK = 0;
constexpr int EXIT_DIFFERENT = 1;     // diff: the compared sets differ
constexpr int EXIT_USAGE = 2;         // the command line is wrong
constexpr int EXIT_NO_LINK = 3;       // the port or the connection could not be opened
constexpr int EXIT_TIMEOUT = 4;       // the sensor did not answer, or not to the request
constexpr int EXIT_NOT_STORED = 5;    // the sensor holds other values than were sent
constexpr int EXIT_FILE = 6;          // a file could not be read or written
constexpr int EXIT_FRAMES_LOST = 7;   // streamed frames were dropped (every good one is recorded)

enum class Format { Text, Csv, Json };
enum class Command { None, Identify, Get, Send, Measure, Record, Baud, Diff, Report, Plot, Watch };

struct Options {
  // The link.
  std::string tcpHost;
  std::string tcpPortText;
  int comPort = 0;
  std::filesystem::path device;
  std::optional<int> baudIndex;
  Format format = Format::Text;
  bool help = false;
  bool version = false;

  Command command = Command::None;
  bool eeprom = false;
  std::filesystem::path output;                             // -o; "-" is standard output
  std::filesystem::path parameterFile;                      // send FILE
  std::vector<std::pair<int, std::uint16_t>> assignments;  // send NAME=VALUE: word, value
  long count = -1;                                          // -n; -1 not given, 0 until stopped
  double interval = -1;                                     // -i / --interval; -1 not given
  double duration = -1;                                     // -t; -1 not given
  bool triggered = false;
  bool stopOnWriteError = false;
  double timeout = -1;                                      // --timeout; -1: the link's own
  int newBaudIndex = -1;
  bool verify = false;  // send: read back and compare (send always does)
  bool stats = false;   // measure: the switching figures at the end

  // plot: the record file, what of it is drawn, and the picture's size.
  std::filesystem::path recordFile;
  bool temp = false;  // --signal temp
  std::string from, to;
  int width = 1000, height = 600;

  // watch: the sensors ([NAME=]DEVICE-PATH or [NAME=]HOST:PORT), their record files' folder, and
  // the broker they are published to.
  std::vector<std::string> sensors;
  std::filesystem::path recordDir;
  std::string mqttHost;
  int mqttPort = 0;
  std::string prefix;
  std::filesystem::path credentials;
  std::filesystem::path caFile;
  std::filesystem::path store;
  std::optional<double> alarmBelow;  // reserve in % under which a sensor's alarm is raised
};

// The command line into options; false with a message when it is not one this tool takes.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error);
// The help of the whole tool, or of one command.
std::string HelpText(Command command);

// The name of ParameterBlock word i as `get` prints it (POWER, TT_UP, ..., P15).
std::string ParameterName(int word);
// The word a name stands for (a label with _ or blanks, any case, or P0..P15); -1 if none.
int ParameterWord(const std::string& name);

// ovantis-cli plot: draws a record file into a picture; returns the exit status.
int Plot(const Options& options);
// ovantis-cli watch: records and publishes several sensors until SIGINT or SIGTERM; returns the
// exit status.
int Watch(const Options& options);

// Connects and runs the command; returns the exit status. SIGINT and SIGTERM end it early, after
// its clean-up (platform::InterruptSignal tells which came). `outputReaderGone` tells whether it
// ended because standard output is a pipe nobody reads any more.
int Run(const Options& options, bool& outputReaderGone);

// A failure of the program's own (a file), with its own text.
int FailWith(int code, const std::string& text);
void PrintSwitchingFigures(Format format, const monitor::SwitchingWatch& watch);

}  // namespace cli
