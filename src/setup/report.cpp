/*
 * Gathers one sensor's setup into a Report and writes it out as JSON or as an HTML page.
 * TakeReport talks to the sensor and must have returned true before the Report is complete;
 * ReportJson and ReportHtml only format what it holds. Text passes through JsonString or Html on
 * its way out, so that quotes, angle brackets or odd bytes cannot break the output.
 * SwitchingFiguresJson supplies the measurement object and can also be called on its own.
 */
#include <cstdio>
#include <sstream>

#include "platform/runtime/services.h"
#include "setup.h"

namespace setup {
namespace {

// Three decimals, so 12.5 becomes "12.500". snprintf cuts what does not fit into the 32 bytes
// instead of writing past them.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

// There are two levels of absence: no reserve at all gives null, while a reserve without a
// percentage keeps its raw figure and has null for "percent" alone.
std::string ReserveJson(const std::optional<monitor::Reserve>& r) {
  if (!r) return "null";
  return "{\"raw\": " + std::to_string(r->raw) + ", \"percent\": " + (r->percent ? Number(*r->percent) : "null") + "}";
}

}  // namespace

// Figures that were not obtained become null, but "chatter" stays a string and is empty when
// ChatterWarning has nothing to say.
std::string SwitchingFiguresJson(const monitor::SwitchingWatch& w) {
  return "{\"samples\": " + std::to_string(w.samples) + ", \"switches\": " + std::to_string(w.switches) +
         ", \"shortest_between_switches_s\": " + (w.shortestBetween ? Number(*w.shortestBetween) : "null") +
         ", \"reserve_last\": " + ReserveJson(w.last) +
         ", \"reserve_closest_on_ref_side\": " + ReserveJson(w.closestOnRefSide) +
         ", \"reserve_closest_beyond_threshold\": " + ReserveJson(w.closestBeyond) +
         ", \"chatter\": " + JsonString(monitor::ChatterWarning(w)) + "}";
}

namespace {

// Reads the source one character at a time, so the ampersand of an entity just written is not
// escaped again. Apostrophes pass unchanged: an attribute value made from the result has to stand
// in double quotes.
std::string Html(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

std::string ReserveHtml(const std::optional<monitor::Reserve>& r) {
  return r ? Html(monitor::ReserveLine(*r)) : "-";
}

// Length of the UTF-8 sequence at s[i], or 0 when none starts there.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
  const auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  // The first byte gives the length: 0xE2 starts three bytes, for instance. 0x80 to 0xBF only
  // continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards would lie
  // beyond U+10FFFF, so these yield 0.
  const std::size_t n = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  // A sequence cut off by the end of the string counts as none, which also keeps the loop below
  // from reading past the end.
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

// A JSON string of UTF-8 text (the identification is already UTF-8, one character per byte the
// sensor sent); a byte that is no part of UTF-8 (a file name's) stands for its Latin-1 character.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && Utf8Length(s, i) == 0)) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else if (c >= 0x80) {
      // The branch above has taken the bytes where no sequence starts, so n is at least 2 here.
      // The sequence is copied whole, and continue skips the single step at the loop's end.
      const std::size_t n = Utf8Length(s, i);
      out += s.substr(i, n);
      i += n;
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

bool TakeReport(sensorlink::SensorLink& sensor, Report& r, const std::string& version, const std::string& link) {
  r.version = version;
  r.link = link;
  r.identification = WithoutTrailingBlanks(sensor.IdentificationString());
  // On failure the version, link and identification are already overwritten, so the Report is then
  // a mixture and not to be used.
  if (!ReadSensorSets(sensor, r.ram, r.eeprom)) return false;
  // Starts from empty figures, so that a Report used twice does not carry over those of its
  // earlier measurement.
  r.switching = monitor::SwitchingWatch{};
  // The reserves follow the thresholds the sensor switches by: its RAM as just read.
  if (!MeasureSwitching(sensor, kReportSamples, r.ram, r.switching)) return false;
  // Taken after the measurement, so the time marks the end of the report's readings.
  r.time = platform::IsoTimestamp();
  return true;
}

std::string ReportJson(const Report& r) {
  std::ostringstream o;
  auto set = [&o](const ParameterSet& s) {
    o << "{";
    for (int i = 0; i < sensorlink::ParameterCount; ++i) o << (i ? ", " : "") << JsonString(ParameterKey(i)) << ": " << s[i];
    o << "}";
  };
  // Beside the numbers, the names the page shows for the words it picks from a list.
  auto names = [&o](const ParameterSet& s) {
    o << "{";
    // Words without names are skipped, so the index cannot tell whether a comma is due, as it does
    // in the lambda above.
    bool first = true;
    for (int i = 0; i < sensorlink::ParameterCount; ++i) {
      if (!Named(i)) continue;
      // A value beyond the word's list appears as its number in quotes: 7 for POWER MODE gives
      // "7". The entry is thus a string in either case.
      o << (first ? "" : ", ") << JsonString(ParameterKey(i)) << ": " << JsonString(ValueText(i, s[i]));
      first = false;
    }
    o << "}";
  };
  const auto& w = r.switching;
  o << "{\n  \"program\": \"Ovantis\",\n  \"version\": " << JsonString(r.version) << ",\n  \"time\": " << JsonString(r.time)
    << ",\n  \"link\": " << JsonString(r.link) << ",\n  \"identification\": " << JsonString(r.identification)
    << ",\n  \"ram\": ";
  set(r.ram);
  o << ",\n  \"ram_names\": ";
  names(r.ram);
  o << ",\n  \"eeprom\": ";
  set(r.eeprom);
  o << ",\n  \"eeprom_names\": ";
  names(r.eeprom);
  // Compares the whole arrays, so one differing word is enough for false.
  o << ",\n  \"ram_stored_in_eeprom\": " << (r.ram == r.eeprom ? "true" : "false")
    << ",\n  \"measurement\": " << SwitchingFiguresJson(w) << "\n}\n";
  return o.str();
}

std::string ReportHtml(const Report& r) {
  std::ostringstream o;
  const auto& w = r.switching;
  o << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Sensor setup "
    << Html(r.identification) << "</title>\n<style>body{font-family:sans-serif}table{border-collapse:collapse}"
       "td,th{border:1px solid #888;padding:2px 8px;text-align:right}th:first-child,td:first-child{text-align:left}"
       ".differs{background:#ffd0a0;font-weight:bold}</style></head><body>\n"
    << "<h1>Sensor setup</h1>\n<table>\n<tr><th>Sensor</th><td>" << Html(r.identification) << "</td></tr>\n"
    << "<tr><th>Link</th><td>" << Html(r.link) << "</td></tr>\n<tr><th>Time</th><td>" << Html(r.time)
    << "</td></tr>\n<tr><th>Program</th><td>Ovantis " << Html(r.version) << "</td></tr>\n</table>\n"
    << "<h2>Parameters</h2>\n<p>" << (r.ram == r.eeprom ? "The RAM values are stored in the EEPROM."
                                                          : "The RAM holds values not stored in the EEPROM (marked).")
    << "</p>\n<table>\n<tr><th>Parameter</th><th>RAM</th><th>EEPROM</th></tr>\n";
  // The mark depends on the numbers, not on the displayed texts, and agrees with the sentence
  // above the table: some row is marked exactly when the two sets are unequal.
  for (int i = 0; i < sensorlink::ParameterCount; ++i)
    o << "<tr" << (r.ram[i] != r.eeprom[i] ? " class=\"differs\"" : "") << "><td>" << Html(ParameterLabel(i))
      << "</td><td>" << Html(ValueText(i, r.ram[i])) << "</td><td>" << Html(ValueText(i, r.eeprom[i]))
      << "</td></tr>\n";
  o << "</table>\n<h2>Switching over " << w.samples << " samples</h2>\n<table>\n"
    << "<tr><th>Output switches</th><td>" << w.switches << "</td></tr>\n"
    << "<tr><th>Shortest time between switches</th><td>"
    << (w.shortestBetween ? Number(*w.shortestBetween) + " s" : "-") << "</td></tr>\n"
    << "<tr><th>Last sample</th><td>" << Html(monitor::ReserveLine(w.last)) << "</td></tr>\n"
    << "<tr><th>Closest on REF's side</th><td>" << ReserveHtml(w.closestOnRefSide) << "</td></tr>\n"
    << "<tr><th>Closest beyond the threshold</th><td>" << ReserveHtml(w.closestBeyond) << "</td></tr>\n"
    << "<tr><th>Chatter</th><td>" << Html(monitor::ChatterWarning(w).empty() ? "none" : monitor::ChatterWarning(w))
    << "</td></tr>\n</table>\n</body></html>\n";
  return o.str();
}

}  // namespace setup
