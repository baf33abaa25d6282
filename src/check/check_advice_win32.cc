#include "check/check_advice.h"

namespace dupward {

std::string CrLfExample(const std::string& path) {
  return "for example: open " + path + " in Notepad and save it again";
}

std::string WritableAdvice(const NameInfo& info, const RunningUser&) {
  return "it is read-only or this user may not write it: attrib -r " + info.path +
         ", and give the door's user write permission in the file's Properties, Security";
}

std::string DeniedWords() { return "Access is denied."; }

std::string ExecutableAdvice(const std::string&) { return "name a Windows program instead"; }

std::string StartAdvice() {
  return "what it needs to start is missing: name another Windows program";
}

std::string RunCheckAsAdvice(const std::string&) {
  return "run --check as the user the BBS runs the door as";
}

}  // namespace dupward
