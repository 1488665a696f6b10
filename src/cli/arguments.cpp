// The command line and the help texts of ovantis-cli.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "cli.h"
#include "link/sensor_link.h"
#include "setup/setup.h"

namespace cli {
namespace {

// The parameter page's labels, P0..P14 in the sensor's word order; P15 has none.
std::string Upper(std::string s) {
  // std::toupper is defined only for unsigned char values and EOF. Where char is signed, a byte
  // above 127 would be negative, hence the cast before the call.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Reads a decimal number that must fill the whole text and lie within min and max, both included.
// std::from_chars skips no blanks and takes no plus sign, so "", " 5", "+5" and "12a" are refused,
// and so is a number too large for long. value is written only on success, so a caller's default
// survives a bad text.
bool ParseWhole(const std::string& text, long min, long max, long& value) {
  long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
  value = v;
  return true;
}

// Works like ParseWhole but for fractions: "0.5" and "1e3" pass, "5s" does not. std::from_chars
// also reads "inf" and "nan", which is why the finite check is needed. The point is the decimal
// sign whatever the locale. 0 is accepted here, and callers that need more than 0 test for it
// themselves. The limit comes to 31622400 seconds.
bool ParseSeconds(const std::string& text, double& value) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // At most a year: longer runs are not what a mistyped number should start.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0 || v > 366 * 86400.0)
    return false;
  value = v;
  return true;
}

// The names match exactly, in lower case. None stands for both an unknown name and no command at
// all, and ParseArguments tells the two apart by whether a word was given. "help" is not listed
// because ParseArguments removes it before it asks here.
Command CommandNamed(const std::string& name) {
  if (name == "identify") return Command::Identify;
  if (name == "get") return Command::Get;
  if (name == "send") return Command::Send;
  if (name == "measure") return Command::Measure;
  if (name == "record") return Command::Record;
  if (name == "baud") return Command::Baud;
  if (name == "diff") return Command::Diff;
  if (name == "report") return Command::Report;
  if (name == "plot") return Command::Plot;
  if (name == "watch") return Command::Watch;
  return Command::None;
}

// HelpText puts this in front of the general help, so the two must agree on the options they show.
const char* const kUsage =
    "usage: ovantis-cli --tcp HOST:PORT | --com N | --device PATH  [--baud RATE]\n"
    "                   [--format text|csv|json] [--timeout SECONDS]  COMMAND ...\n"
    "       ovantis-cli help [COMMAND] | --help | -V | --version\n";

}  // namespace

// Replaces the blanks of a label so that the name is a single word on the command line, for
// example POWER_MODE. ParameterWord compares against this same result, so a name printed by one
// command can be typed back into another.
std::string ParameterName(int word) {
  std::string name = setup::ParameterLabel(word);
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// Finds the parameter's word index, or -1 when nothing matches. The key is brought to upper case
// with underscores first, so "tt_up", "TT UP" and "TT_UP" are the same name. An empty name is
// harmless: key[0] is then the terminating null character, which is not 'P'.
int ParameterWord(const std::string& name) {
  std::string key = Upper(name);
  std::replace(key.begin(), key.end(), ' ', '_');
  // The part after 'P' is compared as a whole with the index written in decimal. "p12" therefore
  // gives 12 and is not taken for P1, and "P09" matches nothing because index 9 is written "9".
  for (int i = 0; i < sensorlink::ParameterCount; ++i) {
    if (key == ParameterName(i) || (key[0] == 'P' && key.compare(1, std::string::npos, std::to_string(i)) == 0))
      return i;
  }
  return -1;
}

namespace {

// What plot takes: one record file and a picture to draw it into; no link, since it needs no sensor.
bool PlotArguments(const std::vector<std::string>& words, Options& o, std::string& error) {
  // The error text doubles as the verdict. The chain below sets it at the first rule that is
  // broken, and an empty text at the end means that the arguments hold. Clearing it first keeps an
  // earlier message from counting as a failure.
  error.clear();
  if (words.size() < 2) error = "plot: which record file?";
  else if (words.size() > 2) error = "plot: one record file only";
  else if (!o.tcpHost.empty() || o.comPort > 0 || !o.device.empty() || o.baudIndex || o.timeout > 0)
    error = "plot draws a record file and talks to no sensor: --tcp, --com, --device, --baud and --timeout are "
            "for the other commands";
  else if (o.format != Format::Text) error = "--format is for the commands that print values, not plot";
  else if (o.eeprom || o.verify || o.stats || o.triggered || o.stopOnWriteError || o.count >= 0 || o.interval >= 0 ||
           o.duration >= 0)
    error = "plot takes -o, --signal, --from, --to and --size";
  else if (const std::string ending = o.output.extension().string(); ending != ".svg" && ending != ".png")
    error = "plot: -o names an .svg or .png file";
  if (!error.empty()) return false;
  // words[0] is the command itself, so the one operand is at index 1. The chain above has made
  // sure that there are exactly two words.
  o.recordFile = words[1];
  return true;
}

// What watch takes: the sensors as operands, each on a link of its own; the broker and the record
// folder as options.
bool WatchArguments(const std::vector<std::string>& words, Options& o, std::string& error) {
  // Works as in PlotArguments: the first broken rule sets the text and empty means accepted. The
  // order decides which message the user sees, so the checks that --mqtt is present come before
  // those on the form of --prefix.
  error.clear();
  if (!o.tcpHost.empty() || o.comPort > 0 || !o.device.empty())
    error = "watch takes its sensors as operands ([NAME=]DEVICE or [NAME=]HOST:PORT), not --tcp, --com or --device";
  else if (o.format != Format::Text || !o.output.empty() || o.eeprom || o.verify || o.stats || o.triggered ||
           o.stopOnWriteError || o.count >= 0 || o.interval >= 0 || o.duration >= 0)
    error = "watch takes --record, --mqtt, --prefix, --credentials, --ca, --store, --alarm-below, --baud and "
            "--timeout";
  else if (words.size() < 2)
    error = "watch: which sensors? give each as DEVICE-PATH or HOST:PORT, NAME= before it to name it";
  else if (o.mqttHost.empty() && (!o.prefix.empty() || !o.credentials.empty() || !o.caFile.empty() ||
                                  !o.store.empty() || o.alarmBelow))
    error = "--prefix, --credentials, --ca, --store and --alarm-below need --mqtt HOST:PORT";
  else if (o.mqttHost.empty() && o.recordDir.empty())
    error = "watch needs --record DIR, --mqtt HOST:PORT or both";
  else if (o.prefix.find_first_of("#+") != std::string::npos)
    error = "--prefix is a topic to publish under: '#' and '+' are wildcards for subscribers, not allowed here";
  else if (!o.prefix.empty() && (o.prefix.front() == '/' || o.prefix.back() == '/'))
    error = "--prefix neither starts nor ends with '/'";
  if (!error.empty()) return false;
  // The default is filled in only after the checks. Set any earlier, it would look like a --prefix
  // from the user, and a watch with --record alone would be refused for lacking --mqtt.
  if (o.prefix.empty()) o.prefix = "ovantis";
  // The operands are passed on as typed. Splitting off NAME= and telling a device from HOST:PORT
  // is not done here.
  o.sensors.assign(words.begin() + 1, words.end());
  return true;
}

// The long name an option is handled by: short options and their long forms alike.
std::string LongName(const std::string& option) {
  // ParseArguments compares long names only, so a new short option needs just a pair here.
  // Messages built from the name show the long form too: "-o" is spoken of as "--output".
  static constexpr const char* kShort[][2] = {{"-h", "--help"},  {"-V", "--version"}, {"-o", "--output"},
                                              {"-n", "--count"}, {"-i", "--interval"}, {"-t", "--duration"}};
  for (const auto& [shortName, longName] : kShort)
    if (option == shortName) return longName;
  // Long options and unknown ones come back unchanged. An unknown one then matches no branch in
  // ParseArguments and is reported there.
  return option;
}

// Tells whether an option may carry a value in the same word. The list must be kept in step with
// the branches of ParseArguments: an option missing here would still work as "--name value", but
// "--name=value" would be refused before its branch is reached.
bool TakesValue(const std::string& longName) {
  for (const char* name : {"--tcp", "--com", "--device", "--baud", "--format", "--output", "--count", "--interval",
                           "--duration", "--timeout", "--signal", "--from", "--to", "--size", "--record", "--mqtt",
                           "--prefix", "--credentials", "--ca", "--store", "--alarm-below"})
    if (longName == name) return true;
  return false;
}

}  // namespace

// Works in three passes: the loop reads options and collects the other words, then the command is
// named, then the combination is checked. Options may stand before or after the command, so
// whether an option suits the command can be judged only after the loop. On false, error holds the
// message and o may be partly filled, so its values must not be used then.
bool ParseArguments(const std::vector<std::string>& args, Options& o, std::string& error) {
  std::vector<std::string> words;  // the command and its operands, in order
  // Sets the message and returns false in one expression, so that each check can end the function
  // with a single return.
  auto fail = [&error](const std::string& message) {
    error = message;
    return false;
  };
  bool optionsEnded = false;
  std::string plotOption;  // one of plot's own, for the message when another command is given it
  std::string watchOption;  // the same for watch
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and counts as a word. After "--" every argument is a
    // word, which allows an operand that begins with a dash, such as a file named -line3.ini.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // --name=value, -n3 and -oFILE carry their value in the same word.
    std::string a = arg;
    // Kept apart from an empty string: "--prefix=" attaches an empty value, while "--prefix" alone
    // takes the next argument.
    std::optional<std::string> attached;
    if (arg[1] == '-') {
      // Only the first '=' splits, so a value may contain more of them: "--output=a=b.dat" names
      // the file a=b.dat.
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        a = arg.substr(0, eq);
        attached = arg.substr(eq + 1);
      }
    } else if (arg.size() > 2) {
      // A short option is two characters and the rest is its value: "-n3" becomes "-n" with "3".
      // "-n=3" attaches "=3", which is then refused as a number.
      a = arg.substr(0, 2);
      attached = arg.substr(2);
    }
    a = LongName(a);
    // Short flags cannot be bundled. "-hV" is read as -h with the value "V", and because --help
    // takes none, the whole word is reported as an unknown option.
    if (attached && !TakesValue(a)) return fail(arg[1] == '-' ? a + " takes no value" : "unknown option " + arg);
    std::string v;
    // Fetches the option's value, from the same word if one is attached and otherwise from the
    // next argument. In the second case it moves the loop's own index forward, so the value is not
    // read again as a word or an option. It must therefore be called at most once per option. It
    // returns false when the command line ends first.
    auto value = [&](std::string& out) {
      if (attached) {
        out = *attached;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      // The next argument is taken whatever it looks like. That lets "-o -" mean standard output,
      // and it also means that "-n -5" reaches the number check and is refused there.
      out = args[++i];
      return true;
    };
    if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--tcp") {
      if (!value(v)) return fail("--tcp needs HOST:PORT");
      // The last colon separates the port, because an IPv6 host contains colons itself:
      // "[::1]:10001" splits into "[::1]" and "10001". A colon at position 0 would leave the host
      // empty and is refused.
      const auto colon = v.rfind(':');
      long port = 0;
      if (colon == std::string::npos || colon == 0 || !ParseWhole(v.substr(colon + 1), 1, 65535, port))
        return fail("--tcp needs HOST:PORT with a port from 1 to 65535, not '" + v + "'");
      o.tcpHost = v.substr(0, colon);
      // The brackets only keep the address apart from the port, so they are taken off. The size
      // check makes sure that something is left between them.
      if (o.tcpHost.size() > 2 && o.tcpHost.front() == '[' && o.tcpHost.back() == ']')
        o.tcpHost = o.tcpHost.substr(1, o.tcpHost.size() - 2);  // [::1]:PORT
      o.tcpPortText = v.substr(colon + 1);
    } else if (a == "--com") {
      long n = 0;
      if (!value(v) || !ParseWhole(v, 1, 48, n)) return fail("--com needs a port number from 1 to 48");
      o.comPort = static_cast<int>(n);
    } else if (a == "--device") {
      if (!value(v) || v.empty()) return fail("--device needs the path of a serial device");
      o.device = v;
    } else if (a == "--baud") {
      long rate = 0;
      if (!value(v) || !ParseWhole(v, 0, 1000000, rate)) return fail("--baud needs a rate");
      int index = -1;
      // Looks for the index whose rate equals the number given, so the rates themselves are kept
      // in sensorlink::BaudRate alone. With 115200 the loop ends with index 4. A rate that none of
      // the five indices has leaves -1 and is refused.
      for (int k = 0; k <= 4; ++k)
        if (sensorlink::BaudRate(static_cast<std::uint16_t>(k)) == rate) index = k;
      if (index < 0) return fail("--baud takes 9600, 19200, 38400, 57600 or 115200, not " + v);
      o.baudIndex = index;
    } else if (a == "--format") {
      if (!value(v)) return fail("--format needs text, csv or json");
      if (v == "text") o.format = Format::Text;
      else if (v == "csv") o.format = Format::Csv;
      else if (v == "json") o.format = Format::Json;
      else return fail("--format takes text, csv or json, not '" + v + "'");
    } else if (a == "--timeout") {
      // ParseSeconds accepts 0, so that is refused separately. The later checks also read a
      // timeout above 0 as the sign that the option was given.
      if (!value(v) || !ParseSeconds(v, o.timeout) || o.timeout <= 0)
        return fail("--timeout needs a number of seconds above 0");
    } else if (a == "--eeprom") {
      o.eeprom = true;
    } else if (a == "--triggered") {
      o.triggered = true;
    } else if (a == "--stop-on-write-error") {
      o.stopOnWriteError = true;
    } else if (a == "--verify") {
      o.verify = true;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--output") {
      if (!value(v) || v.empty()) return fail("-o/--output needs a file name, or - for standard output");
      o.output = v;
    } else if (a == "--count") {
      // 0 is a valid count and means until stopped. The checks further down therefore test for
      // count >= 0, not > 0, to learn whether the option was given.
      if (!value(v) || !ParseWhole(v, 0, 100000000, o.count))
        return fail("-n/--count needs a count (0: until stopped)");
    } else if (a == "--interval") {
      // 0 passes at this point because measure may run back to back. Record refuses it later, once
      // the command is known.
      if (!value(v) || !ParseSeconds(v, o.interval)) return fail("-i/--interval needs a number of seconds");
    } else if (a == "--duration") {
      if (!value(v) || !ParseSeconds(v, o.duration) || o.duration <= 0)
        return fail("-t/--duration needs a number of seconds above 0");
    } else if (a == "--signal") {
      if (!value(v) || (v != "raw" && v != "temp")) return fail("--signal is raw or temp");
      o.temp = v == "temp";
      // Remembers the option for the check after the loop, since the command may still follow.
      // When several are given, the last one is named in the message.
      plotOption = a;
    } else if (a == "--from" || a == "--to") {
      if (!value(v) || v.empty()) return fail(a + " needs a record number or a time");
      (a == "--from" ? o.from : o.to) = v;
      plotOption = a;
    } else if (a == "--size") {
      char x = 0, tail = 0;
      // Exactly three conversions must succeed. The fourth, %c, is there to catch trailing text:
      // "1000x600" gives 3, while "1000x600px" gives 4 and is refused. The separator must be a
      // lower-case x.
      if (!value(v) || std::sscanf(v.c_str(), "%d%c%d%c", &o.width, &x, &o.height, &tail) != 3 || x != 'x' ||
          o.width < 100 || o.height < 100 || o.width > 10000 || o.height > 10000)
        return fail("--size is WIDTHxHEIGHT, 100 to 10000 pixels each");
      plotOption = a;
    } else if (a == "--record" || a == "--credentials" || a == "--ca" || a == "--store") {
      if (!value(v) || v.empty()) return fail(a + " needs a path");
      (a == "--record" ? o.recordDir : a == "--credentials" ? o.credentials : a == "--ca" ? o.caFile : o.store) = v;
      watchOption = a;
    } else if (a == "--mqtt") {
      long port = 0;
      // A missing value is turned into npos, so it fails together with a missing colon and gets
      // the same message.
      const auto colon = value(v) ? v.rfind(':') : std::string::npos;
      if (colon == std::string::npos || colon == 0 || !ParseWhole(v.substr(colon + 1), 1, 65535, port))
        return fail("--mqtt needs the broker's HOST:PORT with a port from 1 to 65535");
      o.mqttHost = v.substr(0, colon);
      o.mqttPort = static_cast<int>(port);
      watchOption = a;
    } else if (a == "--prefix") {
      if (!value(v)) return fail("--prefix needs a topic prefix");
      o.prefix = v;
      watchOption = a;
    } else if (a == "--alarm-below") {
      double percent = 0;
      // ParseSeconds serves here as a plain reader of finite numbers that are not negative. Its
      // limit of a year does not matter, since 100 and above are refused right after it. Both ends
      // are excluded: 0.5 and 99.9 pass, 0 and 100 do not.
      if (!value(v) || !ParseSeconds(v, percent) || percent <= 0 || percent >= 100)
        return fail("--alarm-below needs a reserve in % above 0 and below 100");
      o.alarmBelow = percent;
      watchOption = a;
    } else {
      return fail("unknown option " + arg);
    }
  }
  // help COMMAND is COMMAND --help.
  if (!words.empty() && words[0] == "help") {
    o.help = true;
    words.erase(words.begin());
    if (words.size() > 1) return fail("help takes one command");
  }
  if (!words.empty()) {
    o.command = CommandNamed(words[0]);
    // This comes before the return for help, so "help nonsense" is reported as an unknown command
    // and does not print the general text.
    if (o.command == Command::None) return fail("unknown command '" + words[0] + "'");
  }
  // Help and version need neither a command nor a link, so they must return before those are
  // demanded. Options are still read to the end first: "--help --nonsense" fails in the loop.
  if (o.help || o.version) return true;
  if (o.command == Command::None) return fail("a command is needed");
  // Plot and watch are checked in functions of their own and return from here, because the rule of
  // exactly one link below does not fit them: plot has no link and watch names its sensors as
  // operands.
  if (o.command == Command::Plot) return PlotArguments(words, o, error);
  if (!plotOption.empty()) return fail(plotOption + " is for plot");
  if (o.command == Command::Watch) return WatchArguments(words, o, error);
  if (!watchOption.empty()) return fail(watchOption + " is for watch");

  // Each condition adds 0 or 1, so the sum counts the kinds of link given. --tcp together with
  // --com makes 2 and is refused, as is 0 when none is given. The same option given twice still
  // counts once, and its last value holds.
  const int links = !o.tcpHost.empty() + (o.comPort > 0) + !o.device.empty();
  if (links != 1) return fail("give exactly one of --tcp, --com and --device");
  if (o.baudIndex && !o.tcpHost.empty()) return fail("--baud is for a serial line");

  // words is not empty at this point: a missing command has already returned above, so begin() + 1
  // is valid.
  const std::vector<std::string> operands(words.begin() + 1, words.end());
  const bool takesEeprom = o.command == Command::Get || o.command == Command::Send || o.command == Command::Diff;
  const bool takesOutput = o.command == Command::Get || o.command == Command::Record || o.command == Command::Report;
  if (o.eeprom && !takesEeprom) return fail("--eeprom is for get, send and diff");
  if (!o.output.empty() && !takesOutput) return fail("-o/--output is for get, record and report");
  if (o.verify && o.command != Command::Send) return fail("--verify is for send");
  if (o.stats && o.command != Command::Measure) return fail("--stats is for measure");
  // The test is >= 0 so that an explicit "-n 0" is also refused for commands that do not count.
  if (o.count >= 0 && o.command != Command::Measure && o.command != Command::Record)
    return fail("-n/--count is for measure and record");
  if (o.interval >= 0 && o.command != Command::Measure && o.command != Command::Record)
    return fail("-i/--interval is for measure and record");
  if ((o.duration >= 0 || o.triggered || o.stopOnWriteError) && o.command != Command::Record)
    return fail("--triggered, -t/--duration and --stop-on-write-error are for record");

  // By now the options suit the command. What remains are the operands and the rules that combine
  // several options. Anything left over is refused and not ignored, so that a mistyped line does
  // not reach the sensor.
  switch (o.command) {
    case Command::Identify:
    case Command::Get:
    case Command::Measure:
      if (!operands.empty()) return fail("unexpected '" + operands[0] + "'");
      break;
    case Command::Send: {
      if (operands.empty()) return fail("send needs a parameter file or NAME=VALUE pairs");
      // The first operand decides the form for all of them. With '=' in it, every operand must be
      // a pair; without, it is a file name and must stand alone. A parameter file whose name
      // contains '=' is therefore read as a pair.
      const bool pairs = operands[0].find('=') != std::string::npos;
      if (!pairs) {
        if (operands.size() > 1) return fail("send takes one parameter file");
        o.parameterFile = operands[0];
        break;
      }
      for (const std::string& op : operands) {
        // Splits at the first '=', so "TOLERANCE=1=2" leaves the value "1=2", which is refused.
        // The name may be in any form that ParameterWord takes.
        const auto eq = op.find('=');
        if (eq == std::string::npos) return fail("'" + op + "' is not NAME=VALUE");
        const int word = ParameterWord(op.substr(0, eq));
        if (word < 0) return fail("no parameter is named '" + op.substr(0, eq) + "'");
        long value = 0;
        // The range is that of an unsigned 16-bit word, which makes the cast below lossless.
        // Whether the sensor accepts the value for this parameter is not checked here.
        if (!ParseWhole(op.substr(eq + 1), 0, 65535, value))
          return fail("the value of " + ParameterName(word) + " must be a whole number from 0 to 65535");
        // The pairs keep the order of the command line, and a name given twice is entered twice.
        o.assignments.emplace_back(word, static_cast<std::uint16_t>(value));
      }
      break;
    }
    case Command::Record:
      if (!operands.empty()) return fail("unexpected '" + operands[0] + "'");
      // The two sides are equal when both are given or neither is, so a single comparison refuses
      // both cases. An interval of 0 counts as given here and is caught by the next line with a
      // message of its own.
      if (o.triggered == (o.interval >= 0)) return fail("record needs either --triggered or --interval S");
      if (o.interval == 0) return fail("--interval needs a number of seconds above 0");
      // "-n 0" together with -t is allowed, because 0 sets no limit and the duration alone then
      // ends the run.
      if (o.count > 0 && o.duration >= 0) return fail("give -n or -t, not both");
      if (o.output.empty()) return fail("record needs -o FILE");
      break;
    case Command::Baud: {
      // The operand is an index, unlike the rate that --baud takes. --baud says how to reach the
      // sensor now and is kept in baudIndex, while this is the setting to change to and goes to
      // newBaudIndex: "--baud 19200 baud 4" connects at 19200 and asks for 115200.
      long index = 0;
      if (operands.size() != 1 || !ParseWhole(operands[0], 0, 4, index))
        return fail("baud needs the new baud index, 0 to 4");
      if (!o.tcpHost.empty()) return fail("the baud rate changes on a serial line only");
      o.newBaudIndex = static_cast<int>(index);
      break;
    }
    case Command::Diff:
      if (operands.size() > 1) return fail("diff takes at most one parameter file");
      // Without an operand parameterFile stays unset, which is the form that compares the RAM with
      // the EEPROM.
      if (!operands.empty()) o.parameterFile = operands[0];
      break;
    case Command::Report: {
      if (!operands.empty()) return fail("unexpected '" + operands[0] + "'");
      // The extension is compared in upper case, so "line3.Html" is accepted too. A missing -o and
      // "-o -" both have an empty extension and are refused by the same test, so a report cannot
      // go to standard output.
      const std::string ext = Upper(o.output.extension().string());
      if (ext != ".JSON" && ext != ".HTML" && ext != ".HTM") return fail("report needs -o REPORT.json or REPORT.html");
      break;
    }
    // These cases cannot be reached, as all three have returned earlier. They are listed so that
    // the switch names every command and a compiler can warn when a new one is added without its
    // checks.
    case Command::Plot:  // checked above
    case Command::Watch:
    case Command::None: break;
  }
  return true;
}

// Returns the text for one command, or the general help for None. The texts repeat limits,
// defaults and option names that ParseArguments enforces, so a change there has to be made here as
// well.
std::string HelpText(Command command) {
  switch (command) {
    case Command::Identify:
      return "ovantis-cli ... identify\n"
             "  Prints the sensor's identification text.\n\n"
             "example:\n  ovantis-cli --com 1 identify\n";
    case Command::Get:
      return "ovantis-cli ... get [--eeprom] [-o|--output FILE]\n"
             "  Prints the sensor's 16 parameters as NAME=VALUE, one a line (csv: name,value;\n"
             "  json: one object; names in lower case there: power, power_mode, tt_up, p15).\n"
             "  --eeprom reads the values stored in the EEPROM (it loads them into the sensor's\n"
             "  RAM first, as GET with EEPROM does in the window). -o FILE writes a parameter file\n"
             "  instead, the same bytes as the window's SEND to FILE; -o - writes it to standard\n"
             "  output. A file that cannot be written is left as it was.\n\n"
             "examples:\n  ovantis-cli --tcp sensor7:10001 get\n"
             "  ovantis-cli --com 1 get --eeprom -o line3.ini\n";
    // The names listed stand in word order, so their position gives the P number: POWER is P0 and
    // TEMPCOMP is P14. ParameterWord accepts either form.
    case Command::Send:
      return "ovantis-cli ... send FILE | NAME=VALUE... [--eeprom]\n"
             "  Writes a parameter file, or only the named parameters (the others are read from\n"
             "  the sensor first), checks the sensor's echo, reads the values back and prints\n"
             "  what the sensor stored, as get does. --eeprom stores them in the EEPROM too.\n"
             "  Names are the parameter page's labels in any case, with _ for blanks, or P0..P15:\n"
             "  POWER POWER_MODE DYN_WIN_LO DYN_WIN_HI AVERAGE OUTMODE HOLD THRESHOLD_MODE\n"
             "  TRACING TT_UP TT_DOWN TEACH_VALUE TOLERANCE HYSTERESIS TEMPCOMP P15\n"
             "  Exit status 5 when the sensor holds other values than were sent (it clamps them):\n"
             "  what it holds is printed, and the differences on standard error. --verify says so\n"
             "  explicitly: send always reads back and compares. Without --eeprom, or when the\n"
             "  sensor did not confirm the store, standard error says that the values are in the\n"
             "  sensor's RAM only, not stored in its EEPROM.\n\n"
             "examples:\n  ovantis-cli --com 1 send line3.ini --eeprom --verify\n"
             "  ovantis-cli --tcp 192.168.10.20:10001 send TOLERANCE=120 tt_up=500\n";
    case Command::Measure:
      return "ovantis-cli ... measure [-n|--count COUNT] [-i|--interval SECONDS] [--stats]\n"
             "  Requests COUNT measurements (until stopped if not given or 0), SECONDS apart (back\n"
             "  to back if not given), and prints one line each: date, time, RAW, REF, OUTPUT,\n"
             "  TEMP (csv and json: time as 2026-12-17T08:01:02.345+01:00, raw, ref, output,\n"
             "  temp). Ctrl-C ends it after the line being printed. --stats then prints the\n"
             "  switching figures of the run, with the sensor's threshold settings: how often the\n"
             "  output switched and the shortest time between two switches; the reserve (the\n"
             "  distance of RAW from the nearest threshold, in RAW units and in % of that\n"
             "  threshold's distance from REF: 100 % at REF, 0 % on the threshold; beyond it, where\n"
             "  the output has switched, \"SWITCHED\" and the distance, negative in csv and json),\n"
             "  of the last sample and the smallest on either side; and whether the output\n"
             "  chatters (two switches closer than HOLD, read as milliseconds, or RAW inside the\n"
             "  hysteresis band for 5 samples in a row).\n\n"
             "examples:\n  ovantis-cli --tcp 127.0.0.1:10001 --format csv measure -n 10 -i 0.5 --stats\n"
             "  ovantis-cli --com 1 measure --interval=1 | head -5\n";
    // In the first example an interval of 1 second and 3600 records make a run of about one hour.
    case Command::Record:
      return "ovantis-cli ... record --triggered | --interval S [-n COUNT | -t SECONDS] -o FILE\n"
             "                          [--stop-on-write-error]\n"
             "  Writes a record file, the same lines as the window's recorder: a header, then\n"
             "  date, time, RAW and TEMP per record. --interval S requests a measurement every\n"
             "  S seconds; --triggered records every frame the sensor streams on its trigger.\n"
             "  It ends after COUNT records (-n, --count; 0 or none: until stopped), after SECONDS\n"
             "  (-t, --duration), or on Ctrl-C, with every line written; then it prints the\n"
             "  counts on standard error, and with --format csv or json a summary on standard\n"
             "  output (file, lines_written, lines_not_written, frames_dropped,\n"
             "  frames_dropped_for_certain, duration_s). Frames dropped are never fewer than were\n"
             "  lost; where the bytes cannot tell, the part they prove follows \"for certain\".\n"
             "  FILE (-o, --output) must not exist yet; - writes the lines to standard output.\n"
             "  On a terminal, standard error shows the lines written and not written, the frames\n"
             "  dropped and the rate. --stop-on-write-error ends the run at the first line that\n"
             "  cannot be written.\n"
             "  Exit status 7 when streamed frames were dropped, 6 when lines could not be written.\n\n"
             "examples:\n  ovantis-cli --com 1 record --interval 1 -n 3600 -o shift1.dat\n"
             "  ovantis-cli --tcp sensor7:10001 record --triggered -t 600 -o belt.dat\n";
    // The five indices shown are the range that ParseArguments allows for the operand, and the
    // rates are those that --baud accepts.
    case Command::Baud:
      return "ovantis-cli ... baud INDEX\n"
             "  Changes the sensor's baud rate (serial line only): 0 9600, 1 19200, 2 38400,\n"
             "  3 57600, 4 115200. Then it reconnects at the new rate. The sensor keeps the new\n"
             "  rate after a power cycle only once it is stored: send --eeprom at the new rate.\n\n"
             "example:\n  ovantis-cli --com 1 --baud 19200 baud 4\n";
    case Command::Diff:
      return "ovantis-cli ... diff [FILE] [--eeprom]\n"
             "  Prints the parameters that differ: between a parameter file and the sensor's RAM\n"
             "  (--eeprom: its EEPROM), or without FILE between the RAM and the EEPROM. Reading\n"
             "  the EEPROM loads it into the RAM (command 8), so a RAM that differed is written\n"
             "  back as it was. text: NAME: left VALUE, right VALUE per line; csv: parameter,\n"
             "  left, right; json: one object with \"same\" and \"differences\".\n"
             "  Exit status 0 when they are the same, 1 when they differ. When the write-back\n"
             "  fails, the values the RAM held are printed as get prints them, standard error\n"
             "  gives the send that restores them, and the exit status is 4.\n\n"
             "examples:\n  ovantis-cli --com 1 diff\n  ovantis-cli --tcp sensor7:10001 diff line3.ini --eeprom\n";
    case Command::Report:
      return "ovantis-cli ... report -o REPORT.json | REPORT.html\n"
             "  Writes the setup report to file for this sensor: its identification, the\n"
             "  parameters in RAM and in EEPROM (differences marked), the switching figures of\n"
             "  100 measurements (as measure --stats prints them), the program version and the\n"
             "  time. The extension chooses JSON or HTML. Reading the EEPROM works as for diff,\n"
             "  and so does a failed write-back.\n\n"
             "example:\n  ovantis-cli --com 1 report -o line3-sensor12.html\n";
    // The options named here are the ones that PlotArguments lets through. The limits for --size
    // are left to the error message.
    case Command::Plot:
      return "ovantis-cli plot RECORD-FILE -o OUT.svg|OUT.png [--signal raw|temp] [--from WHERE] [--to WHERE]\n"
             "                 [--size WIDTHxHEIGHT]\n"
             "  Draws RAW (the default) or TEMP of a record file over time, as the window's graph page\n"
             "  shows it, with legend, axis titles and a caption naming the file and its time span.\n"
             "  Every extreme is drawn, however long the file. Needs no sensor and no display.\n"
             "  WHERE is a record number (the first record is 1), a time HH:MM:SS on the first record's\n"
             "  day, or a date and time \"MM-DD-YYYY HH:MM:SS\" as the file writes them. The picture is\n"
             "  1000x600 pixels unless --size says otherwise. Damaged lines are named on standard error\n"
             "  and left out.\n\n"
             "example:\n  ovantis-cli plot shift1.dat --signal temp --from 08:00:00 --to 09:00:00 -o shift1.svg\n";
    // The gap between raising and clearing keeps the alarm from flickering around the limit. With
    // --alarm-below 20 it is raised when the reserve falls below 20 % and cleared only above 25 %;
    // at 22 % it stays as it was.
    case Command::Watch:
      return "ovantis-cli watch [--record DIR] [--mqtt HOST:PORT [--prefix PREFIX] [--credentials FILE]\n"
             "                  [--ca CA.pem] [--store DIR] [--alarm-below PERCENT]] [--baud RATE]\n"
             "                  [--timeout SECONDS]\n"
             "                  [NAME=]DEVICE-PATH | [NAME=]HOST:PORT ...\n"
             "  Drives every sensor given, each on a link of its own, and records its triggered\n"
             "  stream at its full rate until SIGINT or SIGTERM (then it exits 0). NAME (the\n"
             "  device's file name or HOST_PORT when not given) names the sensor in topics and files.\n"
             "  --record DIR     one record file per sensor, DIR/NAME.dat, continued across runs\n"
             "  --mqtt HOST:PORT publishes each sensor, QoS 1, under PREFIX/NAME/ (PREFIX \"ovantis\"\n"
             "                   when not given; '#' and '+' are refused):\n"
             "                     measurement  the frames of each 1/30 s as JSON: run (when this\n"
             "                                  watch started), and per frame n (its number in\n"
             "                                  the run), time, raw, temp, ref, output\n"
             "                     health       each second: link, frames, frames lost, switches,\n"
             "                                  reserve, chatter, messages kept and dropped\n"
             "                     status       retained: online, sensor lost, or offline (also\n"
             "                                  the broker's last will when watch vanishes)\n"
             "                     alarm        retained, with --alarm-below: raised when the\n"
             "                                  smallest reserve on REF's side in a second falls\n"
             "                                  below PERCENT, cleared above PERCENT + 5\n"
             "  Messages wait on disk (--store DIR, by default ~/.local/state/ovantis/mqtt) while the\n"
             "  broker is away, at most 100000 a sensor (past that the newest are dropped, said on\n"
             "  standard error and counted in health), and go out in order when it is back, after a\n"
             "  restart of watch too. A message sent again after a reconnect carries the same run and\n"
             "  n. A broker that cannot be reached at the start is retried every few seconds. The\n"
             "  user name and password come from --credentials FILE (USER:PASSWORD on its first\n"
             "  line, readable by its owner only) or from OVANTIS_MQTT_USER and\n"
             "  OVANTIS_MQTT_PASSWORD; --ca CA.pem turns TLS on. A sensor that goes away is tried\n"
             "  again every second and taken back when the same sensor answers (the same USB\n"
             "  serial number behind its device where there is one, else the same identification\n"
             "  text). Log lines on standard error.\n\n"
             "example:\n"
             "  ovantis-cli watch --record /var/lib/ovantis --mqtt broker:1883 --prefix plant/line3 \\\n"
             "      infeed=/dev/ttyUSB0 outfeed=10.0.3.17:10001\n";
    // Leaves the switch for the general text below, which is what a bare --help and "help" without
    // a command print.
    case Command::None: break;
  }
  // The conversion to std::string makes the + an append, since two C string literals cannot be
  // added. The exit statuses listed in this text are what scripts rely on, so they must match what
  // the commands return.
  return std::string(kUsage) +
         "\nTalks to one sensor over a serial line or TCP, with the same link, parameter-file and\n"
         "record-file code as the Ovantis window.\n\n"
         "link:\n"
         "  --tcp HOST:PORT    the sensor's TCP server\n"
         "  --com N            serial port COM1..COM48 (COM1-16 /dev/ttyS0-15, COM17-32\n"
         "                     /dev/ttyUSB0-15, COM33-48 /dev/ttyACM0-15)\n"
         "  --device PATH      any serial device\n"
         "  --baud RATE        9600, 19200 (the default), 38400, 57600 or 115200\n"
         "  --format FORMAT    what goes to standard output: text (the default), csv or json\n"
         "  --timeout SECONDS  how long to wait for each reply (3, 5 for the identification\n"
         "                     over TCP, when not given)\n\n"
         "commands:\n"
         "  identify                               the identification text\n"
         "  get [--eeprom] [-o FILE]               the 16 parameters, or a parameter file\n"
         "  send FILE | NAME=VALUE... [--eeprom] [--verify]   write, verify, print what was stored\n"
         "  measure [-n COUNT] [-i SECONDS] [--stats]         measurements, one line each\n"
         "  diff [FILE] [--eeprom]                 the parameters that differ (exit 1 if any)\n"
         "  report -o REPORT.json|REPORT.html      the setup report of this sensor\n"
         "  record --triggered | --interval S [-n COUNT | -t SECONDS] -o FILE   a record file\n"
         "  baud INDEX                             change the sensor's baud rate\n"
         "  plot RECORD-FILE -o OUT.svg|OUT.png    draw a record file (no sensor needed)\n"
         "  watch [--record DIR] [--mqtt HOST:PORT] SENSOR...   record and publish several sensors\n\n"
         "'ovantis-cli help COMMAND' or 'ovantis-cli COMMAND --help' explains a command;\n"
         "-V or --version prints the version.\n\n"
         "Options take their value as '--count 3', '--count=3', '-n 3' or '-n3'; every short\n"
         "option has a long form (-o --output, -n --count, -i --interval, -t --duration);\n"
         "'--' ends the options.\n\n"
         "csv and json: keys and column names in lower-case snake_case, times as ISO 8601 with\n"
         "milliseconds and the offset from UTC. Data goes to standard output, messages to\n"
         "standard error.\n\n"
         "Failures print the program's status text (\"TIMEOUT\", \"Cannot open port\", ...) on\n"
         "standard error, then what failed and the system's reason. Exit status: 0 success,\n"
         "1 diff found differences, 2 wrong command line, 3 link not opened, 4 no answer or a wrong one, 5 sensor stored\n"
         "other values, 6 file not read or written, 7 streamed frames dropped; 130 after\n"
         "Ctrl-C (SIGINT), 143 after SIGTERM, 141 when standard output is a closed pipe.\n\n"
         "examples:\n"
         "  ovantis-cli --tcp 127.0.0.1:10001 identify\n"
         "  ovantis-cli --com 1 --format json get\n"
         "  ovantis-cli --device /dev/ttyUSB0 send TOLERANCE=120 --eeprom\n";
}

}  // namespace cli
