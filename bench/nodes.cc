// Starts one DupWard run in each of the given folders at once, as nodes
// whose callers all log on in the same moment, and waits for them all.
// Prints the whole round's time and each run's, in milliseconds, from its
// start to its end, sorted: "round MS" then "runs MS MS ...".  A run that
// does not end with status 0 is reported and fails the round.  Linux only;
// not a test.
//
//   dupward_nodes DUPWARD FOLDER...
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

extern char** environ;

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dupward_nodes DUPWARD FOLDER...\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::map<pid_t, double> started;
  for (int i = 2; i < argc; ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, argv[i]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* const arguments[] = {argv[1], nullptr};
    pid_t child;
    const int failed = ::posix_spawn(&child, argv[1], &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      std::fprintf(stderr, "dupward_nodes: cannot start %s\n", argv[1]);
      return 2;
    }
    started[child] = MillisecondsSince(start);
  }
  std::vector<double> runs;
  int failures = 0;
  while (!started.empty()) {
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended < 0) break;
    const auto it = started.find(ended);
    if (it == started.end()) continue;
    runs.push_back(MillisecondsSince(start) - it->second);
    started.erase(it);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  const double round = MillisecondsSince(start);
  std::sort(runs.begin(), runs.end());
  std::printf("round %.1f\nruns", round);
  for (const double run : runs) std::printf(" %.1f", run);
  std::printf("\n");
  if (failures > 0) std::fprintf(stderr, "dupward_nodes: %d runs failed\n", failures);
  return failures == 0 ? 0 : 1;
}
