// Choosing the record file in a dialog.
#include <string>

#include "link/report.h"
#include "platform/panels/popups.h"
#include "record_file.h"

namespace recorder {
namespace {

// A file takes over from the previous one only once its header is in it; otherwise the lines go
// on to the previous file and the user is told.
void StartFile(const std::filesystem::path& previous) {
  if (!WriteRecordHeader(state.recordPath)) {
    platform::MessagePopup("ATTENTION!", "The header could not be written to the record file:\n" +
                                             state.recordPath.string() + "\nRecords still go to:\n" +
                                             previous.string());
    state.recordPath = previous;
  }
  report::procedures.showRecordPath();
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
      report::procedures.showRecordPath();
      return;
    }
    platform::MessagePopup("ATTENTION!", " Make sure, that the file is not opened by any other program." +
                                             std::string(36, ' ') + "\n Otherwise it can not be saved.");
    std::error_code ec;
    std::filesystem::remove(state.recordPath, ec);
  }
  StartFile(previous);
}

}  // namespace recorder
