// The files the program keeps: parameter files, connection settings, server history and the
// main window's geometry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "link/sensor_link.h"

namespace settings {

// The settings files of one front end, where its dialogs start, and what its saves left unsaved.
struct Files {
  std::filesystem::path comSettingsPath;    // "ComSettings.cfg"
  std::filesystem::path serverHistoryPath;  // "IPComboBox.cfg"
  std::filesystem::path panelSettingsPath;  // "PanelSettings.cfg"
  std::filesystem::path parameterFilePath;  // where the parameter dialogs start; follows the last file
  std::vector<std::filesystem::path> unsavedFiles;  // settings files whose last save failed
  std::filesystem::path recordDirectory;    // where the record file starts
  // A failed save the user must hear of at once: an "ATTENTION!" box in the window.
  std::function<void(const std::string& title, const std::string& text)> message = [](const std::string&,
                                                                                         const std::string&) {};
};

constexpr int kServerHistoryMax = 10;
constexpr std::size_t kServerRecordBytes = 100;

// Builds the paths in the program directory, where the parameter dialogs and the record file start
// too. An installed program cannot write there: its settings files then live in
// $XDG_CONFIG_HOME/ovantis (~/.config/ovantis), and the dialogs and the record file start in the
// user's home. Only the paths of `files` change: who hears of a failed save stays.
void BuildPaths(Files& files, const std::filesystem::path& programDir);

// Parameter file: 16 values in 10-character fields, one per line.
void SaveParameterFile(Files& files, sensorlink::SensorLink& link);
void LoadParameterFile(Files& files, sensorlink::SensorLink& link);
// FP0..FP15 (the first 16 of `words`) in that format.
std::string ParameterFileText(std::span<const std::uint16_t> words);
// The parameter file dialog, from and into ParameterFilePath; its result (<= 0: nothing chosen).
int ChooseParameterFile(Files& files);
// Writes FP0..FP15 in that format, whole or not at all (the earlier file stays); false when it
// could not be, errno then holding the system's reason.
bool WriteParameterFile(const std::filesystem::path& file, std::span<const std::uint16_t> words);
// The file's 16 values, or false when it does not hold exactly 16 numbers in 0..65535.
bool ReadParameterValues(const std::filesystem::path& file, std::vector<std::uint16_t>& values);

// "ComSettings.cfg" and where the user chooses the LinkSettings.
void LoadLinkSettings(const Files& files, sensorlink::SensorLink& link);
void SaveLinkSettings(Files& files, sensorlink::SensorLink& link);
// "IPComboBox.cfg" and the server-name drop-down list (a combo box control).
void LoadServerHistory(const Files& files, int panel, int control);
void UpdateServerHistory(Files& files, int panel, int control, sensorlink::LinkSettings& s);

// "PanelSettings.cfg" and the main window (a panel).
void LoadWindowGeometry(const Files& files, int window);
void SaveWindowGeometry(Files& files, int window);

// Lines of a text file (LF or CR LF), each cut to maxLength, at most maxLines of them, reading no
// further than needed. Empty when the file cannot be read.
std::vector<std::string> ReadTextLines(const std::filesystem::path& file, std::size_t maxLines,
                                       std::size_t maxLength);
// Hands each line of a text file (LF or CR LF), cut to maxLength, to `take` until it returns false
// or the file ends; memory stays bounded whatever the file's size. False when it cannot be read.
bool ForEachTextLine(const std::filesystem::path& file, std::size_t maxLength,
                     const std::function<bool(const std::string&)>& take);

// Remembers whether the last save of a settings file was written; with `showFailure` a failure is
// also said in an "ATTENTION!" box naming the file.
void NoteSave(Files& files, const std::filesystem::path& file, bool written, bool showFailure);
// Names every settings file whose last save failed on standard error, then forgets them; called
// at exit.
void ReportUnsavedFiles(Files& files);

}  // namespace settings
