/*
 * Turns a record file back into parallel vectors of time, RAW and TEMP, and collects the lines it
 * cannot use. ReadRecordFile reads in chunks, joins a line that straddles two chunks and hands the
 * lines in file order to one Parser. For a line the Parser adds a record, notes damage or skips a
 * header. It remembers the start of the last hour it converted, so most of the calendar work is
 * skipped while the hour stays the same. RecordTimeText goes the other way, from a stored time to
 * text.
 */
#include "record_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string_view>

namespace recorder {
namespace {

constexpr std::size_t kChunk = 1 << 22;

// An empty text passes too, so callers check the length themselves.
bool Digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects digits only and does not check for overflow: callers pass at most five, and 99999 fits
// an int.
int Number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// A value field: 1 to 5 digits, at most 65535.
bool Word(std::string_view s, std::uint16_t& out) {
  if (s.empty() || s.size() > 5 || !Digits(s)) return false;
  const int v = Number(s);
  if (v > 65535) return false;
  out = static_cast<std::uint16_t>(v);
  return true;
}

class Parser {
 public:
  explicit Parser(RecordData& data) : data_(data) {}

  void line(std::string_view text, bool ended) {
    // Headers and damaged lines count as well, so the number in a damage entry is the line's place
    // in the file.
    ++number_;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!ended) return damage("cut off: the line has no end");
    if (quickLine(text)) return;
    if (text.empty()) return damage("empty line");
    // Only the first 18 characters are compared because WriteRecordHeader puts a tab after TEMP:
    // split at its tabs, that header would have five columns and count as damage.
    if (text.substr(0, 18) == "DATE\tTIME\tRAW\tTEMP") return;  // a header, wherever it stands
    std::string_view field[4];
    int fields = 0;
    std::size_t start = 0;
    // Runs one step past the last character, so the final field is closed without a tab after it.
    // Fields past the fourth are counted but not stored: the array stays in bounds and the message
    // gives the true number.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\t') continue;
      if (fields < 4) field[fields] = text.substr(start, i - start);
      ++fields;
      start = i + 1;
    }
    if (fields != 4) return damage(std::to_string(fields) + " columns instead of 4");
    double ms = 0;
    if (!time(field[0], field[1], ms)) return;
    std::uint16_t raw = 0, temp = 0;
    if (!Word(field[2], raw)) return damage("RAW is not a number from 0 to 65535");
    if (!Word(field[3], temp)) return damage("TEMP is not a number from 0 to 65535");
    // Reached only when all four fields are good, so the three vectors keep the same length and
    // one index means one record.
    data_.timesMs.push_back(ms);
    data_.raw.push_back(raw);
    data_.temp.push_back(temp);
  }

 private:
  // The usual line, in the hour of the line before: only minutes, seconds and the two values are
  // new. False when the line needs the full look.
  bool quickLine(std::string_view text) {
    // 23 is the shortest record: 10 characters of date, 8 of time, one digit for each value and
    // three tabs. Date and hour are compared with a pair that time() has already checked, so their
    // digits need no check here. Until there is such a pair, hourOfKey_ is -1 and the line takes
    // the full look.
    if (text.size() < 23 || text[10] != '\t' || text[19] != '\t' || hourOfKey_ < 0 ||
        std::memcmp(text.data(), hourKey_, 10) != 0 || text[11] != clockHour_[0] ||
        text[12] != clockHour_[1] || text[13] != ':' || text[16] != ':')
      return false;
    const char* c = text.data() + 14;
    if (c[0] < '0' || c[0] > '5' || c[1] < '0' || c[1] > '9' || c[3] < '0' || c[3] > '5' || c[4] < '0' ||
        c[4] > '9')
      return false;
    // For 14:05:07 this is 5 * 60 + 7 = 307, so the record lies 307000 ms after the start of hour
    // 14.
    const int seconds = ((c[0] - '0') * 10 + (c[1] - '0')) * 60 + (c[3] - '0') * 10 + (c[4] - '0');
    const std::string_view values = text.substr(20);
    const std::size_t tab = values.find('\t');
    // Nothing is stored or reported before a false, so the full look can judge the line afresh and
    // name the reason.
    if (tab == std::string_view::npos || values.find('\t', tab + 1) != std::string_view::npos) return false;
    std::uint16_t raw = 0, temp = 0;
    if (!Word(values.substr(0, tab), raw) || !Word(values.substr(tab + 1), temp)) return false;
    data_.timesMs.push_back(hourStartMs_ + seconds * 1000.0);
    data_.raw.push_back(raw);
    data_.temp.push_back(temp);
    return true;
  }

  void damage(std::string why) {
    // The count covers every damaged line, while the list stops growing at kNamedDamage entries.
    ++data_.damagedCount;
    if (data_.damaged.size() < kNamedDamage) data_.damaged.push_back({number_, std::move(why)});
  }

  // Date MM-DD-YYYY and time HH:MM:SS into local ms since the epoch. The clock is asked once per
  // hour of the file, not once per line.
  bool time(std::string_view date, std::string_view clock, double& ms) {
    if (date.size() != 10 || date[2] != '-' || date[5] != '-' || !Digits(date.substr(0, 2)) ||
        !Digits(date.substr(3, 2)) || !Digits(date.substr(6, 4))) {
      damage("the date is not MM-DD-YYYY");
      return false;
    }
    if (clock.size() != 8 || clock[2] != ':' || clock[5] != ':' || !Digits(clock.substr(0, 2)) ||
        !Digits(clock.substr(3, 2)) || !Digits(clock.substr(6, 2))) {
      damage("the time is not HH:MM:SS");
      return false;
    }
    const int month = Number(date.substr(0, 2)), day = Number(date.substr(3, 2));
    const int hour = Number(clock.substr(0, 2)), minute = Number(clock.substr(3, 2)),
              second = Number(clock.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) {
      damage("the date is not MM-DD-YYYY");
      return false;
    }
    // Second 60, a leap second, passes here though quickLine declines it; 10:59:60 becomes 3600
    // seconds after 10:00:00.
    if (hour > 23 || minute > 59 || second > 60) {
      damage("the time is not HH:MM:SS");
      return false;
    }
    const std::string_view key(date.data(), 10);
    // The key, the hour and hourStartMs_ must change together, since quickLine adds minutes and
    // seconds to hourStartMs_ on the strength of the other two.
    if (key != std::string_view(hourKey_, 10) || hour != hourOfKey_) {
      std::tm t{};
      t.tm_year = Number(date.substr(6, 4)) - 1900;
      t.tm_mon = month - 1;
      t.tm_mday = day;
      t.tm_hour = hour;
      // -1 leaves it to mktime to find out whether daylight saving time applies at that date and
      // hour.
      t.tm_isdst = -1;
      hourStartMs_ = static_cast<double>(std::mktime(&t)) * 1000.0;
      std::memcpy(hourKey_, date.data(), 10);
      std::memcpy(clockHour_, clock.data(), 2);
      hourOfKey_ = hour;
    }
    ms = hourStartMs_ + (minute * 60 + second) * 1000.0;
    return true;
  }

  RecordData& data_;
  long number_ = 0;
  char hourKey_[10] = {};  // the date and hour whose start is hourStartMs_
  char clockHour_[2] = {};
  int hourOfKey_ = -1;
  double hourStartMs_ = 0;
};

}  // namespace

std::string ReadRecordFile(const std::filesystem::path& file, RecordData& data) {
  // Whatever the caller's data held is gone even when the file is then refused.
  data = RecordData{};
  const std::string name = file.string();
  // Opened without waiting: a FIFO or a device in its place is refused, never read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return "The file does not exist:\n" + name;
    return "The file cannot be read:\n" + name;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    return folder ? "This is a folder, not a record file:\n" + name
                  : "This is not a regular file:\n" + name;
  }
  // Room for every record at once: the shortest line is 26 bytes.
  const std::size_t expected = static_cast<std::size_t>(st.st_size) / 26 + 1;
  // Capacity only: the vectors stay empty until a line is parsed, which the check for no records
  // relies on.
  data.timesMs.reserve(expected);
  data.raw.reserve(expected);
  data.temp.reserve(expected);
  Parser parser(data);
  std::string pending;  // the start of a line that continues in the next chunk
  std::vector<char> buffer(kChunk);
  bool failed = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = chunk.find('\n', start)) != std::string_view::npos; start = end + 1) {
      if (pending.empty()) {
        parser.line(chunk.substr(start, end - start), true);
      } else {
        // The line began in an earlier chunk. Emptying pending afterwards lets the next line be
        // parsed straight from the buffer.
        pending.append(chunk.substr(start, end - start));
        parser.line(pending, true);
        pending.clear();
      }
    }
    // A line longer than any record is damage, not something to hold in memory.
    if (pending.size() < 4096) pending.append(chunk.substr(start, std::min<std::size_t>(chunk.size() - start, 4096)));
  }
  ::close(fd);
  if (failed) return "The file cannot be read:\n" + name;
  // What is left has no line feed, so it is noted as cut off even if its four fields are complete.
  // Damage alone does not make the read fail; having no record at all does.
  if (!pending.empty()) parser.line(pending, false);
  if (data.raw.empty()) return "The file holds no records:\n" + name;
  return {};
}

std::string RecordTimeText(double timeMs) {
  // localtime_r uses the local time zone, as mktime did on reading, so the text shows the same
  // wall-clock time.
  const std::time_t t = static_cast<std::time_t>(timeMs / 1000.0);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%m-%d-%Y %H:%M:%S", &local);
  return text;
}

}  // namespace recorder
