/*
 * Holds INI text in memory as sections of tagged strings, and reads, edits and writes it. Values
 * are kept as the trimmed text right of the equals sign; quotes and numbers are dealt with only
 * when a value is put or fetched. Names match without regard to letter case, and the first
 * spelling stored is the one written back. Putting a value replaces an earlier one, whereas
 * reading a file keeps the value a tag already has. The caller owns the object from Ini_New until
 * Ini_Dispose.
 */
#include "platform/files/ini.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/runtime/services.h"

namespace platform {

struct IniObject {
  struct Item {
    std::string tag, value;
  };
  struct Section {
    std::string name;
    std::vector<Item> items;
  };
  bool autoSort = false;
  std::vector<Section> sections;
};

namespace {

constexpr std::size_t kMaxLine = 1024;

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The reference points into the vector, so it holds only until another section is added.
IniObject::Section& SectionFor(IniObject* ini, const std::string& name) {
  for (auto& s : ini->sections)
    if (SameName(s.name, name)) return s;
  ini->sections.push_back({name, {}});
  return ini->sections.back();
}

// A null object counts as an empty one, so the getters answer 0 for it where the put functions
// answer -1. The pointer leads into the object's own storage and must be used before the next
// change.
const IniObject::Item* Find(IniObject* ini, const std::string& section, const std::string& tag) {
  if (!ini) return nullptr;
  for (const auto& s : ini->sections)
    if (SameName(s.name, section))
      for (const auto& i : s.items)
        if (SameName(i.tag, tag)) return &i;
  return nullptr;
}

void Put(IniObject* ini, const std::string& section, const std::string& tag, std::string value) {
  auto& s = SectionFor(ini, section);
  for (auto& i : s.items)
    if (SameName(i.tag, tag)) {
      i.value = std::move(value);
      return;
    }
  s.items.push_back({tag, std::move(value)});
  // Only a new tag can upset the order; a replaced value has returned above. Tags compare by byte,
  // so "Zeta" sorts before "alpha" although lookups ignore case.
  if (ini->autoSort)
    std::stable_sort(s.items.begin(), s.items.end(),
                     [](const auto& a, const auto& b) { return a.tag < b.tag; });
}

}  // namespace

IniText Ini_New(bool autoSort) {
  auto* ini = new IniObject;
  ini->autoSort = autoSort;
  return ini;
}

void Ini_Dispose(IniText ini) { delete ini; }

int Ini_ReadFromFile(IniText ini, const std::filesystem::path& file) {
  if (!ini) return -1;
  std::ifstream in(file, std::ios::binary);
  if (!in) return -1;
  // Names looked up by hash, so a damaged file of many sections or items reads in linear time.
  std::unordered_map<std::string, std::size_t> sectionIndex;
  // tagsOf[i] belongs to sections[i], so the two must grow together. The current section is held
  // as an index because adding a section may move the others in memory.
  std::vector<std::unordered_set<std::string>> tagsOf;
  for (std::size_t i = 0; i < ini->sections.size(); ++i) {
    sectionIndex.emplace(Lower(ini->sections[i].name), i);
    tagsOf.emplace_back();
    for (const auto& item : ini->sections[i].items) tagsOf.back().insert(Lower(item.tag));
  }
  std::size_t current = 0;
  bool inSection = false;
  std::string line;
  // Lines are read in bounded pieces; what lies beyond kMaxLine characters of a line is dropped.
  while (true) {
    line.clear();
    char c;
    bool any = false;
    while (in.get(c)) {
      any = true;
      if (c == '\n') break;
      if (line.size() < kMaxLine) line.push_back(c);
    }
    if (!any) break;
    line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t.front() == '[' && t.back() == ']') {
      const std::string name = Trim(t.substr(1, t.size() - 2));
      // A section that turns up again is continued: emplace then leaves the old index in place and
      // returns it.
      const auto [at, added] = sectionIndex.emplace(Lower(name), ini->sections.size());
      if (added) {
        ini->sections.push_back({name, {}});
        tagsOf.emplace_back();
      }
      current = at->second;
      inSection = true;
      continue;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos || !inSection) continue;
    const std::string tag = Trim(t.substr(0, eq));
    // The insert fails for a tag the section already has, so of "a = 1" and "A = 2" the first
    // stays.
    if (tagsOf[current].insert(Lower(tag)).second)
      ini->sections[current].items.push_back({tag, Trim(t.substr(eq + 1))});
  }
  return 0;
}

int Ini_WriteToFile(IniText ini, const std::filesystem::path& file) {
  if (!ini) return -1;
  std::ostringstream out;
  for (const auto& s : ini->sections) {
    out << '[' << s.name << "]\r\n";
    for (const auto& i : s.items) out << i.tag << " = " << i.value << "\r\n";
    out << "\r\n";
  }
  return WriteFileReplacing(file, out.str());
}

int Ini_PutString(IniText ini, const std::string& section, const std::string& tag,
                  const std::string& value) {
  if (!ini) return -1;
  Put(ini, section, tag, '"' + value + '"');
  return 0;
}

int Ini_PutInt(IniText ini, const std::string& section, const std::string& tag, int value) {
  if (!ini) return -1;
  Put(ini, section, tag, std::to_string(value));
  return 0;
}

int Ini_GetStringIntoBuffer(IniText ini, const std::string& section, const std::string& tag,
                            std::string& value, std::size_t maxLength) {
  const auto* item = Find(ini, section, tag);
  if (!item) return 0;
  std::string v = item->value;
  // The size check keeps a lone quote mark from serving as both ends. The limit applies once the
  // quotes are off: "abcd" with maxLength 3 gives abc.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  value = v.substr(0, maxLength);
  return 1;
}

int Ini_GetInt(IniText ini, const std::string& section, const std::string& tag, int& value) {
  const auto* item = Find(ini, section, tag);
  if (!item) return 0;
  const std::string& v = item->value;
  const char* b = v.data();
  const char* e = v.data() + v.size();
  // from_chars takes a minus but no plus, so one plus is skipped here; the next check refuses an
  // empty rest and a second sign, as in "+-5".
  if (b != e && *b == '+') ++b;
  if (b == e || *b == '+' || (b != v.data() && *b == '-')) return -1;
  int parsed = 0;
  const auto [end, ec] = std::from_chars(b, e, parsed);
  // "12x" stops before the end and 2147483648 does not fit 32 bits: both give -1 and leave the
  // caller's value as it was.
  if (ec != std::errc() || end != e) return -1;
  value = parsed;
  return 1;
}

}  // namespace platform
