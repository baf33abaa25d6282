// What a run appends to each file for a caller, written once for the tests
// that read the files back.
#pragma once

#include <string>

#include "run_fixture.h"

namespace dupward {

// The DUPWARD.DAT record a registration of `caller` appends.
inline std::string RecordOf(const Caller& caller) {
  return caller.telephone + " " + caller.name + " Calling From " + caller.location + "\r\n";
}

// The joker-list entry a lockout of `caller` appends.
inline std::string JokerEntry(const Caller& caller) {
  return caller.name + "\r\n" + caller.joker_field + "\r\n";
}

// The same for Caller{}: "555-1234 JOHN SMITH Calling From Springfield, IL"
// and "JOHN SMITH", "RECORD 0017".
inline const std::string kCallerRecord = RecordOf(Caller{});
inline const std::string kCallerJokerEntry = JokerEntry(Caller{});
// An earlier caller's record of Caller{}'s number: Caller{} is a duplicate.
inline const std::string kEarlierRecordOfTheNumber = "555-1234 FIRST CALLER Calling From Home\r\n";

// The closing words of the second incident sentence.
inline constexpr char kLockoutClosingWords[] = "And Added This Account To JOKER.DAT!!";
inline constexpr char kQuietClosingWords[] = "And Sent This Screen To Sysop!!";

// The callers log's block for a lockout of `caller` on `date` at `time`.
inline std::string IncidentBlock(const Caller& caller, const std::string& date,
                                 const std::string& time) {
  const std::string stars(47, '*');
  const std::string rule(79, '-');
  return stars + "\r\n* - - - - -DupWard V2.0 By Quillavon- - - - - *\r\n" + stars + "\r\n" + rule +
         "\r\nFound " + caller.name + " Trying To Gain A Second Account On " + date + "\r\n" +
         "Using The Phone Number " + caller.telephone + " " + kLockoutClosingWords + "\r\n" +
         "Time Was " + time + " When " + caller.name + " Was Caught!\r\n" + rule + "\r\n";
}

// The sysop logon screen's block for `caller` on `date` at `time`, the
// second sentence ending in `closing`.
inline std::string AlertBlock(const Caller& caller, const std::string& closing,
                              const std::string& date, const std::string& time) {
  const std::string banner =
      "     @X0B----------@X0D==========@X08*@X01 DupWard V2.0 By "
      "Quillavon @X08*@X0D==========@X0B----------";
  return "@CLS@\r\n\r\n" + std::string(31, ' ') + "@X84ATTENTION SYSOP!\r\n\r\n\r\n" + banner +
         "\r\n\r\n@X0FFound " + caller.name + " Trying To Gain A Second Account On " + date +
         "\r\nUsing The Phone Number " + caller.telephone + " " + closing + "\r\nTime Was " + time +
         " When " + caller.name + " Was Caught!\r\n\r\n" + banner + "\r\n\r\n\r\n@X08" +
         std::string(28, ' ') + "Press Enter To Continue@OK@\r\n\r\n";
}

}  // namespace dupward
