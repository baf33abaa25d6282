// A pseudo-terminal pair for tests: the slave side stands in for a caller's
// serial port, the master side for the caller's end of the line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace dupward::doscmd {

class PseudoTerminal {
 public:
  // The slave is set raw, so bytes reach the master exactly as written, and
  // stays open here so the line does not hang up between writers.
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
    slave_name_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0) throw std::runtime_error("cannot open " + slave_name_);
    termios settings;
    if (::tcgetattr(slave_, &settings) != 0) throw std::runtime_error("tcgetattr failed");
    ::cfmakeraw(&settings);
    if (::tcsetattr(slave_, TCSANOW, &settings) != 0) throw std::runtime_error("tcsetattr failed");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() {
    ::close(slave_);
    ::close(master_);
  }

  const std::string& slave_name() const { return slave_name_; }

  // Everything the master side can read now; waits up to `wait_ms` for the
  // first byte and a little for more to follow.
  std::string Drain(int wait_ms = 1000) {
    std::string bytes;
    pollfd ready{master_, POLLIN, 0};
    int wait = wait_ms;
    while (::poll(&ready, 1, wait) > 0 && (ready.revents & POLLIN) != 0) {
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      bytes.append(buffer, static_cast<size_t>(got));
      wait = 100;
    }
    return bytes;
  }

  // Writes into the slave until the line takes no more, as a line whose far
  // end has stopped reading.  The kernel moves written bytes on to the
  // master's input in the background, which frees room again for a while,
  // so filling goes on until a pause no longer makes room.
  void FillSlave() {
    const std::string block(1024, 'x');
    for (int round = 0; round < 1000; ++round) {
      size_t taken = 0;
      for (;;) {
        const ssize_t written = ::write(slave_, block.data(), block.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        taken += static_cast<size_t>(written);
      }
      if (round > 0 && taken == 0) return;
      ::usleep(100'000);
    }
    throw std::runtime_error("the pseudo-terminal never filled up");
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
};

}  // namespace dupward::doscmd
