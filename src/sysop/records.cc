#include "sysop/records.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "io/read_at.h"
#include "io/replace_file.h"
#include "io/text_file.h"
#include "phonedb/journal.h"
#include "phonedb/phone_database.h"
#include "phonedb/phone_match.h"
#include "platform/failure.h"
#include "sysop/output.h"
#include "sysop/run_log.h"
#include "sysop/visible_text.h"

namespace dupward {
namespace {

struct ByteRange {
  uint64_t begin;
  uint64_t end;
};

// Says why there is nothing to look at when DUPWARD.DAT is not a file here;
// false then.
bool DatabaseIsThere(Env& env) {
  const NameInfo info = env.Examine(kPhoneDatabaseName, NameSyntax::kDos);
  if (!info.problem.empty()) {
    Say(env, "DUPWARD.DAT cannot be used: " + info.problem);
    return false;
  }
  if (info.kind == NameInfo::Kind::kMissing) {
    Say(env,
        "DUPWARD.DAT does not exist in this folder yet (the first caller creates it): no "
        "record to look at");
    return false;
  }
  if (info.kind != NameInfo::Kind::kFile) {
    Say(env, "DUPWARD.DAT (" + info.full_path + ") is not a regular file");
    return false;
  }
  return true;
}

void SayMatch(Env& env, const Record& record) {
  Say(env, "  line " + std::to_string(record.line) + ": " + Visible(record.text));
}

std::string Records(size_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

// Tells the sysop, and the run log, what was done about a journal found.
JournalReport SayJournal(Env& env) {
  return [&env](const JournalSettled& settled) {
    AppendJournalLog(env, settled);
    Say(env, JournalWords(settled));
  };
}

// The stretches of DUPWARD.DAT to take out for the matching records, each
// run of neighbouring records as one.
struct Removal {
  std::vector<ByteRange> stretches;
  size_t records = 0;
};

// A stretch between a kept line that ends in a bare CR and a kept line that
// begins with a LF would join the two: the CR would take the LF for its line
// end.  Such a stretch keeps its last byte, the LF that ended the last
// removed record, so both lines read as they did.
class RemovalBuilder {
 public:
  // Called with every record in file order.
  void Add(const Record& record, bool remove) {
    if (remove) {
      if (!stretches_.empty() && stretches_.back().range.end == record.begin) {
        stretches_.back().range.end = record.end;
      } else {
        stretches_.push_back({{record.begin, record.end}, last_kept_role_});
      }
      ++records_;
      return;
    }
    if (!stretches_.empty() && stretches_.back().range.end == record.begin &&
        stretches_.back().kept_before_role == ByteRole::kLineEnd && !record.text.empty() &&
        RoleAfter(ByteRole::kLineEnd, record.text.front()) == ByteRole::kLineEndFeed) {
      --stretches_.back().range.end;
    }
    last_kept_role_ = record.last_role;
  }

  Removal Finish() const {
    Removal removal;
    removal.records = records_;
    for (const Stretch& stretch : stretches_) removal.stretches.push_back(stretch.range);
    return removal;
  }

 private:
  struct Stretch {
    ByteRange range;
    // How the kept line right before it ended (kRoleBeforeText: none).
    ByteRole kept_before_role;
  };

  std::vector<Stretch> stretches_;
  ByteRole last_kept_role_ = kRoleBeforeText;
  size_t records_ = 0;
};

// Moves every byte outside `removed` (in file order, not overlapping) towards
// the start, over the removed ones, and cuts the file to what is left.
void Compact(File& database, const std::vector<ByteRange>& removed, uint64_t size) {
  uint64_t write = removed.front().begin;
  uint64_t read = write;
  for (const ByteRange& range : removed) {
    CopyBytes(database, read, database, write, range.begin - read);
    write += range.begin - read;
    read = range.end;
  }
  CopyBytes(database, read, database, write, size - read);
  write += size - read;
  database.Truncate(write);
}

}  // namespace

void ForEachRecord(File& file, const std::function<void(const Record&)>& visit) {
  LineReader reader(file);
  Record record;
  // Lines lie back to back: NULs before a line count as its bytes.
  uint64_t begin = 0;
  while (!reader.AtEnd()) {
    reader.ReadLine(record.text);
    ++record.line;
    record.begin = begin;
    record.end = reader.Offset();
    record.cut = reader.LineWasCut();
    record.last_role = reader.LastRole();
    visit(record);
    begin = record.end;
  }
}

bool RecordMatches(const Record& record, std::string_view upper_number) {
  return LineHoldsNumber(UpperCaseAscii(record.text), upper_number);
}

int FindRecords(Env& env, std::string_view number) {
  if (!DatabaseIsThere(env)) return 1;
  const std::string upper = UpperCaseAscii(number);
  size_t found = 0;
  try {
    // Taking turns with the nodes: on some systems a node's lock keeps
    // every other reader out.
    const std::unique_ptr<File> database =
        OpenLockedDatabase(env, OpenMode::kRead, SayJournal(env));
    Say(env, "Records of DUPWARD.DAT that hold " + Visible(number) +
                 " (letters in any case, anywhere in the line):");
    ForEachRecord(*database, [&](const Record& record) {
      if (!RecordMatches(record, upper)) return;
      ++found;
      SayMatch(env, record);
    });
    database->Close();
  } catch (const Failure& failure) {
    Say(env, std::string("cannot read DUPWARD.DAT: ") + failure.what());
    return 1;
  }
  if (number.empty()) Say(env, "(an empty number is found in every record that is not empty)");
  Say(env, found == 0 ? "no record holds it: a caller with this number would be registered"
                      : Records(found) + ": a caller with this number is found as a duplicate");
  return 0;
}

int ForgetRecords(Env& env, std::string_view number) {
  if (number.empty()) {
    Say(env,
        "An empty number is found in every record, so --forget would empty DUPWARD.DAT: "
        "nothing removed");
    return 1;
  }
  if (!DatabaseIsThere(env)) return 1;
  const std::string upper = UpperCaseAscii(number);
  std::unique_ptr<File> database;
  try {
    database = env.Open(kPhoneDatabaseName, OpenMode::kReadWrite);
    // The door's own lock: nodes wait while the file is rewritten, then
    // append to the result.
    database->Lock();
  } catch (const Failure& failure) {
    Say(env, std::string("nothing removed: ") + failure.what() + "; DUPWARD.DAT is as it was");
    return 1;
  }
  try {
    if (const std::optional<JournalSettled> settled = SettleJournal(env, *database)) {
      SayJournal(env)(*settled);
    }
  } catch (const Failure& failure) {
    Say(env, std::string("nothing removed: ") + failure.what());
    return 1;
  }

  Removal removal;
  std::vector<Record> named;
  uint64_t size = 0;
  try {
    Say(env, "Records of DUPWARD.DAT that hold " + Visible(number) + ", to be removed:");
    RemovalBuilder builder;
    ForEachRecord(*database, [&](const Record& record) {
      const bool matches = RecordMatches(record, upper);
      if (matches) {
        SayMatch(env, record);
        if (named.size() < kMostRecordsNamed) named.push_back(record);
      }
      builder.Add(record, matches);
    });
    removal = builder.Finish();
    if (removal.records == 0) {
      database->Close();
      Say(env, "no record holds it: nothing removed");
      return 0;
    }
    if (env.SameFile(kBackupName, kPhoneDatabaseName)) {
      database->Close();
      Say(env,
          "DUPWARD.BAK is DUPWARD.DAT itself (one is a link to the other), so the copy of "
          "DUPWARD.DAT would take its place: nothing removed; remove DUPWARD.BAK, and --forget "
          "writes it as a file of its own");
      return 1;
    }
    size = database->Size();
    // DUPWARD.BAK is replaced whole, never written through: a link there
    // is replaced too, and a disk that fills up leaves the old copy.
    ReplaceFile(env, kBackupName, [&](File& backup) { CopyBytes(*database, 0, backup, 0, size); });
    WriteJournal(env, *database, removal.stretches.front().begin, size);
  } catch (const Failure& failure) {
    Say(env, std::string("nothing removed: ") + failure.what() + "; DUPWARD.DAT is as it was");
    return 1;
  }

  try {
    Compact(*database, removal.stretches, size);
    // Stored before the journal goes, or a power cut could leave neither.
    database->Sync();
    VoidJournal(env, *database);
  } catch (const Failure& failure) {
    // What the next run to take the lock would do, done now.
    std::optional<JournalSettled> settled;
    try {
      settled = SettleJournal(env, *database);
    } catch (const Failure& again) {
      Say(env, std::string("DUPWARD.DAT is not whole yet: ") + failure.what() + "; " +
                   again.what() + " (--find is one)");
      return 1;
    }
    if (settled) AppendJournalLog(env, *settled);
    if (settled && settled->rolled_back) {
      database->Close();
      Say(env, std::string("nothing removed: ") + failure.what() + "; DUPWARD.DAT is as it was");
      return 1;
    }
    // The journal had been voided when the failure came: the rewrite stands.
  }
  try {
    database->Close();
  } catch (const Failure& failure) {
    Say(env, std::string("DUPWARD.DAT was rewritten, but the system reported an error when it was "
                         "closed: ") +
                 failure.what() + "; look at it with --find, DUPWARD.BAK holds it as it was");
    return 1;
  }
  AppendForgetLog(env, number, named, removal.records);
  Say(env, "removed " + Records(removal.records) + "; DUPWARD.BAK holds DUPWARD.DAT as it was");
  return 0;
}

}  // namespace dupward
