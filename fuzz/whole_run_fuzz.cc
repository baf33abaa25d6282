// A whole run on fuzzed DUPWARD.CFG, drop file and DUPWARD.DAT on a board in
// memory.  The input is four parts split at 0xFF bytes: options (which
// operation fails, console or not, how much of a failing write lands, at
// which operation a hang-up arrives, whether a run log is kept), then the three files.  The run
// must not crash, must end through the closing credits, and may write no file but the ones its
// configuration names and the run log, which holds one whole line or none.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/fault_env.h"
#include "doubles/mem_env.h"
#include "fuzz_check.h"
#include "run/run.h"
#include "transcripts.h"

namespace {

using dupward::transcript::kCredits;

const char* const kGivenFiles[] = {"DUPWARD.CFG", "TRIBBS.SYS", "DUPWARD.DAT"};

// Remembers every name the run opened for writing.
class WriteRecordingEnv final : public dupward::FaultInjectionEnv {
 public:
  using FaultInjectionEnv::FaultInjectionEnv;
  std::vector<std::string> written;

  std::unique_ptr<dupward::File> Open(std::string_view name, dupward::OpenMode mode) override {
    if (mode == dupward::OpenMode::kReadWrite) written.emplace_back(name);
    return FaultInjectionEnv::Open(name, mode);
  }
  std::unique_ptr<dupward::File> OpenBeside(std::string_view name,
                                            dupward::BesideMode mode) override {
    if (mode != dupward::BesideMode::kRead) written.emplace_back(name);
    return FaultInjectionEnv::OpenBeside(name, mode);
  }
};

std::vector<std::string> SplitParts(std::string_view input) {
  std::vector<std::string> parts(1);
  for (char c : input) {
    if (c == '\xff' && parts.size() < 4) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  parts.resize(4);
  return parts;
}

// The console bytes with the terminal's control sequences taken out.
std::string PlainText(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      text += bytes[i];
    } else if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
    } else {
      ++i;
    }
  }
  return text;
}

// Whether `shown` holds the message line of a scope's handler: its first
// line that is not empty.
bool ShowsAHandler(const std::string& shown) {
  namespace transcript = dupward::transcript;
  for (const transcript::Lines* handler :
       {&transcript::kConfigHandler, &transcript::kDropFileHandler, &transcript::kJokerHandler,
        &transcript::kCallersLogHandler, &transcript::kLockoutScreenHandler,
        &transcript::kQuietScreenHandler}) {
    for (const transcript::Line& line : *handler) {
      if (line.text.empty()) continue;
      if (shown.find(line.text + "\r\n") != std::string::npos) return true;
      break;
    }
  }
  return false;
}

void Dump(const WriteRecordingEnv& env, const std::string& shown) {
  std::fprintf(stderr, "console:\n%s\n", shown.c_str());
  for (const dupward::OperationRecord& operation : env.operation_log) {
    std::fprintf(stderr, "operation %d on '%s' after %zu bytes\n",
                 static_cast<int>(operation.operation), operation.file.c_str(),
                 operation.stdout_before);
  }
}

struct Outcome {
  std::string shown;
  bool credits_last = false;
};

// Runs the input once on a fresh board, failing operation `fail_at` (0:
// none), and checks the files it leaves.
Outcome RunInput(const std::vector<std::string>& parts, long fail_at) {
  const std::string& options = parts[0];
  auto option = [&](size_t i) { return i < options.size() ? static_cast<uint8_t>(options[i]) : 0; };

  dupward::MemEnv board;
  for (size_t i = 0; i < 3; ++i) board.WriteFile(kGivenFiles[i], parts[i + 1]);
  board.stdout_is_terminal = option(1) & 1;
  board.stdin_is_terminal = option(1) & 2;
  board.terminal_rows = option(1) >> 2;
  if (!(option(1) & 0x80)) board.environment["COMSPEC"] = "C:\\COMMAND.COM";
  if (option(1) & 0x40) board.environment["DUPWARD_LOG"] = "RUN.LOG";

  WriteRecordingEnv env(board);
  if (fail_at != 0) env.fail_at = {fail_at};
  env.failed_write_lands = option(2);
  env.request_termination_at = option(3);
  dupward::Run(env);

  // After a termination request no command is started.
  const long requested = env.request_termination_at;
  if (requested != 0 && requested <= static_cast<long>(env.operation_log.size())) {
    for (size_t i = static_cast<size_t>(requested); i < env.operation_log.size(); ++i) {
      FUZZ_CHECK(env.operation_log[i].operation != dupward::Operation::kCommand);
    }
  }
  // Every entry is written while termination requests are held.
  for (const dupward::OperationRecord& operation : env.operation_log) {
    if (operation.operation == dupward::Operation::kWrite) FUZZ_CHECK(operation.held);
  }

  Outcome outcome;
  outcome.shown = PlainText(board.stdout_bytes);
  outcome.credits_last = outcome.shown.ends_with(kCredits);
  const long operations = static_cast<long>(env.operation_log.size());
  if (outcome.credits_last) {
    FUZZ_CHECK(board.keys_waited == 0);
  } else {
    // Only a failure the run cannot hand to a scope ends it this way: one
    // while the screen is cleared, before any scope, or one while a handler
    // or its ending prints.  Either way it is a console write, and the run
    // ends with a one-line report.
    if (fail_at == 0 || fail_at > operations ||
        env.operation_log[fail_at - 1].operation != dupward::Operation::kConsole) {
      Dump(env, outcome.shown);
      FUZZ_CHECK(!"the run did not end through the credits");
    }
    // At the console the report asks for a key and waits for it, unless a
    // hang-up has come first (the prompt may show when it came while it
    // printed, and a wait ends at one); one that comes after the wait
    // changes nothing.
    const bool at_console = board.stdin_is_terminal && board.stdout_is_terminal;
    FUZZ_CHECK(board.keys_waited <= (at_console ? 1 : 0));
    if (at_console && board.keys_waited == 0) FUZZ_CHECK(env.TerminationRequested());
    const size_t prompt = outcome.shown.rfind("\r\nHit any key");
    if (prompt != std::string::npos) FUZZ_CHECK(at_console);
    const std::string report = outcome.shown.substr(0, prompt);
    FUZZ_CHECK(report.ends_with("\r\n"));
    FUZZ_CHECK(report.rfind("\r\n", report.size() - 3) != std::string::npos);
  }

  std::set<std::string> written;
  for (const std::string& name : env.written) {
    if (std::optional<std::string> spelling = board.Spelling(name)) written.insert(*spelling);
  }
  for (const auto& [path, bytes] : board.Files()) {
    if (written.count(path)) continue;
    bool given = false;
    for (size_t i = 0; i < 3; ++i) {
      if (path == std::string("\\") + kGivenFiles[i]) {
        given = true;
        FUZZ_CHECK(bytes == parts[i + 1]);
      }
    }
    FUZZ_CHECK(given);
  }
  if (const std::optional<std::string> log = board.ReadFile("RUN.LOG")) {
    FUZZ_CHECK(log->empty() || log->find_first_of("\r\n") == log->size() - 2);
  }
  // Every file is opened once at a time.
  FUZZ_CHECK(board.MostHandlesOnOneFile() <= 1);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      SplitParts(std::string_view(reinterpret_cast<const char*>(data), size));
  const Outcome clean = RunInput(parts, 0);
  FUZZ_CHECK(clean.credits_last);
  const long fail_at = parts[0].empty() ? 0 : static_cast<uint8_t>(parts[0][0]);
  if (fail_at == 0) return 0;
  const Outcome failed = RunInput(parts, fail_at);
  // A handler can only be running already when the run without the injected
  // failure needed one too; otherwise the injected one must reach a scope,
  // unless it hit the clearing of the screen.
  if (!failed.credits_last && !ShowsAHandler(clean.shown)) {
    FUZZ_CHECK(failed.shown.find("DupWard V2.0") == std::string::npos);
  }
  return 0;
}
