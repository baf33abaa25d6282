/*
 * Sends console output to a file opened once at construction, keeping the text of a failed open
 * until something is written.
 */
#include "io/console_file.h"

#include <exception>

#include "platform/failure.h"

namespace dupward {

std::optional<std::string> ConsoleFileName(Env& env) {
  std::optional<std::string> name = env.GetEnvironment(kConsoleFileVariable);
  // An entry set to nothing counts as unset.
  if (name && name->empty()) name.reset();
  return name;
}

ConsoleFileEnv::ConsoleFileEnv(Env& target, std::string_view name) : EnvWrapper(target) {
  try {
    file_ = target.Open(name, OpenMode::kReadWrite);
  } catch (const std::exception& failure) {
    failure_ = failure.what();
  }
}

ConsoleFileEnv::~ConsoleFileEnv() {
  if (!file_) return;
  try {
    file_->Close();
  } catch (...) {
    // What was shown is written; a close the system doubts changes no run.
  }
}

void ConsoleFileEnv::WriteStdout(std::string_view bytes) {
  if (!file_) throw Failure(*failure_);
  file_->Seek(file_->Size());
  file_->Write(bytes.data(), bytes.size());
}

void ConsoleFileEnv::WriteStderr(std::string_view bytes) {
  if (!file_) {
    target().WriteStderr(bytes);
    return;
  }
  // With the file open, a failed write is dropped; it does not fall back to the target's standard
  // error.
  try {
    WriteStdout(bytes);
  } catch (...) {
  }
}

}  // namespace dupward
