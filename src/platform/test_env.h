// Test doubles for Env: files stay real (in a scratch directory), while the
// console, the clock, the environment and the command interpreter are
// captured or set by hand, and any single operation can be made to fail.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"

namespace dupward {

// Creates a fresh temporary directory, makes it the current directory, and
// on destruction goes back and removes it with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Whole-file helpers for tests, by POSIX path.
std::string ReadWholeFile(const std::string& path);  // "" when missing
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// The kinds of operation a TestEnv counts and can fail.
enum class Operation { kOpen, kRead, kWrite, kClose, kConsole, kCommand };

// One counted operation, as TestEnv::operation_log keeps it.
struct OperationRecord {
  Operation operation;
  std::string file;          // the DOS name given to Open, for file operations
  size_t stdout_before = 0;  // stdout_bytes.size() when the operation began
};

struct CommandCall {
  std::string program;
  std::string command_line;
};

class TestEnv : public Env {
 public:
  TestEnv();
  ~TestEnv() override;

  // --- set by the test ---
  bool stdout_is_terminal = false;
  bool stdin_is_terminal = false;
  int terminal_rows = 0;
  // Readings handed out by Now(), one per call; the last repeats.
  std::vector<ClockReading> clock{ClockReading{1994, 3, 7, 21, 5, 9, 0}};
  std::map<std::string, std::string> environment;
  // When set, RunCommand calls it instead of recording only.
  std::function<void(const CommandCall&)> on_command;
  // The operation number (counting from 1, over every kind in `counted`)
  // that throws Failure; 0 never.
  long fail_at = 0;
  // How many bytes of a failing file write still reach the file before it
  // throws, as on a disk that fills up in the middle of a write.
  size_t failed_write_lands = 0;
  // Further operation numbers that throw Failure, besides fail_at.
  std::vector<long> also_fail_at;
  std::vector<Operation> counted{Operation::kOpen,  Operation::kRead,    Operation::kWrite,
                                 Operation::kClose, Operation::kConsole, Operation::kCommand};

  // --- seen by the test ---
  std::string stdout_bytes;    // what reached standard output
  std::string terminal_bytes;  // what reached the controlling terminal
  std::string stderr_bytes;
  std::vector<CommandCall> commands;
  long operations = 0;  // counted operations so far
  int keys_waited = 0;
  // Every counted operation in order; entry i is operation number i + 1.
  std::vector<OperationRecord> operation_log;

  // Counts one operation and throws when it is the one to fail.
  void Count(Operation operation);
  // Same, for an operation on the file opened under the DOS name `file`.
  void Count(Operation operation, std::string_view file);

  std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override;
  bool StdoutIsTerminal() override { return stdout_is_terminal; }
  bool StdinIsTerminal() override { return stdin_is_terminal; }
  int TerminalRows() override { return terminal_rows; }
  void WriteStdout(std::string_view bytes) override;
  void WriteTerminal(std::string_view bytes) override { terminal_bytes += bytes; }
  void WriteStderr(std::string_view bytes) override { stderr_bytes += bytes; }
  void WaitForKey() override { ++keys_waited; }
  ClockReading Now() override;
  std::optional<std::string> GetEnvironment(std::string_view name) override;
  void RunCommand(std::string_view program, std::string_view command_line) override;

 private:
  std::unique_ptr<Env> system_;
  size_t clock_reads_ = 0;
};

}  // namespace dupward
