// One table of hostile triggered streams, run through the window's recorder and through
// ovantis-cli, and the check of a recording against the bytes that went over the line. Each
// streamed frame carries its number in TEMP, so every record line names the frame it came from.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "simulator.h"

namespace testsupport {

// Frames 20 ms apart: the loss count is an upper bound that grows with the time the reader was
// held up, and a busy machine holds it up for several milliseconds; at this pace that alone does
// not look like lost frames.
constexpr const char* kStreamPace = "rate 50";
// How long a row's program is held up: three frames' time.
constexpr std::chrono::milliseconds kHeldUp{60};

struct StreamRow {
  enum Kind { Slip, Sporadic, HangUp, Restart };
  const char* name;
  std::vector<const char*> commands;  // simulator control lines before the run
  Kind kind = Slip;
  std::uint64_t frames = 60;          // frames the sensor sends before it falls silent
  std::uint64_t heldUpAt = 0;         // > 0: the program is held up (kHeldUp) once this many are sent
  bool nothingLost = false;           // the run must report no loss at all
};

inline const std::vector<StreamRow>& StreamRows() {
  static const std::vector<StreamRow> rows = {
      // Stray bursts of start words, longer than a frame, of several lengths.
      {"burst_38", {"burst 20 38"}},
      {"burst_72", {"burst 20 72"}},
      {"burst_111", {"burst 20 111"}},
      // REF reads 0x00AA in every frame, with each kind of slip.
      {"aa_word_stray_7", {"param 11 170", "stray 20 7"}},
      {"aa_word_stray_40", {"param 11 170", "stray 20 40"}},
      {"aa_word_burst_50", {"param 11 170", "burst 20 50"}},
      {"aa_word_cut_1", {"param 11 170", "cut 20 1"}},
      {"aa_word_cut_8", {"param 11 170", "cut 20 8"}},
      {"aa_word_cut_35", {"param 11 170", "cut 20 35"}},
      {"aa_word_spoilt_start", {"param 11 170", "badstream 25"}},
      // A flood of line noise that spoils 30 frames and takes more bytes than they had.
      {"noise_flood", {"noise 20 30"}},
      // The same, with the program held up (a busy machine) as the last frame before the noise
      // goes out: that frame reaches the reader late, with the noise.
      {"noise_flood_held_up", {"noise 20 30"}, StreamRow::Slip, 60, 18},
      // Random bytes between frames that all arrive whole: nothing is lost, nothing is reported.
      {"inserted_between", {"insert 20 30 500"}, StreamRow::Slip, 60, 0, true},
      // Objects seconds apart.
      {"sporadic", {"rate 0.4"}, StreamRow::Sporadic, 3},
      // The same, with one frame replaced by noise: no pace tells how many it held.
      {"sporadic_noise", {"rate 0.4", "noise 2 1"}, StreamRow::Sporadic, 3},
      // The line ends right after a whole frame.
      {"hang_up", {"hangup 30"}, StreamRow::HangUp, 30},
      // STOP, the sensor streams on, START again.
      {"restart", {}, StreamRow::Restart},
  };
  return rows;
}

inline std::string StreamRowName(const StreamRow& row, bool serial) {
  return std::string(row.name) + (serial ? "_Serial" : "_Tcp");
}

struct RecordLine {
  std::string time;  // HH:MM:SS
  int raw = 0, temp = 0;
};

inline std::vector<RecordLine> RecordLines(const std::string& fileText) {
  static const std::regex kLine(R"(\d\d-\d\d-\d{4}\t(\d\d:\d\d:\d\d)\t(\d+)\t(\d+)\r\n)");
  std::vector<RecordLine> lines;
  for (std::sregex_iterator it(fileText.begin(), fileText.end(), kLine), end; it != end; ++it)
    lines.push_back({(*it)[1], std::stoi((*it)[2]), std::stoi((*it)[3])});
  return lines;
}

// A whole streamed frame as it went over the line: its number (TEMP), RAW, when it went out.
struct SentFrame {
  int number = 0, raw = 0;
  double time = 0;                                // simulator clock
  std::chrono::system_clock::time_point wall;
};

// Every whole streamed frame the sensor wrote, in order: a header 00 AA 00 32 with the next one no
// closer than 36 bytes (a frame cut short has its successor closer; a spoilt start word, stray
// bytes and noise carry no header).
inline std::vector<SentFrame> WholeFramesSent(const std::vector<sim::LogEntry>& log) {
  std::vector<std::uint8_t> line;
  std::vector<std::size_t> entryOf;  // log entry of every byte
  for (std::size_t e = 0; e < log.size(); ++e)
    if (!log[e].received) {
      line.insert(line.end(), log[e].bytes.begin(), log[e].bytes.end());
      entryOf.insert(entryOf.end(), log[e].bytes.size(), e);
    }
  auto word = [&line](std::size_t at) { return line[at] << 8 | line[at + 1]; };
  std::vector<std::size_t> headers;
  for (std::size_t p = 0; p + 4 <= line.size(); ++p)
    if (word(p) == 0x00AA && word(p + 2) == 50) headers.push_back(p);
  std::vector<SentFrame> frames;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::size_t p = headers[i];
    const std::size_t next = i + 1 < headers.size() ? headers[i + 1] : line.size();
    if (next - p < 36) continue;
    const sim::LogEntry& e = log[entryOf[p + 35]];
    frames.push_back({word(p + 34), word(p + 4), e.time, e.wall});
  }
  return frames;
}

inline int SecondsOfDay(const std::string& hhmmss) {
  return std::stoi(hhmmss.substr(0, 2)) * 3600 + std::stoi(hhmmss.substr(3, 2)) * 60 + std::stoi(hhmmss.substr(6, 2));
}
inline int SecondsOfDay(std::chrono::system_clock::time_point t) {
  const std::time_t c = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&c, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// Every line is a whole frame, in order, and no whole frame is missing; the loss the run reported
// covers the frames the sensor sent that are not in the file, and is within a small factor of
// them. A sporadic row's lines carry the second their frame went out (or the next).
inline void CheckRecording(const StreamRow& row, const std::vector<RecordLine>& lines,
                           const std::vector<SentFrame>& whole, std::uint64_t sent, long reported) {
  std::size_t next = 0;
  std::vector<int> missing;
  for (std::size_t i = 0; i < lines.size(); ++i, ++next) {
    while (next < whole.size() && whole[next].number != lines[i].temp) missing.push_back(whole[next++].number);
    ASSERT_LT(next, whole.size()) << "line " << i << " (frame " << lines[i].temp << ") is no whole frame the sensor sent, or out of order";
    EXPECT_EQ(lines[i].raw, whole[next].raw) << "line " << i << " holds values the sensor never sent";
    if (row.kind == StreamRow::Sporadic) {
      const int late = SecondsOfDay(lines[i].time) - SecondsOfDay(whole[next].wall);
      EXPECT_TRUE(late == 0 || late == 1) << "line " << i << " stamped " << late << " s after its frame";
    }
  }
  for (; next < whole.size(); ++next) missing.push_back(whole[next].number);
  EXPECT_EQ(missing, std::vector<int>{}) << "whole frames not recorded";
  const long lost = static_cast<long>(sent) - static_cast<long>(lines.size());
  EXPECT_GE(reported, lost) << "frames lost: " << lost;
  // A few bytes before a frame may be what is left of a frame cut short, and a reader that fell
  // behind sees a longer pause than the sensor made: both may cost a frame or two too many.
  EXPECT_LE(reported, 2 * lost + 2) << "frames lost: " << lost;
  if (row.nothingLost) {
    EXPECT_EQ(reported, 0) << "frames lost: " << lost;
  }
}

}  // namespace testsupport
