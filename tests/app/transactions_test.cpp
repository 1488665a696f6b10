// Sensor transactions against the simulated sensor: frames on the wire, failures, run W().link().
#include <QTimer>
#include <unistd.h>

#include "../support/app_fixture.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppBothTransports;
using testsupport::AppTest;

namespace {

// Words travel high byte first: bytes 4 and 5 holding 00 AA make FrameWord(frame, 2) 0x00AA.
// Nothing checks the length, so the frame must hold at least 2 * i + 2 bytes.
std::uint16_t FrameWord(const sim::Bytes& frame, int i) {
  return static_cast<std::uint16_t>(frame[2 * i] << 8 | frame[2 * i + 1]);
}

// The last request the sensor received.
sim::Bytes LastRequest(sim::Simulator& s) {
  // The log mixes both directions, and the newest entry may well be the sensor's reply. The search
  // therefore runs backwards to the first entry marked as received by the sensor.
  const auto log = s.log();
  for (auto it = log.rbegin(); it != log.rend(); ++it)
    if (it->received) return it->bytes;
  // An empty result means no request was logged. FrameWord would index past its end, so send a
  // request before reading words from the result.
  return {};
}

// Runs every transaction in the table on one fixture and compares the whole command log with the
// expected sequence. An EEPROM target shows on the wire as command 8 before a GET's 3, or 6 after
// a SEND's 1; FILE gives the same commands as RAM.
TEST_P(AppBothTransports, FramesOnTheWireFollowTheOrderOfEachTransaction) {
  using Commands = std::vector<std::uint16_t>;
  struct Row {
    const char* name;
    // False for the ConnectSensor rows, which open the link themselves as the transaction under
    // test.
    bool connectFirst;
    std::uint16_t target;
    std::function<void()> run;
    Commands expected;
  };
  const Row rows[] = {
      {"ConnectSensor", false, TARGET_RAM, [this] { W().link().ConnectSensor(); }, {7, 3}},
      {"ConnectSensor with FILE", false, TARGET_FILE, [this] { W().link().ConnectSensor(); }, {7, 3}},
      {"ConnectSensor with EEPROM", false, TARGET_EEPROM, [this] { W().link().ConnectSensor(); }, {7, 8, 3}},
      {"SendParameters RAM", true, TARGET_RAM, [this] { W().link().SendParameters(); }, {1}},
      {"SendParameters EEPROM", true, TARGET_EEPROM, [this] { W().link().SendParameters(); }, {1, 6}},
      {"GetParameters RAM", true, TARGET_RAM, [this] { W().link().GetParameters(); }, {3}},
      {"GetParameters FILE", true, TARGET_FILE, [this] { W().link().GetParameters(); }, {3}},
      {"GetParameters EEPROM", true, TARGET_EEPROM, [this] { W().link().GetParameters(); }, {8, 3}},
      {"ReadMeasurement", true, TARGET_RAM, [this] { EXPECT_EQ(W().link().ReadMeasurement(), sensorlink::Outcome::Ok); }, {5}},
      {"StartTriggeredStream", true, TARGET_RAM, [this] { W().link().StartTriggeredStream(); }, {50}},
  };
  for (const auto& row : rows) {
    ChooseInterface(GetParam());
    if (row.connectFirst) Connect(GetParam());
    // Cleared after the connect, so that its commands do not count towards the row's.
    simulator->clearLog();
    // Set only now, after Connect: an EEPROM target would change what a connect itself sends, as
    // the third row shows.
    W().link().transferTarget = row.target;
    const double t0 = platform::Timer();
    row.run();
    const double elapsed = platform::Timer() - t0;
    // Leaves 50 ms for a request still under way to reach the simulator, then ends the stream that
    // command 50 started, before the log is compared.
    PumpFor(0.05);
    simulator->withCore([](sim::SensorCore& c) { c.stopStream(); });
    EXPECT_EQ(simulator->commandsReceived(), row.expected) << row.name;
    // Starting a stream is left out of the outcome check; the other rows must all end in Ok.
    if (row.expected != Commands{50}) {
      EXPECT_EQ(W().link().LastOutcome(), sensorlink::Outcome::Ok) << row.name;
    }
    // A SEND to EEPROM includes a pause of at least half a second around command 6, so a faster
    // run means the pause was skipped.
    if (row.expected == Commands{1, 6}) {
      EXPECT_GE(elapsed, 0.5) << row.name;
    }
    W().link().transferTarget = TARGET_RAM;
  }
}

// A successful change sends 190 and then goes through a full connect, 7 and 3. Both the command
// list and log.front() need 190 to be the first entry, so nothing may be sent between Connect and
// ChangeBaudRate.
TEST_F(AppTest, ChangeBaudRateReconnectsAtTheNewRate) {
  Connect(RS232);
  platform::SetCtrlVal(W().panels.interfacep, ui::INTERFACEP_BAUD, 2);
  W().link().ChangeBaudRate();
  EXPECT_EQ(simulator->commandsReceived(), (std::vector<std::uint16_t>{190, 7, 3}));
  const auto log = simulator->log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(FrameWord(log.front().bytes, 2), 2);  // the new index in word 2
  EXPECT_EQ(W().link().settings.baudIndex, 2);
  EXPECT_EQ(W().link().LastOutcome(), sensorlink::Outcome::Ok);
  const auto popups = platform::TakePopupLog();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].title, "INFO!");
  EXPECT_EQ(popups[0].text, "Success! \n\nConfirme new Baudrate \nwith EEPROM and SEND.");
  // The reconnect writes the identification into the status; the success text appears only in the
  // popup.
  EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_STATUS), W().link().IdentificationString());
}

TEST_F(AppTest, SuccessfulConnectShowsTheIdentificationAndEnablesAccept) {
  ChooseInterface(TCPIP);
  W().ShowPage(ui::PAGE_CONNECTION);
  // The sensor's own bytes, 0x80 and up included: each is shown as one character.
  const std::string blanks(22, ' ');
  // Seven characters of "Sensor ", three high bytes, a space, 0x80, a space and 0xFF make 14, and
  // the 22 blanks bring it to 36. A hex escape swallows any hex digits that follow it, so take
  // care when editing the text.
  const std::string sent = "Sensor \xC4\xE9\xB5 \x80 \xFF" + blanks;  // 36 bytes
  simulator->withCore([&](sim::SensorCore& c) { c.identification = sent; });
  W().link().ConnectSensor();
  // Each high byte becomes the code point of the same value, 0xC4 to U+00C4, which takes two bytes
  // in UTF-8. The trailing blanks are expected too: the status is not trimmed.
  const std::string expected = "Sensor \u00C4\u00E9\u00B5 \u0080 \u00FF" + blanks;
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), expected);
  EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_STATUS), expected);
  EXPECT_EQ(Dimmed(W().panels.interfacep, ui::INTERFACEP_ACCEPT), 0);
  EXPECT_EQ(Dimmed(W().panels.interfacep, ui::INTERFACEP_CHANGE_BAUD), 0);
  EXPECT_EQ(W().link().settings.tcpPort, simulator->tcpPort());
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_SERVER), "127.0.0.1");
  // The page now holds what the sensor has.
  EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TEACH_VALUE), SensorRam().words[11]);
}

// What each failure shows and what survives it.
TEST_F(AppTest, FailuresShowTimeoutAndKeepTheirState) {
  // Each row breaks one reply and lists the commands sent up to that point, which shows that the
  // transaction goes no further. The checks shared by all rows come first, then those picked by
  // row name.
  struct Row {
    const char* name;
    std::uint16_t target;
    std::function<void(sim::Faults&)> fault;
    std::function<void(AppTest&)> run;
    std::vector<std::uint16_t> commands;
  };
  // onlyCommand confines a fault to one command, so that the earlier steps of the same transaction
  // still succeed. The last row needs none, because it sends command 5 alone.
  const Row rows[] = {
      {"command 1 not an exact echo", TARGET_EEPROM,
       [](sim::Faults& f) { f.clampParameter = 0, f.clampMax = 10, f.onlyCommand = 1; },
       [this](AppTest&) { W().link().SendParameters(); }, {1}},
      {"command 6 missing", TARGET_EEPROM, [](sim::Faults& f) { f.mute = true, f.onlyCommand = 6; },
       [this](AppTest&) { W().link().SendParameters(); }, {1, 6}},
      {"command 8 wrong echo", TARGET_EEPROM, [](sim::Faults& f) { f.wrongEcho = true, f.onlyCommand = 8; },
       [this](AppTest&) { W().link().GetParameters(); }, {8}},
      {"command 3 incomplete", TARGET_RAM, [](sim::Faults& f) { f.shortReply = 30, f.onlyCommand = 3; },
       [this](AppTest&) { W().link().GetParameters(); }, {3}},
      {"command 5 incomplete", TARGET_RAM, [](sim::Faults& f) { f.shortReply = 35; },
       [this](AppTest&) { EXPECT_NE(W().link().ReadMeasurement(), sensorlink::Outcome::Ok); }, {5}},
  };
  for (const auto& row : rows) {
    Connect(TCPIP);
    W().link().replyTimeout = 0.6;  // a reply that is not coming is given up sooner than in 3 s
    // A good measurement first, so that there are last values which the failure could wrongly
    // overwrite.
    ASSERT_EQ(W().link().ReadMeasurement(), sensorlink::Outcome::Ok);
    const auto measurement = W().link().measurement;
    const auto frameWords = W().link().frameParameterWords;
    W().link().transferTarget = row.target;
    // POWER is parameter 0, the one the first row clamps to 10. Sending 500 makes the echo differ;
    // a value of 10 or less could come back unchanged and hide the fault.
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_POWER, 500);
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, 999);  // an edit not sent
    // Taken after the page edits, which do not reach the parameter block by themselves: a SEND
    // copies them into it.
    const auto parametersBefore = W().link().parameters;
    simulator->clearLog();
    Faults(row.fault);
    const double t0 = platform::Timer();
    row.run(*this);
    const double elapsed = platform::Timer() - t0;
    // Lifted before the checks, and in time for the next row's Connect, which needs a sensor that
    // answers.
    Faults([](sim::Faults& f) { f = sim::Faults{}; });

    EXPECT_EQ(simulator->commandsReceived(), row.commands) << row.name;
    EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "TIMEOUT") << row.name;
    EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_STATUS), "TIMEOUT") << row.name;
    EXPECT_TRUE(ConnectionPageShown()) << row.name;
    EXPECT_EQ(Dimmed(W().panels.interfacep, ui::INTERFACEP_ACCEPT), 1) << row.name;
    EXPECT_FALSE(W().link().Running()) << row.name;
    EXPECT_NE(W().link().LastOutcome(), sensorlink::Outcome::Ok) << row.name;
    EXPECT_EQ(W().link().measurement, measurement) << row.name;  // displays keep the last values

    const std::string name = row.name;
    // The extra checks are chosen by comparing names, so renaming a row without changing its
    // string here drops them silently.
    if (name == "command 1 not an exact echo") {
      EXPECT_EQ(W().link().parameters[0], 500);  // the block already holds the page values
      // Half a second is also below the 0.6 s reply timeout, so the bad echo was rejected on
      // arrival and not waited out.
      EXPECT_LT(elapsed, 0.5);              // no command 6, no wait
    }
    if (name == "command 6 missing") {
      // With the timeout of 0.6 s set above, this asks for at least 1.1 s. The pause is kept even
      // though command 6 got no answer.
      EXPECT_GE(elapsed, W().link().replyTimeout + 0.5);  // the reply wait, then the EEPROM's pause
    }
    if (name == "command 8 wrong echo") {
      // The transaction stopped at command 8 and never asked for the parameters, so the unsent
      // edit survives, unlike after a failed command 3.
      EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TOLERANCE), 999);  // page not rewritten
      EXPECT_EQ(W().link().frameParameterWords, frameWords);
    }
    if (name == "command 3 incomplete") {
      EXPECT_EQ(W().link().parameters, parametersBefore);
      EXPECT_EQ(W().link().frameParameterWords, frameWords);
      // The page is rewritten from the unchanged block: the unsent edit is gone.
      EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TOLERANCE), W().link().parameters[12]);
    }
    // Otherwise the next row would connect with this row's target.
    W().link().transferTarget = TARGET_RAM;
    // The failure brought up the connection page. Leaving it lets the next row's
    // ConnectionPageShown check depend on that row's own failure.
    W().ShowPage(ui::PAGE_PARAMETERS);
  }
}

// A reply whose header is not 0x00AA, 3 is no reply to command 3: a failed GET.
TEST_F(AppTest, ParameterReplyWithAWrongHeaderIsAFailedReply) {
  for (const std::uint16_t interface : {RS232, TCPIP}) {
    SCOPED_TRACE(interface == RS232 ? "serial" : "tcp");
    simulator->command("reset");
    Connect(interface);
    W().ShowPage(ui::PAGE_PARAMETERS);
    const auto parameters = W().link().parameters;
    const auto frameWords = W().link().frameParameterWords;
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_TOLERANCE, 999);
    // The reply still arrives, only its start is wrong, so this exercises the header check and not
    // the wait for missing bytes.
    Faults([](sim::Faults& f) { f.wrongStart = true, f.onlyCommand = 3; });
    W().link().GetParameters();
    EXPECT_NE(W().link().LastOutcome(), sensorlink::Outcome::Ok);
    EXPECT_EQ(W().link().frameParameterWords, frameWords);
    EXPECT_EQ(W().link().parameters, parameters);
    EXPECT_EQ(Value(W().panels.parap, ui::PARAP_TOLERANCE), parameters[12]);  // rewritten, as after a time-out
    EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "TIMEOUT");
    EXPECT_TRUE(ConnectionPageShown());
  }
}

TEST_F(AppTest, OpenFailuresShowTheirOwnText) {
  ChooseInterface(RS232);
  platform::SetComDeviceOverride(testsupport::kAppComPort, "/dev/ovantis-no-such-port");
  // Kept to show that a failed open leaves the stored identification alone.
  const auto ident = W().link().identificationText;
  W().link().ConnectSensor();
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "No serial port found");
  EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_STATUS), "No serial port found");
  EXPECT_TRUE(ConnectionPageShown());
  EXPECT_NE(W().link().LastOutcome(), sensorlink::Outcome::Ok);
  EXPECT_EQ(W().link().identificationText, ident);

  ChooseInterface(TCPIP);
  platform::SetCtrlVal(W().panels.interfacep, ui::INTERFACEP_TCP_PORT, "1");
  W().link().ConnectSensor();
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "UnableToEstablishConnection");
  EXPECT_EQ(W().link().tcpConnected, 0);
}

// The status keeps its text; the connection page adds why the port could not be opened, and the
// device held by another opener (here through a second descriptor) stays with that one.
TEST_F(AppTest, ConnectionPageSaysWhyThePortCannotBeOpened) {
  const auto reason = [this] { return Status(W().panels.interfacep, ui::INTERFACEP_OPEN_FAILURE_REASON); };
  ChooseInterface(RS232);
  constexpr int kOtherOpener = 40;
  // Opens the simulator's own device under a second port number. The holder is thus this very
  // process, which is why the reason below must name getpid().
  ASSERT_EQ(platform::OpenComConfig(kOtherOpener, simulator->ptyPath(), 115200, 0, 8, 1, 1024, 1024), 0);
  W().link().ConnectSensor();
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "Cannot open port");
  EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_STATUS), "Cannot open port");
  EXPECT_EQ(reason(), "Reason: in use by PID " + std::to_string(getpid()));
  // The refused open stops the connect before command 7.
  EXPECT_TRUE(simulator->commandsReceived().empty());

  platform::CloseCom(kOtherOpener);
  W().link().ConnectSensor();
  EXPECT_EQ(W().link().LastOutcome(), sensorlink::Outcome::Ok);
  EXPECT_EQ(reason(), "");

  platform::SetComDeviceOverride(testsupport::kAppComPort, "/dev/ovantis-no-such-port");
  W().link().ConnectSensor();
  EXPECT_EQ(reason(), "Reason: no such device");
  // A connect over TCP must also clear the reason left by the serial failure, not just a serial
  // connect that works.
  ChooseInterface(TCPIP);
  W().link().ConnectSensor();
  EXPECT_EQ(reason(), "");
}

TEST_F(AppTest, SilentSensorOnIdentifyMeansTimeoutAndNoGet) {
  ChooseInterface(RS232);
  Faults([](sim::Faults& f) { f.mute = true; });
  W().link().ConnectSensor();
  // Only the identify request goes out; without an answer to 7, command 3 is not sent.
  EXPECT_EQ(simulator->commandsReceived(), std::vector<std::uint16_t>{7});
  EXPECT_EQ(Status(W().panels.datap, ui::DATAP_STATUS), "TIMEOUT");
  EXPECT_TRUE(ConnectionPageShown());
  EXPECT_EQ(W().link().IdentificationString(), "");
}

TEST_F(AppTest, FailedBaudRateChangeKeepsThePortAtTheOldRate) {
  Connect(RS232);
  platform::SetCtrlVal(W().panels.interfacep, ui::INTERFACEP_BAUD, 0);
  Faults([](sim::Faults& f) { f.mute = true; });
  W().link().ChangeBaudRate();
  // No 7 and 3 follow, so an unanswered 190 does not lead to the reconnect, and the success popup
  // stays away as well.
  EXPECT_EQ(simulator->commandsReceived(), std::vector<std::uint16_t>{190});
  EXPECT_EQ(W().link().settings.baudIndex, 0);
  EXPECT_GE(platform::GetInQLen(testsupport::kAppComPort), 0);  // still open
  EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_STATUS), "TIMEOUT");
  EXPECT_TRUE(platform::TakePopupLog().empty());
}

TEST_F(AppTest, P15FromGetGoesBackInTheNextSend) {
  // Set before Connect, because the GET inside the connect is what fetches the value.
  simulator->withCore([](sim::SensorCore& c) { c.ram.words[15] = 0xBEEF; });
  Connect(TCPIP);
  // Right after the GET a request carries the reply header in words 2 and 3.
  ASSERT_EQ(W().link().ReadMeasurement(), sensorlink::Outcome::Ok);
  const sim::Bytes measurementRequest = LastRequest(*simulator);
  EXPECT_EQ(FrameWord(measurementRequest, 2), 0x00AA);
  EXPECT_EQ(FrameWord(measurementRequest, 3), 0x0003);
  W().link().SendParameters();
  const sim::Bytes send = LastRequest(*simulator);
  EXPECT_EQ(FrameWord(send, 1), 1);
  // In a SEND, parameter n travels in word n + 2, after the command in word 1, so parameter 15 is
  // word 17.
  EXPECT_EQ(FrameWord(send, 17), 0xBEEF);
  EXPECT_EQ(SensorRam().words[15], 0xBEEF);
}

// Waits for one streamed frame on `link`, giving up (as STOP does) after `seconds`.
bool ReceiveWithin(SensorLink& link, double seconds) {
  // Stop is called from the event loop while the receive waits, and makes it return false. The
  // timer is local: when a frame comes in time it is destroyed on return, so it cannot stop a
  // later wait.
  QTimer stop;
  stop.setSingleShot(true);
  QObject::connect(&stop, &QTimer::timeout, [&link] { link.Stop(); });
  stop.start(static_cast<int>(seconds * 1000));
  return link.ReceiveStreamedFrame();
}

// Stream frames that arrive back to back are all delivered, on both transports.
TEST_P(AppBothTransports, StreamFramesAreAllDeliveredAndAMisalignedStartRecovers) {
  Connect(GetParam());
  const double rate = GetParam() == RS232 ? 320 : 2000;
  simulator->withCore([rate](sim::SensorCore& c) { c.setStreamRate(rate); });
  // Sent before the stream is started, and pumped for 50 ms, so that the junk lies in front of the
  // first frame.
  if (GetParam() == RS232) simulator->flood(7);  // the stream starts off by 7 bytes
  PumpFor(0.05);
  W().link().StartTriggeredStream();
  int good = 0, bad = 0;
  const double t0 = platform::Timer();
  // The clock is tested first, so the usual end after 1.5 s does not call Stop and the link can
  // still drain the queue below. A silence of 0.5 s would stop it.
  while (platform::Timer() - t0 < 1.5 && ReceiveWithin(W().link(), 0.5)) {
    (W().link().receivedWords[0] == 0x00AA ? good : bad)++;
    if (GetParam() == RS232) platform::Sleep(2);  // frames arriving meanwhile must wait queued
  }
  // The stream is stopped and its frames counted in one call; the loop after it then collects what
  // was sent but not yet read.
  std::uint64_t sent = 0;
  simulator->withCore([&](sim::SensorCore& c) {
    c.stopStream();
    sent = c.streamFramesSent();
  });
  while (ReceiveWithin(W().link(), 0.3)) (W().link().receivedWords[0] == 0x00AA ? good : bad)++;
  // Guards the last check: with nothing sent, good >= -1 would pass. More than a second's worth is
  // required, 320 frames on serial or 2000 over TCP.
  EXPECT_GT(sent, rate);
  EXPECT_LE(bad, 1);  // at most the frame spoilt by the junk in front of it
  // The one frame allowed to be missing is the one spoilt by the junk: of 480 sent, 479 must
  // arrive good.
  EXPECT_GE(good, static_cast<int>(sent) - 1);
}

TEST_F(AppTest, StopEndsAStreamWaitWithoutAFrame) {
  Connect(TCPIP);
  // Stopped before the wait begins and with no stream running, so the receive has to notice the
  // stop by itself and return false.
  W().link().Stop();
  EXPECT_FALSE(W().link().ReceiveStreamedFrame());
}

// The TEST_P bodies above run only through this line, once for each transport; GetParam() returns
// the interface.
INSTANTIATE_TEST_SUITE_P(Transactions, AppBothTransports,
                         ::testing::Values(RS232, TCPIP), testsupport::AppTransportName);

}  // namespace
