// One recording session for the window's recorder page and ovantis-cli alike: the recording modes,
// when a run ends and what it counts. A front end describes the run, shows what the session tells
// its observer, and reads the counts at the end.
#pragma once

#include <filesystem>
#include <memory>

#include "link/sensor_link.h"
#include "record_file.h"

namespace recorder {

enum class RecordMode {
  Timed,       // a measurement every interval until `count` records are taken
  Continuous,  // a measurement every interval until stopped
  Triggered,   // every frame the sensor streams on its trigger, until stopped or `count` records
};

struct RecordRun {
  RecordMode mode = RecordMode::Timed;
  double interval = 0;      // seconds from one request to the next (Timed, Continuous)
  unsigned long count = 0;  // records after which the run ends by itself (Timed, Triggered); 0: never
  std::filesystem::path file;
};

// A record is a measurement the run took and made a line of: the count of a counted run is in
// records taken, whether or not each line reached the file, so a run lasts as long as it said it
// would; the lines that did not reach the file are counted and reported, never taken for written.
struct RecordCounts {
  unsigned long written = 0;     // lines in the file
  unsigned long notWritten = 0;  // lines taken that did not reach it
  sensorlink::FrameLoss framesLost;  // streamed frames lost on the line: for certain, and at most
  unsigned long taken() const { return written + notWritten; }
};

// What a front end shows as a run goes on.
class RecordingObserver {
 public:
  virtual ~RecordingObserver() = default;
  // A measurement fresh from the sensor is in the MeasurementBlock; its line comes next.
  virtual void Measured() {}
  // `lines` lines did not reach the file; `error` is the system's error number (0 when none was
  // given, as for a write cut short). Progress follows.
  virtual void NotWritten(unsigned long /*lines*/, int /*error*/) {}
  // The counts changed: a line was written, lines were lost, frames were lost.
  virtual void Progress(const RecordCounts& /*counts*/) {}
};

class RecordingSession {
 public:
  // Records what `link` measures; the link must outlive the session.
  explicit RecordingSession(sensorlink::SensorLink& link) : link_(&link) {}

  // Records until the run ends; the record file stays open for the run and is closed at its end,
  // when every line is in it or counted as not written.
  void Run(const RecordRun& run, RecordingObserver& observer);
  // A triggered run driven by a loop that serves several links: Start, then Poll each time the
  // events have run, until Poll returns false (the run is over and its file closed). False when
  // the link was busy: nothing was started and Poll returns false at once.
  bool Start(const RecordRun& run);
  // Records every frame that has arrived; false once the run is over: stopped (the link's RunFlag
  // cleared) and drained, its count reached, or the link ended.
  bool Poll(RecordingObserver& observer);
  // A manual record: the MeasurementBlock as it stands, to `file` at once. Manual records add up
  // in the counts until the next run or a fresh session.
  void RecordOne(const std::filesystem::path& file, RecordingObserver& observer);

  const RecordCounts& counts() const { return counts_; }
  // The last run ended because a request went unanswered or the line ended under the stream.
  bool linkFailed() const { return linkFailed_; }

 private:
  void Begin(const RecordRun& run);
  void Finish(RecordingObserver& observer);
  void RecordFrame(RecordingObserver& observer);
  void Record(RecordingObserver& observer);
  void AppendLine(bool appended, RecordingObserver& observer);
  void NoteLostLines(long lost, RecordingObserver& observer);
  void NoteFramesLost(RecordingObserver& observer);
  bool CountReached() const;

  sensorlink::SensorLink* link_;
  RecordRun run_;
  RecordCounts counts_;
  bool linkFailed_ = false;
  sensorlink::Outcome ended_ = sensorlink::Outcome::Ok;  // how the link's part of the run ended
  unsigned long lostSeen_ = 0;  // lines of the run's failed writes already taken off `written`
  std::unique_ptr<RecordRunFile> file_;  // the file of the run under way
};

}  // namespace recorder
