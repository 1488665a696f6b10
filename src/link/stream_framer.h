// The triggered stream's reader: bytes as they come off the line, each push with the time the
// reader took it, in; whole frames and an honest count of the frames lost out. It knows nothing
// of ports, sockets or the event loop, so every rule here can be driven byte by byte in a test.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace sensorlink {

// Frames of a run that were not recorded. `least` the bytes prove (pieces of frames passed over);
// `most` is the most the line can have lost. Where the bytes cannot tell (noise in place of frames
// that left no piece of one, on a stream without a steady pace) the two differ.
struct FrameLoss {
  long least = 0;
  long most = 0;
};

class StreamFramer {
 public:
  static constexpr int kFrameBytes = 36;
  static constexpr int kCapacity = 1024;
  using Frame = std::array<std::uint8_t, kFrameBytes>;

  // How many more bytes Push takes now.
  int Room() const { return kCapacity - Held(); }
  int Held() const { return end_ - begin_; }
  // Bytes the reader took off the line at `arrived` (seconds of a steady clock, never earlier than
  // a previous push); at most Room() of them are kept.
  void Push(std::span<const std::uint8_t> bytes, double arrived);
  // The next whole frame, when the held bytes make one. `ending`: nothing more will arrive, so
  // what is held is judged as a line gone quiet. A look that finds no byte pushed since the last
  // look also judges the line quiet.
  std::optional<Frame> Next(bool ending);
  // The run is over: what is held is no whole frame and is passed over, and the loss is final.
  void End();
  FrameLoss Lost() const;
  long FramesTaken() const { return taken_; }

 private:
  // Reading frames out of the held bytes.
  std::uint8_t At(int at) const { return bytes_[static_cast<std::size_t>(begin_ + at)]; }
  bool ShapeKnown() const { return taken_ > 0; }
  int SharedBits(int n) const;
  int Misfit(int at, int n) const;
  bool Fits(int at, int n) const;
  bool FrameCouldStart(int at) const;
  bool Confirmed(int at, bool quiet) const;
  enum class Verdict { Take, Wait, Yield };
  Verdict Contest(bool quiet, int& better) const;
  bool Settle(bool quiet);
  void Skip(int count);
  Frame Take();

  // Counting what was lost.
  bool Pace(double& period, double& slack) const;
  double GridTimeOfLast(double period) const;
  void CountStretch(bool frameFollows, double until);
  void Bound(double time);
  void CloseGroup();

  std::array<std::uint8_t, kCapacity> bytes_{};
  std::array<double, kCapacity> times_{};  // when each held byte was taken off the line
  int begin_ = 0, end_ = 0;
  bool fresh_ = false;  // bytes were pushed since the last look

  bool inStep_ = true;  // a frame is expected at the front: the sensor begins with a whole frame
  Frame shape_{};       // the run's first frame...
  Frame shapeFixed_{};  // ...and the bits every frame so far shared
  std::array<int, kFrameBytes + 1> sharedBits_{};  // how many of those lie in the first n bytes
  long taken_ = 0;

  // Bytes passed over since the last frame taken, and the pieces of frames among them.
  long skipped_ = 0;
  long pieces_ = 0;
  int pieceReach_ = 0;  // bytes still within the last such piece's frame
  double skipEnd_ = 0;  // when the last of them was taken off the line

  // The latest frames (when each was taken, and the fewest frames that can have been sent up to
  // it), and the latest gaps between frames taken with nothing passed over between them.
  struct Recent {
    double time;
    long slot;
  };
  std::array<Recent, 16> recent_{};
  std::array<double, 32> gaps_{};
  long gapCount_ = 0;
  long certain_ = 0;  // frames proven lost so far

  // Stretches of bytes passed over between frames, a few frames apart, counted together: their
  // losses are bounded jointly by the pace from the frame before the first of them, so frames that
  // reached the reader late across several stretches cost nothing once one comes on time again.
  struct Group {
    bool open = false;
    double period = 0;
    double slack = 0;
    double gridTime = 0;  // the earliest the frame before the first stretch can have been sent
    long framesSince = 0;  // frames taken after that frame
    long sinceStretch = 0;  // frames taken after the latest stretch
    long least = 0;
    long most = 0;
  };
  Group group_;
  FrameLoss closed_;
};

}  // namespace sensorlink
