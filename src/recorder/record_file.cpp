#include "record_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "link/sensor_link.h"
#include "platform/panels.h"
#include "platform/popups.h"
#include "platform/services.h"
#include "ui/panels.h"

namespace recorder {
namespace {

// Appends the bytes and closes the file; false when any of it failed. A write that stops part way
// (a full disk) is cut back to the old end of the file, so the bytes are there whole or not at all
// and the next line never starts inside a fragment.
bool Append(const std::string& bytes) {
  std::FILE* f = std::fopen(state.recordPath.c_str(), "ab");
  if (!f) return false;
  const long oldEnd = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  written = std::fflush(f) == 0 && written;
  written = std::fclose(f) == 0 && written;
  if (!written && oldEnd >= 0) {
    std::error_code ec;
    std::filesystem::resize_file(state.recordPath, static_cast<std::uintmax_t>(oldEnd), ec);
  }
  return written;
}

void ShowPath() { platform::ResetTextBox(ui::panels.recp, ui::RECP_PATH, state.recordPath.string()); }

// A file takes over from the previous one only once its header is in it; otherwise the lines go
// on to the previous file and the user is told.
void StartFile(const std::filesystem::path& previous) {
  if (!WriteRecordHeader()) {
    platform::MessagePopup("ATTENTION!", "The header could not be written to the record file:\n" +
                                             state.recordPath.string() + "\nRecords still go to:\n" +
                                             previous.string());
    state.recordPath = previous;
  }
  ShowPath();
}

}  // namespace

void SelectRecordFile() {
  const platform::FileSelectArgs args{"RecordFile.dat", "*.dat", "FILENAME!", "OK"};
  const std::filesystem::path previous = state.recordPath;
  const int result = platform::FileSelectPopup(args, state.recordPath);
  if (result <= 0) {
    platform::MessagePopup("ATTENTION!", "No filename was choosen! \nRecording will not be done! ");
    return;
  }
  if (result == 1) {
    // On No the chosen file is kept as it is and later lines are appended to it.
    if (!platform::ConfirmPopup("ATTENTION!", "File already exist! \nDo you want to select existing file?")) {
      ShowPath();
      return;
    }
    platform::MessagePopup("ATTENTION!", " Make sure, that the file is not opened by any other program." +
                                             std::string(36, ' ') + "\n Otherwise it can not be saved.");
    std::error_code ec;
    std::filesystem::remove(state.recordPath, ec);
  }
  StartFile(previous);
}

bool WriteRecordHeader() { return Append("DATE\tTIME\tRAW\tTEMP\t\r\n"); }

bool AppendRecordLine() {
  const auto& m = sensorlink::state.measurement;
  const platform::DateTimeText now = platform::DateTimeStr();
  const std::string line = now.date + "\t" + now.time + "\t" +
                           std::to_string(m[sensorlink::M_RAW]) + "\t" +
                           std::to_string(m[sensorlink::M_TEMP]) + "\r\n";
  return Append(line);
}

}  // namespace recorder
