#include "check/check_advice.h"

namespace dupward {

std::string CrLfExample(const std::string& path) { return "for example: unix2dos " + path; }

std::string WritableAdvice(const NameInfo& info, const RunningUser& user) {
  if (info.owner.empty()) return "make it writable: chmod u+w " + info.path;
  std::string said = "it belongs to " + info.owner;
  if (!info.permissions.empty()) said += " and its permissions are " + info.permissions;
  if (info.owned_by_user) {
    return said + ": chmod u+w " + info.path;
  }
  // Whether a group would help cannot be told from here; the owner can.
  const std::string who = user.name.empty() || user.administrator ? "the door's user" : user.name;
  // sudo may be typed anywhere: the name from the root.
  const std::string& path = info.full_path.empty() ? info.path : info.full_path;
  return said + ": give it to the door's user (sudo chown " + who + " " + path + ")";
}

std::string DeniedWords() { return "Permission denied"; }

std::string ExecutableAdvice(const std::string& path) {
  return "make it executable (chmod +x " + path + ") or name another program";
}

std::string StartAdvice() {
  return "it may be executed, so what it needs to start is missing (for a script, the program "
         "its #! line names): install that, or name another program";
}

std::string RunCheckAsAdvice(const std::string& owner) {
  const std::string words =
      "run --check as the door's user, for example through the node's door "
      "command";
  // A file root owns is no sign of the door's user: root is never it.
  if (owner.empty() || owner == "root") return words;
  return words + " (su -s /bin/sh " + owner + " -c 'DOOR --check', DOOR the door command)";
}

}  // namespace dupward
