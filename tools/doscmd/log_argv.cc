// A command interpreter for tests: appends the arguments it was started with
// to the file named by DUPWARD_ARGV_LOG and exits with the status given in
// DUPWARD_ARGV_STATUS (0 when unset).  Each call is written as its argument
// count in decimal and a NUL, then every argument followed by a NUL, so any
// text (blanks, quotes, line ends) reads back unambiguously.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* log = std::getenv("DUPWARD_ARGV_LOG");
  if (log == nullptr) return 125;
  std::string record = std::to_string(argc);
  record += '\0';
  for (int i = 0; i < argc; ++i) {
    record += argv[i];
    record += '\0';
  }
  const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return 126;
  const char* data = record.data();
  size_t left = record.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 126;
    data += written;
    left -= static_cast<size_t>(written);
  }
  if (::close(fd) != 0) return 126;
  const char* status = std::getenv("DUPWARD_ARGV_STATUS");
  return status == nullptr ? 0 : std::atoi(status);
}
