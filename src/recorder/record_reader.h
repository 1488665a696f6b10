// Reading a record file back: RAW and TEMP of every whole line with its time, and the lines that
// are damaged, each with its line number and why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace recorder {

struct DamagedLine {
  long line;  // from 1
  std::string why;
};

struct RecordData {
  std::vector<double> timesMs;  // local wall-clock time of each record, ms since the epoch
  std::vector<std::uint16_t> raw, temp;
  std::vector<DamagedLine> damaged;  // the first kNamedDamage of them
  long damagedCount = 0;             // all of them
};

// Damaged lines named one by one; a file damaged throughout names these and counts the rest.
constexpr std::size_t kNamedDamage = 1000;

// Reads any record file the program or ovantis-cli wrote (header lines anywhere or none, CR LF or
// LF line ends). Returns an empty text when the file was read, else why it cannot be shown at all
// (a folder, a FIFO, no records...). Only regular files are opened, so nothing waits on a peer.
std::string ReadRecordFile(const std::filesystem::path& file, RecordData& data);

// The text of a record's time as the file writes it: MM-DD-YYYY HH:MM:SS.
std::string RecordTimeText(double timeMs);

}  // namespace recorder
