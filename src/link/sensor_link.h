// The link to one sensor: the data blocks exchanged with it, the 36-byte frame, and the RS-232 /
// TCP transport that carries it. Each SensorLink owns all of that and reports to its observer;
// several may run in one process.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "link_observer.h"
#include "sensor_knowledge.h"
#include "stream_framer.h"

namespace sensorlink {

constexpr int ParameterCount = 16;
static_assert(std::tuple_size_v<SensorKnowledge::Set> == ParameterCount);
constexpr int FrameWordCount = 18;
constexpr int FrameBytes = 36;
constexpr int BufferSize = 1024;
constexpr std::uint16_t RequestStartWord = 0x0055;
constexpr std::uint16_t ReplyStartWord = 0x00AA;

// The words of the ParameterBlock P0..P15 by name: the one place their numbers are written.
enum ParameterWord : int {
  POWER = 0,
  POWER_MODE = 1,
  DYN_WIN_LO = 2,
  DYN_WIN_HI = 3,
  AVERAGE = 4,
  OUTMODE = 5,
  HOLD = 6,
  THRESHOLD_MODE = 7,
  TRACING = 8,
  TT_UP = 9,
  TT_DOWN = 10,
  TEACH_VALUE = 11,
  TOLERANCE = 12,
  HYSTERESIS = 13,
  TEMPCOMP = 14,
  P15 = 15,  // no field on the parameter page
};

// Commands.
constexpr std::uint16_t CMD_WRITE_RAM = 1;
constexpr std::uint16_t CMD_READ_PARAMETERS = 3;
constexpr std::uint16_t CMD_READ_MEASUREMENT = 5;
constexpr std::uint16_t CMD_STORE_EEPROM = 6;
constexpr std::uint16_t CMD_IDENTIFY = 7;
constexpr std::uint16_t CMD_LOAD_EEPROM = 8;
constexpr std::uint16_t CMD_START_STREAM = 50;
constexpr std::uint16_t CMD_CHANGE_BAUD = 190;

// Interfaces.
constexpr std::uint16_t RS232 = 0;
constexpr std::uint16_t TCPIP = 1;

// What the TCP callback does with arriving bytes: drops them, or keeps them for a reply wait or
// for the triggered stream until its run is over.
constexpr std::uint16_t RECEPTION_NONE = 0;
constexpr std::uint16_t RECEPTION_REPLY = 1;
constexpr std::uint16_t RECEPTION_STREAM = 2;

// TransferTarget: where SEND writes and GET reads.
constexpr std::uint16_t TARGET_RAM = 1;
constexpr std::uint16_t TARGET_EEPROM = 2;
constexpr std::uint16_t TARGET_FILE = 3;

// Time-outs the transactions pass.
constexpr double ReplyTimeout = 3.0;
constexpr double IdentifyTcpReplyTimeout = 5.0;
constexpr int TcpWriteTimeoutMs = 2000;
constexpr int IdentifyTcpWriteTimeoutMs = 5000;
// The pause of the measuring loop between a reply and the next request.
constexpr double MeasurementPauseSeconds = 0.010;
// The longest a triggered run reads frames without letting the events run: a display tick.
constexpr double StreamEventSeconds = 0.030;

// 19200 baud, as on a fresh installation.
constexpr std::uint16_t DefaultBaudIndex = 1;
constexpr std::size_t ServerNameMax = 255;
constexpr std::size_t TcpPortTextMax = 31;

struct LinkSettings {
  std::uint16_t interface = RS232;
  std::uint16_t comPort = 0;
  // A serial device reached by its path rather than by what the COM number maps to.
  std::filesystem::path device;
  std::uint16_t baudIndex = 0;
  std::string serverName;   // at most ServerNameMax characters
  std::string tcpPortText;  // at most TcpPortTextMax characters
  std::int32_t tcpPort = 0;
};
// How both front ends name a link: "COM1 (/dev/ttyS0) at 19200 baud", "/dev/pts/3 at 115200 baud",
// "sensor.example:5000".
std::string LinkDescription(const LinkSettings& s);

// Measurement words.
constexpr int M_RAW = 0;
constexpr int M_OUTPUT = 1;
constexpr int M_REF = 2;
constexpr int M_TEMP = 15;

// Word i of bytes on the line, big-endian.
inline std::uint16_t WordAt(const std::uint8_t* bytes, int i) {
  return static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
}
long BaudRate(std::uint16_t baudIndex);
const char* SerialErrorText(int code);
const char* TcpErrorText(int code);
// Decimal value of the leading number of a text (blanks and a sign may precede it); 0 if none.
std::int32_t LeadingNumber(const std::string& text);

// How a transaction or a run ended.
enum class Outcome {
  Ok,         // the sensor answered as asked, or the run ended as asked
  Busy,       // refused: another transaction runs on the link; nothing was done
  NotOpen,    // the port or the connection could not be opened
  NoReply,    // no whole reply within the time-out
  WrongEcho,  // a whole reply that does not echo the request
  LinkLost,   // the line ended under a triggered run
};
const char* OutcomeName(Outcome outcome);

// What one look at a triggered run found.
enum class StreamPoll {
  Frame,    // a frame, decoded into the ReceivedWords
  Waiting,  // nothing whole yet
  Over,     // the run is over (as ReceiveStreamedFrame returning false)
};

class SensorLink {
 public:
  // Reports go to `observer`, which must outlive the link; none: nothing is reported.
  explicit SensorLink(LinkObserver* observer = nullptr);
  ~SensorLink();
  SensorLink(const SensorLink&) = delete;
  SensorLink& operator=(const SensorLink&) = delete;

  // Back to a link never opened, nothing known and nothing held; a TCP connection is closed,
  // the observer stays.
  void Reset();
  // Closes a TCP connection, if one is open.
  void Disconnect();
  // Done with the sensor: disconnects, then closes the serial port of the settings (an error from a
  // port that is not open is ignored).
  void Close();
  // Where the link's reports go; also for what is shown of the link outside a transaction.
  LinkObserver& Observer() const;

  // A transaction is under way and has handed control out (to the events, or to the loop's
  // sample): every transaction asked for meanwhile is refused and does nothing.
  bool Busy() const { return handedOut_ > 0 || streaming_; }

  // Data blocks.
  std::array<std::uint16_t, ParameterCount> parameters{};       // ParameterBlock P0..P15
  std::array<std::uint16_t, ParameterCount> measurement{};      // MeasurementBlock M0..M15
  std::array<std::uint16_t, FrameWordCount> frameParameterWords{};  // FP0..FP17
  std::array<std::uint16_t, FrameWordCount> receivedWords{};        // W0..W17
  std::array<char, FrameBytes + 1> identificationText{};        // 36 bytes + a NUL never written

  // Frames.
  std::array<std::uint8_t, BufferSize> transmitBuffer{};
  std::array<std::uint8_t, BufferSize> receiveBuffer{};

  // Transport.
  LinkSettings settings;
  std::int16_t linkOpenResult = 0;
  unsigned tcpHandle = 0;
  std::uint16_t tcpConnected = 0;
  std::int32_t bytesExpected = 0;
  std::int32_t bytesMissing = 0;

  // Reply time-outs in seconds: the ones above unless the user chose another.
  double replyTimeout = ReplyTimeout;
  double identifyTcpReplyTimeout = IdentifyTcpReplyTimeout;

  std::uint16_t transferTarget = TARGET_RAM;
  // What the sensor's answers have shown of its RAM and EEPROM sets.
  SensorKnowledge knowledge;

  // Reception: bytes that have arrived and are not yet taken lie at the front of the
  // ReceiveBuffer. Over TCP the callback appends to them while a reception is open.
  std::uint16_t reception = RECEPTION_NONE;
  int bytesHeld = 0;

  // Copy rules between the blocks.
  void CopyParametersToFrameWords();
  void AcceptParameterReply();
  void CopyFrameWordsToParameters();
  void DecodeReplyToFrameWords();
  void DecodeReplyToReceivedWords();
  void CopyMeasurementWords();
  // Word i of the ReceiveBuffer and of the TransmitBuffer.
  std::uint16_t ReceiveWord(int i) const;
  std::uint16_t TransmitWord(int i) const;
  // The IdentificationText as shown, in UTF-8: up to its first NUL, each byte its own character.
  std::string IdentificationString() const;

  // Frames.
  void BuildRequestFrame(std::uint16_t command, std::uint16_t argument);
  void VerifyEcho(int words);

  // Transport.
  // Writes a text into the observer's status.
  void ShowStatus(const std::string& text);
  void OpenSerialLink();
  void OpenTcpLink();
  void FlushSerialQueues();
  void SendFrame(int tcpWriteTimeoutMs);
  // Waits for the reply to the request in the TransmitBuffer: frames of other commands and stray
  // bytes before it are passed over; the reply ends up in bytes 0-35 of the ReceiveBuffer.
  void ReplyWait(double timeoutSeconds);
  // Opens a reception with nothing held.
  void BeginReception(std::uint16_t kind);
  // Takes in what has arrived, from the port or the socket;
  // false when the serial device reports an error or is not open: nothing more can arrive.
  bool PullArrivedBytes();
  // Drops the first `count` held bytes.
  void DropHeldBytes(int count);
  void ExchangeFrame(bool flushFirst, int tcpWriteTimeoutMs, double replyTimeoutSeconds);

  // Transactions return how they ended; every failed reply runs the FailureHandler. While Busy()
  // each of them is refused: it does nothing, returns Busy and leaves LastOutcome as it was.
  void FailureHandler();
  void AwaitEchoReply(int words);
  Outcome ConnectSensor();
  Outcome IdentifySensor();
  Outcome SendParameters();
  Outcome GetParameters();
  // GetParameters without showing what it read: the ParameterBlock takes the reply, the page stays.
  Outcome ReadParameters();
  // Ok when a complete reply was decoded into the MeasurementBlock.
  Outcome ReadMeasurement();
  // Writes `words` (FP0..FP15) to the sensor's RAM, as SEND does for the page's values.
  Outcome WriteRam(const SensorKnowledge::Set& words);
  // How the last transaction or run that was not refused ended.
  Outcome LastOutcome() const;
  // A measuring loop or a triggered run is going on (the RunFlag is 1).
  bool Running() const { return runFlag_ == 1; }
  // Ends the measuring loop or the triggered run at its next look (the RunFlag to 0); the user's
  // STOP, a page change, a signal to end.
  void Stop() { runFlag_ = 0; }
  // The one measuring loop (GO, the setup tools' captures, the switching figures, timed recording,
  // the command line's measure): sets the RunFlag and, while it is 1, requests a measurement and
  // calls `sample` with the reply in the MeasurementBlock; the next request goes out
  // MeasurementPauseSeconds after the reply and no sooner than `interval` seconds after the one
  // before, with events flowing meanwhile. `sample` returns false after the last sample it wants.
  // The RunFlag is 0 on return. Ok when stopped or when `sample` wanted no more; a failed reply's
  // outcome (the FailureHandler has run); Busy when refused.
  Outcome MeasuringLoop(double interval, const std::function<bool()>& sample);
  // Starts a triggered run, the RunFlag 1: the link stays busy until ReceiveStreamedFrame returns
  // false. Busy when refused.
  Outcome StartTriggeredStream();
  // True when a frame was decoded into the ReceivedWords (its start word is 0x00AA). False once the
  // run is over: the RunFlag was cleared or the link ended, and every frame that had arrived whole
  // was returned; a link that ended runs the FailureHandler. It waits, the events running, until
  // one of the two.
  bool ReceiveStreamedFrame();
  // The same without waiting, for a loop that reads several links: one look at what has arrived.
  StreamPoll PollStreamedFrame();
  // Ends a triggered run that its reader stops reading before ReceiveStreamedFrame returned false
  // (its count was reached): what still arrives is dropped; nothing when none runs.
  void EndTriggeredStream();
  // Frames of the current or last triggered run that were lost: damaged, cut short or spoilt.
  FrameLoss StreamFramesLost() const { return streamFramer_.Lost(); }
  Outcome ChangeBaudRate();

 private:
  // Marks the link busy while control is out of its hands, however that ends.
  class HandOut {
   public:
    explicit HandOut(SensorLink& link) : link_(link) { ++link_.handedOut_; }
    ~HandOut() { --link_.handedOut_; }
    HandOut(const HandOut&) = delete;
    HandOut& operator=(const HandOut&) = delete;

   private:
    SensorLink& link_;
  };

  void FailureHandlerKeepingStatus();
  // Records why the transaction failed, for its outcome.
  void Failed(Outcome why);
  Outcome Result() const { return LastOutcome(); }
  // The body of ReadParameters; false when the EEPROM load step failed: then nothing was read and
  // nothing is to be shown.
  bool ReadParameterSet();
  void LearnFromReply();
  void SeekReply(std::uint16_t command);
  void PutWord(int byteIndex, std::uint16_t word);
  std::span<const std::uint8_t> RequestBytes() const;
  int TcpClientCallback(unsigned handle, int event, int error);
  // The events run (or `sample` is called) with the link marked busy.
  void ProcessEvents();
  void ProcessEventsUntil(double time);
  void WaitForEventsUntil(double time);
  void PumpFor(double seconds);

  LinkObserver* observer_;
  // TransactionOk: 1 while the transaction under way (or the last one) has gone well.
  std::uint16_t transactionOk_ = 0;
  Outcome failure_ = Outcome::NoReply;  // why, when TransactionOk is 0
  // Run state: a loop or a triggered run goes on while the RunFlag is 1.
  std::uint16_t runFlag_ = 0;
  int handedOut_ = 0;
  bool streaming_ = false;
  // Triggered stream: the reader of the current or last run, whether the run was seen stopped, and
  // when the events last ran while it read.
  StreamFramer streamFramer_;
  bool streamStopSeen_ = false;
  double streamEventsAt_ = 0.0;
};

}  // namespace sensorlink
