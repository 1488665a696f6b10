/*
 * Runs the simulated sensor on a thread of its own, serving one loopback TCP client and a pty.
 * Each turn of run() waits in poll, cuts incoming bytes into requests for core_, queues replies
 * and stream frames by the time they are due, and lets flushQueue write what is due. Calls from
 * other threads take mutex_, change the core or leave a pending order, and write to the wake pipe
 * so that poll returns early. The helpers that read, schedule, flush, record or close take no lock
 * themselves: run() holds the mutex around them. stop() joins the thread before it closes the
 * descriptors.
 */
#include "simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <utility>

namespace sim {
namespace {

constexpr std::size_t kMaxQueuedBytes = 64 * 1024;  // what a line with no listener can hold
constexpr std::size_t kMaxLogEntries = 200000;

// Non-blocking, and not inherited by programs started meanwhile: a test's child holding the
// pty's master open would keep its device from going away.
void SetNonBlocking(int fd) {
  // The loops that read until nothing is left depend on this: on a blocking descriptor their last
  // read would hang the sensor's thread with the mutex held. Reading the flags first keeps those
  // already set.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

std::string Hex(const Bytes& b) {
  std::ostringstream out;
  // The width applies to one output only and is set again for each byte; the int() makes a number
  // of what would print as a character. Bytes 00 AA come out as "00 aa".
  for (std::size_t i = 0; i < b.size(); ++i)
    out << (i ? " " : "") << std::hex << std::setw(2) << std::setfill('0') << int(b[i]);
  return out.str();
}

}  // namespace

Simulator::Simulator(Options options) : options_(std::move(options)) {}

Simulator::~Simulator() { stop(); }

// Taken from the steady clock, so setting the system time neither delays nor hurries what is
// queued.
double Simulator::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// A failed start leaves what it opened to stop(), which finds running_ false, skips the join and
// closes the descriptors.
bool Simulator::start(std::string& error) {
  if (pipe(wakePipe_) != 0) return error = "pipe failed", false;
  SetNonBlocking(wakePipe_[0]);
  SetNonBlocking(wakePipe_[1]);

  if (options_.tcpPort >= 0) {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // Lets a restarted sensor take the same port while connections of the last run are still
    // winding down.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(options_.tcpPort));
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 4) != 0)
      return error = "cannot listen on 127.0.0.1:" + std::to_string(options_.tcpPort), false;
    socklen_t len = sizeof addr;
    // With port 0 the system picks one, and this is how the number is learned.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    tcpPort_ = ntohs(addr.sin_port);
    SetNonBlocking(listenFd_);
  }

  if (options_.pty) {
    pty_.fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (pty_.fd < 0 || grantpt(pty_.fd) != 0 || unlockpt(pty_.fd) != 0)
      return error = "cannot open a pty", false;
    // The pty was opened non-blocking already; this call adds close-on-exec.
    SetNonBlocking(pty_.fd);
    ptySlave_ = ptsname(pty_.fd);
    // Holding the slave open keeps the master readable while no program has the port open.
    ptyHeldSlave_ = open(ptySlave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    tcgetattr(ptyHeldSlave_, &t);
    // Without raw mode the terminal layer would echo the sensor's bytes back to it and treat some
    // values as control characters, which breaks binary frames.
    cfmakeraw(&t);
    tcsetattr(ptyHeldSlave_, TCSANOW, &t);
    if (!options_.ptyLink.empty()) {
      // symlink fails on a name that exists, such as a link left by an earlier run.
      unlink(options_.ptyLink.c_str());
      if (symlink(ptySlave_.c_str(), options_.ptyLink.c_str()) != 0)
        return error = "cannot link " + options_.ptyLink, false;
    }
  }
  if (!options_.logFile.empty()) {
    logFile_.open(options_.logFile, std::ios::app);
    if (!logFile_) return error = "cannot write " + options_.logFile, false;
  }
  // Set before the thread starts, or run() could find it false and return at once.
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

void Simulator::stop() {
  // The exchange lets only one caller join. Waking the thread spares the rest of a poll wait of up
  // to 100 ms.
  if (running_.exchange(false)) {
    wake();
    thread_.join();
  }
  // Closed after the join, since the thread uses these descriptors until then. Each is set to -1
  // so that a second stop() cannot close a number the system has since given to something else.
  for (int* fd : {&listenFd_, &tcp_.fd, &pty_.fd, &ptyHeldSlave_, &wakePipe_[0], &wakePipe_[1]})
    if (*fd >= 0) close(std::exchange(*fd, -1));
  if (options_.pty && !options_.ptyLink.empty()) unlink(options_.ptyLink.c_str());
}

void Simulator::wake() {
  const char c = 1;
  // The result does not matter: if the pipe is full, a wake-up is already waiting in it.
  [[maybe_unused]] const ssize_t n = write(wakePipe_[1], &c, 1);
}

std::vector<int> Simulator::descriptors() {
  std::lock_guard lock(mutex_);
  std::vector<int> fds;
  for (int fd : {wakePipe_[0], wakePipe_[1], listenFd_, tcp_.fd, pty_.fd, ptyHeldSlave_})
    if (fd >= 0) fds.push_back(fd);
  return fds;
}

// fn runs on the caller's thread with the mutex held, so the sensor stands still meanwhile and fn
// should be short. The wake comes after the lock is released and makes run() work out its timeout
// again, for instance after a rate change.
void Simulator::withCore(const std::function<void(SensorCore&)>& fn) {
  {
    std::lock_guard lock(mutex_);
    fn(core_);
  }
  wake();
}

// Both act on the sensor's thread, after it has accepted any connection already made.
void Simulator::flood(int count) {
  {
    std::lock_guard lock(mutex_);
    // Calls made before the thread gets to them add up to one burst.
    pendingFlood_ += std::max(0, count);
  }
  wake();
}

void Simulator::dropClient() {
  {
    std::lock_guard lock(mutex_);
    pendingDrop_ = true;
  }
  wake();
}

std::vector<LogEntry> Simulator::log() {
  std::lock_guard lock(mutex_);
  return log_;
}

void Simulator::clearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

std::uint64_t Simulator::requestCount(std::uint16_t command) {
  std::lock_guard lock(mutex_);
  // These counts are kept apart from the log, so clearLog and the trimming in record() leave them
  // alone.
  auto it = requestCounts_.find(command);
  return it == requestCounts_.end() ? 0 : it->second;
}

std::vector<std::uint16_t> Simulator::commandsReceived() {
  std::lock_guard lock(mutex_);
  std::vector<std::uint16_t> out;
  // Read from the memory log, so the list starts at the last clearLog or trim and is empty when
  // memoryLog is off. Bytes 2 and 3 are the command word.
  for (const auto& e : log_)
    if (e.received && e.bytes.size() >= 4)
      out.push_back(static_cast<std::uint16_t>(e.bytes[2] << 8 | e.bytes[3]));
  return out;
}

void Simulator::record(bool received, const Bytes& bytes) {
  const double t = now();
  if (received && bytes.size() >= 4) ++requestCounts_[static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3])];
  if (options_.memoryLog) {
    // Erasing at the front moves everything behind it, so half goes at once: at 200000 entries the
    // oldest 100000 are dropped, not one for each new entry.
    if (log_.size() >= kMaxLogEntries) log_.erase(log_.begin(), log_.begin() + kMaxLogEntries / 2);
    log_.push_back({t, std::chrono::system_clock::now(), received, bytes});
  }
  if (logFile_.is_open()) {
    logFile_ << std::fixed << std::setprecision(6) << t << (received ? " RX " : " TX ") << Hex(bytes)
        << std::endl;  // a reader of the log sees each frame at once
  }
}

void Simulator::schedule(Channel& ch, Bytes bytes, bool disconnect, double at) {
  // With 65520 bytes waiting, a 36-byte frame would pass the limit of 65536 and is dropped whole.
  // A disconnect takes no room and is always queued.
  if (!disconnect && ch.queuedBytes + bytes.size() > kMaxQueuedBytes) return;  // line overrun
  ch.queuedBytes += bytes.size();
  // Kept in order of time due, equal times in order of scheduling: almost always at the end.
  const auto place = std::upper_bound(ch.queue.begin(), ch.queue.end(), at,
                                     [](double due, const Outgoing& o) { return due < o.due; });
  ch.queue.insert(place, {at, std::move(bytes), disconnect});
}

void Simulator::closeClient() {
  if (tcp_.fd >= 0) {
    close(std::exchange(tcp_.fd, -1));
    if (logFile_.is_open()) logFile_ << std::fixed << std::setprecision(6) << now() << " CLOSED" << std::endl;
  }
  // Emptied even when no client was open. Half a request from the old client would otherwise be
  // joined to the first bytes of the next one and shift every request after it.
  tcp_.received.clear();
  tcp_.queue.clear();
  tcp_.queuedBytes = 0;
  // A stream running on the pty goes on when the TCP client leaves.
  if (streamOnTcp_) core_.stopStream();
}

void Simulator::hangUpPty() {
  // Closing the master is what the program on the other side sees as a hang-up. The pty is opened
  // in start() alone, so the port stays gone after this.
  for (int* fd : {&pty_.fd, &ptyHeldSlave_})
    if (*fd >= 0) close(std::exchange(*fd, -1));
  pty_.received.clear();
  pty_.queue.clear();
  pty_.queuedBytes = 0;
  core_.stopStream();
  if (logFile_.is_open()) logFile_ << std::fixed << std::setprecision(6) << now() << " HUNG UP" << std::endl;
}

void Simulator::readFrom(Channel& ch, bool isTcp) {
  std::uint8_t buf[4096];
  while (true) {
    const ssize_t n = read(ch.fd, buf, sizeof buf);
    if (n > 0) {
      ch.received.insert(ch.received.end(), buf, buf + n);
      continue;
    }
    if (n == 0 && isTcp) closeClient();  // the program dropped the connection
    break;
  }
  // closeClient has emptied the buffer and the queue, so there is nothing left to answer.
  if (ch.fd < 0) return;
  // Requests are cut by length alone, with no search for a start word: 80 bytes make two requests
  // and leave 8 waiting for the rest of a third.
  while (ch.received.size() >= kFrameBytes) {
    Bytes request(ch.received.begin(), ch.received.begin() + kFrameBytes);
    ch.received.erase(ch.received.begin(), ch.received.begin() + kFrameBytes);
    record(true, request);
    const double t = now();
    Reply reply = core_.handleRequest(request, t);
    // The stream goes out on the line that asked for it with command 50.
    if (request[2] == 0 && request[3] == 50 && core_.streaming()) streamOnTcp_ = isTcp;
    if (reply.disconnect) {
      // On the pty this fault only leaves the request unanswered.
      if (isTcp) schedule(ch, {}, true, t);
      continue;
    }
    if (reply.bytes.empty()) continue;
    double at = t + reply.delayMs / 1000.0;
    // The reply is not empty here, so the upper bound is at least 1; the default of 0 pieces
    // becomes one.
    const int pieces = std::clamp(reply.pieces, 1, static_cast<int>(reply.bytes.size()));
    const std::size_t size = reply.bytes.size();
    for (int i = 0; i < pieces; ++i) {
      // Cutting by multiples loses no byte to rounding: 36 bytes in 5 pieces end at 7, 14, 21, 28
      // and 36.
      const std::size_t from = size * i / pieces, to = size * (i + 1) / pieces;
      schedule(ch, Bytes(reply.bytes.begin() + from, reply.bytes.begin() + to), false, at);
      at += reply.pieceDelayMs / 1000.0;
    }
    // By now `at` is one piece delay past the last piece. With no delay the times are equal, and
    // the order of scheduling still puts the drop last.
    if (reply.dropAfter && isTcp) schedule(ch, {}, true, at);
  }
}

void Simulator::flushQueue(Channel& ch, bool isTcp) {
  constexpr std::size_t kBatchBytes = 16 * 1024;
  const double t = now();
  Bytes batch;
  while (ch.fd >= 0 && !ch.queue.empty() && ch.queue.front().due <= t) {
    if (ch.queue.front().disconnect) {
      if (isTcp)
        closeClient();
      else
        hangUpPty();
      return;
    }
    // Everything due goes out in one write: a fast stream costs a write per batch, not per frame.
    batch.clear();
    // Stops short of a queued disconnect, so the bytes before it are written first and the drop is
    // handled on a later pass. The size is tested before an item is added, so a batch can exceed
    // the limit by part of its last item.
    for (auto it = ch.queue.begin();
         it != ch.queue.end() && it->due <= t && !it->disconnect && batch.size() < kBatchBytes; ++it)
      batch.insert(batch.end(), it->bytes.begin(), it->bytes.end());
    // A client that went away must not end the sensor by SIGPIPE.
    const ssize_t n = isTcp ? send(ch.fd, batch.data(), batch.size(), MSG_NOSIGNAL)
                            : write(ch.fd, batch.data(), batch.size());
    if (n < 0) {
      if (errno == EAGAIN) return;  // the reader is behind; try again later
      if (isTcp) closeClient();
      return;
    }
    // Each frame is logged as it went out, a frame cut short by a full line with the part sent.
    std::size_t sent = static_cast<std::size_t>(n);
    ch.queuedBytes -= sent;
    // If 50 bytes of two 36-byte frames went out, the first is logged and removed, 14 bytes of the
    // second are logged, and its other 22 stay at the front for the next write.
    while (sent > 0) {
      Outgoing& out = ch.queue.front();
      const std::size_t part = std::min(sent, out.bytes.size());
      record(false, Bytes(out.bytes.begin(), out.bytes.begin() + static_cast<std::ptrdiff_t>(part)));
      sent -= part;
      out.bytes.erase(out.bytes.begin(), out.bytes.begin() + static_cast<std::ptrdiff_t>(part));
      if (!out.bytes.empty()) return;
      ch.queue.pop_front();
    }
    // A short write means the line is full; another try now would only fail.
    if (static_cast<std::size_t>(n) < batch.size()) return;
  }
}

void Simulator::run() {
  while (running_) {
    int timeoutMs = 100;
    std::vector<pollfd> fds;
    {
      std::lock_guard lock(mutex_);
      const double t = now();
      auto until = [&](double due) {
        // Rounded up, so that poll does not return just before the time and spin: 2.3 ms becomes
        // 3. What is overdue gives 0.
        timeoutMs = std::min(timeoutMs, std::max(0, static_cast<int>((due - t) * 1000.0 + 0.999)));
      };
      if (core_.streaming()) until(core_.nextStreamTime());
      for (Channel* ch : {&tcp_, &pty_})
        if (ch->fd >= 0 && !ch->queue.empty()) until(ch->queue.front().due);
      fds.push_back({wakePipe_[0], POLLIN, 0});
      if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
      for (Channel* ch : {&tcp_, &pty_})
        if (ch->fd >= 0) {
          short events = POLLIN;
          // Asked for only when something is due. An idle line is nearly always writable, and poll
          // would return at once each time.
          if (!ch->queue.empty() && ch->queue.front().due <= t) events |= POLLOUT;
          fds.push_back({ch->fd, events, 0});
        }
    }
    // Waits without the mutex so that other threads can get in. The results are not looked at:
    // every descriptor is simply tried, and an idle one fails at once because it is non-blocking.
    poll(fds.data(), fds.size(), timeoutMs);

    std::lock_guard lock(mutex_);
    char drain[64];
    // Emptied completely, since one byte left behind would end every later poll immediately.
    while (read(wakePipe_[0], drain, sizeof drain) > 0) {
    }
    if (listenFd_ >= 0) {
      const int c = accept(listenFd_, nullptr, nullptr);
      if (c >= 0) {
        closeClient();  // one conversation at a time: a new client replaces the old one
        tcp_.fd = c;
        SetNonBlocking(c);
        const int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      }
    }
    if (pendingFlood_ > 0) {
      Bytes junk(static_cast<std::size_t>(std::exchange(pendingFlood_, 0)));
      for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(0x30 + i % 64);
      for (Channel* ch : {&tcp_, &pty_})
        if (ch->fd >= 0) schedule(*ch, junk, false, now());
    }
    if (std::exchange(pendingDrop_, false) && tcp_.fd >= 0) schedule(tcp_, {}, true, now());
    if (tcp_.fd >= 0) readFrom(tcp_, true);
    if (pty_.fd >= 0) readFrom(pty_, false);
    // Chosen after both reads, because a command 50 among them may have moved the stream to the
    // other line.
    Channel& streamChannel = streamOnTcp_ ? tcp_ : pty_;
    // Frames are taken from the core even when the line is closed, so the count and the due times
    // keep moving.
    for (Bytes& frame : core_.streamFramesDue(now()))
      if (streamChannel.fd >= 0) schedule(streamChannel, std::move(frame), false, now());
    // The line drops a moment after the frame, once the frame has reached the other side.
    if (std::exchange(core_.hangUpDue, false) && streamChannel.fd >= 0) schedule(streamChannel, {}, true, now() + 0.1);
    flushQueue(tcp_, true);
    flushQueue(pty_, false);
  }
}

std::string Simulator::command(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  auto onOff = [&in] {
    std::string v;
    in >> v;
    // Any other word, or none, counts as off.
    return v == "on" || v == "1";
  };
  int a = 0, b = 0;
  std::string reply = "ok";
  // flood and disconnect are handled before withCore because they lock the mutex themselves, and
  // withCore holds it while its function runs.
  if (verb == "flood") {
    in >> a;
    flood(a);
    return reply;
  }
  if (verb == "disconnect") {
    dropClient();
    return reply;
  }
  withCore([&](SensorCore& core) {
    Faults& f = core.faults;
    if (verb == "mute") f.mute = onOff();
    else if (verb == "short") in >> f.shortReply;
    else if (verb == "pieces") in >> f.pieces >> f.pieceDelayMs;
    else if (verb == "delay") in >> f.delayMs;
    else if (verb == "extra") in >> f.extraBytes;
    else if (verb == "wrongstart") f.wrongStart = onOff();
    else if (verb == "wrongecho") f.wrongEcho = onOff();
    else if (verb == "clamp") {
      // Both numbers are needed; a bare "clamp" switches the fault off.
      if (in >> a >> b) {
        f.clampParameter = a;
        f.clampMax = static_cast<std::uint16_t>(b);
      } else {
        f.clampParameter = -1;
      }
    } else if (verb == "dropnext") f.disconnectOnRequest = onOff();
    else if (verb == "badstream") in >> f.badStreamEvery;
    else if (verb == "cut") in >> f.cutStreamFrame >> f.cutBytes;
    else if (verb == "stray") in >> f.strayBeforeFrame >> f.strayBytes;
    else if (verb == "burst") in >> f.burstBeforeFrame >> f.burstBytes;
    else if (verb == "noise") in >> f.noiseFromFrame >> f.noiseFrames;
    else if (verb == "insert") in >> f.insertFromFrame >> f.insertFrames >> f.insertBytes;
    else if (verb == "hangup") in >> f.hangUpAfterFrame;
    else if (verb == "tag") core.tagFrames = onOff();
    else if (verb == "only") in >> f.onlyCommand;
    else if (verb == "ignore") {
      // Off has to be -1 here, as 0 is a real parameter index.
      if (!(in >> f.ignoredParameter)) f.ignoredParameter = -1;
    }
    else if (verb == "param") {
      // An index outside 0 to 15 changes nothing, though the reply is still "ok".
      if (in >> a >> b && a >= 0 && a < kParameterCount) core.ram.words[a] = static_cast<std::uint16_t>(b);
    }
    else if (verb == "eeprom") {
      if (in >> a >> b && a >= 0 && a < kParameterCount) core.eeprom.words[a] = static_cast<std::uint16_t>(b);
    }
    else if (verb == "signal") {
      std::string rest;
      std::getline(in, rest);
      if (!core.setSignal(rest)) reply = "signal takes VALUE[xCOUNT]... (0-4095) or off";
    }
    else if (verb == "rate") {
      // A missing number leaves 0, which setStreamRate turns into one frame a second.
      double r = 0;
      in >> r;
      core.setStreamRate(r);
    } else if (verb == "stream") {
      // "stream on" has no effect: only a command 50 request starts the stream, as that also
      // settles which line carries it.
      if (!onOff()) core.stopStream();
    } else if (verb == "reset") f = Faults{};
    else if (verb == "status") {
      std::ostringstream s;
      s << "mute " << f.mute << ", short " << f.shortReply << ", pieces " << f.pieces << "/"
        << f.pieceDelayMs << " ms, delay " << f.delayMs << " ms, extra " << f.extraBytes
        << ", wrongstart " << f.wrongStart << ", wrongecho " << f.wrongEcho << ", clamp "
        << f.clampParameter << "<=" << f.clampMax << ", dropnext " << f.disconnectOnRequest
        << ", badstream " << f.badStreamEvery << ", cut " << f.cutStreamFrame << "/"
        << f.cutBytes << ", stray " << f.strayBeforeFrame << "/" << f.strayBytes << ", burst " << f.burstBeforeFrame << "/"
        << f.burstBytes << ", noise " << f.noiseFromFrame << "/" << f.noiseFrames << ", hangup "
        << f.hangUpAfterFrame << ", tag " << core.tagFrames << ", only " << f.onlyCommand << ", stream " << core.streaming() << " at "
        << core.streamRate() << "/s, sent " << core.streamFramesSent() << ", baud index "
        << core.baudIndex;
      reply = s.str();
    } else {
      reply =
          "commands: mute on|off, short N, pieces N MS, delay MS, extra N, wrongstart on|off, "
          "wrongecho on|off, clamp P MAX | clamp, dropnext on|off, disconnect, badstream K, "
          "cut FRAME N (streamed frame FRAME loses N bytes at its end), "
          "stray FRAME N (N stray bytes before streamed frame FRAME), "
          "burst FRAME N (N bytes of start words 00 AA before streamed frame FRAME), "
          "noise FRAME N (N streamed frames from FRAME on go out as 36-99 random bytes), "
          "insert FRAME N B (B random bytes before each of N streamed frames from FRAME on), "
          "hangup FRAME (the line drops right after streamed frame FRAME), "
          "tag on|off (streamed frames carry their number in TEMP), "
          "rate N, stream off, flood N, only COMMAND (faults hit its replies alone; 0 all), "
          "ignore P (command 1 acknowledges but keeps RAM word P) | ignore, "
          "param INDEX VALUE (a word of the sensor's RAM), eeprom INDEX VALUE (one of its EEPROM), "
          "signal VALUE[xCOUNT]... (RAW takes these values in turn, one a measurement) | signal off, reset, "
          "status";
    }
  });
  return reply;
}

}  // namespace sim
