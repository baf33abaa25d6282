#include "sysop/records.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "io/append_intent.h"
#include "io/read_at.h"
#include "io/replace_file.h"
#include "io/sysop_output.h"
#include "io/text_file.h"
#include "io/visible_text.h"
#include "phonedb/journal.h"
#include "phonedb/phone_database.h"
#include "phonedb/record_removal.h"
#include "platform/ascii.h"
#include "platform/failure.h"
#include "run/run_log.h"

namespace dupward {
namespace {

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

}  // namespace

int FindRecords(Env& env, std::string_view number) {
  if (!DatabaseIsThere(env)) return 1;
  const std::string upper = UpperCaseAscii(number);
  size_t found = 0;
  try {
    // Taking turns with the nodes: on some systems a node's lock keeps
    // every other reader out.
    const std::unique_ptr<File> database =
        std::move(OpenLockedDatabase(env, OpenMode::kRead, SayJournal(env)).file);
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
  std::optional<JournalSettled> settled;
  try {
    settled = SettleJournal(env, *database);
    if (settled) SayJournal(env)(*settled);
  } catch (const Failure& failure) {
    Say(env, std::string("nothing removed: ") + failure.what());
    return 1;
  }
  IntentNote intent(env, *database);
  try {
    // Read before anything is taken back, so that one that cannot be read
    // leaves the file as it is.
    intent.HasTornEntry();
  } catch (const Failure& failure) {
    Say(env, std::string("nothing removed: ") + failure.what() +
                 (settled ? "" : "; DUPWARD.DAT is as it was"));
    return 1;
  }
  try {
    intent.Settle();
    intent.Close();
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
    if (const std::string why = JournalCannotServe(*database); !why.empty()) {
      database->Close();
      AppendForgetRefusedLog(env, number, why);
      Say(env, "nothing removed: " + why + "; DUPWARD.DAT is as it was");
      return 1;
    }
    size = database->Size();
    // DUPWARD.BAK is replaced whole, never written through: a link there
    // is replaced too, and a disk that fills up leaves the old copy.
    ReplaceFile(env, kBackupName, [&](File& backup) { CopyBytes(*database, 0, backup, 0, size); });
    JournalRemoval(env, *database, removal, size);
  } catch (const Failure& failure) {
    Say(env, std::string("nothing removed: ") + failure.what() + "; DUPWARD.DAT is as it was");
    return 1;
  }

  try {
    CompactBehindJournal(env, *database, removal, size);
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
