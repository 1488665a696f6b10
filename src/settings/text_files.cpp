/*
 * Chooses where the settings files live, reads text files line by line in bounded memory, and
 * keeps account of settings saves that failed. The paths and the list of unsaved files sit in a
 * Files object the caller owns. ReadTextLines is built on ForEachTextLine and ends it early
 * through the callback's result. NoteSave updates the list after a save, and ReportUnsavedFiles
 * prints and empties it.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/runtime/services.h"

#include "settings.h"

namespace settings {

namespace {

// An absolute directory named by an environment variable, or nothing.
std::filesystem::path DirectoryFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  const std::filesystem::path dir(value);
  return dir.is_absolute() ? dir : std::filesystem::path();  // relative ones are to be ignored
}

}  // namespace

void BuildPaths(Files& files, const std::filesystem::path& programDir) {
  std::filesystem::path settingsDir = programDir;
  std::filesystem::path userDir = programDir;
  if (!platform::DirectoryWritable(programDir)) {
    const auto home = DirectoryFromEnvironment("HOME");
    auto config = DirectoryFromEnvironment("XDG_CONFIG_HOME");
    // With HOME=/home/u and no usable XDG_CONFIG_HOME the settings go to /home/u/.config/ovantis.
    // With neither variable usable, both directories stay at programDir although it cannot be
    // written.
    if (config.empty() && !home.empty()) config = home / ".config";
    if (!config.empty()) {
      settingsDir = config / "ovantis";
      std::error_code ec;  // a save that then fails says so
      std::filesystem::create_directories(settingsDir, ec);
    }
    if (!home.empty()) userDir = home;
  }
  files.comSettingsPath = settingsDir / "ComSettings.cfg";
  files.serverHistoryPath = settingsDir / "IPComboBox.cfg";
  files.panelSettingsPath = settingsDir / "PanelSettings.cfg";
  files.parameterFilePath = userDir;
  files.recordDirectory = userDir;
}

bool ForEachTextLine(const std::filesystem::path& file, std::size_t maxLength,
                     const std::function<bool(const std::string&)>& take) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  const auto give = [&] {
    // The CR goes before the cut: with maxLength 3, "abc" and CR are held as four characters and
    // give "abc", while "abcdef" is held as "abcd" and cut to "abc".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > maxLength) line.resize(maxLength);
    const bool more = take(line);
    line.clear();
    return more;
  };
  char c;
  bool any = false;
  while (in.get(c)) {
    any = true;
    if (c == '\n') {
      any = false;
      if (!give()) return true;
    } else if (line.size() < maxLength + 1) {  // one more, for a CR that ends the line
      line.push_back(c);
    }
  }
  // A last line without LF is still handed over, but a file ending in LF yields no extra empty
  // line.
  if (any) give();
  return true;
}

std::vector<std::string> ReadTextLines(const std::filesystem::path& file, std::size_t maxLines,
                                       std::size_t maxLength) {
  std::vector<std::string> lines;
  // The callback pushes before it counts, so a limit of 0 would otherwise return one line.
  if (maxLines == 0) return lines;
  ForEachTextLine(file, maxLength, [&](const std::string& line) {
    lines.push_back(line);
    return lines.size() < maxLines;
  });
  return lines;
}

void NoteSave(Files& files, const std::filesystem::path& file, bool written, bool showFailure) {
  // Erasing first keeps a file in the list at most once and lets a successful save clear an
  // earlier failure.
  std::erase(files.unsavedFiles, file);
  if (written) return;
  files.unsavedFiles.push_back(file);
  if (showFailure)
    files.message("ATTENTION!", "The settings could not be saved to\n" + file.string() +
                                                "\nThe next start uses the settings saved before.");
}

void ReportUnsavedFiles(Files& files) {
  for (const auto& file : files.unsavedFiles)
    std::fprintf(stderr, "ovantis: the settings could not be saved to %s\n", file.c_str());
  files.unsavedFiles.clear();
}

}  // namespace settings
