#include "recording_session.h"

#include <algorithm>
#include <cerrno>

#include "link/sensor_link.h"

namespace recorder {

void RecordingSession::Run(const RecordRun& run, RecordingObserver& observer) {
  if (run.mode != RecordMode::Triggered) {
    Begin(run);
    ended_ = link_->MeasuringLoop(run.interval, [&] {
      Record(observer);
      return !CountReached();
    });
    Finish(observer);
    return;
  }
  if (!Start(run)) {
    Finish(observer);
    return;
  }
  while (!CountReached()) {
    const bool frame = link_->ReceiveStreamedFrame();
    NoteLostLines(file_->LinesLost(), observer);
    if (!frame) break;  // the run is over and nothing whole is left
    RecordFrame(observer);
  }
  Finish(observer);
}

bool RecordingSession::Start(const RecordRun& run) {
  Begin(run);
  // Refused while the link is busy: then the run records nothing.
  ended_ = link_->StartTriggeredStream();
  return ended_ == sensorlink::Outcome::Ok;
}

bool RecordingSession::Poll(RecordingObserver& observer) {
  if (!file_) return false;
  while (!CountReached()) {
    const sensorlink::StreamPoll got = link_->PollStreamedFrame();
    NoteLostLines(file_->LinesLost(), observer);
    if (got == sensorlink::StreamPoll::Waiting) return true;
    if (got == sensorlink::StreamPoll::Over) break;
    RecordFrame(observer);
  }
  Finish(observer);
  return false;
}

void RecordingSession::Begin(const RecordRun& run) {
  run_ = run;
  counts_ = {};
  lostSeen_ = 0;
  ended_ = sensorlink::Outcome::Ok;
  file_ = std::make_unique<RecordRunFile>(run.file);
}

void RecordingSession::Finish(RecordingObserver& observer) {
  if (run_.mode == RecordMode::Triggered) {
    // A stream that ran tells how it ended: a line that ended under it, or as asked.
    if (ended_ == sensorlink::Outcome::Ok) ended_ = link_->LastOutcome();
    link_->Stop();
    link_->EndTriggeredStream();
  }
  NoteLostLines(file_->End(), observer);
  if (run_.mode == RecordMode::Triggered) NoteFramesLost(observer);
  linkFailed_ = !CountReached() && ended_ != sensorlink::Outcome::Ok && ended_ != sensorlink::Outcome::Busy;
  file_.reset();
}

void RecordingSession::RecordOne(const std::filesystem::path& file, RecordingObserver& observer) {
  AppendLine(AppendRecordLine(file, link_->measurement), observer);
}

void RecordingSession::RecordFrame(RecordingObserver& observer) {
  NoteFramesLost(observer);
  link_->CopyMeasurementWords();
  Record(observer);
}

void RecordingSession::Record(RecordingObserver& observer) {
  observer.Measured();
  AppendLine(file_->Append(link_->measurement), observer);
  NoteLostLines(file_->LinesLost(), observer);
}

void RecordingSession::AppendLine(bool appended, RecordingObserver& observer) {
  if (appended) {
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
  observer.NotWritten(fresh, file_ ? file_->WriteError() : 0);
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
