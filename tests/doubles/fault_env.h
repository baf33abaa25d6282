// An Env wrapper that counts the operations a run does on another Env, logs
// them, and makes chosen ones fail, as a full disk, a pulled cable or a
// missing interpreter would.  It stacks on any Env: the in-memory one for
// stage tests, the real system for tests where the system is the point.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env_wrapper.h"

namespace dupward {

// The kinds of operation FaultInjectionEnv counts and can fail.
enum class Operation {
  kOpen,
  kLock,
  kRead,
  kWrite,
  kSync,
  kClose,
  kRename,  // Env::RenameOver, on the name it renames to
  kRemove,  // Env::Remove
  kConsole,
  kCommand,
  kSyncFolder  // Env::SyncFolder, on the name given
};

// One counted operation.
struct OperationRecord {
  Operation operation;
  std::string file;          // the DOS name given to Open, for file operations
  size_t stdout_before = 0;  // bytes written to standard output before it began
  bool held = false;         // done while termination requests were held
};

class FaultInjectionEnv : public EnvWrapper {
 public:
  explicit FaultInjectionEnv(Env& target) : EnvWrapper(target) {}

  // --- set by the test ---
  // Only these kinds are counted, logged and failed.
  std::vector<Operation> counted{Operation::kOpen,    Operation::kLock,      Operation::kRead,
                                 Operation::kWrite,   Operation::kSync,      Operation::kClose,
                                 Operation::kRename,  Operation::kRemove,    Operation::kConsole,
                                 Operation::kCommand, Operation::kSyncFolder};
  // The operation numbers (counting from 1 over the counted kinds) that
  // throw Failure instead of being done.
  std::vector<long> fail_at;
  // How many bytes of a failing file write still reach the file before it
  // throws, as on a disk that fills up in the middle of a write.
  size_t failed_write_lands = 0;
  // From this operation number on, every operation on a file fails (those
  // that are not counted, such as Seek and Truncate, too) and none reaches
  // it, as when the file system's connection is lost (a partition, a killed
  // client: every descriptor fails with ENOTCONN or EIO) or the power goes.
  // The console and the interpreter go on working.  0: never.
  long files_fail_from = 0;
  // The operation number at which a termination request arrives, as a
  // hang-up would: as that operation begins, which still goes ahead.  From
  // then on TerminationRequested() is true.  0: none arrives here.
  long request_termination_at = 0;

  // --- seen by the test ---
  // Every counted operation in order; entry i is operation number i + 1.
  std::vector<OperationRecord> operation_log;

  // The number of the `occurrence`-th (from 1) logged operation of kind
  // `operation`, on the file `file` when it is not empty; 0 when there is
  // none.  Lets a test name the operation to fail instead of counting.
  long Find(Operation operation, std::string_view file = {}, int occurrence = 1) const;

  // Counts one operation on `file` (empty for the console or interpreter),
  // and throws when it is one to fail.
  void Count(Operation operation, std::string_view file = {});
  // True once the operation numbered files_fail_from has begun.
  bool FilesLost() const;
  // Throws when the files are lost, for an operation on `file` that is not
  // counted.
  void CheckFilesReachable(std::string_view file) const;

  std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override;
  // Counted as an Operation::kOpen.
  std::unique_ptr<File> OpenBeside(std::string_view name, BesideMode mode) override;
  void RenameOver(std::string_view from, std::string_view to) override;
  void Remove(std::string_view name) override;
  void SyncFolder(std::string_view name) override;
  void WriteStdout(std::string_view bytes) override;
  // Each start of a program it finds is an Operation::kCommand, counted (and
  // failed) only when it would be started: not after a termination request.
  std::unique_ptr<Program> FindProgram(std::string_view dos_name) override;
  // A wait for a key ends at once after a request has arrived here.
  void WaitForKey() override;
  bool TerminationRequested() override;
  void HoldTermination() override;
  void ReleaseTermination() override;

 private:
  size_t stdout_written_ = 0;
  bool termination_requested_ = false;
  int holds_ = 0;
};

// The same search over any log, such as one kept from a run without faults.
long FindOperation(const std::vector<OperationRecord>& log, Operation operation,
                   std::string_view file = {}, int occurrence = 1);

// The number of the `occurrence`-th operation of kind `operation` that comes
// after the operation numbered `after` in `log`; 0 when there is none.
long FindOperationAfter(const std::vector<OperationRecord>& log, long after, Operation operation,
                        int occurrence = 1);

}  // namespace dupward
