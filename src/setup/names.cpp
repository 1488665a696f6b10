#include <cctype>
#include <iterator>

#include "setup.h"

namespace setup {
namespace {

constexpr const char* kLabels[] = {
    "POWER",   "POWER MODE", "DYN WIN LO", "DYN WIN HI",  "AVERAGE",   "OUTMODE",    "HOLD",
    "THRESHOLD MODE",        "TRACING",    "TT UP",       "TT DOWN",   "TEACH VALUE", "TOLERANCE",
    "HYSTERESIS", "TEMPCOMP",
};

// The items of the parameter page's lists, value 0 first, as the resource file captions them.
struct NamedWord {
  int word;
  std::vector<const char*> names;
};
const NamedWord kNamed[] = {
    {sensorlink::POWER_MODE, {"STAT", "DYN"}},
    {sensorlink::OUTMODE, {"DIRECT", "INVERSE"}},
    {sensorlink::THRESHOLD_MODE, {"LOW", "HI", "WIN"}},
    {sensorlink::TRACING, {"OFF", "ON TOL", "ON", "EXT"}},
    {sensorlink::TEMPCOMP, {"DISABLED", "ENABLED"}},
};

const NamedWord* NamesOf(int word) {
  for (const auto& n : kNamed)
    if (n.word == word) return &n;
  return nullptr;
}

}  // namespace

std::string ParameterLabel(int word) {
  if (word >= 0 && word < static_cast<int>(std::size(kLabels))) return kLabels[word];
  // Appended, not "P" + ...: GCC 12 at -O2/-O3 warns of an overlapping copy that cannot happen
  // (-Wrestrict), and a packager's build shows every warning.
  std::string name = "P";
  name += std::to_string(word);
  return name;
}

std::string ParameterKey(int word) {
  std::string key = ParameterLabel(word);
  for (char& c : key) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

bool Named(int word) { return NamesOf(word) != nullptr; }

std::string ValueName(int word, std::uint16_t value) {
  const NamedWord* n = NamesOf(word);
  return n && std::size_t{value} < n->names.size() ? n->names[value] : "";
}

std::string ValueText(int word, std::uint16_t value) {
  std::string name = ValueName(word, value);
  return name.empty() ? std::to_string(value) : name;
}

std::string WithoutTrailingBlanks(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace setup
