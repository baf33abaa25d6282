#include "phonedb/phone_database.h"

#include "io/text_file.h"
#include "phonedb/phone_match.h"
#include "phonedb/phone_scan.h"

namespace dupward {
CallerCheck CheckCaller(Env& env, Console& console, const DropFile& drop) {
  // Opening for appending creates a missing database and takes the lock.
  LineAppender database(env, kPhoneDatabaseName);
  if (FileHoldsNumber(env, kPhoneDatabaseName, UpperCaseAscii(drop.telephone()))) {
    database.Close();
    return CallerCheck::kFound;
  }
  database.WriteLine(
      {drop.telephone(), " ", drop.caller_name(), " Calling From ", drop.location()});
  database.Close();
  console.PrintLine("");
  console.SetColour(colour::kLightCyan);
  console.PrintLine("NO DUPLICATE NUMBER FOUND.... ADDING NUMBER TO DUPWARD.DAT");
  return CallerCheck::kRegistered;
}

}  // namespace dupward
