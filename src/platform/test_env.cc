/*
 * Runs tests against real files while counting operations, so that a chosen one can fail. Every
 * counted call goes through Count first, which logs it and throws when its number is due; only
 * then does the work reach the system's Env or the captured output. Files opened here are wrapped
 * to report their reads, writes and closes to the same counter, so one numbering runs across all
 * files, the console and commands. The wrapper refers back to its TestEnv, which must outlive it.
 */
#include "platform/test_env.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/failure.h"

namespace dupward {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dupward-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  // Errors go here instead of being thrown, as a destructor must not throw. The directory is left
  // before it is removed, since some systems refuse to remove the current one.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushed here so that a write error still in the buffer is reported; the stream's destructor
  // would swallow it.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

namespace {

class CountingFile final : public File {
 public:
  CountingFile(TestEnv& env, std::string_view name, std::unique_ptr<File> file)
      : env_(env), name_(name), file_(std::move(file)) {}
  size_t Read(char* buffer, size_t n) override {
    env_.Count(Operation::kRead, name_);
    return file_->Read(buffer, n);
  }
  void Write(const char* data, size_t n) override {
    try {
      env_.Count(Operation::kWrite, name_);
    } catch (...) {
      // With n = 10 and failed_write_lands = 4, the first 4 bytes reach the file and then the
      // failure goes on to the caller.
      const size_t lands = std::min(n, env_.failed_write_lands);
      if (lands > 0) file_->Write(data, lands);
      throw;
    }
    file_->Write(data, n);
  }
  uint64_t Size() override { return file_->Size(); }
  void Seek(uint64_t offset) override { file_->Seek(offset); }
  void Truncate(uint64_t size) override { file_->Truncate(size); }
  void Close() override {
    // A failed close still releases the file, as on the real system.
    try {
      env_.Count(Operation::kClose, name_);
    } catch (...) {
      // The injected failure is the one to report, so a second one from the real close is dropped.
      try {
        file_->Close();
      } catch (...) {
      }
      throw;
    }
    file_->Close();
  }

 private:
  TestEnv& env_;
  std::string name_;
  std::unique_ptr<File> file_;
};

}  // namespace

TestEnv::TestEnv() : system_(NewSystemEnv()) {}
TestEnv::~TestEnv() = default;

void TestEnv::Count(Operation operation) { Count(operation, {}); }

void TestEnv::Count(Operation operation, std::string_view file) {
  // Kinds left out of `counted` take no number, so they neither fail nor shift the numbers of the
  // others.
  if (std::find(counted.begin(), counted.end(), operation) == counted.end()) return;
  ++operations;
  // Logged before the throw, so the failing operation is in the log too.
  operation_log.push_back({operation, std::string(file), stdout_bytes.size()});
  if (operations == fail_at ||
      std::find(also_fail_at.begin(), also_fail_at.end(), operations) != also_fail_at.end()) {
    throw Failure("injected failure");
  }
}

std::unique_ptr<File> TestEnv::Open(std::string_view name, OpenMode mode) {
  // Counted first, so an injected failure leaves the disk untouched: nothing is created or
  // truncated.
  Count(Operation::kOpen, name);
  return std::make_unique<CountingFile>(*this, name, system_->Open(name, mode));
}

void TestEnv::WriteStdout(std::string_view bytes) {
  Count(Operation::kConsole);
  stdout_bytes += bytes;
}

ClockReading TestEnv::Now() {
  // With two readings, calls give 0, 1, 1 and so on. `clock` must hold at least one.
  const ClockReading reading = clock[std::min(clock_reads_, clock.size() - 1)];
  ++clock_reads_;
  return reading;
}

std::optional<std::string> TestEnv::GetEnvironment(std::string_view name) {
  const auto found = environment.find(std::string(name));
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

void TestEnv::RunCommand(std::string_view program, std::string_view command_line) {
  Count(Operation::kCommand);
  CommandCall call{std::string(program), std::string(command_line)};
  // Recorded before the callback runs, so the call stays listed even if the callback throws.
  commands.push_back(call);
  if (on_command) on_command(call);
}

}  // namespace dupward
