#include "check/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "check/check_advice.h"
#include "check/check_report.h"
#include "check_words.h"
#include "doubles/mem_env.h"
#include "drop_layouts.h"
#include "io/append_intent.h"
#include "platform/env_wrapper.h"
#include "run/run.h"
#include "run_fixture.h"

namespace dupward {
namespace {

using namespace std::string_literals;

const std::string kOtherRecord = "555-9999 ALAN B CARTER Calling From Dayton, OH\r\n";
const std::string kCallerRecord = "555-1234 JOHN SMITH Calling From Springfield, IL\r\n";

// The board of one node in memory: DUPWARD.CFG, the drop file, the joker
// list, DUPWARD.DAT, an interpreter and the caller's port.
void LayOutBoard(MemEnv& memory) {
  memory.MakeDirectory("NODE1");
  memory.MakeDirectory("TRIBBS");
  memory.MakeDirectory("DOS");
  memory.MakeDirectory("DEV");
  memory.WriteFile("DUPWARD.CFG", ConfigBytes("Y", "NODE1\\TRIBBS.SYS", "TRIBBS\\JOKER.DAT",
                                              "TRIBBS\\CALLERS.LOG", "TRIBBS\\SYSOP.BBS"));
  memory.WriteFile("NODE1\\TRIBBS.SYS", DropFileBytes(Caller{}));
  memory.WriteFile("TRIBBS\\JOKER.DAT", "EARLIER CALLER\r\nX\r\n");
  memory.WriteFile("DUPWARD.DAT", kOtherRecord);
  memory.WriteFile("DOS\\COMMAND.COM", "");
  memory.MakeDevice("DEV\\TTYS5");
  memory.programs_need_files = true;
  memory.environment["COMSPEC"] = "C:\\DOS\\COMMAND.COM";
  memory.environment["COM1"] = "\\DEV\\TTYS5";
}

// A node on a board in memory.  What memory cannot hold (pipes, files that
// may not be read) is put in by changing what Examine reports for a name.
class Node final : public EnvWrapper {
 public:
  Node() : EnvWrapper(memory) { LayOutBoard(memory); }

  // Changes what Examine reports for `name` (in any case).
  void Pretend(const std::string& name, std::function<void(NameInfo&)> change) {
    pretend[Key(name)] = std::move(change);
  }

  NameInfo Examine(std::string_view name, NameSyntax syntax) override {
    NameInfo info = EnvWrapper::Examine(name, syntax);
    const auto found = pretend.find(Key(name));
    if (found != pretend.end()) found->second(info);
    return info;
  }

  std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override {
    if (mode != OpenMode::kRead) opened_for_writing.emplace_back(name);
    std::unique_ptr<File> file = EnvWrapper::Open(name, mode);
    if (Key(name) != "DUPWARD.DAT") return file;
    return std::make_unique<DatabaseFile>(std::move(file), *this);
  }

  MemEnv memory;
  std::map<std::string, std::function<void(NameInfo&)>> pretend;
  std::vector<std::string> opened_for_writing;
  // DUPWARD.DAT tells no change time (File::Stamp), as on a network mount:
  // a call then searches it under the lock only.
  bool database_unstamped = false;
  // The bytes read of DUPWARD.DAT, mapped or read.
  uint64_t database_bytes_read = 0;

 private:
  class DatabaseFile final : public FileWrapper {
   public:
    DatabaseFile(std::unique_ptr<File> file, Node& node)
        : FileWrapper(std::move(file)), node_(node) {}
    size_t Read(char* buffer, size_t n) override {
      const size_t got = target().Read(buffer, n);
      node_.database_bytes_read += got;
      return got;
    }
    std::unique_ptr<MappedWindow> MapWindow(uint64_t offset, size_t length,
                                            size_t margin) override {
      std::unique_ptr<MappedWindow> window = target().MapWindow(offset, length, margin);
      if (window) node_.database_bytes_read += window->size();
      return window;
    }
    std::optional<FileStamp> Stamp() override {
      if (node_.database_unstamped) return std::nullopt;
      return target().Stamp();
    }

   private:
    Node& node_;
  };

  static std::string Key(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
  }
};

struct Checked {
  int status;
  std::string output;
};

// Checks `node`, and that the check changed nothing, started nothing,
// waited for no key, and kept to its lines.  It opens DUPWARD.DAT for
// writing only to settle a journal, as every run does.
Checked Check(Node& node) {
  const auto files = node.memory.Files();
  const bool journal = std::any_of(files.begin(), files.end(), [](const auto& file) {
    return file.first.ends_with("DUPWARD.JNL");
  });
  Checked checked;
  checked.status = CheckNode(node);
  checked.output = node.memory.stdout_bytes;
  EXPECT_EQ(node.memory.Files(), files);
  EXPECT_EQ(node.opened_for_writing,
            journal ? std::vector<std::string>{"DUPWARD.DAT"} : std::vector<std::string>{});
  EXPECT_TRUE(node.memory.commands.empty());
  EXPECT_EQ(node.memory.keys_waited, 0);
  EXPECT_EQ(node.memory.terminal_bytes, "");
  EXPECT_EQ(checked.output.find(kPassword), std::string::npos);
  EXPECT_EQ(checked.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(checked.output.find('\r'), std::string::npos);
  std::istringstream lines(checked.output);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), kMostColumns) << line;
  }
  return checked;
}

TEST(CheckNode, ACleanNodeSaysWhereEverythingIsAndThatNothingNeedsFixing) {
  Node node;
  const Checked checked = Check(node);
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(
      checked.output,
      "DupWard 2.0: checking the node in \\ (nothing is written)\n"
      "ok    DUPWARD.CFG: \"DUPWARD.CFG\" is \\DUPWARD.CFG (relative to the door folder), a file "
      "DupWard can read\n"
      "ok    DUPWARD.CFG: lines end in CR LF\n"
      "ok    DUPWARD.CFG: 5 lines\n"
      "ok    DUPWARD.CFG line 5, lockout switch: \"Y\": lockout mode\n"
      "      a duplicate goes into the joker list and the callers log, the sysop logon screen gets "
      "an alert and the caller is told\n"
      "ok    DUPWARD.CFG line 1, drop file: \"NODE1\\TRIBBS.SYS\" is \\NODE1\\TRIBBS.SYS (relative "
      "to the door folder), a file DupWard can read\n"
      "ok    drop file: lines end in CR LF\n"
      "ok    drop file: 20 lines; DupWard reads the first 20 and never shows line 3, the password\n"
      "ok    drop file line 2, caller's name: \"JOHN SMITH\"\n"
      "ok    drop file line 8, telephone number: \"555-1234\"\n"
      "ok    drop file line 9, location: \"Springfield, IL\"\n"
      "ok    drop file line 12, port: \"1\": COM1\n"
      "ok    DUPWARD.CFG line 2, joker list: \"TRIBBS\\JOKER.DAT\" is \\TRIBBS\\JOKER.DAT "
      "(relative to the door folder), a file DupWard can read and append to\n"
      "note  DUPWARD.CFG line 3, callers log: \"TRIBBS\\CALLERS.LOG\" is \\TRIBBS\\CALLERS.LOG "
      "(relative to the door folder), which does not exist yet:\n"
      "      DupWard creates it at the first lockout\n"
      "note  DUPWARD.CFG line 4, sysop logon screen: \"TRIBBS\\SYSOP.BBS\" is \\TRIBBS\\SYSOP.BBS "
      "(relative to the door folder), which does not exist yet:\n"
      "      DupWard creates it at the first duplicate\n"
      "ok    DUPWARD.DAT: \"DUPWARD.DAT\" is \\DUPWARD.DAT (relative to the door folder), a file "
      "DupWard can read and append to\n"
      "ok    DUPWARD.DAT: 48 bytes, 1 record\n"
      "ok    DUPWARD.DAT: lines end in CR LF\n"
      "ok    COMSPEC, command interpreter: \"C:\\DOS\\COMMAND.COM\" is \\DOS\\COMMAND.COM (the "
      "drive letter C: dropped, from the root folder), a program that can be started\n"
      "note  COM1: COMSPEC is not doscmd, so what stands behind COM1 is that interpreter's affair; "
      "as doscmd would see it:\n"
      "ok    COM1: COM1=\\DEV\\TTYS5, a terminal or serial device this user can write to\n"
      "note  DUPWARD_LOG: not set, so no run log is kept (set it to a file name to get one line "
      "per run, failures explained)\n"
      "A call now: \"555-1234\" is in no record of DUPWARD.DAT: the caller is registered and told "
      "on COM1\n"
      "      it writes \\DUPWARD.DAT (50 bytes)\n"
      "      it runs 4 commands with C:\\DOS\\COMMAND.COM, the first: ECHO DupWard V2.0 By "
      "Quillavon >> COM1\n"
      "Nothing to fix.\n");
}

void Drop(Node& node, const std::function<void(Caller&)>& change) {
  Caller caller;
  change(caller);
  node.memory.WriteFile("NODE1\\TRIBBS.SYS", DropFileBytes(caller));
}

// DUPWARD.CFG of the board, with the board's own names where none is given.
void WriteConfig(MemEnv& board, const std::string& lockout_switch,
                 const std::string& drop_file = "NODE1\\TRIBBS.SYS",
                 const std::string& joker_list = "TRIBBS\\JOKER.DAT",
                 const std::string& callers_log = "TRIBBS\\CALLERS.LOG",
                 const std::string& sysop_screen = "TRIBBS\\SYSOP.BBS") {
  board.WriteFile("DUPWARD.CFG",
                  ConfigBytes(lockout_switch, drop_file, joker_list, callers_log, sysop_screen));
}

void Config(Node& node, const std::string& lockout_switch,
            const std::string& drop_file = "NODE1\\TRIBBS.SYS",
            const std::string& joker_list = "TRIBBS\\JOKER.DAT") {
  WriteConfig(node.memory, lockout_switch, drop_file, joker_list);
}

std::string WithLfOnly(std::string bytes) {
  std::string lf;
  for (char c : bytes) {
    if (c != '\r') lf += c;
  }
  return lf;
}

// What the board's Examine says of `name`, for the advice expected on it.
NameInfo Examined(const std::string& name) {
  Node node;
  return node.memory.Examine(name, NameSyntax::kDos);
}

// DUPWARD.DAT as it stands for a user who does not own it.
NameInfo OfBbs() {
  NameInfo info = Examined("DUPWARD.DAT");
  info.owner = "bbs";
  info.owned_by_user = false;
  info.writable = false;
  info.permissions = "rw-r--r--";
  return info;
}

// DUPWARD.DAT on a FUSE mount of `name` whose root holds `files` (by their
// path from the root; nothing for one that may not be read).
void OnClientMount(Node& node, const std::string& name,
                   std::map<std::string, std::optional<std::string>> files) {
  const FileSystemInfo mount = {FileSystemInfo::Kind::kFuse, name,
                                "rw,nosuid,nodev,relatime,user_id=0,group_id=0,allow_other"};
  node.Pretend("DUPWARD.DAT", [mount](NameInfo& info) { info.file_system = mount; });
  node.memory.mount_file_system = mount;
  node.memory.mount_files = std::move(files);
}

// A GlusterFS client graph: the client translator with `strict_locks`, and
// `caching` translators above it.
std::string GlusterGraph(const std::string& strict_locks, const std::string& caching) {
  return "volume board-client-0\n    type protocol/client\n    option strict-locks " +
         strict_locks + "\nend-volume\n" + caching +
         "volume board\n    type debug/io-stats\nend-volume\n";
}

const std::string kGlusterDefaults =
    "volume board-write-behind\n    type performance/write-behind\nend-volume\n"
    "volume board-open-behind\n    type performance/open-behind\nend-volume\n"
    "volume board-quick-read\n    type performance/quick-read\nend-volume\n"
    "volume board-md-cache\n    type performance/md-cache\nend-volume\n";
const std::string kGlusterSafeCommandLine =
    "{\n  \"Cmdlinestr\": \"glusterfs --volfile-server=srv --volfile-id=board "
    "--attribute-timeout=0 --entry-timeout=0 --negative-timeout=0 --fopen-keep-cache=off "
    "/board\"\n}\n";
constexpr char kStrictLocks[] = ".meta/graphs/active/board-client-0/options/strict-locks";

// One broken node per kind of finding: what is wrong, the lines that say
// so, and the status.
const struct {
  const char* what;
  std::function<void(Node&)> spoil;
  std::vector<std::string> says;
  int status;
  // Said nowhere in the output.
  std::vector<std::string> absent = {};
} kBrokenNodes[] = {
    {"DUPWARD.DAT shared through a hard link",
     [](Node& node) { node.memory.LinkFile("DUPWARD.DAT", "NODE1\\DUPWARD.DAT"); },
     {"FIX   DUPWARD.DAT: --forget refuses to rewrite it, and a torn entry is put right only for "
      "the node that tore it: DUPWARD.DAT has 2 names (hard links)"},
     1},
    {"a journal set aside",
     [](Node& node) { node.memory.WriteFile("DUPWARD.JNX", "set aside"); },
     {"FIX   DUPWARD.DAT: \\DUPWARD.JNX is the journal of a --forget that was cut off, set aside "
      "because DUPWARD.DAT was not the file or the state it was made for"},
     1},
    {"no DUPWARD.CFG",
     [](Node& node) { node.memory.RemoveFile("DUPWARD.CFG"); },
     {"FIX   DUPWARD.CFG: \"DUPWARD.CFG\" is \\DUPWARD.CFG (relative to the door folder), which "
      "does not exist; until then every run shows \"DUPWARD.CFG NOT FOUND IN CURRENT "
      "DIRECTORY!!!\"\n",
      "A call now: it fails at DUPWARD.CFG and shows \"DUPWARD.CFG NOT FOUND IN CURRENT "
      "DIRECTORY!!!\"\n"},
     1},
    {"DUPWARD.CFG under another spelling",
     [](Node& node) {
       const std::string bytes = *node.memory.ReadFile("DUPWARD.CFG");
       node.memory.RemoveFile("DUPWARD.CFG");
       node.memory.WriteFile("dupward.cfg", bytes);
     },
     {"ok    DUPWARD.CFG: found as dupward.cfg (DOS names ignore case)\n"},
     0},
    {"DUPWARD.CFG saved with LF line ends",
     [](Node& node) {
       node.memory.WriteFile("DUPWARD.CFG", WithLfOnly(*node.memory.ReadFile("DUPWARD.CFG")));
     },
     {"FIX   DUPWARD.CFG: its lines end in LF only (as Linux editors save them), but DupWard ends "
      "a line only at a CR: it reads the whole file as one line, so every run shows "
      "\"DUPWARD.CFG NOT FOUND IN CURRENT DIRECTORY!!!\"; save it with CR LF line ends (" +
          CrLfExample("\\DUPWARD.CFG") + ")\n",
      "FIX   DUPWARD.CFG: has 1 line, but DupWard needs 5"},
     1},
    {"DUPWARD.CFG with four lines",
     [](Node& node) {
       node.memory.WriteFile("DUPWARD.CFG", "NODE1\\TRIBBS.SYS\r\nA\r\nB\r\nC\r\n");
     },
     {"FIX   DUPWARD.CFG: has 4 lines, but DupWard needs 5 (the drop file, the joker list, the "
      "callers log, the sysop logon screen and the lockout switch), so every run shows "
      "\"DUPWARD.CFG NOT FOUND IN CURRENT DIRECTORY!!!\": add the missing lines\n"},
     1},
    {"DUPWARD.CFG with a byte-order mark",
     [](Node& node) {
       node.memory.WriteFile("DUPWARD.CFG", "\xEF\xBB\xBF" + *node.memory.ReadFile("DUPWARD.CFG"));
     },
     {"FIX   DUPWARD.CFG: begins with a UTF-8 byte-order mark (EF BB BF), which becomes the start "
      "of line 1, the drop file's name, so every run shows \"TRIBBS.SYS NOT FOUND IN PATH "
      "SPECIFIED IN DUPWARD.CFG!!!\"",
      "DUPWARD.CFG line 1, drop file: \"<0xEF><0xBB><0xBF>NODE1\\TRIBBS.SYS\" is",
      "A call now: it fails at the drop file and shows \"TRIBBS.SYS NOT FOUND IN PATH "
      "SPECIFIED IN DUPWARD.CFG!!!\"\n"},
     1},
    {"DUPWARD.CFG that may not be read",
     [](Node& node) { node.Pretend("DUPWARD.CFG", [](NameInfo& info) { info.readable = false; }); },
     {"which this user may not read: give it read permission"},
     1},
    {"line 5 is Y followed by a blank",
     [](Node& node) { Config(node, "Y "); },
     {"FIX   DUPWARD.CFG line 5, lockout switch: \"Y \": that is Y, but it ends in a blank, so "
      "DupWard is unsure: a duplicate only shows \"UNSURE IF I SHOULD LOCKOUT CALLER OR NOT ?\" "
      "and nothing is written; make the line exactly Y (lockout) or N (quiet)\n"},
     1},
    {"line 5 is YES",
     [](Node& node) { Config(node, "YES"); },
     {"\"YES\": only Y or y (lockout) and N or n (quiet) count"},
     1},
    {"drop file in a folder that is missing",
     [](Node& node) { Config(node, "Y", "C:\\NODE9\\TRIBBS.SYS"); },
     {"FIX   DUPWARD.CFG line 1, drop file: \"C:\\NODE9\\TRIBBS.SYS\" is \\NODE9\\TRIBBS.SYS (the "
      "drive letter C: dropped, from the root folder), but the folder \\NODE9 does not exist: "
      "create it or correct the name; until then every run shows \"TRIBBS.SYS NOT FOUND IN PATH "
      "SPECIFIED IN DUPWARD.CFG!!!\"\n"},
     1},
    {"drop file named with a character DOS names cannot hold",
     [](Node& node) { Config(node, "Y", "NODE1\\TRIBBS+.SYS"); },
     {"\"NODE1\\TRIBBS+.SYS\" cannot be used: it holds the character +, which no DOS name may "
      "hold"},
     1},
    {"drop file of 19 lines",
     [](Node& node) {
       const std::string bytes = DropFileBytes(Caller{});
       node.memory.WriteFile("NODE1\\TRIBBS.SYS", bytes.substr(0, bytes.rfind("FIELD 20")));
     },
     {"FIX   drop file: has 19 lines, but DupWard needs 20 (it uses lines 2, 8, 9, 12 and 19, and "
      "the twentieth must be there), so every run shows \"TRIBBS.SYS NOT FOUND IN PATH SPECIFIED "
      "IN DUPWARD.CFG!!!\"",
      "A call now: it fails at the drop file and shows"},
     1,
     {"drop file line"}},
    {"drop file with LF line ends",
     [](Node& node) {
       node.memory.WriteFile("NODE1\\TRIBBS.SYS", WithLfOnly(DropFileBytes(Caller{})));
     },
     {"FIX   drop file: its lines end in LF only", "FIX   drop file: has 1 line,"},
     1},
    {"drop file with a byte-order mark",
     [](Node& node) {
       node.memory.WriteFile("NODE1\\TRIBBS.SYS", "\xEF\xBB\xBF" + DropFileBytes(Caller{}));
     },
     {"note  drop file: begins with a UTF-8 byte-order mark, which is harmless"},
     0},
    {"drop file that is not a regular file",
     [](Node& node) {
       node.Pretend("NODE1\\TRIBBS.SYS", [](NameInfo& info) { info.kind = NameInfo::Kind::kFifo; });
     },
     {"which is a named pipe, not a regular file: DupWard uses regular files only"},
     1},
    {"empty telephone number",
     [](Node& node) { Drop(node, [](Caller& caller) { caller.telephone = ""; }); },
     {"FIX   drop file line 8, telephone number: \"\": an empty number is found in every record",
      "A call now: \"\" is found in line 1: the caller is locked out"},
     1},
    {"short telephone number",
     [](Node& node) { Drop(node, [](Caller& caller) { caller.telephone = "1234"; }); },
     {"FIX   drop file line 8, telephone number: \"1234\": a number shorter than 7 characters is "
      "no telephone number: it is found in many records"},
     1},
    // A DOOR.SYS read as TRIBBS.SYS gives both of these: its line 2 is the
    // speed and its line 8 a Y or N.
    {"telephone number without a digit",
     [](Node& node) { Drop(node, [](Caller& caller) { caller.telephone.assign(1, 'Y'); }); },
     {"FIX   drop file line 8, telephone number: \"Y\": a number without a digit is no telephone "
      "number",
      "A call now: \"Y\" is found in line 1: the caller is locked out"},
     1},
    {"telephone number with few digits",
     [](Node& node) { Drop(node, [](Caller& caller) { caller.telephone = "55-12-34"; }); },
     {"note  drop file line 8, telephone number: \"55-12-34\": a short number is found in many "
      "records"},
     0},
    {"name made only of digits",
     [](Node& node) { Drop(node, [](Caller& caller) { caller.name = "38400"; }); },
     {"FIX   drop file line 2, caller's name: \"38400\": a name made only of digits is no caller's "
      "name"},
     1},
    {"port 02",
     [](Node& node) { Drop(node, [](Caller& caller) { caller.port = "02"; }); },
     {"note  drop file line 12, port: \"02\" is not exactly 1, 2, 3 or 4, so DupWard uses COM1\n"},
     0},
    {"joker list in a folder that is missing",
     [](Node& node) { Config(node, "Y", "NODE1\\TRIBBS.SYS", "C:\\NOWHERE\\JOKER.DAT"); },
     {"FIX   DUPWARD.CFG line 2, joker list: \"C:\\NOWHERE\\JOKER.DAT\" is \\NOWHERE\\JOKER.DAT "
      "(the drive letter C: dropped, from the root folder), but the folder \\NOWHERE does not "
      "exist: create it or correct the name; until then a lockout shows \"| ERROR LOCATING "
      "JOKER.DAT !!!     |\"\n"},
     1},
    {"the same joker list folder missing in quiet mode",
     [](Node& node) { Config(node, "N", "NODE1\\TRIBBS.SYS", "C:\\NOWHERE\\JOKER.DAT"); },
     {"note  DUPWARD.CFG line 2, joker list:", "(not used in the configured mode)\n"},
     0},
    {"joker list beside a stale spelling of it",
     [](Node& node) { node.memory.WriteFileAsSpelled("TRIBBS\\joker.dat", "OLD\r\n"); },
     {"note  DUPWARD.CFG line 2, joker list: \"TRIBBS\\JOKER.DAT\" is spelt exactly so, and that "
      "spelling is the one DupWard uses; these differ only in letter case: \\TRIBBS\\JOKER.DAT, "
      "\\TRIBBS\\joker.dat\n"},
     0},
    {"joker list under two spellings, neither the configured one",
     [](Node& node) {
       node.memory.WriteFileAsSpelled("TRIBBS\\joker.dat", "OLD\r\n");
       Config(node, "Y", "NODE1\\TRIBBS.SYS", "TRIBBS\\Joker.Dat");
     },
     {"FIX   DUPWARD.CFG line 2, joker list: \"TRIBBS\\Joker.Dat\" matches several spellings that "
      "differ only in letter case (\\TRIBBS\\JOKER.DAT, \\TRIBBS\\joker.dat) and none is spelt "
      "exactly so: keep only one of them"},
     1},
    {"joker list read-only",
     [](Node& node) { node.memory.SetReadOnly("TRIBBS\\JOKER.DAT", true); },
     {"FIX   DUPWARD.CFG line 2, joker list:",
      "which this user may not write; " + WritableAdvice(Examined("\\TRIBBS\\JOKER.DAT"), {}) +
          "; until then a lockout shows"},
     1},
    {"callers log that is a folder",
     [](Node& node) { node.memory.MakeDirectory("TRIBBS\\CALLERS.LOG"); },
     {"which is a folder, not a file: name the file in it; until then a lockout shows \"| ERROR "
      "LOCATING CALLERS.LOG !!!   |\"\n"},
     1},
    {"sysop screen whose last line has no line end",
     [](Node& node) { node.memory.WriteFile("TRIBBS\\SYSOP.BBS", "@CLS@\r\nPress Enter@OK@"); },
     {"note  DUPWARD.CFG line 4, sysop logon screen: its last line has no line end (as some "
      "editors save a file); DupWard writes one before the next entry, so the entry starts a line "
      "of its own\n"},
     0},
    {"sysop screen that ends in a SAUCE record",
     [](Node& node) { node.memory.WriteFile("TRIBBS\\SYSOP.BBS", "@CLS@\r\n" + SauceEnd(2)); },
     {"note  DUPWARD.CFG line 4, sysop logon screen: ends in a SAUCE record (as an ANSI editor "
      "saves a screen, with 2 comment lines): DupWard writes each entry before it, at byte 7, so "
      "the record stays last"},
     0,
     {"behind it"}},
    {"no DUPWARD.DAT yet",
     [](Node& node) { node.memory.RemoveFile("DUPWARD.DAT"); },
     {"note  DUPWARD.DAT: \"DUPWARD.DAT\" is \\DUPWARD.DAT (relative to the door folder), which "
      "does not exist yet: DupWard creates it at the first call\n",
      "A call now: \"555-1234\" is in no record of DUPWARD.DAT: the caller is registered and told "
      "on COM1\n      it creates \\DUPWARD.DAT (50 bytes)\n"},
     0},
    {"DUPWARD.DAT with LF line ends",
     [](Node& node) {
       node.memory.WriteFile("DUPWARD.DAT", WithLfOnly(kOtherRecord + kOtherRecord));
     },
     {"FIX   DUPWARD.DAT: its lines end in LF only, so DupWard reads the whole file as one record "
      "and a number after its first 32,767 bytes is never found"},
     1},
    {"DUPWARD.DAT with a line over 32,767 bytes",
     [](Node& node) {
       node.memory.WriteFile("DUPWARD.DAT", kOtherRecord + std::string(40'000, 'x') + "\r\n");
     },
     {"FIX   DUPWARD.DAT: 1 line is longer than 32,767 bytes (the first is line 2)"},
     1},
    {"DUPWARD.DAT with an early Ctrl-Z",
     [](Node& node) {
       node.memory.WriteFile("DUPWARD.DAT", kOtherRecord + "\x1a" + kOtherRecord + kOtherRecord);
     },
     {"FIX   DUPWARD.DAT: a Ctrl-Z at byte 48 ends the file for DupWard: the 96 bytes behind it "
      "(about 2 records) are never searched"},
     1},
    {"DUPWARD.DAT with NUL bytes",
     [](Node& node) {
       node.memory.WriteFile("DUPWARD.DAT", kOtherRecord + std::string(20, '\0') + kOtherRecord);
     },
     {"FIX   DUPWARD.DAT: holds 20 NUL bytes (the first at byte 48)"},
     1},
    {"DUPWARD.DAT read-only",
     [](Node& node) { node.memory.SetReadOnly("DUPWARD.DAT", true); },
     {"FIX   DUPWARD.DAT:", "which this user may not write",
      "A call now: it fails at DUPWARD.DAT and shows \"TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN "
      "DUPWARD.CFG!!!\"\n      because: cannot open \\DUPWARD.DAT: " +
          DeniedWords() + "\n      it writes no file\n"},
     1},
    {"COMSPEC not set",
     [](Node& node) { node.memory.environment.erase("COMSPEC"); },
     {"FIX   command interpreter (COMSPEC is not set, so DupWard runs \\COMMAND.COM): "
      "\"\\COMMAND.COM\" is \\COMMAND.COM (from the root folder), which does not exist; until "
      "then a registration writes DUPWARD.DAT and then shows \"TRIBBS.SYS NOT FOUND IN PATH "
      "SPECIFIED IN DUPWARD.CFG!!!\", and a lockout writes every file and then shows \"| ERROR "
      "CREATING SYSOP SCREEN !!!  |\"; point COMSPEC at doscmd in the door's command, for "
      "example COMSPEC=/usr/bin/doscmd\n",
      "A call now: it fails at telling the caller of the registration (the number is registered) "
      "and shows \"TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!\"\n      because: "
      "cannot start the command interpreter \\COMMAND.COM: No such file or directory\n      it "
      "writes \\DUPWARD.DAT (50 bytes)\n      it runs no command\n"},
     1},
    {"COMSPEC naming a program that is not there",
     [](Node& node) { node.memory.environment["COMSPEC"] = "C:\\DOS\\DOSCMD"; },
     {"FIX   COMSPEC, command interpreter: \"C:\\DOS\\DOSCMD\" is \\DOS\\DOSCMD (the drive letter "
      "C: dropped, from the root folder), which does not exist; until then a registration"},
     1},
    {"COMSPEC naming a file that cannot be started",
     [](Node& node) {
       node.memory.WriteFile("DOS\\COMMAND.TXT", "");
       node.memory.environment["COMSPEC"] = "C:\\DOS\\COMMAND.TXT";
     },
     {"which cannot be started: cannot start the command interpreter \\DOS\\COMMAND.TXT: "
      "Permission denied; " +
      ExecutableAdvice("\\DOS\\COMMAND.TXT")},
     1},
    {"COM1 not mapped",
     [](Node& node) { node.memory.environment.erase("COM1"); },
     {"FIX   COM1: not mapped, so doscmd sends the caller nothing: set COM1 to the caller's "
      "device in the door's command: COM1=$(tty) when the BBS gives the door the caller's "
      "terminal, or the node's serial device, such as COM1=/dev/ttyS0 for a modem\n",
      ": the caller is registered, but COM1 reaches no one, so the caller is not told"},
     1},
    {"COM1 naming a device that is not there",
     [](Node& node) { node.memory.environment["COM1"] = "/dev/ttyUSB7"; },
     {"FIX   COM1: COM1=/dev/ttyUSB7: there is no such device, and doscmd never creates one"},
     1},
    {"COM1 a device this user may not write",
     [](Node& node) {
       node.Pretend("\\DEV\\TTYS5", [](NameInfo& info) {
         info.kind = NameInfo::Kind::kCharacterDevice;
         info.writable = false;
       });
     },
     {"FIX   COM1: COM1=\\DEV\\TTYS5: this user may not write to it"},
     1},
    {"COM1 the terminal the check runs on, which this user may not write",
     [](Node& node) {
       node.memory.own_terminal = "\\DEV\\TTYS5";
       node.Pretend("\\DEV\\TTYS5", [](NameInfo& info) {
         info.kind = NameInfo::Kind::kCharacterDevice;
         info.writable = false;
       });
     },
     {"note  COM1: COM1=\\DEV\\TTYS5 is the terminal this check runs on, which this user may "
      "not write to; a call uses the caller's terminal",
      ": the caller is registered and told on COM1\n"},
     0,
     {"FIX"}},
    {"DUPWARD.DAT of root",
     [](Node& node) {
       node.Pretend("DUPWARD.DAT", [](NameInfo& info) {
         info = OfBbs();
         info.owner = "root";
       });
     },
     {"note  permissions: judged for this user, but DUPWARD.DAT belongs to root; " +
      RunCheckAsAdvice("root") + "\n"},
     1,
     {"su -s /bin/sh root", "g+w"}},
    {"DUPWARD_CONSOLE a file this user may not write",
     [](Node& node) {
       node.memory.environment["DUPWARD_CONSOLE"] = "CONSOLE.LOG";
       node.memory.WriteFile("CONSOLE.LOG", "an earlier run\r\n");
       node.memory.SetReadOnly("CONSOLE.LOG", true);
     },
     {"FIX   DUPWARD_CONSOLE: \"CONSOLE.LOG\" is \\CONSOLE.LOG (relative to the door folder), "
      "which this user may not write",
      "until then every call stops at its first console line, registering no one (the run log "
      "says why)\n",
      "A call now: it fails at the console and shows \"DupWard stopped: cannot open "
      "\\CONSOLE.LOG: " +
          DeniedWords() + "\"\n      because: cannot open \\CONSOLE.LOG: " + DeniedWords() +
          "\n      it writes no file\n"},
     1},
    {"DUPWARD_CONSOLE a file to be made, the drop file missing",
     [](Node& node) {
       node.memory.environment["DUPWARD_CONSOLE"] = "NODE1\\CONSOLE.LOG";
       node.memory.RemoveFile("NODE1\\TRIBBS.SYS");
     },
     {"note  DUPWARD_CONSOLE: \"NODE1\\CONSOLE.LOG\" is \\NODE1\\CONSOLE.LOG (relative to the "
      "door folder), which does not exist yet:\n      DupWard creates it at the next call\n",
      "A call now: it fails at the drop file and shows \"TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN "
      "DUPWARD.CFG!!!\"\n",
      "\n      it creates \\NODE1\\CONSOLE.LOG ("},
     1},
    {"DUPWARD_CONSOLE naming the run log",
     [](Node& node) {
       node.memory.WriteFile("RUN.LOG", "");
       node.memory.environment["DUPWARD_LOG"] = "RUN.LOG";
       node.memory.environment["DUPWARD_CONSOLE"] = "run.log";
     },
     {"FIX   DUPWARD_CONSOLE: names \\RUN.LOG, a file DupWard already uses, so the console would "
      "be appended to it: name a file of its own\n"},
     1},
    {"the caller's number found",
     [](Node& node) {
       node.memory.WriteFile("DUPWARD.DAT",
                             kOtherRecord + "555-1234 JOHN SMITH Calling From Springfield, IL\r\n");
     },
     {"A call now: \"555-1234\" is found in line 2: the caller is locked out and told on COM1\n"
      "      line 2: \"555-1234 JOHN SMITH Calling From Springfield, IL\"\n"},
     0},
    {"DUPWARD.DAT of another user",
     [](Node& node) { node.Pretend("DUPWARD.DAT", [](NameInfo& info) { info = OfBbs(); }); },
     {"note  permissions: judged for this user, but DUPWARD.DAT belongs to bbs; " +
          RunCheckAsAdvice("bbs"),
      "FIX   DUPWARD.DAT:", "which this user may not write; " + WritableAdvice(OfBbs(), {})},
     1},
    {"DUPWARD.DAT on GlusterFS mounted with the kernel's caches",
     [](Node& node) {
       node.Pretend("DUPWARD.DAT", [](NameInfo& info) {
         info.file_system = {FileSystemInfo::Kind::kFuse, "FUSE glusterfs",
                             "rw,relatime,attribute-timeout=1,entry-timeout=0"};
       });
     },
     {"note  DUPWARD.DAT: on GlusterFS: nodes on several hosts need the volume options "
      "performance.write-behind off",
      "FIX   DUPWARD.DAT: the volume is mounted with attribute-timeout=1, so a host may read an "
      "old "
      "size or name: mount it with --attribute-timeout=0"},
     1,
     {"with entry-timeout"}},
    {"the joker list and DUPWARD.DAT on one GlusterFS mount",
     [](Node& node) {
       for (const char* name : {"TRIBBS\\JOKER.DAT", "DUPWARD.DAT"}) {
         node.Pretend(name, [](NameInfo& info) {
           info.file_system = {FileSystemInfo::Kind::kFuse, "FUSE glusterfs", "rw,relatime"};
         });
       }
     },
     {"note  DUPWARD.CFG line 2, joker list: on GlusterFS: nodes on several hosts need the volume "
      "options",
      "note  DUPWARD.DAT: on a file system in user space (FUSE glusterfs), as above\n"},
     0,
     {"note  DUPWARD.DAT: on GlusterFS"}},
    {"DUPWARD.DAT on GlusterFS with its defaults, as the client's .meta shows them",
     [](Node& node) {
       OnClientMount(
           node, "FUSE glusterfs",
           {{".meta/graphs/active/volfile", GlusterGraph("off", kGlusterDefaults)},
            {kStrictLocks, "off\n"},
            {".meta/cmdline", "{ \"Cmdlinestr\": \"glusterfs --volfile-id=board /b\" }"}});
     },
     {"FIX   DUPWARD.DAT: the GlusterFS client has write-behind on, so a write is answered "
      "before the server has it: gluster volume set board performance.write-behind off\n",
      "FIX   DUPWARD.DAT: the GlusterFS client has stat-prefetch on, so a kept file size makes a "
      "host write over another host's last entry: gluster volume set board "
      "performance.stat-prefetch off\n",
      "FIX   DUPWARD.DAT: the GlusterFS client has strict-locks off,",
      "gluster volume set board client.strict-locks on\n",
      "FIX   DUPWARD.DAT: the GlusterFS client has attribute-timeout 1 (the client's default), so "
      "the kernel keeps a file's size for that long: mount with --attribute-timeout=0\n",
      "fopen-keep-cache on (the client's default)"},
     1,
     {"the mount table does not show", "has open-behind", "has negative-timeout", "are safe for"}},
    {"DUPWARD.DAT on GlusterFS with the README's settings",
     [](Node& node) {
       OnClientMount(node, "FUSE glusterfs",
                     {{".meta/graphs/active/volfile", GlusterGraph("on", "")},
                      {kStrictLocks, "on\n"},
                      {".meta/cmdline", kGlusterSafeCommandLine}});
     },
     {"ok    DUPWARD.DAT: the GlusterFS client's settings (from the client's .meta) are safe for "
      "nodes on several hosts: write-behind off, quick-read off, stat-prefetch off, read-ahead "
      "off, io-cache off, nl-cache off, strict-locks on, attribute-timeout 0, entry-timeout 0, "
      "negative-timeout 0, fopen-keep-cache off\n"},
     0,
     {"the mount table does not show", "cannot read"}},
    {"DUPWARD.DAT on GlusterFS whose command line may not be read",
     [](Node& node) {
       OnClientMount(node, "FUSE glusterfs",
                     {{".meta/graphs/active/volfile", GlusterGraph("on", "")},
                      {kStrictLocks, std::nullopt},
                      {".meta/cmdline", std::nullopt}});
     },
     {"note  DUPWARD.DAT: cannot read the GlusterFS client's .meta/cmdline: Permission denied, "
      "so what it tells is not judged\n",
      "note  DUPWARD.DAT: the mount table does not show the client's options",
      "ok    DUPWARD.DAT: the GlusterFS client's settings (from the client's .meta) are safe for "
      "nodes on several hosts: write-behind off"},
     0,
     {"attribute-timeout 0"}},
    {"DUPWARD.DAT on MooseFS, whose .params only root may read",
     [](Node& node) {
       OnClientMount(node, "FUSE mfs", {{".params", std::nullopt}});
     },
     {"note  DUPWARD.DAT: on MooseFS: nodes on several hosts need the mount options "
      "mfscachemode=DIRECT,",
      "note  DUPWARD.DAT: cannot read the MooseFS client's .params: Permission denied, so what it "
      "tells is not judged\n",
      "note  DUPWARD.DAT: the mount table shows none of the client's settings "
      "(rw,nosuid,nodev,relatime,user_id=0,group_id=0,allow_other): run --check as root, who may "
      "read .params, to judge them\n"},
     0},
    {"DUPWARD.DAT on MooseFS with its own cache mode, as root reads it in .params",
     [](Node& node) {
       OnClientMount(node, "FUSE mfs",
                     {{".params",
                       "mfscachemode: AUTO\nmfsattrcacheto: 0.000\nmfsentrycacheto: 0.000\n"
                       "mfsdirentrycacheto: 0.000\nmfsnegentrycacheto: 0.000\n"
                       "mfsnobsdlocks: (not defined)\n"}});
     },
     {"FIX   DUPWARD.DAT: the MooseFS client has mfscachemode AUTO, so the client keeps file "
      "pages another host may have changed: mount with -o mfscachemode=DIRECT\n"},
     1,
     {"mfsattrcacheto 0.000,", "cannot read"}},
    {"DUPWARD.DAT on MooseFS with the README's settings",
     [](Node& node) {
       OnClientMount(node, "FUSE mfs",
                     {{".params",
                       "mfscachemode: DIRECT\nmfsattrcacheto: 0.000\nmfsentrycacheto: 0.000\n"
                       "mfsdirentrycacheto: 0.000\nmfsnegentrycacheto: 0.000\n"
                       "mfsnobsdlocks: (not defined)\n"}});
     },
     {"ok    DUPWARD.DAT: the MooseFS client's settings (from the client's .params) are safe for "
      "nodes on several hosts: mfscachemode DIRECT, mfsattrcacheto 0.000,"},
     0},
    {"DUPWARD.DAT on NFS with the attribute cache on",
     [](Node& node) {
       node.Pretend("DUPWARD.DAT", [](NameInfo& info) {
         info.file_system = {FileSystemInfo::Kind::kNetwork, "NFS",
                             "rw,relatime,vers=4.2,lookupcache=none,acregmin=3"};
       });
     },
     {"note  DUPWARD.DAT: on NFS (not tested here)",
      "FIX   DUPWARD.DAT: the share is mounted with an attribute cache, so a host may read an old "
      "size: mount it with actimeo=0 or noac"},
     1,
     {"lookupcache=all"}},
    {"DUPWARD_LOG naming DUPWARD.DAT",
     [](Node& node) { node.memory.environment["DUPWARD_LOG"] = "dupward.dat"; },
     {"FIX   DUPWARD_LOG: names \\DUPWARD.DAT, a file DupWard already uses, so the run log would "
      "be appended to it: name a file of its own\n"},
     1},
    {"DUPWARD_LOG in a folder that is missing",
     [](Node& node) { node.memory.environment["DUPWARD_LOG"] = "\\LOGS\\RUN.LOG"; },
     {"FIX   DUPWARD_LOG: \"\\LOGS\\RUN.LOG\" is \\LOGS\\RUN.LOG (from the root folder), but the "
      "folder \\LOGS does not exist: create it or correct the name; until then the run log is "
      "skipped\n"},
     1},
};

// The door's own reading decides what --check makes of a drop file: one the
// door refuses is a thing to fix, named by its line and what is wrong with
// it, and none of its fields is shown, as any of them may be the password.
TEST(CheckNode, JudgesTheDropFileByTheDoorsOwnReading) {
  for (const DropLayout& layout : DropLayouts()) {
    SCOPED_TRACE(layout.what);
    Node node;
    const std::string name = "NODE1\\" + layout.file;
    node.memory.WriteFile("DUPWARD.CFG", ConfigBytes("Y", name, "TRIBBS\\JOKER.DAT",
                                                     "TRIBBS\\CALLERS.LOG", "TRIBBS\\SYSOP.BBS"));
    node.memory.WriteFile(name, layout.bytes);
    const Checked checked = Check(node);
    const std::string& out = checked.output;
    if (layout.Taken()) {
      EXPECT_NE(out.find("ok    drop file line 2, caller's name: \"JOHN SMITH\"\n"),
                std::string::npos)
          << out;
      EXPECT_EQ(out.find("refused"), std::string::npos) << out;
      continue;
    }
    EXPECT_EQ(checked.status, 1);
    ExpectCheckSays(out,
                    {"FIX   drop file: refused: " + layout.Refusal(name) +
                         ", so every run shows \"TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN "
                         "DUPWARD.CFG!!!\"",
                     "A call now: it fails at the drop file and shows \"TRIBBS.SYS NOT FOUND"});
    EXPECT_EQ(out.find("drop file line "), std::string::npos) << out;
  }
}

TEST(CheckNode, NamesEveryKindOfFindingAndWhatToFix) {
  for (const auto& c : kBrokenNodes) {
    Node node;
    c.spoil(node);
    const Checked checked = Check(node);
    EXPECT_EQ(checked.status, c.status) << c.what << "\n" << checked.output;
    for (const std::string& line : c.says) {
      EXPECT_NE(FlatCheckOutput(checked.output).find(FlatCheckOutput(line)), std::string::npos)
          << c.what << ": no\n"
          << line << "\nin\n"
          << checked.output;
    }
    for (const std::string& words : c.absent) {
      EXPECT_EQ(checked.output.find(words), std::string::npos) << c.what << ": " << words;
    }
    EXPECT_TRUE(checked.output.ends_with(c.status == 0 ? "Nothing to fix.\n" : " to fix.\n"))
        << c.what;
  }
}

// The words the verdict uses for how a run ended.
std::string OutcomeWords(const RunRecord& record) {
  if (record.failure) return "A call now: it fails at "s + RowOf(record.step).words + " and shows ";
  switch (record.outcome.value_or(RunOutcome::kUnsure)) {
    case RunOutcome::kRegistered:
      return "the caller is registered";
    case RunOutcome::kLockout:
      return "the caller is locked out";
    case RunOutcome::kQuiet:
      return "the sysop is alerted";
    case RunOutcome::kUnsure:
      break;
  }
  return "DupWard is unsure";
}

// Boards on which --check once told another story than the door.
const struct {
  const char* what;
  std::function<void(MemEnv&)> build;  // from the board of LayOutBoard
  std::vector<std::string> says;       // besides what the door did
  std::vector<std::string> absent = {};
} kDisagreements[] = {
    {"DUPWARD.DAT a link into a folder that does not exist",
     [](MemEnv& board) {
       board.RemoveFile("DUPWARD.DAT");
       board.MakeLink("DUPWARD.DAT", "\\SHARED\\DUPWARD.DAT");
     },
     {"FIX   DUPWARD.DAT: \"DUPWARD.DAT\" is \\DUPWARD.DAT (relative to the door folder), a link "
      "to "
      "\\SHARED\\DUPWARD.DAT, but the folder \\SHARED does not exist: create it or correct the "
      "link"}},
    {"the drop file beside a stale spelling of it",
     [](MemEnv& board) {
       Caller stale;
       stale.name = "STALE CALLER";
       stale.telephone = "555-0000";
       board.WriteFileAsSpelled("NODE1\\tribbs.sys", DropFileBytes(stale));
       board.WriteFile("DUPWARD.DAT", kOtherRecord + kCallerRecord);
     },
     {"drop file line 2, caller's name: \"JOHN SMITH\""},
     {"STALE CALLER"}},
    {"the joker list beside a stale spelling of it",
     [](MemEnv& board) {
       board.WriteFileAsSpelled("TRIBBS\\joker.dat", "STALE\r\n");
       board.WriteFile("DUPWARD.DAT", kCallerRecord);
     },
     {"it writes \\TRIBBS\\JOKER.DAT"},
     {"it writes \\TRIBBS\\joker.dat"}},
    {"a drop file whose lines are joined",
     [](MemEnv& board) {
       Caller caller;
       caller.name = "JOHN SMITH\n";
       board.WriteFile("NODE1\\TRIBBS.SYS", DropFileBytes(caller));
     },
     {"FIX   drop file:"},
     {"drop file line", "JOHN SMITH"}},
    {"a record ended by CR LF and then 1,023 Ctrl-Zs",
     [](MemEnv& board) {
       board.WriteFile("DUPWARD.DAT", kOtherRecord + std::string(1023, '\x1a'));
     },
     {"note  DUPWARD.DAT: ends in 1023 Ctrl-Zs"},
     {"no line end"}},
    {"the joker list's folder missing",
     [](MemEnv& board) {
       WriteConfig(board, "Y", "NODE1\\TRIBBS.SYS", "C:\\NOWHERE\\JOKER.DAT");
       board.WriteFile("DUPWARD.DAT", kCallerRecord);
     },
     {"but the folder \\NOWHERE does not exist"}},
    {"the callers log's folder missing",
     [](MemEnv& board) {
       WriteConfig(board, "Y", "NODE1\\TRIBBS.SYS", "TRIBBS\\JOKER.DAT",
                   "C:\\NOWHERE\\CALLERS.LOG");
       board.WriteFile("DUPWARD.DAT", kCallerRecord);
     },
     {"but the folder \\NOWHERE does not exist"}},
    {"the sysop screen's folder missing in lockout mode",
     [](MemEnv& board) {
       WriteConfig(board, "Y", "NODE1\\TRIBBS.SYS", "TRIBBS\\JOKER.DAT", "TRIBBS\\CALLERS.LOG",
                   "\\NOWHERE\\SYSOP.BBS");
       board.WriteFile("DUPWARD.DAT", kCallerRecord);
     },
     {"but the folder \\NOWHERE does not exist"}},
    {"the sysop screen's folder missing in quiet mode",
     [](MemEnv& board) {
       WriteConfig(board, "N", "NODE1\\TRIBBS.SYS", "TRIBBS\\JOKER.DAT", "TRIBBS\\CALLERS.LOG",
                   "\\NOWHERE\\SYSOP.BBS");
       board.WriteFile("DUPWARD.DAT", kCallerRecord);
     },
     {"but the folder \\NOWHERE does not exist"}},
    {"an interpreter that cannot be started, for a new number",
     [](MemEnv& board) {
       board.WriteFile("DOS\\COMMAND.TXT", "");
       board.environment["COMSPEC"] = "C:\\DOS\\COMMAND.TXT";
     },
     {"which cannot be started"}},
    {"an interpreter that cannot be started, for a lockout",
     [](MemEnv& board) {
       board.environment["COMSPEC"] = "C:\\DOS\\MISSING.COM";
       board.WriteFile("DUPWARD.DAT", kCallerRecord);
     },
     {"which does not exist"}},
    {"a port that is not mapped",
     [](MemEnv& board) { board.environment.erase("COM1"); },
     {"COM1 reaches no one, so the caller is not told"}},
    // Text that ends at a Ctrl-Z with other bytes after it: the entry goes
    // at the Ctrl-Z and the rest after it, unless the rest is too long.
    {"a sysop screen with bytes and a SAUCE record behind its Ctrl-Z",
     [](MemEnv& board) {
       board.WriteFile("TRIBBS\\SYSOP.BBS", "@CLS@\r\n\x1aJUNK" + SauceEnd(0));
       board.WriteFile("DUPWARD.DAT", kCallerRecord);
     },
     {"note  DUPWARD.CFG line 4, sysop logon screen: a Ctrl-Z at byte 7 ends the text for every "
      "reader, with 133 bytes behind it: DupWard writes each entry at that Ctrl-Z"}},
    {"a callers log with 70,000 bytes behind a Ctrl-Z",
     [](MemEnv& board) {
       board.WriteFile("TRIBBS\\CALLERS.LOG", "old\r\n\x1a" + std::string(70'000, 'x'));
       board.WriteFile("DUPWARD.DAT", kCallerRecord);
     },
     {"FIX   DUPWARD.CFG line 3, callers log: a Ctrl-Z at byte 5 ends the text for every reader, "
      "and the 70001 bytes from it to the end, which an entry must neither hide nor write over",
      "until then a lockout shows \"| ERROR LOCATING CALLERS.LOG !!!   |\""}},
    // The journal of a --forget that was cut off, which every run must
    // settle, where no run may set it aside.
    {"DUPWARD.JNL in a folder that may not be written",
     [](MemEnv& board) {
       board.RemoveFile("DUPWARD.DAT");
       board.MakeDirectory("SHARED");
       board.WriteFile("SHARED\\DUPWARD.DAT", kOtherRecord);
       board.WriteFile("SHARED\\DUPWARD.JNL", "NOT A JOURNAL");
       board.MakeLink("DUPWARD.DAT", "\\SHARED\\DUPWARD.DAT");
       board.SetReadOnly("SHARED", true);
     },
     {"FIX   DUPWARD.DAT: cannot be settled: cannot settle \\SHARED\\DUPWARD.JNL",
      "cannot rename \\SHARED\\DUPWARD.JNL: Permission denied"}},
};

// The door runs on one board and --check on another built the same way:
// the verdict names the door's outcome or the stage it failed at with the
// message it showed, every file it wrote (and no other), and the commands
// it ran.
TEST(CheckNode, NamesWhatTheDoorDoesOnBoardsItOnceMispredicted) {
  for (const auto& c : kDisagreements) {
    MemEnv board;
    LayOutBoard(board);
    c.build(board);
    const auto before = board.Files();
    const RunRecord record = dupward::Run(board);
    Node node;
    c.build(node.memory);
    const Checked checked = Check(node);
    const std::string said = FlatCheckOutput(checked.output);
    const size_t verdict = said.find("A call now: ");
    ASSERT_NE(verdict, std::string::npos) << c.what;
    const std::string call = said.substr(verdict);
    EXPECT_NE(call.find(OutcomeWords(record)), std::string::npos) << c.what << "\n" << call;
    if (record.failure) {
      const size_t quote = call.find("shows \"") + 7;
      const std::string message = call.substr(quote, call.find('"', quote) - quote);
      EXPECT_NE(board.stdout_bytes.find(message + "\r\n"), std::string::npos) << c.what;
    }
    bool wrote = false;
    for (const auto& [path, bytes] : board.Files()) {
      // The intents the door's entries leave are its own affair, not named.
      if (IsIntentName(path)) continue;
      const auto earlier = before.find(path);
      if (earlier != before.end() && earlier->second == bytes) {
        EXPECT_EQ(call.find(" " + path + " "), std::string::npos) << c.what << ": " << path;
        continue;
      }
      wrote = true;
      const std::string verb = earlier == before.end() ? "it creates " : "it writes ";
      EXPECT_NE(call.find(verb + path + " ("), std::string::npos) << c.what << ": " << path << "\n"
                                                                  << call;
    }
    if (!wrote) {
      EXPECT_NE(call.find("it writes no file"), std::string::npos) << c.what;
    }
    const size_t commands = board.commands.size();
    EXPECT_NE(call.find(commands == 0   ? "it runs no command"s
                        : commands == 1 ? "it runs 1 command "s
                                        : "it runs " + std::to_string(commands) + " commands"),
              std::string::npos)
        << c.what << "\n"
        << call;
    for (const std::string& words : c.says) {
      EXPECT_NE(said.find(FlatCheckOutput(words)), std::string::npos) << c.what << ": no\n"
                                                                      << words << "\nin\n"
                                                                      << checked.output;
    }
    for (const std::string& words : c.absent) {
      EXPECT_EQ(checked.output.find(words), std::string::npos) << c.what << ": " << words;
    }
  }
}

// Where the shape of DUPWARD.DAT is not read beside the call, its findings
// are read from the bytes the call reads before its lock (DUPWARD.DAT is
// then read once): they say exactly what a reading of their own says, the
// one a node makes where the call reads nothing before the lock, however
// the file reads and wherever the call stops.
TEST(CheckNode, FindsInTheBytesTheCallReadWhatAReadingOfItsOwnFinds) {
  std::string many;
  while (many.size() < 5 * kMapWindowAlignment) many += kOtherRecord;
  const struct {
    const char* what;
    std::string bytes;
  } databases[] = {
      {"records", kOtherRecord + kOtherRecord},
      {"records over several windows", many},
      {"the caller's record early", kCallerRecord + many},
      {"the caller's record late", many + kCallerRecord + kOtherRecord},
      {"NULs, a bare CR and lone LFs",
       kOtherRecord + std::string(5000, '\0') + "x\ry\n\n" + kOtherRecord},
      {"LF only", "555-9999 ALAN B CARTER\n555-8888 ANN\n"},
      {"a Ctrl-Z hiding records", kOtherRecord + "\x1a" + kOtherRecord + kCallerRecord},
      {"Ctrl-Z padding", many + std::string(1000, '\x1a')},
      {"a long line and a byte-order mark",
       "\xEF\xBB\xBF" + kOtherRecord + std::string(40'000, 'x') + "\r\n" + kOtherRecord},
  };
  for (const auto& database : databases) {
    for (const ReadPattern pattern :
         {ReadPattern{}, ReadPattern{.longest_read = 70'000, .seed = 7, .mappable = false},
          ReadPattern{.slow_windows = true}}) {
      Node node, unstamped;
      unstamped.database_unstamped = true;
      for (Node* each : {&node, &unstamped}) {
        each->memory.WriteFile("DUPWARD.DAT", database.bytes);
        each->memory.read_pattern = pattern;
      }
      const Checked checked = Check(node);
      const Checked afresh = Check(unstamped);
      const std::string what = std::string(database.what) + (pattern.mappable ? "" : ", read") +
                               (pattern.slow_windows ? ", slow windows" : "");
      EXPECT_EQ(checked.output, afresh.output) << what;
      EXPECT_EQ(checked.status, afresh.status) << what;
      if (database.bytes.find(kCallerRecord) == std::string::npos) {
        EXPECT_LT(node.database_bytes_read + database.bytes.size() / 2,
                  unstamped.database_bytes_read)
            << what;
      }
    }
  }
}

}  // namespace
}  // namespace dupward
