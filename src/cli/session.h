// One run of an ovantis-cli command on one sensor: its link, what the link reported for the
// messages the command prints, and the state of standard output. Run makes one per command.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cli.h"
#include "link/sensor_link.h"

namespace cli {

class Session final : public sensorlink::LinkObserver {
 public:
  explicit Session(const Options& options);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Connects, runs the command and closes the link; returns the exit status.
  int Run();
  // The run ended because standard output is a pipe nobody reads any more.
  bool outputClosed() const { return outputClosed_; }
  // Ends the run under way: a signal, the duration over, a write error, a reader gone.
  void Stop();
  void OutputGone() {
    outputClosed_ = true;
    Stop();
  }

  // What the link reports is kept for the messages the command prints.
  void Status(const std::string& text) override { lastStatus_ = text; }
  void OpenFailureReason(const std::string& reason) override { openFailureReason_ = reason; }
  void Message(const std::string& title, const std::string& text) override;
  void TakeBaudIndex(std::uint16_t& index) override { index = newBaudIndex_; }

 private:
  bool Ending();
  bool Emit(const std::string& text);
  int Fail(int code, const std::string& what);
  // Failures as every command reports them.
  int TransactionFailed(const std::string& what);
  // Reading the sensor's sets failed: as TransactionFailed, and when that cost the RAM values not
  // written back, they are printed as get prints them, with the send that restores them.
  int SensorSetsNotRead(const Options& o, const std::string& what);
  void PrintParameters(Format format, const std::array<std::uint16_t, sensorlink::ParameterCount>& p);
  void PrintMeasurement(Format format, bool first);
  // A reader of standard output that goes away ends the command at once, not at its next line:
  // looked for ten times a second while the command watches.
  void WatchOutput();
  void StartWatchingOutput();

  int Connect(const Options& o);
  int Identify(const Options& o);
  int Get(const Options& o);
  int Send(const Options& o, const std::vector<std::uint16_t>& fileValues);
  int Measure(const Options& o);
  int Record(const Options& o);
  int Baud(const Options& o);
  int Diff(const Options& o, const std::vector<std::uint16_t>& fileValues);
  int Report(const Options& o, const std::string& link);

  const Options& o_;
  sensorlink::SensorLink link_{this};
  std::string lastStatus_;  // the latest status text the link reported
  std::string openFailureReason_;
  std::uint16_t newBaudIndex_ = 0;
  bool outputClosed_ = false;    // standard output is a pipe nobody reads any more
  bool watchingOutput_ = false;  // a command looks out for that while it waits
};

}  // namespace cli
