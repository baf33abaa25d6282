/*
 * Puts a numbered log in front of another Env so that a test can make a chosen operation fail. An
 * operation of a counted kind goes through Count before the wrapped Env is asked; Count logs it,
 * may raise the termination request and may throw in its place. The files and programs handed out
 * are wrapped as well and hold a reference to this env, so they share its one numbering and must
 * not outlive it. The search functions turn a kind and an occurrence into the number that fail_at
 * expects.
 */
#include "doubles/fault_env.h"

#include <algorithm>
#include <utility>

#include "platform/failure.h"

namespace dupward {
namespace {

class FaultInjectionFile final : public File {
 public:
  FaultInjectionFile(FaultInjectionEnv& env, std::string_view name, std::unique_ptr<File> file)
      : env_(env), name_(name), file_(std::move(file)) {}

  size_t Read(char* buffer, size_t n) override {
    env_.Count(Operation::kRead, name_);
    return file_->Read(buffer, n);
  }

  // A window is read through, so it counts as a read.
  std::unique_ptr<MappedWindow> MapWindow(uint64_t offset, size_t length, size_t margin) override {
    env_.Count(Operation::kRead, name_);
    return file_->MapWindow(offset, length, margin);
  }

  void Write(const char* data, size_t n) override {
    try {
      env_.Count(Operation::kWrite, name_);
    } catch (const Failure&) {
      // Count also throws when the files are lost, so this handler sees both cases, and FilesLost
      // keeps bytes from landing in the second. With n = 100 and failed_write_lands = 30, the
      // first 30 bytes are written and the failure still goes on.
      const size_t lands = std::min(n, env_.failed_write_lands);
      if (lands > 0 && !env_.FilesLost()) file_->Write(data, lands);
      throw;
    }
    file_->Write(data, n);
  }

  void Sync() override {
    env_.Count(Operation::kSync, name_);
    file_->Sync();
  }

  std::string RealName() override { return file_->RealName(); }
  FileIdentity Identity() override { return file_->Identity(); }
  std::optional<FileStamp> Stamp() override { return file_->Stamp(); }

  uint64_t Size() override {
    env_.CheckFilesReachable(name_);
    return file_->Size();
  }
  void Seek(uint64_t offset) override {
    env_.CheckFilesReachable(name_);
    file_->Seek(offset);
  }
  void Truncate(uint64_t size) override {
    env_.CheckFilesReachable(name_);
    file_->Truncate(size);
  }

  void Lock() override {
    env_.Count(Operation::kLock, name_);
    file_->Lock();
  }

  void Close() override {
    // A failed close still releases the file, as on the real system.
    try {
      env_.Count(Operation::kClose, name_);
    } catch (const Failure&) {
      // A second failure is dropped so that the injected one reaches the caller.
      try {
        file_->Close();
      } catch (const Failure&) {
      }
      throw;
    }
    file_->Close();
  }

 private:
  FaultInjectionEnv& env_;
  std::string name_;
  std::unique_ptr<File> file_;
};

}  // namespace

long FindOperation(const std::vector<OperationRecord>& log, Operation operation,
                   std::string_view file, int occurrence) {
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].operation != operation || (!file.empty() && log[i].file != file)) continue;
    // With matches at indices 1 and 4, occurrence 2 drops to 0 at index 4 and gives number 5.
    if (--occurrence == 0) return static_cast<long>(i) + 1;
  }
  return 0;
}

long FindOperationAfter(const std::vector<OperationRecord>& log, long after, Operation operation,
                        int occurrence) {
  // Operation number `after` sits at index after - 1, so starting at index `after` begins with the
  // one behind it.
  for (size_t i = after > 0 ? static_cast<size_t>(after) : 0; i < log.size(); ++i) {
    if (log[i].operation == operation && --occurrence == 0) return static_cast<long>(i) + 1;
  }
  return 0;
}

long FaultInjectionEnv::Find(Operation operation, std::string_view file, int occurrence) const {
  return FindOperation(operation_log, operation, file, occurrence);
}

void FaultInjectionEnv::Count(Operation operation, std::string_view file) {
  if (std::find(counted.begin(), counted.end(), operation) == counted.end()) {
    if (!file.empty()) CheckFilesReachable(file);
    return;
  }
  // Logged before any throw, so a failed operation has its number and its place in the log too.
  operation_log.push_back({operation, std::string(file), stdout_written_, holds_ > 0});
  const long number = static_cast<long>(operation_log.size());
  if (number == request_termination_at) termination_requested_ = true;
  if (std::find(fail_at.begin(), fail_at.end(), number) != fail_at.end()) {
    throw Failure("injected failure");
  }
  // The log has already grown, so operation number files_fail_from is itself the first to fail.
  if (!file.empty()) CheckFilesReachable(file);
}

bool FaultInjectionEnv::FilesLost() const {
  return files_fail_from > 0 && static_cast<long>(operation_log.size()) >= files_fail_from;
}

void FaultInjectionEnv::CheckFilesReachable(std::string_view file) const {
  if (FilesLost()) {
    throw Failure("cannot reach " + std::string(file) + ": Transport endpoint is not connected");
  }
}

std::unique_ptr<File> FaultInjectionEnv::Open(std::string_view name, OpenMode mode) {
  Count(Operation::kOpen, name);
  return std::make_unique<FaultInjectionFile>(*this, name, EnvWrapper::Open(name, mode));
}

std::unique_ptr<File> FaultInjectionEnv::OpenBeside(std::string_view name, BesideMode mode) {
  Count(Operation::kOpen, name);
  std::unique_ptr<File> file = EnvWrapper::OpenBeside(name, mode);
  if (!file) return nullptr;
  return std::make_unique<FaultInjectionFile>(*this, name, std::move(file));
}

void FaultInjectionEnv::RenameOver(std::string_view from, std::string_view to) {
  // Once the files are lost this throws before Count, so such a rename takes no number and leaves
  // no log entry.
  CheckFilesReachable(from);
  Count(Operation::kRename, to);
  EnvWrapper::RenameOver(from, to);
}

void FaultInjectionEnv::Remove(std::string_view name) {
  Count(Operation::kRemove, name);
  EnvWrapper::Remove(name);
}

void FaultInjectionEnv::SyncFolder(std::string_view name) {
  Count(Operation::kSyncFolder, name);
  EnvWrapper::SyncFolder(name);
}

void FaultInjectionEnv::WriteStdout(std::string_view bytes) {
  Count(Operation::kConsole);
  EnvWrapper::WriteStdout(bytes);
  // Added only after the write, so a record's stdout_before leaves out its own bytes and a failed
  // write adds none.
  stdout_written_ += bytes.size();
}

namespace {

class FaultInjectionProgram final : public Program {
 public:
  FaultInjectionProgram(FaultInjectionEnv& env, std::unique_ptr<Program> program)
      : env_(env), program_(std::move(program)) {}

  std::optional<int> Run(std::string_view command_line) override {
    // Tested before Count, so a command refused here uses up no number. A request that arrives
    // with this command's own number is raised inside Count, and the command is still handed on.
    if (env_.TerminationRequested()) return std::nullopt;
    env_.Count(Operation::kCommand);
    return program_->Run(command_line);
  }

 private:
  FaultInjectionEnv& env_;
  std::unique_ptr<Program> program_;
};

}  // namespace

std::unique_ptr<Program> FaultInjectionEnv::FindProgram(std::string_view dos_name) {
  return std::make_unique<FaultInjectionProgram>(*this, EnvWrapper::FindProgram(dos_name));
}

void FaultInjectionEnv::WaitForKey() {
  if (!termination_requested_) EnvWrapper::WaitForKey();
}

bool FaultInjectionEnv::TerminationRequested() {
  return termination_requested_ || EnvWrapper::TerminationRequested();
}

void FaultInjectionEnv::HoldTermination() {
  ++holds_;
  EnvWrapper::HoldTermination();
}

void FaultInjectionEnv::ReleaseTermination() {
  if (holds_ > 0) --holds_;
  EnvWrapper::ReleaseTermination();
}

}  // namespace dupward
