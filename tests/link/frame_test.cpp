// Frames and data blocks: request building, echo checks and the copy rules between the blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "link/sensor_link.h"

using namespace sensorlink;

namespace {

// A link that is never opened: frames and blocks only.
SensorLink& Link() {
  // One link serves every test here, so whatever a test leaves in its buffers and blocks is still
  // there for the next. Each test therefore starts with ResetState.
  static SensorLink link;
  return link;
}

void ResetState() { Link().Reset(); }

// Words go in high byte first from byte 0 on; bytes after the last given word keep what they held.
void PutReply(std::initializer_list<std::uint16_t> words) {
  int i = 0;
  for (std::uint16_t w : words) {
    Link().receiveBuffer[2 * i] = static_cast<std::uint8_t>(w >> 8);
    Link().receiveBuffer[2 * i + 1] = static_cast<std::uint8_t>(w);
    ++i;
  }
}

std::uint16_t TxWord(int i) {
  return static_cast<std::uint16_t>(Link().transmitBuffer[2 * i] << 8 | Link().transmitBuffer[2 * i + 1]);
}

TEST(Frame, RequestCarriesStartCommandAndFrameWords) {
  ResetState();
  for (int i = 0; i < FrameWordCount; ++i) Link().frameParameterWords[i] = static_cast<std::uint16_t>(0x0100 + i);
  Link().BuildRequestFrame(CMD_READ_MEASUREMENT, 0);
  EXPECT_EQ(TxWord(0), 0x0055);
  EXPECT_EQ(TxWord(1), 5);
  for (int i = 0; i < ParameterCount; ++i) EXPECT_EQ(TxWord(i + 2), 0x0100 + i) << i;
  // Byte 36 would be the high byte of frame word 16, which holds 0x0110, so a 0 here shows the
  // frame ended after word 17.
  EXPECT_EQ(Link().transmitBuffer[36], 0);  // FP16, FP17 are never sent

  // Command 190 rewrites only its index; bytes 6-35 stay from the command-5 frame.
  const auto before = Link().transmitBuffer;
  Link().BuildRequestFrame(CMD_CHANGE_BAUD, 3);
  EXPECT_EQ(TxWord(1), 190);
  EXPECT_EQ(TxWord(2), 3);
  EXPECT_TRUE(std::equal(before.begin() + 6, before.begin() + 36, Link().transmitBuffer.begin() + 6));
}

TEST(Frame, CommandBeforeAnyOtherFrameLeavesZeros) {
  // The zeros expected below depend on this reset, as an earlier frame's parameters would
  // otherwise stay in bytes 6-35.
  ResetState();
  Link().BuildRequestFrame(CMD_CHANGE_BAUD, 4);
  for (int i = 6; i < FrameBytes; ++i) EXPECT_EQ(Link().transmitBuffer[i], 0) << i;
}

TEST(Frame, EchoVerification) {
  struct Case {
    const char* what;
    int words;
    int corruptByte;  // -1: exact echo
    std::uint8_t value;
    int expected;
  } cases[] = {
      {"exact echo of 18 words", 18, -1, 0, 1},
      {"clamped parameter in word 17", 18, 35, 0x00, 0},
      {"byte 0 not 0x00", 18, 0, 0x01, 0},
      {"byte 0 wrong with 2 words", 2, 0, 0xFF, 0},
      {"byte 1 not 0xAA", 2, 1, 0x55, 0},
      {"2 words ignore bytes 4-35", 2, 4, 0x77, 1},
      {"3 words check the baud index", 3, 5, 0x09, 0},
      {"3 words ignore byte 6", 3, 6, 0x09, 1},
      {"2 words check the command", 2, 3, 0x07, 0},
  };
  for (const auto& c : cases) {
    ResetState();
    // Each corrupted byte must differ from the true one for its case to count: word 17 carries
    // 1015 (0x03F7), so a 0x00 in byte 35 is a real change.
    for (int i = 0; i < FrameWordCount; ++i) Link().frameParameterWords[i] = static_cast<std::uint16_t>(1000 + i);
    Link().BuildRequestFrame(CMD_WRITE_RAM, 0);
    Link().receiveBuffer = Link().transmitBuffer;
    // A reply starts with 0x00AA where the request has 0x0055, so the copied request becomes an
    // exact echo only with these two bytes set.
    Link().receiveBuffer[0] = 0x00;
    Link().receiveBuffer[1] = 0xAA;
    if (c.corruptByte >= 0) Link().receiveBuffer[c.corruptByte] = c.value;
    Link().VerifyEcho(c.words);
    EXPECT_EQ(Link().LastOutcome() == sensorlink::Outcome::Ok ? 1 : 0, c.expected) << c.what;
  }
}

TEST(DataBlocks, ParameterReplyHeaderDecidesWhatIsTakenOver) {
  ResetState();
  for (int i = 0; i < ParameterCount; ++i) Link().parameters[i] = 7;
  // The second word decides: with 4 the frame words are filled but the parameters keep their 7s,
  // with 3 the parameters are taken over too.
  PutReply({0x00AA, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Link().DecodeReplyToFrameWords();
  Link().AcceptParameterReply();
  EXPECT_EQ(Link().frameParameterWords[1], 4);  // all 18 words overwritten
  EXPECT_EQ(Link().frameParameterWords[17], 16);
  EXPECT_EQ(Link().parameters[0], 7);  // block unchanged

  PutReply({0x00AA, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xBEEF});
  Link().DecodeReplyToFrameWords();
  Link().AcceptParameterReply();
  EXPECT_EQ(Link().parameters[0], 1);
  EXPECT_EQ(Link().parameters[15], 0xBEEF);

  // Right after the GET, requests carry the reply header in words 2 and 3 and P0..P13 after it.
  Link().BuildRequestFrame(CMD_READ_MEASUREMENT, 0);
  // Frame word i goes out as word i + 2, so the reply header held in frame words 0 and 1 lands in
  // words 2 and 3.
  EXPECT_EQ(TxWord(2), 0x00AA);
  EXPECT_EQ(TxWord(3), 0x0003);
  EXPECT_EQ(TxWord(4), 1);

  // P15 read by GET goes back unchanged in word 17 of the next SEND.
  Link().CopyParametersToFrameWords();
  // The copy puts P0 in frame word 0, over the reply header, which moves P15 to frame word 15 and
  // so to word 17.
  Link().BuildRequestFrame(CMD_WRITE_RAM, 0);
  EXPECT_EQ(TxWord(17), 0xBEEF);
}

TEST(DataBlocks, MeasurementAndFileCopies) {
  ResetState();
  // The measurement is copied although word 0 is not 0x00AA. RAW, output and REF come from words 2
  // to 4, the temperature from word 17.
  PutReply({0x1234, 5, 4095, 1, 2000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2610});
  Link().DecodeReplyToReceivedWords();
  Link().CopyMeasurementWords();
  EXPECT_EQ(Link().receivedWords[0], 0x1234);
  EXPECT_EQ(Link().measurement[M_RAW], 4095);
  EXPECT_EQ(Link().measurement[M_OUTPUT], 1);
  EXPECT_EQ(Link().measurement[M_REF], 2000);
  EXPECT_EQ(Link().measurement[M_TEMP], 2610);

  for (int i = 0; i < ParameterCount; ++i) Link().frameParameterWords[i] = static_cast<std::uint16_t>(50 + i);
  Link().CopyFrameWordsToParameters();
  EXPECT_EQ(Link().parameters[15], 65);
}

TEST(DataBlocks, IdentificationTextShowsUpToItsFirstNul) {
  ResetState();
  // All 36 bytes are text with no NUL among them, and the whole text must come back.
  std::memcpy(Link().identificationText.data(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 36);
  EXPECT_EQ(Link().IdentificationString(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  Link().identificationText[4] = '\0';
  EXPECT_EQ(Link().IdentificationString(), "ABCD");
  // Bytes from 0x80 up are characters of their own (U+0080..U+00FF), never a replacement mark.
  std::memcpy(Link().identificationText.data(), "S\x80\xA9\xC4\xE9\xFF\xC3\xA4", 9);
  // The last two bytes, C3 A4, would be one character if read as UTF-8, but must come out as two.
  // The ninth byte copied is the literal's NUL, which hides the letters left from before.
  EXPECT_EQ(Link().IdentificationString(), "S\u0080\u00A9\u00C4\u00E9\u00FF\u00C3\u00A4");
}

}  // namespace
