/*
 * Builds the coloured alert that is appended to the sysop's display file. Caller text passes
 * through DefuseDisplayCodes before it reaches a sentence, so it brings no live codes into the
 * block. AlertSysop then adds the lines in screen order and closes the appender.
 */
#include "duplicates/sysop_screen.h"

#include "duplicates/incident_text.h"
#include "io/text_file.h"

namespace dupward {

std::string DefuseDisplayCodes(std::string_view caller_text) {
  std::string safe = ControlBytesMarked(caller_text);
  for (char& c : safe) {
    if (c == '@') c = '?';
  }
  return safe;
}

IncidentReadings AlertSysop(Env& env, std::string_view name, const DropFile& drop, AlertMode mode) {
  // Static, so it is built on the first call and reused for both rules of every alert.
  static const std::string banner = "     @X0B" + std::string(10, '-') + "@X0D" +
                                    std::string(10, '=') +
                                    "@X08*@X01 DupWard V2.0 By Quillavon @X08*@X0D" +
                                    std::string(10, '=') + "@X0B" + std::string(10, '-');
  const std::string caller = DefuseDisplayCodes(drop.caller_name());
  const std::string telephone = DefuseDisplayCodes(drop.telephone());
  // The mode changes only the end of the phone number sentence; the rest of the block is the same.
  const std::string_view closing = mode == AlertMode::kLockout ? kLockoutClosing : kQuietClosing;

  LineAppender screen(env, name);
  screen.AddLine({"@CLS@"});
  screen.AddLine({});
  screen.AddLine({std::string(31, ' '), "@X84ATTENTION SYSOP!"});
  screen.AddLine({});
  screen.AddLine({});
  screen.AddLine({banner});
  screen.AddLine({});
  IncidentReadings readings;
  // The colour code is a piece of its own, added after defusing; run through DefuseDisplayCodes it
  // would come out as "?X0F".
  screen.AddLine({"@X0F", FoundOnDateSentence(env, caller, &readings.date)});
  screen.AddLine({NumberUsedSentence(telephone, closing)});
  screen.AddLine({CaughtAtTimeSentence(env, caller, &readings.time)});
  screen.AddLine({});
  screen.AddLine({banner});
  screen.AddLine({});
  screen.AddLine({});
  screen.AddLine({"@X08", std::string(28, ' '), "Press Enter To Continue@OK@"});
  screen.AddLine({});
  screen.Close();
  return readings;
}

}  // namespace dupward
