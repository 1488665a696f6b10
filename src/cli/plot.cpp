// ovantis-cli plot: a record file drawn as the graph page draws it, into a PNG or SVG file, with no
// sensor and no display.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>

#include "cli.h"
#include "platform/charts/charts.h"
#include "recorder/record_reader.h"

namespace cli {
namespace {

// Empty text is not a number, so std::stol in IndexOf is not reached without a digit.
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A time text as ms since the epoch, local time; false when it is none of the forms taken.
bool TimeOf(const std::string& text, double firstMs, double& ms) {
  std::tm t{};
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  // The trailing %c catches leftover text: "01-02-2024 10:00:00" fills six fields, the same with
  // an "x" after it fills seven and is turned down. The order is month, day, year.
  if (std::sscanf(text.c_str(), "%2d-%2d-%4d %2d:%2d:%2d%c", &month, &day, &year, &hour, &minute,
                  &second, &tail) == 6) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
  } else if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &hour, &minute, &second, &tail) == 3) {
    // A time without a date is taken on the local day of the first record.
    const std::time_t first = static_cast<std::time_t>(firstMs / 1000.0);
    localtime_r(&first, &t);
  } else {
    return false;
  }
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Lets mktime work out whether daylight saving time holds at that moment. The flag localtime_r
  // left belongs to the first record and could be an hour off later that day.
  t.tm_isdst = -1;
  ms = static_cast<double>(std::mktime(&t)) * 1000.0;
  return true;
}

// The record index (from 0) that WHERE names: the first at or after it (`from`), or the last at or
// before it.
bool IndexOf(const std::string& where, const std::vector<double>& times, bool from, long& index) {
  // Record numbers count from 1, so "1" gives index 0 and "0" is turned down. Twelve digits fit a
  // 64-bit long, which keeps std::stol from throwing. A number past the end is left for Plot to
  // handle.
  if (AllDigits(where)) {
    if (where.size() > 12) return false;
    index = std::stol(where) - 1;
    return index >= 0;
  }
  double ms = 0;
  // `times` must hold at least one entry and be in ascending order for the searches below.
  if (!TimeOf(where, times.front(), ms)) return false;
  // With times 1000, 2000, 3000 and ms 2500, `from` gives index 2 and `to` gives 1. The result can
  // lie outside the records: 3 for a `from` of 4000, -1 for a `to` of 500. Plot checks for both.
  index = from ? std::lower_bound(times.begin(), times.end(), ms) - times.begin()
               : (std::upper_bound(times.begin(), times.end(), ms) - times.begin()) - 1;
  return true;
}

int Usage(const std::string& what) {
  std::cerr << "ovantis-cli: plot: " << what << "\nTry 'ovantis-cli plot --help'.\n";
  return EXIT_USAGE;
}

}  // namespace

// Drawing comes last, after the range is known to hold a record, so a wrong option does not touch
// the output. The comparison of the two paths takes an error code because an output that does not
// exist yet is normal and must not throw.
int Plot(const Options& o) {
  const std::filesystem::path& recordFile = o.recordFile;
  const std::filesystem::path& output = o.output;
  // However it is named (a link, another path to it), the record file is never drawn over.
  if (std::error_code ec; std::filesystem::equivalent(recordFile, output, ec))
    return Usage("-o names the record file itself");

  auto data = std::make_shared<recorder::RecordData>();
  const std::string problem = recorder::ReadRecordFile(recordFile, *data);
  // Damaged lines are reported but do not stop the drawing. The list may be shorter than the
  // count: 20 listed of 25 adds "5 more damaged lines".
  for (const auto& d : data->damaged)
    std::cerr << recordFile.string() << ": line " << d.line << ": " << d.why << "\n";
  if (data->damagedCount > static_cast<long>(data->damaged.size()))
    std::cerr << recordFile.string() << ": " << data->damagedCount - static_cast<long>(data->damaged.size())
              << " more damaged lines\n";
  if (!problem.empty()) {
    std::cerr << problem << "\n";
    return EXIT_FILE;
  }
  platform::SeriesPicture picture;
  // Shares ownership of the whole RecordData while pointing at one member, so the series is not
  // copied and lives as long as the picture does.
  picture.timesMs = std::shared_ptr<const std::vector<double>>(data, &data->timesMs);
  const bool temp = o.temp;
  picture.values = std::shared_ptr<const std::vector<std::uint16_t>>(data, temp ? &data->temp : &data->raw);
  picture.color = temp ? 0x008080 : 0x00FF00;
  picture.name = temp ? "TEMP" : "RAW";
  picture.yLabel = temp ? "TEMP (sensor units)" : "RAW (digits)";
  picture.width = o.width;
  picture.height = o.height;
  // Without records this is -1, and the default range 0 to -1 fails the check below.
  const long last = static_cast<long>(data->raw.size()) - 1;
  picture.from = 0;
  picture.to = last;
  if (!o.from.empty() && !IndexOf(o.from, data->timesMs, true, picture.from))
    return Usage("--from " + o.from + " is no record number or time");
  if (!o.to.empty() && !IndexOf(o.to, data->timesMs, false, picture.to))
    return Usage("--to " + o.to + " is no record number or time");
  // With 10 records, --from 11 gives index 10, past the last index 9, and ends here; --to 500
  // passes and is cut to 9 below. The cut cannot empty the range, as `from` is already known to be
  // at most `last`.
  if (picture.from > last || picture.to < picture.from) {
    std::cerr << "ovantis-cli: plot: no record lies between --from and --to\n";
    return EXIT_FILE;
  }
  // Must come before the caption, which uses both ends as indexes into timesMs.
  picture.to = std::min(picture.to, last);
  picture.caption = "Ovantis V3.0  |  " + recordFile.filename().string() + "  |  " +
                    recorder::RecordTimeText(data->timesMs[static_cast<std::size_t>(picture.from)]) + " - " +
                    recorder::RecordTimeText(data->timesMs[static_cast<std::size_t>(picture.to)]);
  if (platform::DrawSeriesPicture(picture, output) < 0) {
    std::cerr << "The picture could not be written:\n" << output.string() << "\n" << std::strerror(errno) << "\n";
    return EXIT_FILE;
  }
  return EXIT_OK;
}

}  // namespace cli
