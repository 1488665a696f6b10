// Setting a sensor up with confidence, for the window and ovantis-cli alike: the sensor's RAM and
// EEPROM sets read side by side, their differences, the switching figures of a short measurement
// and the setup report a technician files for each sensor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/sensor_link.h"
#include "monitor/reserve.h"

namespace setup {

using ParameterSet = std::array<std::uint16_t, sensorlink::ParameterCount>;

// The parameter page's label of word i ("POWER MODE", "TT UP", ...; "P15" for the word without one),
// and its key in JSON: lower case with _ for blanks ("power_mode", "p15").
std::string ParameterLabel(int word);
std::string ParameterKey(int word);

// The page picks some words from a list of names (THRESHOLD MODE: LOW, HI, WIN). ValueName gives
// the name the page shows for a value, or "" for a word without names or a value beyond its list;
// ValueText is what a person reads: the name, or else the number.
bool Named(int word);
std::string ValueName(int word, std::uint16_t value);
std::string ValueText(int word, std::uint16_t value);

// The sensor pads its identification with blanks; a report or a machine wants it without them.
std::string WithoutTrailingBlanks(std::string text);

// Reads the sensor's RAM set (command 3) and its EEPROM set (command 8, then 3) with the GET
// transactions, into the link's knowledge of the sensor, and gives both from there. Command 8
// loads the EEPROM into the RAM, so when the two differed the RAM set is written back (command 1,
// its echo checked): the sensor is left as it was. The ParameterBlock, the FrameParameterWords and
// the TransferTarget stay as they were, and nothing is shown. False when a reply failed (the
// FailureHandler has run) or was not a parameter reply; when that left the RAM without the values
// it held, the knowledge keeps them as lost.
bool ReadSensorSets(sensorlink::SensorLink& link, ParameterSet& ram, ParameterSet& eeprom);

struct Difference {
  int word;
  std::uint16_t left, right;
};
std::vector<Difference> Differences(const ParameterSet& left, const ParameterSet& right);

// Requests `samples` measurements one after another, as GO does, into the switching figures, with
// the threshold settings of `set` (what the sensor holds, not what a page shows). False when a
// reply failed.
bool MeasureSwitching(sensorlink::SensorLink& link, int samples, const ParameterSet& set,
                      monitor::SwitchingWatch& watch);
constexpr int kReportSamples = 100;

struct Report {
  std::string time, version, link, identification;  // the identification without its padding
  ParameterSet ram{}, eeprom{};
  monitor::SwitchingWatch switching;
};
// Reads the sets and measures kReportSamples samples; false when the sensor did not answer.
bool TakeReport(sensorlink::SensorLink& sensor, Report& report, const std::string& version,
                const std::string& link);
std::string ReportJson(const Report& report);
std::string ReportHtml(const Report& report);

// A JSON string of UTF-8 text; a byte that is no part of UTF-8 stands for its Latin-1 character.
std::string JsonString(const std::string& text);
// The switching figures as one JSON object, as the report's "measurement" and `measure --stats`
// give them.
std::string SwitchingFiguresJson(const monitor::SwitchingWatch& w);

}  // namespace setup
