#include "duplicates/disposition.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "duplicates/joker_list.h"
#include "duplicates/sysop_screen.h"
#include "notify/caller_notifier.h"

namespace dupward {
namespace {

// An empty line and then `lines`, all in red.
void Warn(Console& console, std::initializer_list<std::string_view> lines) {
  console.SetColour(colour::kRed);
  console.PrintLine("");
  for (std::string_view line : lines) console.PrintLine(line);
}

Ending Unsure(Console& console) {
  Warn(console,
       {"UNSURE IF I SHOULD LOCKOUT CALLER OR NOT ?", "PLEASE CHECK LINE 5 IN DUPWARD.CFG!!"});
  return Ending::kGap;
}

Ending Lockout(Env& env, Console& console, ErrorScopes& scopes, const Config& config,
               const DropFile& drop) {
  Warn(console, {"DUPLICATE PHONE NUMBER!! DUPWARD SET FOR LOCKOUT MODE!!",
                 "CALLER WILL BE LOCKED OUT AND SYSOP WILL BE INFORMED!!", ""});
  console.SetColour(colour::kBrightWhite);
  console.PrintLine(" " + std::string(34, '-'));
  console.PrintLine("| ADDING NAME TO JOKER.DAT !!!     |");

  scopes.Activate(ErrorScope::kJoker);
  AddJoker(env, config.joker_list_name(), drop);
  console.SetColour(colour::kBrightWhite);
  console.PrintLine("| ADDING TO CALLERS.LOG !!!        |");

  scopes.Activate(ErrorScope::kCallersLog);
  LogIncident(env, config.callers_log_name(), drop);
  console.SetColour(colour::kBrightWhite);
  console.PrintLine("| CREATING SYSOP LOGON SCREEN !!!  |");

  scopes.Activate(ErrorScope::kLockoutScreen);
  AlertSysop(env, config.sysop_screen_name(), drop, AlertMode::kLockout);
  console.SetColour(colour::kBrightWhite);
  console.PrintLine(" " + std::string(34, '-') + " ");

  NotifyLockout(env, console, drop);
  console.SetColour(colour::kLightGreen);
  console.PrintLine("CALLER ON-LINE HAS BEEN INFORMED OF THEIR LOCK-OUT");
  return Ending::kGap;
}

Ending Quiet(Env& env, Console& console, ErrorScopes& scopes, const Config& config,
             const DropFile& drop) {
  Warn(console, {"DUPLICATE PHONE NUMBER!! DUPWARD SET FOR QUIET MODE !!",
                 "NO LOCKOUT - NOT INFORMING CALLER ON-LINE OF DUPE ACCOUNT"});

  scopes.Activate(ErrorScope::kQuietScreen);
  console.PrintLine("");
  console.SetColour(colour::kBrightWhite);
  console.PrintLine("CREATING LOGON SYSOP LOGON SCREEN");
  AlertSysop(env, config.sysop_screen_name(), drop, AlertMode::kQuiet);
  return Ending::kGap;
}

}  // namespace

Disposition ChooseDisposition(std::string_view lockout_switch) {
  if (lockout_switch == "Y" || lockout_switch == "y") return Disposition::kLockout;
  if (lockout_switch == "N" || lockout_switch == "n") return Disposition::kQuiet;
  return Disposition::kUnsure;
}

Ending DisposeOfDuplicate(Env& env, Console& console, ErrorScopes& scopes, const Config& config,
                          const DropFile& drop) {
  switch (ChooseDisposition(config.lockout_switch())) {
    case Disposition::kLockout:
      return Lockout(env, console, scopes, config, drop);
    case Disposition::kQuiet:
      return Quiet(env, console, scopes, config, drop);
    case Disposition::kUnsure:
      break;
  }
  return Unsure(console);
}

}  // namespace dupward
