// The power goes at every operation of a run or a --forget on one node of a
// board whose nodes share their files, and the board comes back as the
// harshest disks leave one: a name created, renamed or removed is kept only
// once its folder was stored, and of every file written since its last
// sync, any of its 512-byte sectors hold their new bytes and the others
// their old ones (zeros past the old end), its length old or new.  Then
// another node takes a call.  Once it has, every shared file holds what it
// held before the cut-off operation with or without that operation's whole
// entry (DUPWARD.DAT as it was or as --forget leaves it), then the other
// node's own: no part of an entry, no entry a caller was told of lost, no
// journal or temporary file left, none set aside.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/fault_env.h"
#include "doubles/mem_env.h"
#include "io/append_intent.h"
#include "phonedb/phone_database.h"
#include "platform/dos_name.h"
#include "platform/env_wrapper.h"
#include "run/run.h"
#include "run_fixture.h"
#include "sysop/records.h"

namespace dupward {
namespace {

// One node of the board: its names that do not start at the root are in
// its own folder.
class Node final : public EnvWrapper {
 public:
  Node(Env& board, std::string folder) : EnvWrapper(board), folder_(std::move(folder)) {}

  std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override {
    return EnvWrapper::Open(Here(name), mode);
  }
  NameInfo Examine(std::string_view name, NameSyntax syntax) override {
    return EnvWrapper::Examine(Here(name), syntax);
  }
  void RenameOver(std::string_view from, std::string_view to) override {
    EnvWrapper::RenameOver(Here(from), Here(to));
  }
  void Remove(std::string_view name) override { EnvWrapper::Remove(Here(name)); }
  void SyncFolder(std::string_view name) override { EnvWrapper::SyncFolder(Here(name)); }
  bool Exists(std::string_view name) override { return EnvWrapper::Exists(Here(name)); }
  bool SameFile(std::string_view a, std::string_view b) override {
    return EnvWrapper::SameFile(Here(a), Here(b));
  }

 private:
  std::string Here(std::string_view name) const {
    const std::optional<DosPath> dos = ParseDosName(name);
    if (!dos || dos->from_root) return std::string(name);
    return folder_ + "\\" + std::string(name);
  }
  std::string folder_;
};

// Enough records that entries cross sectors.
std::string Records(const char* prefix, int count) {
  std::string records;
  for (int i = 0; i < count; ++i) {
    records += std::string(prefix) + std::to_string(100 + i) + " EARLIER CALLER " +
               std::to_string(i) + " Calling From Somewhere\r\n";
  }
  return records;
}

const char* const kShared[] = {"\\SHARED\\DUPWARD.DAT", "\\SHARED\\JOKER.DAT",
                               "\\SHARED\\CALLERS.LOG", "\\SHARED\\SYSOP.BBS"};
// Callers the database knows, and one it does not.
const Caller kKnown{"ALICE KNOWN", "555-0105", "Here", "1", "RECORD 0001"};
const Caller kOtherKnown{"BOB KNOWN", "555-0110", "There", "1", "RECORD 0002"};
const Caller kNew{"NEW CALLER", "555-9001", "Newtown", "1", "RECORD 0003"};
const Caller kOtherNew{"OTHER NEW", "555-9002", "Oldtown", "1", "RECORD 0004"};

struct Board {
  // `deleted`: the shared files were there, took calls, and were deleted
  // by hand, so the intents their entries left are still there.
  Board(bool database, bool lockout_files, bool deleted = false) {
    memory.environment["COMSPEC"] = "C:\\COMMAND.COM";
    memory.MakeDirectory("SHARED");
    for (const char* node : {"NODE1", "NODE2"}) {
      memory.MakeDirectory(node);
      memory.WriteFile(std::string(node) + "\\DUPWARD.CFG",
                       ConfigBytes("Y", "TRIBBS.SYS", kShared[1], kShared[2], kShared[3]));
      memory.MakeLink(std::string(node) + "\\DUPWARD.DAT", kShared[0]);
    }
    if (database) memory.WriteFile(kShared[0], Records("555-0", 20));
    if (lockout_files || deleted) {
      memory.WriteFile(kShared[1], Records("JOKER ", 12));
      memory.WriteFile(kShared[2], Records("LOG ", 12));
      memory.WriteFile(kShared[3], Records("@X0FSCREEN ", 12));
    }
    if (deleted) {
      memory.WriteFile(kShared[0], Records("555-0", 20));
      Calls("NODE2", kNew);
      Run(*NodeOf("\\NODE2"));
      Calls("NODE2", kKnown);
      Run(*NodeOf("\\NODE2"));
      for (const char* name : kShared) memory.RemoveFile(name);
      if (database) memory.WriteFile(kShared[0], Records("555-0", 20));
      memory.stdout_bytes.clear();
    }
  }
  std::unique_ptr<Env> NodeOf(const char* folder);
  void Calls(const char* node, const Caller& caller) {
    memory.WriteFile(std::string(node) + "\\TRIBBS.SYS", DropFileBytes(caller));
  }
  MemEnv memory;
};

std::unique_ptr<Env> Board::NodeOf(const char* folder) {
  return std::make_unique<Node>(memory, folder);
}

struct Start {
  const char* what;
  bool database;
  bool lockout_files;
  bool deleted;
  // What node 1 does, and the call node 2 takes after the cut.
  std::function<void(Board&, Env&)> first;
  Caller next;
};

void Call(Board& board, Env& node1, const Caller& caller) {
  board.Calls("NODE1", caller);
  Run(node1);
}

const Start kStarts[] = {
    {"a registration", true, true, false, [](Board& b, Env& e) { Call(b, e, kNew); }, kOtherKnown},
    {"a registration that makes DUPWARD.DAT", false, false, false,
     [](Board& b, Env& e) { Call(b, e, kNew); }, kOtherNew},
    {"a registration that makes DUPWARD.DAT again", false, false, true,
     [](Board& b, Env& e) { Call(b, e, kNew); }, kOtherNew},
    {"a lockout", true, true, false, [](Board& b, Env& e) { Call(b, e, kKnown); }, kOtherKnown},
    {"a lockout that makes the joker list, callers log and sysop screen", true, false, false,
     [](Board& b, Env& e) { Call(b, e, kKnown); }, kOtherKnown},
    {"a lockout that makes them again", true, false, true,
     [](Board& b, Env& e) { Call(b, e, kKnown); }, kOtherKnown},
    {"a --forget", true, true, false, [](Board&, Env& e) { ForgetRecords(e, "555-0105"); },
     kOtherKnown},
};

using Files = std::map<std::string, std::string>;

// The shared files once node 1 did its part whole (or not at all) and
// node 2 took its call.
Files After(const Start& start, bool first_done) {
  Board board(start.database, start.lockout_files, start.deleted);
  Node node1(board.memory, "\\NODE1");
  Node node2(board.memory, "\\NODE2");
  if (first_done) start.first(board, node1);
  board.Calls("NODE2", start.next);
  Run(node2);
  Files files;
  for (const auto& [name, bytes] : board.memory.Files()) {
    if (name.starts_with("\\SHARED\\") && !IsIntentName(name)) files[name] = bytes;
  }
  return files;
}

TEST(PowerCut, EveryFileHoldsWholeEntriesOrNoneOfThemOnceTheNextNodeTookItsLock) {
  // 0: only what was synced is kept.
  constexpr uint64_t kSeeds[] = {0,  1,  2,    3,    5,    7,     11,     13,
                                 42, 99, 1994, 2027, 4096, 65537, 0xbeef, 0x9e3779b97f4a7c15u};
  long cuts = 0;
  long told = 0;
  for (const Start& start : kStarts) {
    SCOPED_TRACE(start.what);
    const Files done = After(start, true);
    const Files undone = After(start, false);
    long operations = 0;
    {
      Board board(start.database, start.lockout_files, start.deleted);
      FaultInjectionEnv counter(board.memory);
      Node node1(counter, "\\NODE1");
      start.first(board, node1);
      operations = static_cast<long>(counter.operation_log.size());
    }
    long here = 0;
    for (long cut = 1; cut <= operations + 1; ++cut) {
      for (const uint64_t seed : kSeeds) {
        SCOPED_TRACE("power cut at operation " + std::to_string(cut) + ", sectors drawn from " +
                     std::to_string(seed));
        Board board(start.database, start.lockout_files, start.deleted);
        FaultInjectionEnv env(board.memory);
        env.files_fail_from = cut;
        Node node1(env, "\\NODE1");
        start.first(board, node1);
        const bool registered =
            board.memory.stdout_bytes.find(kRegisteredMessage) != std::string::npos;
        board.memory.CutPowerHarshly({true, seed});
        board.memory.stdout_bytes.clear();
        Node node2(board.memory, "\\NODE2");
        board.Calls("NODE2", start.next);
        dupward::Run(node2);
        ++cuts;
        ++here;
        if (registered) ++told;

        Files files;
        for (const auto& [name, bytes] : board.memory.Files()) {
          if (!name.starts_with("\\SHARED\\")) continue;
          EXPECT_FALSE(name.ends_with(".JNL") || name.ends_with(".JNX") || name.ends_with(".$$$"))
              << name << " is left";
          if (!IsIntentName(name)) files[name] = bytes;
        }
        for (const char* name : kShared) {
          const auto file = files.find(name);
          const auto with = done.find(name);
          const auto without = undone.find(name);
          const bool as_done = (file == files.end()) == (with == done.end()) &&
                               (file == files.end() || file->second == with->second);
          const bool as_undone = (file == files.end()) == (without == undone.end()) &&
                                 (file == files.end() || file->second == without->second);
          EXPECT_TRUE(as_done || as_undone)
              << name << ":\n"
              << (file == files.end() ? std::string("(missing)") : file->second);
          // A caller told of the registration keeps it, and a run that
          // ended before the cut keeps all it did.
          if (registered && std::string_view(name) == kShared[0]) {
            EXPECT_TRUE(as_done) << "the registration the caller was told of is lost";
          }
          if (cut > operations) {
            EXPECT_TRUE(as_done) << name << ": lost after the run ended";
          }
        }
        // DUPWARD.BAK is missing or a whole copy of DUPWARD.DAT before.
        if (const std::optional<std::string> backup = board.memory.ReadFile("NODE1\\DUPWARD.BAK")) {
          EXPECT_EQ(*backup, Records("555-0", 20));
        }
      }
    }
    std::printf("%s: %ld operations, %ld cut runs\n", start.what, operations, here);
  }
  std::printf("power cuts swept: %ld, of them %ld after the caller was told \"registered\"\n", cuts,
              told);
  RecordProperty("power_cuts", std::to_string(cuts));
}

}  // namespace
}  // namespace dupward
