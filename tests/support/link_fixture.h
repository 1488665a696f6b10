// A simulated sensor on TCP and on a pty, a link of the test's own, and an observer that keeps what
// the link reports: the two status texts and the messages.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/link_observer.h"
#include "link/sensor_link.h"
#include "platform/runtime/pump.h"
#include "platform/runtime/services.h"
#include "platform/transport/serial.h"
#include "platform/transport/tcp.h"
#include "simulator.h"
#include "sim_start.h"
#include "temp_dir.h"

namespace testsupport {

// Serial tests reach the simulator's pty through this COM number.
constexpr int kSimComPort = 5;

// Keeps what a link reports, as the window's status fields and message boxes would show it: every
// status text in both fields, a connection-page text in that page's field only.
class RecordingObserver final : public sensorlink::LinkObserver {
 public:
  struct MessageRecord {
    std::string title, text;
  };

  void Status(const std::string& text) override { dataStatus = interfaceStatus = text; }
  void ConnectionStatus(const std::string& text) override { interfaceStatus = text; }
  void Message(const std::string& title, const std::string& text) override { messages.push_back({title, text}); }

  // The messages since the last call.
  std::vector<MessageRecord> TakeMessages() { return std::exchange(messages, {}); }

  std::string dataStatus, interfaceStatus;
  std::vector<MessageRecord> messages;
};

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator = testsupport::StartSimulator();
    ASSERT_NE(simulator, nullptr);
    platform::SetComDeviceOverride(kSimComPort, simulator->ptyPath());

    auto& s = link.settings;
    s.comPort = kSimComPort;
    s.baudIndex = 4;
    s.serverName = "127.0.0.1";
    s.tcpPort = simulator->tcpPort();
    s.tcpPortText = std::to_string(s.tcpPort);
  }

  void TearDown() override {
    link.Disconnect();
    platform::CloseCom(kSimComPort);
    platform::SetComDeviceOverride(kSimComPort, {});
    simulator.reset();
  }

  // Opens the link of the given interface; returns LinkOpenResult.
  int Open(std::uint16_t interface) {
    link.settings.interface = interface;
    if (interface == sensorlink::RS232)
      link.OpenSerialLink();
    else
      link.OpenTcpLink();
    return link.linkOpenResult;
  }

  void Faults(const std::function<void(sim::Faults&)>& change) {
    simulator->withCore([&](sim::SensorCore& core) { change(core.faults); });
  }

  std::string DataStatus() const { return observer.dataStatus; }
  std::string InterfaceStatus() const { return observer.interfaceStatus; }

  // Pumps events for a while (lets late bytes arrive).
  static void PumpFor(double seconds) {
    const double t0 = platform::Timer();
    while (platform::Timer() - t0 < seconds) platform::ProcessSystemEvents();
  }

  std::unique_ptr<sim::Simulator> simulator;
  RecordingObserver observer;
  sensorlink::SensorLink link{&observer};
};

// Runs a test body once per transport.
class BothTransports : public LinkTest, public ::testing::WithParamInterface<std::uint16_t> {};

inline std::string TransportName(const ::testing::TestParamInfo<std::uint16_t>& info) {
  return info.param == sensorlink::RS232 ? "Serial" : "Tcp";
}

}  // namespace testsupport
