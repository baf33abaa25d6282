/*
 * Turns the lockout switch into a disposition and a disposition into its announcement lines, and
 * defines the stage records that pair console rows with the function writing one file. Four small
 * adapters give the joker list, callers log and sysop screen writers the single signature that a
 * stage's perform pointer holds, each taking its file name from the configuration. Nothing here
 * prints or catches: the rows are only data for whoever runs the stage, and an exception from a
 * writer passes straight out through perform.
 */
#include "duplicates/disposition.h"

#include "duplicates/joker_list.h"
#include "duplicates/sysop_screen.h"

namespace dupward {
namespace {

// The empty last entry counts as a line, so the span returned for lockout has three entries where
// the other two dispositions have two.
constexpr std::string_view kLockoutAnnouncement[] = {
    "DUPLICATE PHONE NUMBER!! DUPWARD SET FOR LOCKOUT MODE!!",
    "CALLER WILL BE LOCKED OUT AND SYSOP WILL BE INFORMED!!",
    "",
};
constexpr std::string_view kQuietAnnouncement[] = {
    "DUPLICATE PHONE NUMBER!! DUPWARD SET FOR QUIET MODE !!",
    "NO LOCKOUT - NOT INFORMING CALLER ON-LINE OF DUPE ACCOUNT",
};
constexpr std::string_view kUnsureAnnouncement[] = {
    "UNSURE IF I SHOULD LOCKOUT CALLER OR NOT ?",
    "PLEASE CHECK LINE 5 IN DUPWARD.CFG!!",
};

// The joker entry holds no clock sentence, so there are no readings to return; nullopt here does
// not mean that the stage failed.
std::optional<IncidentReadings> AddToJokerList(Env& env, const Config& config,
                                               const DropFile& drop) {
  AddJoker(env, config.joker_list_name(), drop);
  return std::nullopt;
}

std::optional<IncidentReadings> AddToCallersLog(Env& env, const Config& config,
                                                const DropFile& drop) {
  return LogIncident(env, config.callers_log_name(), drop);
}

std::optional<IncidentReadings> AlertSysopOfLockout(Env& env, const Config& config,
                                                    const DropFile& drop) {
  return AlertSysop(env, config.sysop_screen_name(), drop, AlertMode::kLockout);
}

std::optional<IncidentReadings> AlertSysopQuietly(Env& env, const Config& config,
                                                  const DropFile& drop) {
  return AlertSysop(env, config.sysop_screen_name(), drop, AlertMode::kQuiet);
}

}  // namespace

const DuplicateStage kJokerListStage = {"| ADDING NAME TO JOKER.DAT !!!     |",
                                        "| ERROR LOCATING JOKER.DAT !!!     |", kStatusBoxTop,
                                        AddToJokerList};
const DuplicateStage kCallersLogStage = {"| ADDING TO CALLERS.LOG !!!        |",
                                         "| ERROR LOCATING CALLERS.LOG !!!   |", kStatusBoxTop,
                                         AddToCallersLog};
// This row is the last in the box, so its failure is followed by the bottom frame, while the two
// stages before it use the top one.
const DuplicateStage kLockoutScreenStage = {"| CREATING SYSOP LOGON SCREEN !!!  |",
                                            "| ERROR CREATING SYSOP SCREEN !!!  |",
                                            kStatusBoxBottom, AlertSysopOfLockout};
const DuplicateStage kQuietScreenStage = {"CREATING LOGON SYSOP LOGON SCREEN",
                                          "ERROR CREATING SYSOP LOGON SCREEN", "",
                                          AlertSysopQuietly};

// Compares the whole string without trimming, so "Y " or "YES" gives kUnsure just as an empty
// switch does.
Disposition ChooseDisposition(std::string_view lockout_switch) {
  if (lockout_switch == "Y" || lockout_switch == "y") return Disposition::kLockout;
  if (lockout_switch == "N" || lockout_switch == "n") return Disposition::kQuiet;
  return Disposition::kUnsure;
}

std::span<const std::string_view> Announcement(Disposition disposition) {
  switch (disposition) {
    case Disposition::kLockout:
      return kLockoutAnnouncement;
    case Disposition::kQuiet:
      return kQuietAnnouncement;
    case Disposition::kUnsure:
      break;
  }
  // Reached through the break for kUnsure, and also by a value outside the enumerators, so each
  // path returns a span over an array that lasts as long as the program.
  return kUnsureAnnouncement;
}

}  // namespace dupward
