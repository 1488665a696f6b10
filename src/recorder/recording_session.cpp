#include "recording_session.h"

#include <algorithm>
#include <cerrno>

#include "link/sensor_link.h"
#include "record_file.h"

namespace recorder {

void RecordingSession::Run(const RecordRun& run, RecordingObserver& observer) {
  auto& link = *link_;
  run_ = run;
  counts_ = {};
  lostSeen_ = 0;
  state.recordPath = run.file;
  // The FailureHandler clears it: so a run tells a link that failed from a stop.
  link.transactionOk = 1;
  BeginRecordRun();
  if (run.mode == RecordMode::Triggered) {
    // Refused while the link is busy: then the run records nothing.
    const bool started = link.StartTriggeredStream();
    link.runFlag = started ? 1 : 0;
    while (started && !CountReached()) {
      const bool frame = link.ReceiveStreamedFrame();
      NoteLostLines(RecordLinesLost(), observer);
      if (!frame) break;  // the run is over and nothing whole is left
      NoteFramesLost(observer);
      link.CopyMeasurementWords();
      Record(observer);
    }
    link.runFlag = 0;
    link.EndTriggeredStream();
  } else {
    link.MeasuringLoop(run.interval, [&] {
      Record(observer);
      return !CountReached();
    });
  }
  NoteLostLines(EndRecordRun(), observer);
  if (run.mode == RecordMode::Triggered) NoteFramesLost(observer);
  linkFailed_ = !CountReached() && link.transactionOk == 0;
}

void RecordingSession::RecordOne(const std::filesystem::path& file, RecordingObserver& observer) {
  state.recordPath = file;
  AppendLine(observer);
}

void RecordingSession::Record(RecordingObserver& observer) {
  observer.Measured();
  AppendLine(observer);
  NoteLostLines(RecordLinesLost(), observer);
}

void RecordingSession::AppendLine(RecordingObserver& observer) {
  if (AppendRecordLine(link_->measurement)) {
    ++counts_.written;
  } else {
    ++counts_.notWritten;
    observer.NotWritten(1, errno);
  }
  observer.Progress(counts_);
}

// Lines go out in batches: the lines of a batch that a failed write cut off (`lost` of the run so
// far) are taken off the lines written.
void RecordingSession::NoteLostLines(long lost, RecordingObserver& observer) {
  const auto all = static_cast<unsigned long>(lost);
  if (all <= lostSeen_) return;
  const unsigned long fresh = all - lostSeen_;
  lostSeen_ = all;
  counts_.written -= std::min(fresh, counts_.written);
  counts_.notWritten += fresh;
  observer.NotWritten(fresh, RecordWriteError());
  observer.Progress(counts_);
}

// The one reader of the stream's loss count.
void RecordingSession::NoteFramesLost(RecordingObserver& observer) {
  const sensorlink::FrameLoss lost = link_->StreamFramesLost();
  if (lost.least == counts_.framesLost.least && lost.most == counts_.framesLost.most) return;
  counts_.framesLost = lost;
  observer.Progress(counts_);
}

bool RecordingSession::CountReached() const {
  return run_.mode != RecordMode::Continuous && run_.count > 0 && counts_.taken() >= run_.count;
}

}  // namespace recorder
