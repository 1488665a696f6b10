#include "record_file.h"

#include <cstdio>
#include <string>

#include "link/sensor_link.h"
#include "platform/panels.h"
#include "platform/popups.h"
#include "platform/services.h"
#include "ui/panels.h"

namespace recorder {
namespace {

// Appends the bytes in one write and closes the file; false when any of it failed.
bool Append(const std::string& bytes) {
  std::FILE* f = std::fopen(state.recordPath.c_str(), "ab");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

void ShowPath() { platform::ResetTextBox(ui::panels.recp, ui::RECP_PATH, state.recordPath.string()); }

}  // namespace

void SelectRecordFile() {
  const platform::FileSelectArgs args{"RecordFile.dat", "*.dat", "FILENAME!", "OK"};
  const int result = platform::FileSelectPopup(args, state.recordPath);
  if (result <= 0) {
    platform::MessagePopup("ATTENTION!", "No filename was choosen! \nRecording will not be done! ");
    return;
  }
  if (result == 1) {
    if (!platform::ConfirmPopup("ATTENTION!", "File already exist! \nDo you want to select existing file?"))
      return;
    platform::MessagePopup("ATTENTION!", " Make sure, that the file is not opened by any other program." +
                                             std::string(36, ' ') + "\n Otherwise it can not be saved.");
    ShowPath();
    std::error_code ec;
    std::filesystem::remove(state.recordPath, ec);
    WriteRecordHeader();
    return;
  }
  ShowPath();
  WriteRecordHeader();
}

void WriteRecordHeader() { Append("DATE\tTIME\tRAW\tTEMP\t\r\n"); }

bool AppendRecordLine() {
  const auto& m = sensorlink::state.measurement;
  const std::string line = platform::DateStr() + "\t" + platform::TimeStr() + "\t" +
                           std::to_string(m[sensorlink::M_RAW]) + "\t" +
                           std::to_string(m[sensorlink::M_TEMP]) + "\r\n";
  return Append(line);
}

}  // namespace recorder
