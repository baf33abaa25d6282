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
  const std::string who = user.name.empty() ? "the door's user" : user.name;
  return said + ": give it to the door's user (as root: chown " + who + " " + info.path +
         ") or let its group write it (chmod g+w " + info.path + ")";
}

std::string ExecutableAdvice(const std::string& path) {
  return "make it executable (chmod +x " + path + ") or name another program";
}

std::string RunCheckAsAdvice(const std::string& owner) {
  const std::string words =
      "run --check as the door's user, for example through the node's door "
      "command";
  if (owner.empty()) return words;
  return words + ", or: su -s /bin/sh " + owner + " -c 'dupward --check'";
}

}  // namespace dupward
