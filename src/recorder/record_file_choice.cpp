// Choosing the record file in a dialog.
#include <string>

#include "link/report.h"
#include "platform/popups.h"
#include "record_file.h"

namespace recorder {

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
    report::procedures.showRecordPath();
    std::error_code ec;
    std::filesystem::remove(state.recordPath, ec);
    WriteRecordHeader();
    return;
  }
  report::procedures.showRecordPath();
  WriteRecordHeader();
}

}  // namespace recorder
