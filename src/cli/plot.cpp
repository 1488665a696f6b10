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

const char* const kPlotHelp =
    "ovantis-cli plot RECORD-FILE -o OUT.svg|OUT.png [--signal raw|temp] [--from WHERE] [--to WHERE]\n"
    "                 [--size WIDTHxHEIGHT]\n"
    "  Draws RAW (the default) or TEMP of a record file over time, as the window's graph page\n"
    "  shows it, with legend, axis titles and a caption naming the file and its time span.\n"
    "  Every extreme is drawn, however long the file. Needs no sensor and no display.\n"
    "  WHERE is a record number (the first record is 1), a time HH:MM:SS on the first record's\n"
    "  day, or a date and time \"MM-DD-YYYY HH:MM:SS\" as the file writes them. The picture is\n"
    "  1000x600 pixels unless --size says otherwise. Damaged lines are named on standard error\n"
    "  and left out.\n\n"
    "example:\n  ovantis-cli plot shift1.dat --signal temp --from 08:00:00 --to 09:00:00 -o shift1.svg\n";

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A time text as ms since the epoch, local time; false when it is none of the forms taken.
bool TimeOf(const std::string& text, double firstMs, double& ms) {
  std::tm t{};
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%2d-%2d-%4d %2d:%2d:%2d%c", &month, &day, &year, &hour, &minute,
                  &second, &tail) == 6) {
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
  } else if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &hour, &minute, &second, &tail) == 3) {
    const std::time_t first = static_cast<std::time_t>(firstMs / 1000.0);
    localtime_r(&first, &t);
  } else {
    return false;
  }
  if (hour > 23 || minute > 59 || second > 59 || month > 12 || day > 31) return false;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  ms = static_cast<double>(std::mktime(&t)) * 1000.0;
  return true;
}

// The record index (from 0) that WHERE names: the first at or after it (`from`), or the last at or
// before it.
bool IndexOf(const std::string& where, const std::vector<double>& times, bool from, long& index) {
  if (AllDigits(where)) {
    if (where.size() > 12) return false;
    index = std::stol(where) - 1;
    return index >= 0;
  }
  double ms = 0;
  if (!TimeOf(where, times.front(), ms)) return false;
  index = from ? std::lower_bound(times.begin(), times.end(), ms) - times.begin()
               : (std::upper_bound(times.begin(), times.end(), ms) - times.begin()) - 1;
  return true;
}

int Usage(const std::string& what) {
  std::cerr << "ovantis-cli: plot: " << what << "\nTry 'ovantis-cli plot --help'.\n";
  return EXIT_USAGE;
}

}  // namespace

int Plot(const std::vector<std::string>& args) {
  std::filesystem::path recordFile, output;
  std::string signal = "raw", fromText, toText;
  int width = 1000, height = 600;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string text;
    if (a == "--help" || a == "-h") {
      std::cout << kPlotHelp;
      return EXIT_OK;
    } else if (a == "-o") {
      if (!value(text)) return Usage("-o needs a file");
      output = text;
    } else if (a == "--signal") {
      if (!value(signal) || (signal != "raw" && signal != "temp")) return Usage("--signal is raw or temp");
    } else if (a == "--from") {
      if (!value(fromText)) return Usage("--from needs a record number or a time");
    } else if (a == "--to") {
      if (!value(toText)) return Usage("--to needs a record number or a time");
    } else if (a == "--size") {
      char x = 0, tail = 0;
      if (!value(text) || std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &tail) != 3 ||
          x != 'x' || width < 100 || height < 100 || width > 10000 || height > 10000)
        return Usage("--size is WIDTHxHEIGHT, 100 to 10000 pixels each");
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (recordFile.empty()) {
      recordFile = a;
    } else {
      return Usage("one record file only");
    }
  }
  if (recordFile.empty()) return Usage("which record file?");
  const std::string ending = output.extension().string();
  if (output.empty() || (ending != ".svg" && ending != ".png")) return Usage("-o names an .svg or .png file");
  // However it is named (a link, another path to it), the record file is never drawn over.
  if (std::error_code ec; std::filesystem::equivalent(recordFile, output, ec))
    return Usage("-o names the record file itself");

  auto data = std::make_shared<recorder::RecordData>();
  const std::string problem = recorder::ReadRecordFile(recordFile, *data);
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
  picture.timesMs = std::shared_ptr<const std::vector<double>>(data, &data->timesMs);
  const bool temp = signal == "temp";
  picture.values = std::shared_ptr<const std::vector<std::uint16_t>>(data, temp ? &data->temp : &data->raw);
  picture.color = temp ? 0x008080 : 0x00FF00;
  picture.name = temp ? "TEMP" : "RAW";
  picture.yLabel = temp ? "TEMP (sensor units)" : "RAW (digits)";
  picture.width = width;
  picture.height = height;
  const long last = static_cast<long>(data->raw.size()) - 1;
  picture.from = 0;
  picture.to = last;
  if (!fromText.empty() && !IndexOf(fromText, data->timesMs, true, picture.from))
    return Usage("--from " + fromText + " is no record number or time");
  if (!toText.empty() && !IndexOf(toText, data->timesMs, false, picture.to))
    return Usage("--to " + toText + " is no record number or time");
  if (picture.from > last || picture.to < picture.from) {
    std::cerr << "ovantis-cli: plot: no record lies between --from and --to\n";
    return EXIT_FILE;
  }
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
