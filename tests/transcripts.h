// The plain console transcripts of whole runs, as standard output receives
// them when it is redirected: every line ends CR LF and carries no colour.
#pragma once

#include <string>
#include <vector>

namespace dupward::transcript {

inline const std::string kBanner = "DupWard V2.0 By Quillavon Of Qor - [212] 555-0147\r\n" +
                                   std::string(77, '=') +
                                   "\r\nCHECKING FOR DUPE ACCOUNT.......\r\n";
inline const std::string kCredits =
    "DupWard V2.0 By Quillavon Of Qor\r\nThe Inkwell BBS - [212] 555-0147\r\n"
    "Thanks For Using DupWard...\r\n\r\n"
    "DupWard Is Freeware From Quillavon Of Qor - Share It With Every Sysop!\r\n\r\n";

inline const std::string kRegistered =
    kBanner + "\r\nNO DUPLICATE NUMBER FOUND.... ADDING NUMBER TO DUPWARD.DAT\r\n\r\n" + kCredits;

inline const std::string kBoxTop = " " + std::string(34, '-') + "\r\n";
inline const std::string kLockoutHead =
    kBanner +
    "\r\nDUPLICATE PHONE NUMBER!! DUPWARD SET FOR LOCKOUT MODE!!\r\n"
    "CALLER WILL BE LOCKED OUT AND SYSOP WILL BE INFORMED!!\r\n\r\n" +
    kBoxTop + "| ADDING NAME TO JOKER.DAT !!!     |\r\n";
inline const std::string kLockedOut = kLockoutHead +
                                      "| ADDING TO CALLERS.LOG !!!        |\r\n"
                                      "| CREATING SYSOP LOGON SCREEN !!!  |\r\n"
                                      " " +
                                      std::string(34, '-') +
                                      " \r\n"
                                      "CALLER ON-LINE HAS BEEN INFORMED OF THEIR LOCK-OUT\r\n\r\n" +
                                      kCredits;

// The texts of the two sets of echo commands, in order, EXIT aside.
inline const std::vector<std::string> kNewNumberTexts = {
    "DupWard V2.0 By Quillavon", "Adding Your Phone Number To Our Database..", "-"};
inline const std::vector<std::string> kLockoutTexts = {
    "-=- DupWard V2.0 By Quillavon -=-",
    "-",
    "You Have Been Found Trying To Gain A Second Account!!",
    "The Sysop Has Configured The System So That Only One Account Is",
    "Allowed Per Phone Number...",
    "-",
    "This Account Has Now Been Terminated !!",
    "If There Is A Mistake Here You Better Leave The Sysop A Message",
    "Because Once You Hang Up You Won't Get Back On The BBS!",
    "-"};

// What the caller's line receives from `texts`: each as ECHO writes it,
// with the blank before ">>" and CR LF.
inline std::string OnTheLine(const std::vector<std::string>& texts) {
  std::string bytes;
  for (const std::string& text : texts) bytes += text + " \r\n";
  return bytes;
}
inline const std::string kNewNumberOnTheLine = OnTheLine(kNewNumberTexts);
inline const std::string kLockoutOnTheLine = OnTheLine(kLockoutTexts);

}  // namespace dupward::transcript
