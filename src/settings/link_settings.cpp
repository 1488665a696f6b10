/*
 * Keeps the link settings and the history of server names in two files. The settings are five text
 * lines whose order LoadLinkSettings and SaveLinkSettings must share; the link's observer supplies
 * the values before a save and receives them after a load. The history is a row of fixed-size
 * records. UpdateServerHistory uses the combo box as its working list: it puts the committed name
 * on top, merges in the file's names and writes the result back.
 */
#include <cstring>

#include "link/sensor_link.h"
#include "platform/panels/combo.h"
#include "platform/panels/panels.h"
#include "platform/runtime/services.h"
#include "settings.h"

namespace settings {
namespace {

constexpr std::size_t kNumberLineMax = 100;
using sensorlink::ServerNameMax;
using sensorlink::TcpPortTextMax;

// Text ends at a NUL byte, as the fields it goes into hold text.
std::string UpToNul(const std::string& s) { return s.substr(0, std::min(s.size(), std::strlen(s.c_str()))); }

// A line missing from a short file reads as empty text, so the caller needs no check of its own.
std::string Line(const std::vector<std::string>& lines, std::size_t i, std::size_t max) {
  return i < lines.size() ? UpToNul(lines[i]).substr(0, max) : std::string();
}

}  // namespace

void LoadLinkSettings(const Files& files, sensorlink::SensorLink& link) {
  auto& s = link.settings;
  std::int64_t size = 0;
  // Without a settings file only these three fields get defaults; the server name and port text
  // keep what they hold, and the observer is not called.
  if (platform::GetFileInfo(files.comSettingsPath, size) <= 0) {
    s.interface = sensorlink::RS232;
    s.comPort = 1;
    s.baudIndex = sensorlink::DefaultBaudIndex;
    return;
  }
  const auto lines = ReadTextLines(files.comSettingsPath, 5, ServerNameMax);
  s.interface = static_cast<std::uint16_t>(sensorlink::LeadingNumber(Line(lines, 0, kNumberLineMax)));
  s.comPort = static_cast<std::uint16_t>(sensorlink::LeadingNumber(Line(lines, 1, kNumberLineMax)));
  s.baudIndex = static_cast<std::uint16_t>(sensorlink::LeadingNumber(Line(lines, 2, kNumberLineMax)));
  s.serverName = Line(lines, 3, ServerNameMax);
  s.tcpPortText = Line(lines, 4, TcpPortTextMax);
  link.Observer().ShowLinkSettings(s);
}

void SaveLinkSettings(Files& files, sensorlink::SensorLink& link) {
  auto& s = link.settings;
  link.Observer().TakeLinkSettings(s);
  // The cut is made in the settings themselves, so memory and file hold the same text and a later
  // load cuts nothing more.
  s.serverName = s.serverName.substr(0, ServerNameMax);
  s.tcpPortText = s.tcpPortText.substr(0, TcpPortTextMax);
  const std::string text = std::to_string(s.interface) + "\r\n" + std::to_string(s.comPort) + "\r\n" +
                           std::to_string(s.baudIndex) + "\r\n" + s.serverName + "\r\n" +
                           s.tcpPortText + "\r\n";
  const auto& file = files.comSettingsPath;
  NoteSave(files, file, platform::WriteFileReplacing(file, text) == 0, true);
}

namespace {

// The names in "IPComboBox.cfg", in file order; nothing when it does not exist.
std::vector<std::string> ServerNamesInFile(const Files& files) {
  std::vector<std::string> names;
  std::int64_t size = 0;
  if (platform::GetFileInfo(files.serverHistoryPath, size) <= 0) return names;
  // Caps the lines looked at by the file's size: 250 bytes give 250 / 101 = 2, and the third line
  // ends the reading. Empty records use up this count but not the ten names.
  std::size_t records = static_cast<std::size_t>(size / 101);
  // The list never holds more than ten names: reading stops at the tenth, whatever the file's size.
  ForEachTextLine(files.serverHistoryPath, kServerRecordBytes, [&](const std::string& line) {
    if (records-- == 0) return false;
    const std::string name = UpToNul(line);
    if (name.empty()) return true;
    names.push_back(name);
    return names.size() < static_cast<std::size_t>(kServerHistoryMax);
  });
  return names;
}

}  // namespace

void LoadServerHistory(const Files& files, int panel, int control) {
  for (const std::string& name : ServerNamesInFile(files)) platform::Combo_InsertComboItem(panel, control, -1, name);
}

void UpdateServerHistory(Files& files, int page, int control, sensorlink::LinkSettings& s) {
  auto& name = s.serverName;
  platform::GetCtrlVal(page, control, name);
  name = name.substr(0, ServerNameMax);
  // Taking out an equal entry before inserting at the top keeps the name in the list once: with A,
  // B, C in the list, committing B gives B, A, C.
  int index = -1;
  if (platform::Combo_GetIndexFromValue(page, control, index, name) >= 0 && index >= 0)
    platform::Combo_DeleteComboItem(page, control, index, 1);
  platform::Combo_InsertComboItem(page, control, 0, name);
  int count = 0;
  platform::Combo_GetComboAttribute(page, control, platform::ComboAttr::ItemCount, count);
  if (count > kServerHistoryMax)
    platform::Combo_DeleteComboItem(page, control, kServerHistoryMax, -1);
  // Another window started from this program directory may have committed names since this list
  // was filled: the file's names follow the committed one, so neither window loses the other's.
  std::int64_t size = 0;
  // When the file exists, its names replace everything below the committed one; otherwise the
  // combo's own entries are what gets written.
  if (platform::GetFileInfo(files.serverHistoryPath, size) > 0) {
    platform::Combo_DeleteComboItem(page, control, 1, -1);
    count = 1;
    for (const std::string& other : ServerNamesInFile(files)) {
      // The file holds names cut to kServerRecordBytes, so the committed name is cut the same way
      // before comparing; otherwise a longer one would appear twice.
      if (other == name.substr(0, kServerRecordBytes) || count == kServerHistoryMax) continue;
      platform::Combo_InsertComboItem(page, control, -1, other);
      ++count;
    }
  }

  std::string bytes;
  platform::Combo_GetComboAttribute(page, control, platform::ComboAttr::ItemCount, count);
  for (int i = 0; i < count; ++i) {
    std::string item;
    platform::Combo_GetValueFromIndex(page, control, i, item);
    // Each record has the same length, NUL padded or cut, because ServerNamesInFile works out the
    // number of records from the file size. UpToNul drops the padding on reading.
    std::string record(kServerRecordBytes, '\0');
    item.copy(record.data(), std::min(item.size(), kServerRecordBytes));
    bytes += record + "\r\n";
  }
  const auto& file = files.serverHistoryPath;
  NoteSave(files, file, platform::WriteFileReplacing(file, bytes) == 0, true);
}

}  // namespace settings
