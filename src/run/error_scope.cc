#include "run/error_scope.h"

#include <string>
#include <string_view>

namespace dupward {
namespace {

// Position of a scope along the run; quiet mode branches off after the drop
// file, beside the three lockout scopes.
int Rank(ErrorScope scope) {
  switch (scope) {
    case ErrorScope::kNone:
      return 0;
    case ErrorScope::kConfig:
      return 1;
    case ErrorScope::kDropFile:
      return 2;
    case ErrorScope::kJoker:
      return 3;
    case ErrorScope::kCallersLog:
      return 4;
    case ErrorScope::kLockoutScreen:
      return 5;
    case ErrorScope::kQuietScreen:
      return 3;
  }
  return 0;
}

const std::string kFrameLine = " " + std::string(34, '-');

// The error line that takes the place of the next status-box line, and the
// frame line that closes the box.
Ending CloseBoxWithError(Console& console, std::string_view error, std::string_view frame) {
  console.SetColour(colour::kLightRed);
  console.PrintLine(error);
  console.SetColour(colour::kBrightWhite);
  console.PrintLine(frame);
  return Ending::kDirect;
}

}  // namespace

void ErrorScopes::Activate(ErrorScope scope) {
  if (Rank(scope) > Rank(active_)) active_ = scope;
}

Ending RunScopeHandler(ErrorScope scope, Console& console) {
  switch (scope) {
    case ErrorScope::kNone:
    case ErrorScope::kConfig:
      console.SetColour(colour::kRed);
      console.PrintLine("DUPWARD.CFG NOT FOUND IN CURRENT DIRECTORY!!!");
      return Ending::kGap;
    case ErrorScope::kDropFile:
      console.PrintLine("");
      console.SetColour(colour::kRed);
      console.PrintLine("TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!");
      return Ending::kGap;
    case ErrorScope::kJoker:
      return CloseBoxWithError(console, "| ERROR LOCATING JOKER.DAT !!!     |", kFrameLine);
    case ErrorScope::kCallersLog:
      return CloseBoxWithError(console, "| ERROR LOCATING CALLERS.LOG !!!   |", kFrameLine);
    case ErrorScope::kLockoutScreen:
      return CloseBoxWithError(console, "| ERROR CREATING SYSOP SCREEN !!!  |", kFrameLine + " ");
    case ErrorScope::kQuietScreen:
      console.SetColour(colour::kLightRed);
      console.PrintLine("ERROR CREATING SYSOP LOGON SCREEN");
      return Ending::kGap;
  }
  return Ending::kGap;
}

}  // namespace dupward
