// Every transaction against every fault the simulated sensor can inject, on both transports:
// what the user is shown, what state survives, and that events keep flowing meanwhile.
#include <QTimer>

#include "../support/app_fixture.h"
#include "ui/window.h"

using namespace sensorlink;
using testsupport::AppTest;

namespace {

enum class Outcome { Ok, Timeout };

enum class Tx { Connect, SendEeprom, GetEeprom, Measure, ChangeBaud, Stream };

const char* Name(Tx t) {
  switch (t) {
    case Tx::Connect: return "ConnectSensor";
    case Tx::SendEeprom: return "SendParameters(EEPROM)";
    case Tx::GetEeprom: return "GetParameters(EEPROM)";
    case Tx::Measure: return "ReadMeasurement";
    case Tx::ChangeBaud: return "ChangeBaudRate";
    case Tx::Stream: return "ReceiveStreamedFrame";
  }
  return "";
}

// Reply faults do not touch the frames the sensor streams on its own: only a mute sensor stops them.
struct Fault {
  const char* name;
  std::function<void(testsupport::AppTest&, sim::Simulator&)> inject;
  // The expected outcome of a transaction over a transport.
  std::function<Outcome(Tx, bool serial)> expect;
};

const Fault kFaults[] = {
    {"mute", [](auto&, sim::Simulator& s) { s.command("mute on"); },
     [](Tx, bool) { return Outcome::Timeout; }},
    {"short", [](auto&, sim::Simulator& s) { s.command("short 20"); },
     [](Tx t, bool) { return t == Tx::Stream ? Outcome::Ok : Outcome::Timeout; }},
    {"pieces", [](auto&, sim::Simulator& s) { s.command("pieces 4 30"); },
     [](Tx, bool) { return Outcome::Ok; }},
    {"delay", [](auto&, sim::Simulator& s) { s.command("delay 300"); },
     [](Tx, bool) { return Outcome::Ok; }},
    {"extra bytes", [](auto&, sim::Simulator& s) { s.command("extra 4"); },
     // The reply is whole; the surplus behind it is not taken for the next reply.
     [](Tx, bool) { return Outcome::Ok; }},
    // A reply whose header is not 0x00AA and the request's command is nobody's reply.
    {"wrong start", [](auto&, sim::Simulator& s) { s.command("wrongstart on"); },
     [](Tx t, bool) { return t == Tx::Stream ? Outcome::Ok : Outcome::Timeout; }},
    {"wrong echo", [](auto&, sim::Simulator& s) { s.command("wrongecho on"); },
     [](Tx t, bool) { return t == Tx::Stream ? Outcome::Ok : Outcome::Timeout; }},
    {"clamp", [](auto&, sim::Simulator& s) { s.command("clamp 0 10"); },
     [](Tx t, bool) { return t == Tx::SendEeprom ? Outcome::Timeout : Outcome::Ok; }},
    {"disconnect", [](auto&, sim::Simulator& s) { s.command("dropnext on"); },
     [](Tx, bool) { return Outcome::Timeout; }},
    {"flood", [](testsupport::AppTest& test, sim::Simulator& s) {
       s.flood(5000);
       test.PumpFor(0.2);  // the junk arrives before the transaction starts
     },
     [](Tx, bool) { return Outcome::Ok; }},
};

class FaultMatrix : public AppTest,
                    public ::testing::WithParamInterface<std::tuple<int, std::uint16_t>> {};

TEST_P(FaultMatrix, OutcomeFollowsTheFailureTable) {
  const Fault& fault = kFaults[std::get<0>(GetParam())];
  const std::uint16_t interface = std::get<1>(GetParam());
  const bool serial = interface == RS232;
  for (Tx tx : {Tx::Connect, Tx::SendEeprom, Tx::GetEeprom, Tx::Measure, Tx::ChangeBaud, Tx::Stream}) {
    if (tx == Tx::ChangeBaud && !serial) continue;
    if (tx == Tx::Stream && std::string(fault.name) == "disconnect") continue;  // nothing is requested
    SCOPED_TRACE(std::string(Name(tx)) + " with " + fault.name);
    simulator->command("reset");
    // A reply that is not coming is given up sooner than the program's 3 s: every faulty reply
    // here either comes within 0.3 s or never.
    W().link().replyTimeout = W().link().identifyTcpReplyTimeout = 1.0;
    ChooseInterface(interface);
    if (tx != Tx::Connect) Connect(interface);
    W().ShowPage(ui::PAGE_PARAMETERS);
    ShowStatusBefore();
    platform::SetCtrlVal(W().panels.parap, ui::PARAP_POWER, 500);  // above the clamp
    const auto parametersBefore = W().link().parameters;
    fault.inject(*this, *simulator);

    // Events keep flowing while the transaction waits.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    const double t0 = platform::Timer();
    bool accepted = true;
    switch (tx) {
      case Tx::Connect: W().link().ConnectSensor(); break;
      case Tx::SendEeprom: W().link().transferTarget = TARGET_EEPROM; W().link().SendParameters(); break;
      case Tx::GetEeprom: W().link().transferTarget = TARGET_EEPROM; W().link().GetParameters(); break;
      case Tx::Measure: accepted = W().link().ReadMeasurement() == sensorlink::Outcome::Ok; break;
      case Tx::ChangeBaud:
        platform::SetCtrlVal(W().panels.interfacep, ui::INTERFACEP_BAUD, 3);
        W().link().ChangeBaudRate();
        break;
      case Tx::Stream: {
        simulator->command("rate 200");
        W().link().StartTriggeredStream();
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [this] { W().link().Stop(); });
        stop.start(1000);
        accepted = false;  // as the recorder does: frames with a wrong start word are dropped
        while (!accepted && W().link().Running())
          accepted = W().link().ReceiveStreamedFrame() && W().link().receivedWords[0] == ReplyStartWord;
        simulator->command("stream off");
        break;
      }
    }
    const double elapsed = platform::Timer() - t0;
    tick.stop();
    W().link().transferTarget = TARGET_RAM;
    if (elapsed > 0.2) {
      EXPECT_GT(ticks, 0) << "no events while waiting";
    }

    const Outcome expected = fault.expect(tx, serial);
    const std::string status = Status(W().panels.datap, ui::DATAP_STATUS);
    switch (expected) {
      case Outcome::Ok:
        EXPECT_NE(status, "TIMEOUT");
        EXPECT_FALSE(ConnectionPageShown() && tx != Tx::Connect);
        if (tx == Tx::Measure || tx == Tx::Stream) {
          EXPECT_TRUE(accepted);
        } else {
          EXPECT_EQ(W().link().LastOutcome(), sensorlink::Outcome::Ok);
        }
        break;
      case Outcome::Timeout:
        if (tx == Tx::Stream) {
          EXPECT_FALSE(accepted);  // no frame, no message: the wait ends only by the RunFlag
          EXPECT_NE(status, "TIMEOUT");
        } else {
          EXPECT_EQ(status, "TIMEOUT");
          EXPECT_EQ(Status(W().panels.interfacep, ui::INTERFACEP_STATUS), "TIMEOUT");
          EXPECT_TRUE(ConnectionPageShown());
          EXPECT_FALSE(W().link().Running());
          EXPECT_EQ(Dimmed(W().panels.interfacep, ui::INTERFACEP_ACCEPT), 1);
          if (tx == Tx::Measure) {
            EXPECT_FALSE(accepted);
          }
          if (tx != Tx::SendEeprom) {
            EXPECT_NE(W().link().LastOutcome(), sensorlink::Outcome::Ok);
          }
          if (tx == Tx::Connect || tx == Tx::GetEeprom) {
            EXPECT_EQ(W().link().parameters, parametersBefore);
          }
        }
        break;
    }
    platform::TakePopupLog();
    if (W().link().tcpConnected) platform::DisconnectFromTCPServer(W().link().tcpHandle);
    W().link().tcpConnected = 0;
  }
}

std::string MatrixName(const ::testing::TestParamInfo<std::tuple<int, std::uint16_t>>& info) {
  std::string name = kFaults[std::get<0>(info.param)].name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name + (std::get<1>(info.param) == RS232 ? "_Serial" : "_Tcp");
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultMatrix,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kFaults))),
                                            ::testing::Values(RS232, TCPIP)),
                         MatrixName);

}  // namespace
