// A pseudo terminal whose slave side stands in for a serial port; the test holds the master.
#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("no pty");
    slave_ = ptsname(master_);
    // Raw mode on the slave side, so bytes pass untouched.
    const int s = open(slave_.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(s, &t);
    cfmakeraw(&t);
    tcsetattr(s, TCSANOW, &t);
    close(s);
  }
  ~Pty() { hangUp(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& slavePath() const { return slave_; }

  // Closes the master side, as an unplugged adapter: the port's device goes away.
  void hangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // Writes everything, retrying while the kernel buffer is full.
  void write(const std::vector<std::uint8_t>& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      else usleep(1000);
    }
  }
  // Whatever the program has written so far.
  std::vector<std::uint8_t> readAvailable() const {
    std::vector<std::uint8_t> out;
    std::uint8_t buf[4096];
    ssize_t n;
    while ((n = ::read(master_, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    return out;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

}  // namespace testsupport
