// A fresh simulated sensor and program directory for each test of ovantis-cli as a child process,
// with the link options that reach the sensor and a look at its RAM, EEPROM and faults.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cli_process.h"
#include "sim_start.h"
#include "simulator.h"
#include "temp_dir.h"

namespace testsupport {

// One line of a record file.
inline const std::regex kRecordLine(R"(\d\d-\d\d-\d{4}\t\d\d:\d\d:\d\d\t\d+\t\d+\r)");

class CliSensor : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator = StartSimulator();
    ASSERT_NE(simulator, nullptr);
  }

  std::vector<std::string> Tcp() const { return {"--tcp", "127.0.0.1:" + std::to_string(simulator->tcpPort())}; }
  std::vector<std::string> Serial() const { return {"--device", simulator->ptyPath(), "--baud", "115200"}; }

  // ovantis-cli with the link and then the arguments, to its end.
  CliResult Run(std::vector<std::string> link, const std::vector<std::string>& args) {
    link.insert(link.end(), args.begin(), args.end());
    return Finish(Start(link, dir), dir);
  }

  void Faults(const std::function<void(sim::Faults&)>& change) {
    simulator->withCore([&](sim::SensorCore& core) { change(core.faults); });
  }
  std::array<std::uint16_t, 16> Ram() {
    std::array<std::uint16_t, 16> words{};
    simulator->withCore([&](sim::SensorCore& core) { words = core.ram.words; });
    return words;
  }
  std::array<std::uint16_t, 16> Eeprom() {
    std::array<std::uint16_t, 16> words{};
    simulator->withCore([&](sim::SensorCore& core) { words = core.eeprom.words; });
    return words;
  }

  TempDir dir;
  std::unique_ptr<sim::Simulator> simulator;
};

}  // namespace testsupport
