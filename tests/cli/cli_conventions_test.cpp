// ovantis-cli inside scripts and pipelines: signals and closed pipes, one program per port, output
// that real parsers read, the option spellings people type.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <thread>
#include <variant>

#include "cli_process.h"
#include "cli_sensor.h"
#include "link/sensor_link.h"
#include "platform/runtime/pump.h"
#include "platform/transport/serial.h"
#include "pty.h"
#include "simulator.h"
#include "sim_start.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CliResult;
using testsupport::Finish;
using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::Start;
using testsupport::TempDir;

// A JSON value as a strict reader sees it: the text must be one value and nothing else.
struct Json {
  // std::get in the accessors below throws std::bad_variant_access when the value has another
  // type, so a test that asks for the wrong kind fails at that point.
  std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>, std::map<std::string, Json>> v;
  const std::map<std::string, Json>& object() const { return std::get<std::map<std::string, Json>>(v); }
  const std::string& text() const { return std::get<std::string>(v); }
  double number() const { return std::get<double>(v); }
};

// A recursive-descent reader with one cursor, i_. Each step moves i_ past what it has consumed,
// and a failure comes back as nullopt through every level without the cursor being put back. i_ is
// not reset either, so a reader serves for one document() call.
class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : s_(s) {}
  // The value, or nullopt when the text is not exactly one JSON value (a line end may follow).
  std::optional<Json> document() {
    // parse() stops after the first complete value. With {"a":1} x the cursor then stands at the
    // x, short of the end, and the whole text is refused.
    auto value = parse();
    Blank();
    if (!value || i_ != s_.size()) return std::nullopt;
    return value;
  }

 private:
  void Blank() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  // Blanks are skipped even when the character then doesn't match. That loses nothing, because
  // Take is called just between tokens; String() reads the inside of a string byte by byte, so its
  // spaces are kept.
  bool Take(char c) {
    Blank();
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  // Appends one code point as UTF-8. The shifts bind tighter than the |, so U+00E9 takes the
  // second branch and gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
  static void PutUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (i_ < s_.size()) {
      // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, and
      // the control character test below would refuse all UTF-8 text.
      const unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return out;
      if (c < 0x20) return std::nullopt;  // control characters must be escaped
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      const char e = s_[i_++];
      // The two strings run in parallel: the position of the escape letter in the first picks the
      // character from the second. For \n, the n is at index 5, and index 5 of the other string is
      // the line feed. The order of both must stay the same.
      const std::string simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
      if (const auto k = simple.find(e); k != std::string::npos) {
        out += meaning[k];
      } else if (e == 'u' && i_ + 4 <= s_.size()) {
        const unsigned cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
        i_ += 4;
        PutUtf8(out, cp);
      } else {
        return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }
  // The first character after the blanks decides the kind of value; nested values come back
  // through this same method.
  std::optional<Json> parse() {
    Blank();
    if (i_ >= s_.size()) return std::nullopt;
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      std::map<std::string, Json> members;
      // The empty object is settled before the loop, because the loop demands a key at the start
      // of each round. For the same reason a trailing comma, as in {"a":1,}, is refused: String()
      // finds the brace where a quote must be.
      if (Take('}')) return Json{members};
      do {
        auto key = String();
        if (!key || !Take(':')) return std::nullopt;
        auto value = parse();
        // A repeated key is an error here. emplace would quietly keep the first value, and a test
        // could not notice that the command printed a key twice.
        if (!value || members.count(*key)) return std::nullopt;
        members.emplace(*key, *value);
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
      return Json{members};
    }
    if (c == '[') {
      ++i_;
      std::vector<Json> items;
      // As with objects, only an array with nothing in it may close here; after a comma another
      // value must follow.
      if (Take(']')) return Json{items};
      do {
        auto value = parse();
        if (!value) return std::nullopt;
        items.push_back(*value);
      } while (Take(','));
      if (!Take(']')) return std::nullopt;
      return Json{items};
    }
    if (c == '"') {
      auto text = String();
      if (!text) return std::nullopt;
      return Json{*text};
    }
    // Only the start of the remaining text is compared, so "truex" yields true with the cursor on
    // the x, which document() then refuses. The comma in the return moves the cursor first and
    // hands back the value after it.
    for (const auto& [word, value] : {std::pair<const char*, Json>{"true", Json{true}}, {"false", Json{false}},
                                      {"null", Json{nullptr}}})
      if (s_.compare(i_, std::strlen(word), word) == 0) return i_ += std::strlen(word), value;
    // The strict JSON form: no plus sign, no leading point and no leading zeros. "01" matches just
    // the 0, and the 1 that remains makes the caller fail. match_continuous ties the match to the
    // cursor position; without it a number further on would be found.
    static const std::regex number(R"(-?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?)");
    std::smatch m;
    // A named copy, because the match results hold iterators into it and m.str() reads through
    // them below.
    const std::string rest = s_.substr(i_);
    if (!std::regex_search(rest, m, number, std::regex_constants::match_continuous)) return std::nullopt;
    i_ += static_cast<std::size_t>(m.length());
    return Json{std::stod(m.str())};
  }

  // A reference and not a copy, so the text must outlive the reader. ParseJson meets this by using
  // a temporary reader within one expression.
  const std::string& s_;
  std::size_t i_ = 0;
};

std::optional<Json> ParseJson(const std::string& text) { return JsonReader(text).document(); }

// Rows of RFC 4180 CSV: quoted fields may hold commas, quotes (doubled) and line ends.
std::optional<std::vector<std::vector<std::string>>> ParseCsv(const std::string& text) {
  // There is one row with one empty field from the start, so rows.back().back() is valid for the
  // very first character.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a pair of quotes stands for one, and the second is skipped. A single quote
      // closes the quoted part: "a""b" becomes a"b.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      // A quote may open a field only while the field is still empty, so ab"c is refused, and so
      // is another quote after text that followed or filled a quoted field.
      if (!rows.back().back().empty()) return std::nullopt;
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      // The new row again begins with one empty field. A carriage return outside quotes is dropped
      // by the branch below, so CRLF and LF line ends give the same rows.
      rows.emplace_back(1);
    } else if (c != '\r') {
      rows.back().back() += c;
    }
  }
  // The text ended inside a quoted field, as a cut output would.
  if (quoted) return std::nullopt;
  // The last line end has already opened another row. For "a,b\n" the rows are {a, b} and {""},
  // and the second is removed here; an empty text gives no rows at all.
  if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
  return rows;
}

// An ISO 8601 local time with milliseconds and offset, as seconds since the epoch.
std::optional<double> ParseIsoTime(const std::string& text) {
  // regex_match needs the whole text to fit: exactly three digits of milliseconds and a numeric
  // offset with a colon. A Z in place of the offset is refused.
  static const std::regex iso(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{3})([+-])(\d\d):(\d\d))");
  std::smatch m;
  if (!std::regex_match(text, m, iso)) return std::nullopt;
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, hence the two subtractions.
  t.tm_year = std::stoi(m[1]) - 1900;
  t.tm_mon = std::stoi(m[2]) - 1;
  t.tm_mday = std::stoi(m[3]);
  t.tm_hour = std::stoi(m[4]);
  t.tm_min = std::stoi(m[5]);
  t.tm_sec = std::stoi(m[6]);
  // The sign covers hours and minutes alike: -03:30 gives -(10800 + 1800) = -12600 seconds.
  const int offset = (m[8] == "-" ? -1 : 1) * (std::stoi(m[9]) * 3600 + std::stoi(m[10]) * 60);
  // timegm takes the fields as UTC whatever time zone the test runs in, so the offset has to be
  // subtracted: 12:00:00.250+02:00 becomes 10:00:00 UTC plus 0.25 s.
  return static_cast<double>(timegm(&t) - offset) + std::stoi(m[7]) / 1000.0;
}

// The wall clock, since the results are compared with time stamps that the command prints. Spans
// of time are measured with steady_clock elsewhere.
double Now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Waits up to `limit` for `done`; true when it came.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  // The steady clock keeps the limit right if the system time is changed meanwhile. The condition
  // is asked before the time is checked, so one that holds already returns true without sleeping.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

using testsupport::kRecordLine;

class CliConventions : public testsupport::CliSensor {
 protected:
  // Lets a test run the same case over both transports with a loop over false and true.
  std::vector<std::string> Link(bool serial) const { return serial ? Serial() : Tcp(); }

  // Takes a by value and appends to that copy, so neither the caller's link options nor its table
  // of arguments changes. The order counts: link options come first, then the command with its
  // own.
  static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // Passes the arguments exactly as given, which is why callers put the link options in front
  // themselves. The using declaration below keeps the base class's Run overloads visible; this one
  // would otherwise hide them.
  CliResult Run(const std::vector<std::string>& args) { return Finish(Start(args, dir), dir); }
  using CliSensor::Run;
  std::size_t Received(std::uint16_t command) {
    const auto all = simulator->commandsReceived();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), command));
  }
};

// --- Signals and pipes ---------------------------------------------------------------------

// SIGINT and SIGTERM end the command wherever it waits, at once (the reply time-out here is 30 s),
// with every line whole, and the shell sees 128 + the signal.
TEST_F(CliConventions, SignalsCutEveryWaitShortAndEndWithTheConventionalStatus) {
  // One place where the command can be waiting: the fault that holds it there, the command line,
  // and the condition that shows it has arrived.
  struct Row {
    const char* name;
    std::function<void(sim::Faults&)> fault;
    std::vector<std::string> args;
    std::function<bool()> reached;  // the command is where the signal should find it
  };
  // The first two rows wait until the simulator has seen the request, the others until output has
  // grown: three lines on standard output, or the header and three records in the file. The signal
  // therefore lands in the intended wait and not during start-up.
  const Row rows[] = {
      {"while connecting", [](sim::Faults& f) { f.mute = true; }, {"identify"},
       [this] { return Received(sensorlink::CMD_IDENTIFY) == 1; }},
      {"in a reply wait", [](sim::Faults& f) { f.mute = true, f.onlyCommand = 5; }, {"measure"},
       [this] { return Received(sensorlink::CMD_READ_MEASUREMENT) == 1; }},
      {"in measure", [](sim::Faults&) {}, {"measure", "-i", "0.05"},
       [this] { return Lines(ReadFile(dir / "stdout")).size() >= 3; }},
      {"in a timed recording", [](sim::Faults&) {}, {"record", "--interval", "0.05", "-o", "REC"},
       [this] { return Lines(ReadFile(dir / "rec.dat")).size() >= 4; }},
      {"in a triggered recording", [](sim::Faults&) {}, {"record", "--triggered", "-o", "REC"},
       [this] { return Lines(ReadFile(dir / "rec.dat")).size() >= 4; }},
  };
  for (const bool serial : {false, true}) {
    for (const int signal : {SIGINT, SIGTERM}) {
      for (const Row& row : rows) {
        const std::string name = std::string(row.name) + (serial ? " serial " : " tcp ") + strsignal(signal);
        // Each combination starts from a new set-up. The rows that wait for a count of exactly 1
        // depend on the list of received commands beginning anew.
        SetUp();
        // A file left by the case before would already have its four lines, and the signal would
        // be sent before this recording had begun.
        std::filesystem::remove(dir / "rec.dat");
        Faults(row.fault);
        std::vector<std::string> args = row.args;
        // REC stands for the path of the record file. It is replaced in a copy, so the table stays
        // usable for the next transport and signal.
        for (auto& a : args)
          if (a == "REC") a = (dir / "rec.dat").string();
        // The 30 s time-out is longer than the 10 s allowed below, so a command that ends within
        // the limit was ended by the signal and not by a reply that timed out.
        const pid_t pid = Start(Join(Join(Link(serial), {"--timeout", "30"}), args), dir);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor(row.reached)) << name;
        const auto sent = std::chrono::steady_clock::now();
        kill(pid, signal);
        const CliResult r = Finish(pid, dir);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 10s) << name << ": the wait was not cut short";
        // 130 for SIGINT (2) and 143 for SIGTERM (15).
        EXPECT_EQ(r.status, 128 + signal) << name << "\n" << r.err;
        for (const auto& line : Lines(r.out))
          EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d RAW=\d+ REF=\d+ OUTPUT=\d TEMP=\d+)")))
              << name << ": " << line;
        if (row.args[0] == std::string("record")) {
          const auto lines = Lines(ReadFile(dir / "rec.dat"));
          ASSERT_GE(lines.size(), 4u) << name;
          for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], kRecordLine)) << name;
          // The header is no record: a file of five lines must be reported as "4 lines written".
          EXPECT_NE(r.err.find(std::to_string(lines.size() - 1) + " lines written"), std::string::npos)
              << name << "\n" << r.err;
        }
      }
    }
  }
}

// `measure | head -1`: once the reader has gone the command ends at once, quietly, as a filter
// ended by SIGPIPE does, on both transports and whether it was asking the sensor or waiting.
TEST_F(CliConventions, ClosedOutputPipeEndsTheCommandAtOnce) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
  } rows[] = {
      {"back to back", {"measure", "-n", "100000"}},
      {"at 0.05 s", {"measure", "-n", "100000", "-i", "0.05"}},
      {"waiting 30 s for the next", {"measure", "-i", "30"}},
      {"the record file on standard output", {"record", "--interval", "0.05", "-o", "-"}},
  };
  for (const bool serial : {false, true}) {
    for (const auto& row : rows) {
      const std::string name = std::string(row.name) + (serial ? " serial" : " tcp");
      SetUp();
      int fds[2];
      // O_CLOEXEC keeps the read end out of the started program. If it held a copy, the pipe would
      // still have a reader after the close below and its writes would never fail.
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      const pid_t pid = Start(Join(Link(serial), row.args), dir, nullptr, fds[1]);
      // The test gives up its own write end, so that the read below returns 0 if the command ends
      // without printing, instead of blocking for good.
      close(fds[1]);
      char first[256] = {};
      ASSERT_GT(read(fds[0], first, sizeof first - 1), 0) << name;  // head -1 has its line
      close(fds[0]);
      const auto closed = std::chrono::steady_clock::now();
      const std::size_t requestsAtClose = Received(sensorlink::CMD_READ_MEASUREMENT);
      const CliResult r = Finish(pid, dir);
      // For the row with the 30 s interval this holds only if the command notices the closed pipe
      // while it waits, because its next write would come too late.
      EXPECT_LT(std::chrono::steady_clock::now() - closed, 10s) << name;
      // 128 + 13, the status a shell shows for a program ended by SIGPIPE.
      EXPECT_EQ(r.status, 141) << name << "\n" << r.err;
      // Two more requests are allowed for what was already under way when the pipe closed; a
      // command that went on polling back to back would soon exceed that.
      EXPECT_LE(Received(sensorlink::CMD_READ_MEASUREMENT), requestsAtClose + 2) << name << ": it kept polling";
      EXPECT_EQ(r.err.find("ovantis-cli:"), std::string::npos) << name << ": not quiet\n" << r.err;
    }
  }
}

// --- One port, one program -----------------------------------------------------------------

// A second program reaching the same device through another name (a symlink) is refused, says
// by whom, and gets the port once the first has let go.
TEST_F(CliConventions, DeviceInUseIsRefusedWhateverNameReachesIt) {
  const auto alias = dir / "ttyAlias";
  std::filesystem::create_symlink(simulator->ptyPath(), alias);
  const std::vector<std::string> viaAlias{"--device", alias.string(), "--baud", "115200"};

  // CLI against CLI.
  TempDir firstDir;
  // The first program gets a directory of its own, since its standard output is a file there and
  // the second program uses dir.
  const pid_t first = Start(Join(Serial(), {"measure", "-i", "0.1"}), firstDir);
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(firstDir / "stdout").empty(); }));
  // Taken once the first program has printed, so its own connection is behind it and a higher
  // count later could only come from the second.
  const std::size_t identifies = Received(sensorlink::CMD_IDENTIFY);
  CliResult second = Run(Join(viaAlias, {"identify"}));
  EXPECT_EQ(second.status, 3) << second.err;
  ASSERT_FALSE(Lines(second.err).empty());
  EXPECT_EQ(Lines(second.err)[0], "Cannot open port");
  EXPECT_NE(second.err.find("in use by PID " + std::to_string(first)), std::string::npos) << second.err;
  EXPECT_EQ(Received(sensorlink::CMD_IDENTIFY), identifies) << "the second program reached the sensor";
  kill(first, SIGTERM);
  const CliResult firstResult = Finish(first, firstDir);
  EXPECT_EQ(firstResult.status, 143);
  EXPECT_EQ(firstResult.err.find("TIMEOUT"), std::string::npos) << "the first program lost replies\n" << firstResult.err;
  second = Run(Join(viaAlias, {"identify"}));
  EXPECT_EQ(second.status, 0) << second.err;

  // The window's open (the same serial layer) against the CLI, both ways.
  static int argc = 1;
  // An array, because argv needs writable characters and a literal has none; static, so it stays
  // valid after the call for as long as the process runs.
  static char name[] = "cli_tests";
  static char* argv[] = {name, nullptr};
  platform::InitConsoleRunTime(argc, argv);
  // From here on the test process itself holds the device, through the alias, so the refused
  // command must name getpid().
  ASSERT_EQ(platform::OpenComConfig(5, alias.string(), 115200, 0, 8, 1, 1024, 1024), 0);
  second = Run(Join(Serial(), {"identify"}));
  EXPECT_EQ(second.status, 3);
  EXPECT_NE(second.err.find("in use by PID " + std::to_string(getpid())), std::string::npos) << second.err;
  // The port has to be released before the next command can open it.
  platform::CloseCom(5);

  // Now the other way round: the command holds the device through the alias, and the serial layer
  // in this process tries the real path.
  const pid_t cli = Start(Join(viaAlias, {"measure", "-i", "0.1"}), firstDir);
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(firstDir / "stdout").empty(); }));
  EXPECT_EQ(platform::OpenComConfig(5, simulator->ptyPath(), 115200, 0, 8, 1, 1024, 1024), platform::COM_CANNOT_OPEN);
  EXPECT_EQ(platform::ComOpenFailureReason(), "in use by PID " + std::to_string(cli));
  kill(cli, SIGINT);
  EXPECT_EQ(Finish(cli, firstDir).status, 130);
  // The same call succeeds once the command has ended, and a successful open also clears the
  // reason kept from the refusal.
  EXPECT_EQ(platform::OpenComConfig(5, simulator->ptyPath(), 115200, 0, 8, 1, 1024, 1024), 0);
  EXPECT_EQ(platform::ComOpenFailureReason(), "");
  platform::CloseCom(5);
  platform::CloseConsoleRunTime();
}

// --- Output for scripts --------------------------------------------------------------------

TEST_F(CliConventions, JsonAndCsvAreReadByRealParsers) {
  // A sensor whose identification holds bytes beyond ASCII and a quote.
  simulator->withCore([](sim::SensorCore& core) {
    // 0xFF and 0xE9 are not valid UTF-8 here. The output must carry them as the characters U+00FF
    // and U+00E9, escape or double the quotes as the format asks, and drop the trailing blanks.
    core.identification = std::string("SENSOR \"\xFF\xE9\" V1  ") + std::string(24, ' ');
    // Each word holds 100 plus its index, so a printed value tells which word a name was matched
    // with: tt_up with 109 is word 9.
    for (int i = 0; i < 16; ++i) core.ram.words[i] = static_cast<std::uint16_t>(100 + i);
  });
  CliResult r = Run(Join(Tcp(), {"--format", "json", "identify"}));
  ASSERT_EQ(r.status, 0) << r.err;
  auto json = ParseJson(r.out);
  ASSERT_TRUE(json) << r.out;
  EXPECT_EQ(json->object().at("identification").text(), "SENSOR \"\u00FF\u00E9\" V1") << r.out;
  r = Run(Join(Tcp(), {"--format", "csv", "identify"}));
  auto csv = ParseCsv(r.out);
  ASSERT_TRUE(csv) << r.out;
  EXPECT_EQ(*csv, (std::vector<std::vector<std::string>>{{"identification"}, {"SENSOR \"\u00FF\u00E9\" V1"}}));

  // One key convention: lower-case snake_case, parameter names too.
  r = Run(Join(Tcp(), {"--format", "json", "get"}));
  json = ParseJson(r.out);
  ASSERT_TRUE(json) << r.out;
  // Sixteen distinct names, as ParseJson refuses a text that repeats one.
  ASSERT_EQ(json->object().size(), 16u);
  EXPECT_EQ(json->object().at("power").number(), 100);
  EXPECT_EQ(json->object().at("power_mode").number(), 101);
  EXPECT_EQ(json->object().at("tt_up").number(), 109);
  EXPECT_EQ(json->object().at("p15").number(), 115);
  r = Run(Join(Tcp(), {"--format", "csv", "get"}));
  csv = ParseCsv(r.out);
  ASSERT_TRUE(csv && csv->size() == 17u) << r.out;
  EXPECT_EQ((*csv)[0], (std::vector<std::string>{"name", "value"}));
  // Row 10 is word 9, because row 0 is the header; for the same reason the sixteen parameters make
  // 17 rows.
  EXPECT_EQ((*csv)[10], (std::vector<std::string>{"tt_up", "109"}));

  // Time stamps: ISO 8601 with milliseconds and offset, now, rising, apart at -i 0.2.
  for (const char* format : {"json", "csv"}) {
    // The two readings enclose the run, and every stamp must fall between them.
    const double before = Now();
    r = Run(Join(Tcp(), {"--format", format, "measure", "-n", "3", "-i", "0.2"}));
    const double after = Now();
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> stamps;
    if (std::string(format) == "json") {
      // measure prints one JSON value per line, so each line is parsed alone; the output as a
      // whole would be refused as more than one value.
      for (const auto& line : Lines(r.out)) {
        const auto m = ParseJson(line);
        ASSERT_TRUE(m) << line;
        EXPECT_EQ(m->object().size(), 5u) << line;
        for (const char* key : {"raw", "ref", "output", "temp"}) EXPECT_TRUE(m->object().count(key)) << line;
        stamps.push_back(m->object().at("time").text());
      }
    } else {
      csv = ParseCsv(r.out);
      ASSERT_TRUE(csv && csv->size() == 4u) << r.out;
      EXPECT_EQ((*csv)[0], (std::vector<std::string>{"time", "raw", "ref", "output", "temp"}));
      for (std::size_t i = 1; i < csv->size(); ++i) stamps.push_back((*csv)[i][0]);
    }
    ASSERT_EQ(stamps.size(), 3u) << format;
    // Starting at the epoch lets the first stamp pass the distance check below without a special
    // case.
    double last = 0;
    for (const auto& stamp : stamps) {
      const auto t = ParseIsoTime(stamp);
      ASSERT_TRUE(t) << format << ": " << stamp;
      // The slack of 10 ms is needed because a stamp has whole milliseconds while Now() is finer:
      // a stamp cut to the millisecond can lie just before the earlier reading.
      EXPECT_GE(*t, before - 0.01) << stamp;
      EXPECT_LE(*t, after + 0.01) << stamp;
      // 0.15 s leaves 50 ms of the 0.2 s interval for uneven timing. Stamps in whole seconds would
      // fail, since lines within the same second would differ by 0.
      EXPECT_GE(*t - last, 0.15) << format << ": " << stamp << " does not tell the lines apart";
      last = *t;
    }
  }
}

TEST_F(CliConventions, RecordPrintsAMachineReadableSummary) {
  CliResult r = Run(Join(Tcp(), {"--format", "json", "record", "--interval", "0.05", "-n", "4", "-o",
                                 (dir / "a.dat").string()}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto json = ParseJson(r.out);
  ASSERT_TRUE(json) << r.out;
  EXPECT_EQ(json->object().at("file").text(), (dir / "a.dat").string());
  EXPECT_EQ(json->object().at("lines_written").number(), 4);
  EXPECT_EQ(json->object().at("lines_not_written").number(), 0);
  EXPECT_EQ(json->object().at("frames_dropped").number(), 0);
  // Four lines at 0.05 s span three intervals, about 0.15 s, which leaves room below for timing.
  EXPECT_GT(json->object().at("duration_s").number(), 0.1);

  // The comma in the file name forces the CSV output to quote the field; unquoted, it would split
  // into two and the header would no longer fit.
  r = Run(Join(Serial(), {"--format", "csv", "record", "--triggered", "-n", "5", "-o", (dir / "b,c.dat").string()}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto csv = ParseCsv(r.out);
  ASSERT_TRUE(csv && csv->size() == 2u) << r.out;
  EXPECT_EQ((*csv)[0], (std::vector<std::string>{"file", "lines_written", "lines_not_written", "frames_dropped",
                                                 "duration_s"}));
  EXPECT_EQ((*csv)[1][0], (dir / "b,c.dat").string());
  EXPECT_EQ((*csv)[1][1], "5");
  // The header and five records.
  EXPECT_EQ(Lines(ReadFile(dir / "b,c.dat")).size(), 6u);
  // Without --format the summary stays off standard output.
  EXPECT_EQ(Run(Join(Tcp(), {"record", "--interval", "0.05", "-n", "1", "-o", (dir / "t.dat").string()})).out, "");

  // A file name that is not UTF-8 still gives valid JSON: each such byte its Latin-1 character.
  r = Run(Join(Tcp(), {"--format", "json", "record", "--interval", "0.05", "-n", "1", "-o",
                       (dir / "r\xFF\x80\x80.dat").string()}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto latin1 = ParseJson(r.out);
  ASSERT_TRUE(latin1) << r.out;
  // In UTF-8 the expected characters take two bytes each: 0xFF becomes C3 BF and 0x80 becomes C2
  // 80.
  EXPECT_EQ(latin1->object().at("file").text(), (dir / "r\u00FF\u0080\u0080.dat").string());
}

// A sensor that stores another value than asked (it clamps): what it holds is read back and
// printed, and the exit status says so; with --eeprom nothing was stored.
TEST_F(CliConventions, ClampingSensorGivesTheStoredValuesAndExit5) {
  for (const bool serial : {false, true}) {
    for (const bool eeprom : {false, true}) {
      SetUp();
      // Parameter 12 is TOLERANCE, as the output line checked below shows: 500 is stored as 100,
      // while HOLD=3 goes through unchanged.
      Faults([](sim::Faults& f) { f.clampParameter = 12, f.clampMax = 100; });
      std::array<std::uint16_t, 16> eepromBefore{};
      // A copy from before the command, to compare the whole EEPROM with afterwards and not just
      // the clamped word.
      simulator->withCore([&](sim::SensorCore& core) { eepromBefore = core.eeprom.words; });
      std::vector<std::string> args{"send", "TOLERANCE=500", "HOLD=3"};
      if (eeprom) args.push_back("--eeprom");
      const CliResult r = Run(Join(Link(serial), args));
      EXPECT_EQ(r.status, 5) << r.err;
      const auto lines = Lines(r.out);
      // All sixteen parameters are printed, though only two were sent; the line number is the
      // parameter's index.
      ASSERT_EQ(lines.size(), 16u) << r.err;
      EXPECT_EQ(lines[12], "TOLERANCE=100");
      EXPECT_EQ(lines[6], "HOLD=3");
      EXPECT_NE(r.err.find("TOLERANCE: sent 500, stored 100"), std::string::npos) << r.err;
      if (eeprom) {
        simulator->withCore([&](sim::SensorCore& core) { EXPECT_EQ(core.eeprom.words, eepromBefore); });
        EXPECT_NE(r.err.find("nothing was stored in the EEPROM"), std::string::npos) << r.err;
      }
    }
  }
}

// Failures name the system's reason, and a failed write leaves no empty or cut file behind.
TEST_F(CliConventions, FailuresNameTheReasonAndLeaveNoEmptyFile) {
  std::filesystem::create_directory(dir / "adir");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } rows[] = {
      {Join(Tcp(), {"send", (dir / "none.ini").string()}), 6, "The parameter file was not found:"},
      {Join(Tcp(), {"send", (dir / "adir").string()}), 6, "The parameter file is a directory:"},
      {{"--device", (dir / "adir").string(), "identify"}, 3, "a directory, not a serial device"},
      {{"--device", (dir / "none").string(), "identify"}, 3, "no such device"},
      {Join(Tcp(), {"get", "-o", (dir / "none" / "p.ini").string()}), 6, "No such file or directory"},
  };
  for (const auto& row : rows) {
    const CliResult r = Run(row.args);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
  }
  // The last row wrote to a path below a directory that doesn't exist; the command must not have
  // created that directory.
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));

  // A user who may not use the device (not in its group) is told so; root may use any.
  if (getuid() == 0) {
    // Only root can switch to another user, so the check is skipped for others. The supplementary
    // groups are cleared too, because one inherited from root could still open the device.
    const CliResult r = Finish(testsupport::StartProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                          "--clear-groups", OVANTIS_CLI, "--device",
                                                          simulator->ptyPath(), "identify"},
                                                         dir),
                               dir);
    EXPECT_EQ(r.status, 3) << r.err;
    // The whole text is compared, so nothing else may be printed. 19200 is the rate in use when
    // the command line has no --baud.
    EXPECT_EQ(r.err, "Cannot open port\novantis-cli: cannot open " + simulator->ptyPath() +
                         " at 19200 baud: permission denied (the user needs to be in the dialout group)\n");
  }

  // A file system that takes nothing (a zero file size limit): no file is left, the reason is said.
  // Standard output and error are pipes, which the limit does not touch.
  // A terminal, when given, takes standard error instead.
  const auto limited = [&](const std::string& limit, const std::vector<std::string>& args, int terminal = -1) {
    // The shell ignores SIGXFSZ, and an ignored signal stays ignored across exec, so a write past
    // the limit fails with an error instead of killing the command. The argument after the script
    // becomes $0, the program to run, and the rest arrive as "$@".
    std::vector<std::string> all{"/bin/sh", "-c", "trap '' XFSZ; ulimit -f " + limit + "; exec \"$0\" \"$@\"",
                                 OVANTIS_CLI};
    int out[2], err[2];
    CliResult r;
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return r;
    const pid_t pid = testsupport::StartProcess(Join(Join(all, Tcp()), args), dir, nullptr, out[1],
                                                terminal >= 0 ? terminal : err[1]);
    // The test must close its copies of the write ends, or the reads below would never see the end
    // of the pipes.
    close(out[1]);
    close(err[1]);
    const auto drain = [](int fd) {
      std::string text;
      char chunk[4096];
      for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
      close(fd);
      return text;
    };
    r.err = drain(err[0]);  // small enough for the pipe: standard output waits meanwhile
    r.out = drain(out[0]);
    // The status is collected after both pipes are drained; a command blocked on a full pipe could
    // not end, and waiting first would hang.
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) r.status = testsupport::ShellStatus(status);
    return r;
  };
  CliResult r = limited("0", {"get", "-o", (dir / "p.ini").string()});
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "p.ini"));
  r = limited("0", {"record", "--interval", "0.05", "-n", "3", "-o", (dir / "r.dat").string()});
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "r.dat"));

  // Room for the header and a few lines (512 bytes): --stop-on-write-error ends at the first batch
  // of lines that does not fit, every line in the file whole and every line taken counted.
  r = limited("1", {"--format", "json", "record", "--triggered", "--stop-on-write-error", "-o",
                    (dir / "s.dat").string()});
  EXPECT_EQ(r.status, 6) << r.err;
  const auto summary = ParseJson(r.out);
  ASSERT_TRUE(summary) << r.out << r.err;
  EXPECT_GE(summary->object().at("lines_not_written").number(), 1);
  const auto lines = Lines(ReadFile(dir / "s.dat"));
  ASSERT_GE(lines.size(), 2u);
  // The count in the summary must agree with what is really in the file, less the header.
  EXPECT_EQ(summary->object().at("lines_written").number(), static_cast<double>(lines.size() - 1));
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], kRecordLine)) << lines[i];
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;

  // On a terminal the progress line counts the first lines not written as soon as they fail.
  testsupport::Pty terminal;
  // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
  const int slave = open(terminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  // Without --stop-on-write-error the command goes on until all 60 lines are taken, so every one
  // of them ends up as written or not written.
  r = limited("1", {"record", "--triggered", "-n", "60", "-o", (dir / "p.dat").string()}, slave);
  close(slave);
  EXPECT_EQ(r.status, 6);
  const auto bytes = terminal.readAvailable();
  const std::string progress(bytes.begin(), bytes.end());
  // The carriage return shows that this is the progress line redrawn in place, and the first digit
  // from 1 to 9 demands a count above zero.
  EXPECT_TRUE(std::regex_search(progress, std::regex(R"(\r\d+ lines written, [1-9]\d* not written, )"))) << progress;
  // With L lines in the file, L - 1 are records and 60 - (L - 1) = 61 - L were lost. For L = 9 the
  // last report must say 8 written and 52 not written.
  EXPECT_NE(progress.find(std::to_string(Lines(ReadFile(dir / "p.dat")).size() - 1) + " lines written, " +
                          std::to_string(61 - Lines(ReadFile(dir / "p.dat")).size()) + " not written"),
            std::string::npos)
      << progress;
}

// --- Options -------------------------------------------------------------------------------

TEST_F(CliConventions, EverySpellingOfAnOptionMeansTheSame) {
  const auto file = [&](const char* name) { return (dir / name).string(); };
  // lines is what must appear on standard output: CSV adds its header to one measurement, a
  // parameter file written to disk leaves nothing there, and "-" sends the sixteen parameters
  // there.
  const struct {
    std::vector<std::string> args;
    std::size_t lines;
  } rows[] = {
      {{"measure", "-n", "2"}, 2},
      {{"measure", "-n2"}, 2},
      {{"measure", "--count", "2"}, 2},
      {{"measure", "--count=2"}, 2},
      {{"measure", "--count=2", "--interval=0.05"}, 2},
      {{"measure", "-n3", "-i0.05"}, 3},
      {{"--format=csv", "measure", "-n", "1"}, 2},
      {{"get", "--output", file("a.ini")}, 0},
      {{"get", "--output=" + file("b.ini")}, 0},
      {{"get", "-o" + file("c.ini")}, 0},
      {{"get", "-o", "-"}, 16},
  };
  for (const auto& row : rows) {
    const CliResult r = Run(Join(Tcp(), row.args));
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(row.args) << r.err;
    EXPECT_EQ(Lines(r.out).size(), row.lines) << ::testing::PrintToString(row.args) << r.out;
  }
  // The first spelling's file is the reference; the other spellings and standard output must give
  // the same bytes.
  const std::string parameterFile = ReadFile(dir / "a.ini");
  EXPECT_EQ(parameterFile.size(), 16u * 12u);
  EXPECT_EQ(ReadFile(dir / "b.ini"), parameterFile);
  EXPECT_EQ(ReadFile(dir / "c.ini"), parameterFile);
  EXPECT_EQ(Run(Join(Tcp(), {"get", "-o", "-"})).out, parameterFile);
  // What follows "--" is no longer read as an option, but NAME=value is still taken as a
  // parameter.
  EXPECT_EQ(Lines(Run(Join(Tcp(), {"send", "--", "HOLD=2"})).out).size(), 16u);

  // A file whose name starts with '-' after '--'.
  std::filesystem::copy_file(dir / "a.ini", dir / "-line.ini");
  // The name must begin with '-' on the command line, which works only as a relative path. The
  // working directory belongs to the whole process, so it is put back below; EXPECT rather than
  // ASSERT makes sure that line is reached when the check fails.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(Run(Join(Tcp(), {"send", "--", "-line.ini"})).status, 0);
  std::filesystem::current_path(cwd);

  // Version and help.
  for (const char* v : {"-V", "--version"}) {
    const CliResult r = Run({v});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix.
    EXPECT_EQ(r.out.rfind("ovantis-cli ", 0), 0u) << r.out;
  }
  EXPECT_EQ(Run({"help", "record"}).out, Run({"record", "--help"}).out);
  EXPECT_NE(Run({"help", "record"}).out.find("--stop-on-write-error"), std::string::npos);
  EXPECT_EQ(Run({"help"}).out, Run({"--help"}).out);

  // One row per kind of mistake: a value for a plain switch, a negative or empty count, a time-out
  // that is zero or no number, an unknown help topic, and an option that belongs to another
  // command.
  const std::vector<std::vector<std::string>> wrong = {
      {"--eeprom=1", "get"}, {"-n", "-1", "measure"}, {"--count=", "measure"}, {"--timeout", "0", "identify"},
      {"--timeout=x", "identify"}, {"help", "frobnicate"}, {"--stop-on-write-error", "measure"},
  };
  // Every command counts here, whatever its code: the usage error with status 2 must come before
  // the sensor is contacted at all.
  const std::size_t received = simulator->commandsReceived().size();
  for (const auto& args : wrong) {
    const CliResult r = Run(Join(Tcp(), args));
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args) << r.out;
  }
  EXPECT_EQ(simulator->commandsReceived().size(), received) << "a wrong command line reached the sensor";
}

// --timeout sets the reply wait: a sensor that answers after 1.5 s is too slow for 1 s and in time
// for the default 3 s.
TEST_F(CliConventions, TimeoutSetsTheReplyWait) {
  // The delay applies to one command code only, so the other exchanges with the sensor keep their
  // normal speed.
  Faults([](sim::Faults& f) { f.delayMs = 1500, f.onlyCommand = 5; });
  EXPECT_EQ(Run(Join(Tcp(), {"--timeout", "1", "measure", "-n", "1"})).status, 4);
  EXPECT_EQ(Run(Join(Serial(), {"--timeout=1", "measure", "-n", "1"})).status, 4);
  EXPECT_EQ(Run(Join(Tcp(), {"measure", "-n", "1"})).status, 0);
}

// measure without -n, or with -n 0, runs until stopped.
TEST_F(CliConventions, MeasureWithoutACountRunsUntilStopped) {
  // Five lines within the wait show that 0 is not taken as "no lines", and status 130 that only
  // the SIGINT ended the run.
  for (const std::vector<std::string>& count : {std::vector<std::string>{}, std::vector<std::string>{"-n", "0"}}) {
    const pid_t pid = Start(Join(Join(Tcp(), {"measure", "-i", "0.05"}), count), dir);
    ASSERT_TRUE(WaitFor([&] { return Lines(ReadFile(dir / "stdout")).size() >= 5; }));
    kill(pid, SIGINT);
    const CliResult r = Finish(pid, dir);
    EXPECT_EQ(r.status, 130);
    EXPECT_GE(Lines(r.out).size(), 5u);
  }
}

}  // namespace
