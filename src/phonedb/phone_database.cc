#include "phonedb/phone_database.h"

#include <string>

#include "io/text_file.h"
#include "phonedb/phone_match.h"
#include "phonedb/phone_scan.h"

namespace dupward {
namespace {

bool DatabaseHolds(Env& env, const std::string& upper_number) {
  return FileHoldsNumber(env, kPhoneDatabaseName, upper_number);
}

}  // namespace

CallerCheck CheckCaller(Env& env, Console& console, const DropFile& drop) {
  // Opening for appending creates a missing database and takes the lock.
  LineAppender database(env, kPhoneDatabaseName);
  if (DatabaseHolds(env, UpperCaseAscii(drop.telephone()))) {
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
