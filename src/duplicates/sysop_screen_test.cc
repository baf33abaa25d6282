/*
 * Runs AlertSysop against an in-memory Env and searches the resulting screen file, to show that a
 * caller's at-signs and control bytes reach it only as "?" and that an empty name leaves the
 * sentences whole.
 */
#include "duplicates/sysop_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "doubles/mem_env.h"
#include "duplicates/joker_list.h"

namespace dupward {
namespace {

DropFile DropFor(const std::string& name, const std::string& telephone) {
  DropFile drop;
  drop.lines[1] = name;
  drop.lines[7] = telephone;
  drop.lines[18] = "RECORD 0017";
  return drop;
}

TEST(SysopScreen, CallerTextCannotCarryDisplayCodes) {
  EXPECT_EQ(DefuseDisplayCodes("@CLS@JO\x1b[2JHN\x7f@X00"), "?CLS?JO?[2JHN??X00");
  // Bytes of 0x80 and up are not control bytes and must survive; comparing them with 0x20 as
  // signed chars would wrongly catch 0xE9.
  EXPECT_EQ(DefuseDisplayCodes("O'BRIEN, J\xe9r\xf4me"), "O'BRIEN, J\xe9r\xf4me");

  MemEnv env;
  const DropFile sneaky = DropFor("@CLS@EVIL@X00", "555@OK@1");
  AlertSysop(env, "SYSOP.BBS", sneaky, AlertMode::kLockout);
  const std::string screen = *env.ReadFile("SYSOP.BBS");
  EXPECT_NE(screen.find("@X0FFound ?CLS?EVIL?X00 Trying"), std::string::npos);
  EXPECT_NE(screen.find("Using The Phone Number 555?OK?1 And"), std::string::npos);
  EXPECT_NE(screen.find("When ?CLS?EVIL?X00 Was Caught!"), std::string::npos);
  // The BBS's other files keep the caller's text as read.
  AddJoker(env, "JOKER.DAT", sneaky);
  // The log marks control bytes only, and this name has none, so its at-signs stay.
  LogIncident(env, "CALLERS.LOG", sneaky);
  EXPECT_EQ(env.ReadFile("JOKER.DAT"), "@CLS@EVIL@X00\r\nRECORD 0017\r\n");
  EXPECT_NE(env.ReadFile("CALLERS.LOG")->find("Found @CLS@EVIL@X00 Trying"), std::string::npos);
}

TEST(SysopScreen, AnEmptyNameStillGivesEveryPiece) {
  MemEnv env;
  // ReadDropFile refuses an empty name, so this record is built by hand; the double spaces below
  // show where the name would stand.
  AlertSysop(env, "SYSOP.BBS", DropFor("", "555-1234"), AlertMode::kQuiet);
  const std::string screen = *env.ReadFile("SYSOP.BBS");
  EXPECT_NE(screen.find("@X0FFound  Trying To Gain"), std::string::npos);
  EXPECT_NE(screen.find("When  Was Caught!"), std::string::npos);
}

}  // namespace
}  // namespace dupward
