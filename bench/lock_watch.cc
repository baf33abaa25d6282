// Runs a command and watches, from outside, how long it holds a lock on a
// file: /proc/locks is read over and over while the command runs (nothing
// is locked or opened, so the command never waits for the watcher), and the
// time between readings that show a lock on the file, added up, is what
// the command held it.  Prints "held MS run MS".  Linux only;
// not a test.
//
//   dupward_lock_watch FILE COMMAND [ARGUMENT...]
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// True when /proc/locks shows a lock on the file `key` ("08:01:1234567").
bool Locked(const std::string& key) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string field;
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:1234567 0 EOF"
    for (int i = 0; i < 6 && fields >> field; ++i) {
      if (field == "->") i = -1;  // a waiter's line: "1: -> FLOCK ..."
    }
    if (field == key) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dupward_lock_watch FILE COMMAND [ARGUMENT...]\n");
    return 2;
  }
  struct stat file;
  if (::stat(argv[1], &file) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  char key[64];
  std::snprintf(key, sizeof key, "%02x:%02x:%llu", ::major(file.st_dev), ::minor(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));

  const auto start = std::chrono::steady_clock::now();
  pid_t child;
  if (::posix_spawnp(&child, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::perror(argv[2]);
    return 2;
  }
  // A command may take the lock more than once (--check settles a journal
  // first, then rehearses the call): what it held is the sum of the spans
  // between consecutive readings that both show a lock.
  double held = 0;
  double previous = -1;  // the last reading, when it showed a lock
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    const double now = MillisecondsSince(start);
    if (ended == child) break;
    if (Locked(key)) {
      if (previous >= 0) held += now - previous;
      previous = now;
    } else {
      previous = -1;
    }
  }
  const double run = MillisecondsSince(start);
  std::printf("held %.1f run %.1f\n", held, run);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
