#include "inputs/drop_file.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doubles/mem_env.h"
#include "drop_layouts.h"
#include "platform/failure.h"
#include "run_fixture.h"
#include "text_reference.h"

namespace dupward {
namespace {

// One generated drop file, and what is known of it from how it was made.
struct Generated {
  std::string family;
  std::string name;  // as DUPWARD.CFG line 1 gives it
  std::string bytes;
  bool lost_line_end_early = false;  // a line end lost whole at line 1 or 2
};

// `lines` ended by `end`.
std::string Ended(const std::vector<std::string>& lines, const std::string& end) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

std::vector<std::string> LinesOf(const std::string& crlf_bytes) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < crlf_bytes.size();) {
    const size_t end = crlf_bytes.find("\r\n", at);
    lines.push_back(crlf_bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The drop files a BBS, a transfer or an editor can leave: Caller{}'s with
// 1 to 20 empty lines after any of its first 19 lines; with the line end
// after one of them lost whole, and none, 1 or 5 lines after the twentieth;
// and the other BBSes' files under their own names and as TRIBBS.SYS.  Each
// with CR LF and with bare CR line ends.
std::vector<Generated> GeneratedDropFiles() {
  std::vector<Generated> files;
  const std::vector<std::string> tribbs = LinesOf(DropFileBytes(Caller{}));
  for (const std::string end : {"\r\n", "\r"}) {
    for (size_t after = 1; after <= 19; ++after) {
      for (size_t count = 1; count <= 20; ++count) {
        std::vector<std::string> lines = tribbs;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), count, "");
        files.push_back({"empty lines", "TRIBBS.SYS", Ended(lines, end)});
      }
      for (const size_t extra : {0, 1, 5}) {
        std::vector<std::string> lines = tribbs;
        for (size_t i = 0; i < extra; ++i) lines.push_back("EXTRA " + std::to_string(i + 1));
        lines[after - 1] += lines[after];
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(after));
        files.push_back({"a lost line end", "TRIBBS.SYS", Ended(lines, end), after <= 2});
      }
    }
    const struct {
      const char* name;
      std::string crlf;
    } others[] = {{"DOOR.SYS", DoorSysBytes()},
                  {"DORINFO1.DEF", DorinfoBytes()},
                  {"DOOR32.SYS", Door32SysBytes()},
                  {"CHAIN.TXT", ChainTxtBytes()}};
    for (const auto& other : others) {
      const std::string bytes = Ended(LinesOf(other.crlf), end);
      files.push_back({"other BBSes' files", other.name, bytes});
      files.push_back({"other BBSes' files", "TRIBBS.SYS", bytes});
    }
  }
  return files;
}

// What the rules of line ends and the twenty lines alone (all a drop file
// was held to before it was looked at for another BBS's layout, an empty
// name and empty lines 3 and 4) make of `bytes`: true when they refuse it.
bool RefusedByLineEndsAndCount(const std::string& bytes) {
  const std::vector<reference::Line> lines = reference::ReadLines(bytes);
  if (lines.size() < 20) return true;
  for (size_t i = 0; i < 20; ++i) {
    if (lines[i].data_feed) return true;
    if (!lines[i].ending.empty() && lines[i].ending != lines[0].ending) return true;
  }
  return false;
}

// The counts of docs/reliability.md: how many generated drop files the
// door refuses now and would have before, and how many would have put the
// password (line 3) where a field the door writes is read (lines 2, 8, 9,
// 12 and 19).  None taken now does, but for a line end lost whole at line 1
// or 2 of a file longer than twenty lines, which no rule on the lines can
// tell from a real TRIBBS.SYS.
TEST(DropFileLayouts, GeneratedFilesRefusedNowAndBefore) {
  struct Counts {
    int files = 0, refused_before = 0, refused = 0, password_before = 0, password = 0, moved = 0;
  };
  std::map<std::string, Counts> counts;
  for (const Generated& file : GeneratedDropFiles()) {
    SCOPED_TRACE(file.family + ": " + file.name + " " + reference::ReadLines(file.bytes)[0].text);
    Counts& c = counts[file.family];
    MemEnv env;
    env.WriteFile(file.name, file.bytes);
    std::optional<DropFile> drop;
    try {
      drop = ReadDropFile(env, file.name);
    } catch (const Failure&) {
    }
    bool password_read = false;
    const std::vector<reference::Line> lines = reference::ReadLines(file.bytes);
    for (const size_t used : {2, 8, 9, 12, 19}) {
      password_read |=
          lines.size() >= used && lines[used - 1].text.find(kPassword) != std::string::npos;
    }
    const bool before = RefusedByLineEndsAndCount(file.bytes);
    ++c.files;
    c.refused_before += before;
    c.refused += !drop;
    c.password_before += !before && password_read;
    c.password += drop && password_read;
    const Caller caller;
    c.moved +=
        drop && (drop->caller_name() != caller.name || drop->telephone() != caller.telephone ||
                 drop->location() != caller.location || drop->port() != caller.port ||
                 drop->joker_field() != caller.joker_field);
    // The one kind the rules cannot see.
    EXPECT_FALSE(drop && password_read && !file.lost_line_end_early);
    // Nothing refused before is taken now.
    EXPECT_FALSE(before && drop);
  }
  for (const auto& [family, c] : counts) {
    std::cout << family << ": " << c.files << " files, refused " << c.refused << " (before "
              << c.refused_before << "); taken with the password in a written field " << c.password
              << " (before " << c.password_before << "); taken with a field from another line "
              << c.moved << "\n";
  }
}

}  // namespace
}  // namespace dupward
