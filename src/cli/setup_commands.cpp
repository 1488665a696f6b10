// The commands that help set a sensor up: diff, report, and the switching figures of measure.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

#include "cli.h"
#include "session.h"
#include "platform/runtime/services.h"
#include "settings/settings.h"
#include "setup/setup.h"

namespace cli {
namespace {

// std::tolower is undefined for negative values, which a plain char can hold, hence the cast.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Three decimals, or an empty text for no value, which leaves a CSV field empty: 0.25 gives
// "0.250". The CSV of PrintSwitchingFigures formats the reserve's percentage with it too.
std::string Seconds(const std::optional<double>& s) {
  if (!s) return "";
  std::ostringstream o;
  o.precision(3);
  o << std::fixed << *s;
  return o.str();
}

}  // namespace

int Session::Diff(const Options& o, const std::vector<std::uint16_t>& fileValues) {
  // What is compared: a file with the RAM (or the EEPROM), or else the RAM with the EEPROM.
  const bool withFile = !fileValues.empty();
  setup::ParameterSet ram{}, eeprom{}, file{};
  // The copy does not check sizes: fileValues must be no longer than a ParameterSet.
  if (withFile) std::copy(fileValues.begin(), fileValues.end(), file.begin());
  if (withFile && !o.eeprom) {
    // The RAM only: command 3, nothing written.
    if (link_.ReadParameters() != sensorlink::Outcome::Ok) return TransactionFailed("read the parameters");
    ram = link_.parameters;
  } else if (!setup::ReadSensorSets(link_, ram, eeprom)) {
    // Reading both sets can fail with RAM values not written back, so this failure goes through
    // the method that prints them, not through TransactionFailed.
    return SensorSetsNotRead(o, "read the RAM and the EEPROM");
  }
  // The names here and the sets below are chosen by the same conditions; change them together, or
  // values appear under the wrong name.
  const std::string leftName = withFile ? "file" : "ram", rightName = o.eeprom || !withFile ? "eeprom" : "ram";
  const setup::ParameterSet& left = withFile ? file : ram;
  const setup::ParameterSet& right = o.eeprom || !withFile ? eeprom : ram;
  const auto differences = setup::Differences(left, right);

  std::ostringstream out;
  // Equal sets still give output in each format: a sentence as text, the heading alone as CSV,
  // "same": true with an empty list as JSON.
  if (o.format == Format::Text) {
    if (differences.empty()) out << "no differences between " << leftName << " and " << rightName << "\n";
    for (const auto& d : differences)
      out << ParameterName(d.word) << ": " << leftName << " " << d.left << ", " << rightName << " " << d.right << "\n";
  } else if (o.format == Format::Csv) {
    out << "parameter," << leftName << "," << rightName << "\n";
    for (const auto& d : differences) out << Lower(ParameterName(d.word)) << "," << d.left << "," << d.right << "\n";
  } else {
    out << "{\"left\": \"" << leftName << "\", \"right\": \"" << rightName << "\", \"same\": "
        << (differences.empty() ? "true" : "false") << ", \"differences\": [";
    for (std::size_t k = 0; k < differences.size(); ++k) {
      const auto& d = differences[k];
      // The names of the two sides serve as keys, so a file compared with the RAM gives entries
      // with "file" and "ram".
      out << (k ? ", " : "") << "{\"parameter\": " << setup::JsonString(setup::ParameterKey(d.word)) << ", \""
          << leftName << "\": " << d.left << ", \"" << rightName << "\": " << d.right << "}";
    }
    out << "]}\n";
  }
  std::cout << out.str() << std::flush;
  return differences.empty() ? EXIT_OK : EXIT_DIFFERENT;
}

// The sensor is read in full before the output is touched, so a failed read leaves an earlier
// report as it was.
int Session::Report(const Options& o, const std::string& link) {
  setup::Report report;
  if (!setup::TakeReport(link_, report, OVANTIS_VERSION, link)) return SensorSetsNotRead(o, "take the report");
  // Lowered so that .HTML and .Htm count as well. Any other extension, or none, gives JSON.
  const std::string ext = Lower(o.output.extension().string());
  const std::string text = ext == ".html" || ext == ".htm" ? setup::ReportHtml(report) : setup::ReportJson(report);
  // Through a new file and a rename: a failed write leaves the earlier report whole.
  if (platform::WriteFileReplacing(o.output, text) != 0)
    return FailWith(EXIT_FILE, "The report could not be written:\n" + o.output.string() + "\n" + std::strerror(errno));
  return EXIT_OK;
}

// Builds the whole text first and writes it in one go. A missing figure shows as "-" in text and
// as an empty field in CSV.
void PrintSwitchingFigures(Format format, const monitor::SwitchingWatch& w) {
  const std::string chatter = monitor::ChatterWarning(w);
  std::ostringstream out;
  // Read as the data page reads: a switched output is a state, not a negative reserve.
  auto reserve = [](const std::optional<monitor::Reserve>& r) { return r ? monitor::ReserveLine(*r) : std::string("-"); };
  if (format == Format::Text) {
    out << "samples: " << w.samples << "\nswitches: " << w.switches
        << "\nshortest time between switches: " << (w.shortestBetween ? Seconds(w.shortestBetween) + " s" : "-")
        << "\nlast sample: " << monitor::ReserveLine(w.last)
        << "\nclosest on REF's side: " << reserve(w.closestOnRefSide)
        << "\nclosest beyond the threshold: " << reserve(w.closestBeyond)
        << "\nchatter: " << (chatter.empty() ? "none" : chatter) << "\n";
  } else if (format == Format::Csv) {
    // The leading newline sets this table apart from CSV printed before it, as its columns are its
    // own. 500 samples without a switch, raw reserve 120 and 12.5 percent, no chatter, give
    // "500,0,,120,12.500,".
    out << "\nsamples,switches,shortest_between_switches_s,reserve_raw,reserve_percent,chatter\n"
        << w.samples << "," << w.switches << "," << Seconds(w.shortestBetween) << "," << w.last.raw << ","
        << (w.last.percent ? Seconds(w.last.percent) : "") << "," << chatter << "\n";
  } else {
    out << "{\"stats\": " << setup::SwitchingFiguresJson(w) << "}\n";
  }
  std::cout << out.str() << std::flush;
}

}  // namespace cli
