// Clock, text formats, the array shift and the INI reader and writer.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "../support/temp_dir.h"
#include "platform/files/ini.h"
#include "platform/runtime/services.h"

using namespace platform;
using testsupport::TempDir;

namespace {

TEST(Services, DateAndTimeTexts) {
  const DateTimeText now = DateTimeStr();
  // Month first, then day, then a four-digit year, all zero-padded.
  EXPECT_TRUE(std::regex_match(now.date, std::regex(R"((0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])-\d{4})")))
      << now.date;
  EXPECT_TRUE(std::regex_match(now.time, std::regex(R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d)"))) << now.time;
  // Built as local time, so the expected texts hold in whatever time zone the test runs. Months
  // count from 0, so 1 is February, and -1 for tm_isdst lets mktime work out daylight saving.
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 1;
  local.tm_mday = 3;
  local.tm_hour = 4;
  local.tm_min = 5;
  local.tm_sec = 6;
  local.tm_isdst = -1;
  // The 999 ms check that part seconds are dropped: rounding would give 04:05:07.
  const std::int64_t ms = static_cast<std::int64_t>(std::mktime(&local)) * 1000 + 999;
  SetWallClockForTest([ms] { return ms; });
  const DateTimeText fixed = DateTimeStr();
  SetWallClockForTest({});
  EXPECT_EQ(fixed.date, "02-03-2026");
  EXPECT_EQ(fixed.time, "04:05:06");
  const double t0 = Timer();
  Sleep(20);
  // One millisecond of slack below the 20 asked for, since the two clocks need not agree exactly.
  EXPECT_GE(Timer() - t0, 0.019);
}

TEST(Services, ShiftMovesAndFills) {
  // A negative shift moves values towards the front: by -2 the 3 lands at index 0 and the last two
  // places become 0. A shift beyond the length, -9 on six values, leaves only zeros.
  struct Case {
    int by;
    std::vector<double> expected;
  } cases[] = {
      {-2, {3, 4, 5, 6, 0, 0}}, {2, {0, 0, 1, 2, 3, 4}}, {0, {1, 2, 3, 4, 5, 6}},
      {-9, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<double> v{1, 2, 3, 4, 5, 6};
    Shift(v, c.by);
    EXPECT_EQ(v, c.expected) << c.by;
  }
}

TEST(Services, FileInfo) {
  TempDir dir;
  dir.write("a.txt", "12345");
  // Starts at a value no file can have, so the 5 must come from the call.
  std::int64_t size = -1;
  EXPECT_EQ(GetFileInfo(dir / "a.txt", size), 1);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(GetFileInfo(dir / "missing.txt", size), 0);
}

TEST(Ini, WriterProducesTheExactBytes) {
  TempDir dir;
  IniText ini = Ini_New(false);
  Ini_PutString(ini, "GENERAL INFO", "FILE TYPE:", "Panel Settings");
  Ini_PutInt(ini, "PANEL POSITION", "MAINPANEL FULLSCREEN", 0);
  Ini_PutInt(ini, "PANEL POSITION", "MAINPANEL LEFT", -1280);
  Ini_PutInt(ini, "PANEL POSITION", "MAINPANEL TOP", 50);
  ASSERT_EQ(Ini_WriteToFile(ini, dir / "p.cfg"), 0);
  Ini_Dispose(ini);
  // Strings are written in quotes and integers bare, lines end in CR LF, and a blank line follows
  // each section, the last one too. The colon belongs to the tag and is not a separator.
  EXPECT_EQ(dir.read("p.cfg"),
            "[GENERAL INFO]\r\n"
            "FILE TYPE: = \"Panel Settings\"\r\n"
            "\r\n"
            "[PANEL POSITION]\r\n"
            "MAINPANEL FULLSCREEN = 0\r\n"
            "MAINPANEL LEFT = -1280\r\n"
            "MAINPANEL TOP = 50\r\n"
            "\r\n");
}

TEST(Ini, ReaderAcceptsHandEditedFiles) {
  TempDir dir;
  // Mixes both line endings, stray blanks, comments and a line without an equals sign; the entry
  // after that line must still be read.
  dir.write("p.cfg",
            "; a comment\n"
            "   [GENERAL INFO]   \n"
            "FILE TYPE:   =   \"Panel Settings\"  \r\n"
            "\n"
            "[PANEL POSITION]\r\n"
            "  ; indented comment\n"
            "A = +12\n"
            "B = -7\n"
            "C = 12abc\n"
            "D = 2147483648\n"
            "E = \n"
            "F = x = y\n"
            "G = +-3\n"
            "H = 0x10\n"
            "no equals sign here\n"
            "I=5\n");
  IniText ini = Ini_New(false);
  ASSERT_EQ(Ini_ReadFromFile(ini, dir / "p.cfg"), 0);
  std::string s;
  EXPECT_EQ(Ini_GetStringIntoBuffer(ini, "GENERAL INFO", "FILE TYPE:", s, 1024), 1);
  EXPECT_EQ(s, "Panel Settings");
  // Only the first equals sign separates tag from value, so the second stays in the text.
  EXPECT_EQ(Ini_GetStringIntoBuffer(ini, "PANEL POSITION", "F", s, 1024), 1);
  EXPECT_EQ(s, "x = y");
  // The limit counts characters of the value: 3 keeps "x =" of "x = y", and the cut still counts
  // as success.
  EXPECT_EQ(Ini_GetStringIntoBuffer(ini, "PANEL POSITION", "F", s, 3), 1);
  EXPECT_EQ(s, "x =");

  // 1 means a valid integer, 0 no such tag, and -1 a tag whose value is not a plain decimal int. D
  // is one more than a 32-bit int can hold, C has trailing letters, G two signs, and E is empty.
  struct Case {
    const char* tag;
    int result;
    int value;
  } cases[] = {{"A", 1, 12},  {"B", 1, -7},  {"C", -1, 0}, {"D", -1, 0}, {"E", -1, 0},
               {"G", -1, 0},  {"H", -1, 0},  {"I", 1, 5},  {"Missing", 0, 0}};
  for (const auto& c : cases) {
    int v = 0;
    EXPECT_EQ(Ini_GetInt(ini, "PANEL POSITION", c.tag, v), c.result) << c.tag;
    // For the other results the table's value is only a filler and is not compared.
    if (c.result == 1) {
      EXPECT_EQ(v, c.value) << c.tag;
    }
  }
  Ini_Dispose(ini);
}

TEST(Ini, ReaderIsSafeOnJunk) {
  TempDir dir;
  std::string junk(200000, 'x');
  // A zero byte within a line of 200,000 characters: neither may stop the reader before it gets to
  // section S below. The run of equals signs at the end has no closing newline.
  junk[5] = '\0';
  junk += "\n[S]\nT = 1\n";
  junk += std::string(3000, '=');
  dir.write("junk.cfg", junk);
  IniText ini = Ini_New(false);
  EXPECT_EQ(Ini_ReadFromFile(ini, dir / "junk.cfg"), 0);
  int v = 0;
  EXPECT_EQ(Ini_GetInt(ini, "S", "T", v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_LT(Ini_ReadFromFile(ini, dir / "missing.cfg"), 0);
  Ini_Dispose(ini);
}

TEST(Ini, ReaderTakesAHugeDamagedFileInOnePass) {
  // Tens of thousands of distinct sections and tags, each repeated: a reader that compares every
  // name with every earlier one takes minutes on this file and keeps the window from opening.
  TempDir dir;
  std::string text = "[GENERAL INFO]\nFILE TYPE: = \"Panel Settings\"\n[PANEL POSITION]\nMAINPANEL LEFT = 12\n";
  constexpr int kNames = 80000;
  // Stresses the lookup of sections, with 80,000 of them holding one tag each; the loop further
  // down stresses the lookup of tags within a single section.
  for (int i = 0; i < kNames; ++i) text += "[damaged " + std::to_string(i) + "]\nT" + std::to_string(i) + " = 1\n";
  // The same section again in lower case: its tags must join those of the first, so the 99 below
  // is a duplicate of the earlier 12 and loses to it.
  text += "[panel position]\n";
  for (int i = 0; i < kNames; ++i) text += "tag " + std::to_string(i) + " = " + std::to_string(i) + "\n";
  text += "MAINPANEL LEFT = 99\nMAINPANEL TOP = -3\n";
  dir.write("huge.cfg", text);
  // Guards the test itself: a small file would pass the time limit with a slow reader too.
  ASSERT_GT(text.size(), 1000000u);

  const double start = Timer();
  IniText ini = Ini_New(false);
  EXPECT_EQ(Ini_ReadFromFile(ini, dir / "huge.cfg"), 0);
  // Covers creating and reading only, not the lookups that follow.
  const double seconds = Timer() - start;
  std::string type;
  EXPECT_EQ(Ini_GetStringIntoBuffer(ini, "GENERAL INFO", "FILE TYPE:", type, 1024), 1);
  EXPECT_EQ(type, "Panel Settings");
  int v = 0;
  EXPECT_EQ(Ini_GetInt(ini, "PANEL POSITION", "MAINPANEL LEFT", v), 1);
  EXPECT_EQ(v, 12);  // the first of two equal tags in a section counts, whatever their case
  EXPECT_EQ(Ini_GetInt(ini, "Panel Position", "MAINPANEL TOP", v), 1);
  EXPECT_EQ(v, -3);
  // The last of the 80,000 numbered tags, written in lower case in the file, so nothing was
  // dropped on the way.
  EXPECT_EQ(Ini_GetInt(ini, "PANEL POSITION", "TAG 79999", v), 1);
  EXPECT_EQ(v, 79999);
  EXPECT_EQ(Ini_GetInt(ini, "DAMAGED 123", "t123", v), 1);
  Ini_Dispose(ini);
  // Not a speed test: linear reading takes about a second (several under a sanitizer); only a
  // reader that goes over every earlier name again for each line comes near this bound.
  EXPECT_LT(seconds, 60.0);
}

}  // namespace
