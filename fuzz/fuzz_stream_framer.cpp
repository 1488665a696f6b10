// The stream reader on any bytes, in any pieces, at any times: nothing overruns, every call
// returns, and the loss it reports is a range (least <= most).
// Input: pieces, each a length byte, a time step byte and that many bytes.
#include <cstdint>
#include <cstdlib>

#include "link/stream_framer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sensorlink::StreamFramer framer;
  double time = 0;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t n = std::min<std::size_t>(data[at], size - at - 2);
    time += data[at + 1] * 0.0005;
    framer.Push(std::span<const std::uint8_t>(data + at + 2, n), time);
    while (framer.Next((data[at + 1] & 1) != 0)) {
    }
    if (framer.Held() > sensorlink::StreamFramer::kCapacity) std::abort();
    at += n + 2;
  }
  while (framer.Next(true)) {
  }
  framer.End();
  if (framer.Lost().least > framer.Lost().most) std::abort();
  return 0;
}
