// Modal message, confirm and file dialogs, with a seam that lets tests answer them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

int MessagePopup(const std::string& title, const std::string& text);
// Non-zero when the user answered yes.
int ConfirmPopup(const std::string& title, const std::string& text);

struct FileSelectArgs {
  std::string defaultFileName;  // e.g. "Parameter.ini"
  std::string filter;           // e.g. "*.ini"
  std::string title;
  std::string buttonLabel;      // "OK"
  bool restrictDirectory = false;
  bool restrictExtension = false;
  bool allowCancel = true;
  bool allowMakeDirectory = true;
  bool existingOnly = false;    // a file to open: only existing files can be chosen
};
// `path` is both the starting point (a directory or a file in one) and, on 1 or 2, the chosen file.
// Returns 0 when nothing was chosen, 1 for an existing file, 2 for a new file, negative on error.
int FileSelectPopup(const FileSelectArgs& args, std::filesystem::path& path);

// The seam. While scripting is on no dialog appears: every box is logged and answered from the
// queues (confirm: 0 when empty; file select: 0 when empty).
struct PopupRecord {
  std::string kind;  // "message", "confirm" or "file"
  std::string title;
  std::string text;
};
void ScriptPopups(bool on);
void QueueConfirmAnswer(int answer);
void QueueFileSelectAnswer(int result, const std::filesystem::path& path);
std::vector<PopupRecord> TakePopupLog();

}  // namespace platform
