// Choosing the record file in a dialog.
#include <string>

#include "platform/panels/popups.h"
#include "record_file.h"

namespace recorder {
namespace {

// A file takes over from the previous one only once its header is in it; otherwise the lines go
// on to the previous file and the user is told.
void StartFile(std::filesystem::path& recordPath, const std::filesystem::path& previous) {
  if (!WriteRecordHeader(recordPath)) {
    platform::MessagePopup("ATTENTION!", "The header could not be written to the record file:\n" +
                                             recordPath.string() + "\nRecords still go to:\n" +
                                             previous.string());
    recordPath = previous;
  }
}

}  // namespace

void SelectRecordFile(std::filesystem::path& recordPath) {
  const platform::FileSelectArgs args{"RecordFile.dat", "*.dat", "FILENAME!", "OK"};
  const std::filesystem::path previous = recordPath;
  const int result = platform::FileSelectPopup(args, recordPath);
  if (result <= 0) {
    platform::MessagePopup("ATTENTION!", "No filename was choosen! \nRecording will not be done! ");
    return;
  }
  if (result == 1) {
    // On No the chosen file is kept as it is and later lines are appended to it.
    if (!platform::ConfirmPopup("ATTENTION!", "File already exist! \nDo you want to select existing file?")) return;
    platform::MessagePopup("ATTENTION!", " Make sure, that the file is not opened by any other program." +
                                             std::string(36, ' ') + "\n Otherwise it can not be saved.");
    std::error_code ec;
    std::filesystem::remove(recordPath, ec);
  }
  StartFile(recordPath, previous);
}

}  // namespace recorder
