// dupward --check against the door on random boards in memory: the input
// chooses the configuration, how each configured name stands on the board
// (there, missing, in a missing folder, beside or under another spelling, a
// folder, read-only, a link that leads nowhere), the drop file, DUPWARD.DAT,
// the interpreter, the port and the run log.  The same board is built
// twice; the door runs on one and --check on the other.  The check must
// change nothing, and its rehearsal of the call must agree with the door:
// the outcome, the stage that failed, the files written and the commands
// run; its verdict must name the same.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/call_rehearsal.h"
#include "check/check.h"
#include "check/check_report.h"
#include "doubles/mem_env.h"
#include "fuzz_check.h"
#include "platform/ascii.h"
#include "run/run.h"
#include "run/run_log.h"
#include "run_fixture.h"

namespace {

using dupward::MemEnv;

// Takes the input a byte or a string at a time; zeros once it runs out.
class Choices {
 public:
  explicit Choices(std::string_view input) : input_(input) {}
  uint8_t Byte() {
    if (input_.empty()) return 0;
    const uint8_t byte = static_cast<uint8_t>(input_.front());
    input_.remove_prefix(1);
    return byte;
  }
  // Up to `most` bytes, as long as the next byte says.
  std::string Text(size_t most) {
    const size_t length = std::min<size_t>(Byte() % (most + 1), input_.size());
    std::string text(input_.substr(0, length));
    input_.remove_prefix(length);
    return text;
  }

 private:
  std::string_view input_;
};

const char* const kRecords[] = {"555-1234 JOHN SMITH Calling From Springfield, IL\r\n",
                                "555-9999 ALAN B CARTER Calling From Dayton, OH\r\n"};

// How one configured file stands on the board; returns the name for
// DUPWARD.CFG.
std::string PlaceFile(MemEnv& board, Choices& choices, const std::string& name,
                      const std::string& bytes) {
  const std::string path = "TRIBBS\\" + name;
  switch (choices.Byte() % 9) {
    case 0:  // not there yet
      return path;
    case 1:
      return "C:\\NOWHERE\\" + name;
    case 2:  // a stale spelling beside it
      board.WriteFile(path, bytes);
      board.WriteFileAsSpelled("TRIBBS\\" + dupward::UpperCaseAscii(name) + "X", bytes);
      board.WriteFileAsSpelled(path + "x", bytes);
      return path;
    case 3: {  // only spellings that differ from the configured one
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      board.WriteFileAsSpelled("TRIBBS\\" + lower, bytes);
      board.WriteFileAsSpelled("TRIBBS\\" + dupward::UpperCaseAscii(name), bytes);
      return "TRIBBS\\" + name.substr(0, 1) + lower.substr(1);
    }
    case 4:
      board.MakeDirectory(path);
      return path;
    case 5:
      board.WriteFile(path, bytes);
      board.SetReadOnly(path, true);
      return path;
    case 6:
      board.MakeLink(path, "\\GONE\\" + name);
      return path;
    case 7:
      board.MakeDirectory("SHARED");
      board.MakeLink(path, "\\SHARED\\" + name);
      return path;
    default:
      board.WriteFile(path, bytes);
      return path;
  }
}

// The board the input describes, the same each time for the same input.
void BuildBoard(MemEnv& board, std::string_view input) {
  Choices choices(input);
  board.MakeDirectory("TRIBBS");
  board.MakeDirectory("NODE1");
  board.MakeDirectory("DOS");
  board.programs_need_files = choices.Byte() % 4 != 0;

  const char* const switches[] = {"Y", "N", "y", "Y ", "", "YES"};
  const std::string lockout_switch = switches[choices.Byte() % 6];

  dupward::Caller caller;
  const uint8_t drop_shape = choices.Byte();
  if (drop_shape % 7 == 1) caller.name += "\n";         // joined to the password's line
  if (drop_shape % 7 == 2) caller.telephone = "";       // matches every record
  if (drop_shape % 7 == 3) caller.telephone = "555-9";  // a near miss
  if (drop_shape % 7 == 4) caller.port = std::to_string(drop_shape % 5);
  std::string drop = dupward::DropFileBytes(caller);
  if (drop_shape % 7 == 5) drop = drop.substr(0, drop.rfind("FIELD 20"));
  if (drop_shape % 7 == 6) drop = choices.Text(64) + drop;
  const std::string drop_name = PlaceFile(board, choices, "TRIBBS.SYS", drop);

  std::string records;
  const uint8_t database_shape = choices.Byte();
  for (int i = 0; i < database_shape % 4; ++i) records += kRecords[(database_shape >> (2 + i)) & 1];
  if (database_shape & 0x40) records += std::string(1 + choices.Byte() % 40, '\x1a');
  if (database_shape & 0x80) records += choices.Text(48);
  switch (choices.Byte() % 6) {
    case 0:
      break;  // created at the first call
    case 1:
      board.MakeLink("DUPWARD.DAT", "\\GONE\\DUPWARD.DAT");
      break;
    case 2:
      board.WriteFile("DUPWARD.DAT", records);
      board.SetReadOnly("DUPWARD.DAT", true);
      break;
    case 3:
      board.MakeDirectory("SHARED");
      board.WriteFile("SHARED\\DUPWARD.DAT", records);
      board.MakeLink("DUPWARD.DAT", "\\SHARED\\DUPWARD.DAT");
      break;
    default:
      board.WriteFile("DUPWARD.DAT", records);
      break;
  }

  const std::string joker =
      PlaceFile(board, choices, "JOKER.DAT", "EARLIER\r\nX\r\n" + choices.Text(8));
  const std::string callers = PlaceFile(board, choices, "CALLERS.LOG", choices.Text(16));
  const std::string screen = PlaceFile(board, choices, "SYSOP.BBS", choices.Text(16));
  if (choices.Byte() % 5 != 0) {
    board.WriteFile("DUPWARD.CFG",
                    dupward::ConfigBytes(lockout_switch, drop_name, joker, callers, screen));
  }

  switch (choices.Byte() % 5) {
    case 0:
      break;  // \COMMAND.COM, which is not there
    case 1:
      board.WriteFile("DOS\\COMMAND.COM", "");
      board.environment["COMSPEC"] = "C:\\DOS\\COMMAND.COM";
      break;
    case 2:
      board.WriteFile("DOS\\COMMAND.TXT", "");
      board.environment["COMSPEC"] = "C:\\DOS\\COMMAND.TXT";
      break;
    case 3:
      board.environment["COMSPEC"] = "C:\\DOS";
      break;
    default:
      board.environment["COMSPEC"] = "C:\\DOS\\GONE.EXE";
      break;
  }
  if (choices.Byte() % 2) board.environment["COM1"] = "\\TRIBBS\\PORT";
  const uint8_t log = choices.Byte() % 3;
  if (log == 1) board.environment["DUPWARD_LOG"] = "TRIBBS\\RUN.LOG";
  if (log == 2) board.environment["DUPWARD_LOG"] = "\\NOWHERE\\RUN.LOG";
}

const char* OutcomeName(const dupward::RunRecord& record) {
  if (record.failure) return "failed";
  return record.outcome ? dupward::OutcomeWord(*record.outcome) : "ended early";
}

void Dump(const char* what, const dupward::RunRecord& record, const std::set<std::string>& files,
          size_t commands) {
  std::fprintf(stderr, "%s: %s at step %d (%s), %zu commands, files:\n", what, OutcomeName(record),
               static_cast<int>(record.step), record.failure.value_or("").c_str(), commands);
  for (const std::string& file : files) std::fprintf(stderr, "  %s\n", file.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  MemEnv door_board;
  BuildBoard(door_board, input);
  const auto before = door_board.Files();
  const dupward::RunRecord door = dupward::Run(door_board);
  std::set<std::string> door_wrote;
  for (const auto& [path, bytes] : door_board.Files()) {
    const auto earlier = before.find(path);
    if (earlier == before.end() || earlier->second != bytes) door_wrote.insert(path);
  }

  MemEnv check_board;
  BuildBoard(check_board, input);
  FUZZ_CHECK(check_board.Files() == before);
  const dupward::RehearsedCall call = dupward::RehearseCall(check_board);
  std::set<std::string> check_wrote;
  for (const dupward::RehearsedWrite& write : call.writes) check_wrote.insert(write.path);
  const bool agree = door.failure.has_value() == call.record.failure.has_value() &&
                     door.outcome == call.record.outcome && door.step == call.record.step &&
                     door_wrote == check_wrote &&
                     door_board.commands.size() == call.commands.size();
  if (!agree) {
    Dump("door", door, door_wrote, door_board.commands.size());
    Dump("check", call.record, check_wrote, call.commands.size());
    FUZZ_CHECK(!"the rehearsal and the door disagree");
  }

  // The whole check: nothing written or started, and the verdict names the
  // stage the door failed at.
  const int status = dupward::CheckNode(check_board);
  FUZZ_CHECK(check_board.Files() == before);
  FUZZ_CHECK(check_board.commands.empty());
  // The drop file's password is never shown; the same bytes the input put
  // into a file of the board's own (a record that catches the caller, say,
  // read with its NULs left out) are that file's text, and may be.
  std::string without_nuls(input);
  std::erase(without_nuls, '\0');
  if (without_nuls.find(dupward::kPassword) == std::string::npos) {
    FUZZ_CHECK(check_board.stdout_bytes.find(dupward::kPassword) == std::string::npos);
  }
  const std::string& said = check_board.stdout_bytes;
  for (size_t start = 0; start < said.size();) {
    const size_t end = std::min(said.find('\n', start), said.size());
    FUZZ_CHECK(end - start <= dupward::kMostColumns);
    start = end + 1;
  }
  if (door.failure) {
    FUZZ_CHECK(status == 1);
    const std::string failed =
        std::string("A call now: it fails at ") + dupward::RowOf(door.step).words;
    FUZZ_CHECK(check_board.stdout_bytes.find(failed) != std::string::npos);
  }
  return 0;
}
