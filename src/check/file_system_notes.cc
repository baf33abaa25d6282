/*
 * Words the findings on the file system a board file lies on and adds them to a CheckReport.
 * ReportFileSystem picks one path: a shared mount already told of gets a short note, GlusterFS,
 * MooseFS and NFS have a check each, and the rest get a note by kind or nothing. The first two
 * checks ask CheckMount for the client's settings and pass the answer to ReportClientSettings; the
 * GlusterFS and NFS checks also read the mount table's options through OptionValue.
 */
#include "check/file_system_notes.h"

#include <optional>
#include <vector>

#include "run/mount_reading.h"

namespace dupward {
namespace {

// The value of the mount option `key` in `options` ("" for a bare flag),
// or nothing when it is not there.
std::optional<std::string> OptionValue(std::string_view options, std::string_view key) {
  // Takes one option off the front each time round. In "rw,noac,acregmin=3" the key acregmin gives
  // "3" and noac gives an empty string, which callers must tell apart from nothing. The first
  // match wins.
  while (!options.empty()) {
    const size_t comma = options.find(',');
    const std::string_view option = options.substr(0, comma);
    // Without a comma the rest has to be set empty here: npos + 1 wraps to 0, so substr would give
    // the whole text back and the loop would not end.
    options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
    const size_t equals = option.find('=');
    // The whole name is compared, so ac does not match acregmin. Only the first equals sign
    // splits; the value may hold more.
    if (option.substr(0, equals) != key) continue;
    return equals == std::string_view::npos ? std::string()
                                            : std::string(option.substr(equals + 1));
  }
  return std::nullopt;
}

bool IsNfs(const FileSystemInfo& file_system) {
  return file_system.kind == FileSystemInfo::Kind::kNetwork && file_system.name.starts_with("NFS");
}

// What the client showed of its settings at the mount's root: a FIX for
// each unsafe one, naming what mends it, "ok" with them all when none is,
// and what could not be read.
void ReportClientSettings(CheckReport& report, std::string_view subject, const MountCheck& check) {
  const std::string engine = EngineWords(check.engine);
  for (const MountSetting& setting : check.judgement.settings) {
    if (setting.safe) continue;
    report.Fix(subject, "the " + engine + " client has " + setting.name + " " + setting.seen +
                            ", so " + setting.why + ": " + setting.mend);
  }
  for (const std::string& unread : check.judgement.unread) {
    report.Note(subject, "cannot read the " + engine + " client's " + unread +
                             ", so what it tells is not judged");
  }
  // Needs at least one setting seen: with none, an ok would vouch for settings that were not read.
  // Unread ones do not hold it back, so it can stand beside the notes above.
  if (!check.judgement.settings.empty() && check.judgement.UnsafeWords().empty()) {
    report.Ok(subject, "the " + engine + " client's settings (from " + check.read_from +
                           ") are safe for nodes on several hosts: " + check.judgement.SeenWords());
  }
}

void CheckGlusterMount(CheckReport& report, std::string_view subject,
                       const FileSystemInfo& file_system, std::string_view dos_name) {
  report.Note(subject,
              "on GlusterFS: nodes on several hosts need the volume options "
              "performance.write-behind off, performance.quick-read off, "
              "performance.stat-prefetch off and client.strict-locks on; "
              "see them with: gluster volume get VOLUME all (on the server); "
              "and the mount options attribute-timeout=0, entry-timeout=0, negative-timeout=0 "
              "and fopen-keep-cache off; "
              "the README's \"Nodes on several hosts\" says why each is needed");
  const MountCheck check =
      CheckMount(report.env(), dos_name, NameSyntax::kDos, MountEngine::kGluster, "");
  ReportClientSettings(report, subject, check);
  // An attribute-timeout among the settings stands for the command line having been read; other
  // settings alone do not, and the mount table is then still looked at.
  bool command_line_read = false;
  for (const MountSetting& setting : check.judgement.settings) {
    command_line_read = command_line_read || setting.name == "attribute-timeout";
  }
  // The client's command line says it all; the mount table only where that
  // could not be read.
  if (command_line_read) return;
  bool seen = false;
  for (const char* timeout : {"attribute-timeout", "entry-timeout", "negative-timeout"}) {
    const std::optional<std::string> value = OptionValue(file_system.options, timeout);
    if (!value) continue;
    seen = true;
    // Compared as text: nothing but a plain 0 passes. A timeout the table does not show was passed
    // over above, not reported as wrong.
    if (*value != "0") {
      report.Fix(subject, "the volume is mounted with " + std::string(timeout) + "=" + *value +
                              ", so a host may read an old size or name: mount it with --" +
                              timeout + "=0");
    }
  }
  if (const std::optional<std::string> keep =
          OptionValue(file_system.options, "fopen-keep-cache")) {
    seen = true;
    // A bare fopen-keep-cache comes back as an empty value and so counts as on.
    if (*keep != "off" && *keep != "false" && *keep != "no") {
      report.Fix(subject,
                 "the volume is mounted with fopen-keep-cache, so a run may read what an earlier "
                 "run on this host saw: mount it with --fopen-keep-cache=off");
    }
  }
  // Right values set `seen` too, so this is said only when the table shows none of the four
  // options.
  if (!seen) {
    report.Note(subject, "the mount table does not show the client's options (" +
                             file_system.options +
                             "): look at the glusterfs command that mounted it");
  }
}

void CheckMooseMount(CheckReport& report, std::string_view subject,
                     const FileSystemInfo& file_system, std::string_view dos_name) {
  report.Note(subject,
              "on MooseFS: nodes on several hosts need the mount options mfscachemode=DIRECT, "
              "mfsattrcacheto=0, mfsentrycacheto=0, mfsdirentrycacheto=0 and "
              "mfsnegentrycacheto=0, and the master's SESSION_SUSTAIN_TIME left at its day "
              "(after a crash, remove the lost session with mfscli -CRS); "
              "the README's \"Nodes on several hosts\" says why each is needed");
  const MountCheck check = CheckMount(report.env(), dos_name, NameSyntax::kDos, MountEngine::kMoose,
                                      file_system.options);
  ReportClientSettings(report, subject, check);
  // With no settings, ReportClientSettings has no fix or ok to give, and this says why. The words
  // compared must stay the same as those CheckMount puts in read_from, or the note is lost.
  if (check.read_from == "the mount options" && check.judgement.settings.empty()) {
    report.Note(subject, "the mount table shows none of the client's settings (" +
                             file_system.options +
                             "): run --check as root, who may read .params, to judge them");
  }
}

void CheckNfsMount(CheckReport& report, std::string_view subject,
                   const FileSystemInfo& file_system) {
  report.Note(subject,
              "on NFS (not tested here): nodes on several hosts need the mount options "
              "lookupcache=none and actimeo=0, or noac, so that no host keeps names, sizes or "
              "pages of the shared files");
  // Going on would report a missing lookupcache and an attribute cache for a mount whose options
  // are merely unknown.
  if (file_system.options.empty()) return;
  const std::optional<std::string> lookup = OptionValue(file_system.options, "lookupcache");
  // An absent lookupcache is judged as "all", the NFS default, and so gets the fix.
  if (!lookup || *lookup != "none") {
    report.Fix(subject, "the share is mounted with lookupcache=" + lookup.value_or("all") +
                            ", so a host may miss a file another host created: mount it with "
                            "lookupcache=none");
  }
  bool no_attribute_cache = OptionValue(file_system.options, "noac").has_value();
  if (!no_attribute_cache) {
    // Starts true and falls at the first timeout that is missing or not 0, so all four must be
    // there: acregmin=0,acregmax=0,acdirmin=0 without acdirmax still gets the fix. Mounting with
    // actimeo=0 sets all four.
    no_attribute_cache = true;
    for (const char* timeout : {"acregmin", "acregmax", "acdirmin", "acdirmax"}) {
      const std::optional<std::string> value = OptionValue(file_system.options, timeout);
      no_attribute_cache = no_attribute_cache && value && *value == "0";
    }
  }
  if (!no_attribute_cache) {
    report.Fix(subject,
               "the share is mounted with an attribute cache, so a host may read an old size: "
               "mount it with actimeo=0 or noac");
  }
}

}  // namespace

std::string FileSystemWords(const FileSystemInfo& file_system) {
  const std::string named = file_system.name.empty() ? "" : " (" + file_system.name + ")";
  switch (file_system.kind) {
    case FileSystemInfo::Kind::kLocalDisk:
      return "on a local disk" + named;
    case FileSystemInfo::Kind::kMemory:
      return "in memory" + named;
    case FileSystemInfo::Kind::kNetwork:
      return "on a network file system" + named;
    case FileSystemInfo::Kind::kFuse:
      return "on a file system in user space" + named;
    case FileSystemInfo::Kind::kPseudo:
      return "on a file system of the kernel's own" + named;
    // Leaves the switch so that the name alone decides: with one, it is given as the type;
    // without, the result is empty.
    case FileSystemInfo::Kind::kUnknown:
      break;
  }
  return file_system.name.empty() ? "" : "on a file system of type " + file_system.name;
}

void ReportFileSystem(CheckReport& report, std::string_view subject,
                      const FileSystemInfo& file_system, std::string_view dos_name) {
  const bool shared = file_system.kind == FileSystemInfo::Kind::kNetwork ||
                      file_system.kind == FileSystemInfo::Kind::kFuse;
  // Files on one mount share its settings: they are told once, with the
  // first of them.
  if (shared && !report.FirstTime(file_system.name + "|" + file_system.options)) {
    report.Note(subject, FileSystemWords(file_system) + ", as above");
    return;
  }
  // The order matters: the engines and NFS must be tried before the switch on kind, whose network
  // and FUSE cases would otherwise answer for them with general advice.
  switch (EngineOf(file_system)) {
    case MountEngine::kGluster:
      return CheckGlusterMount(report, subject, file_system, dos_name);
    case MountEngine::kMoose:
      return CheckMooseMount(report, subject, file_system, dos_name);
    case MountEngine::kOther:
      break;
  }
  if (IsNfs(file_system)) return CheckNfsMount(report, subject, file_system);
  switch (file_system.kind) {
    case FileSystemInfo::Kind::kMemory:
      report.Note(subject, FileSystemWords(file_system) +
                               ": its records are gone when the machine starts again");
      return;
    case FileSystemInfo::Kind::kNetwork:
      report.Note(subject,
                  FileSystemWords(file_system) +
                      " (not tested here): nodes on several hosts must read what the others "
                      "wrote, so turn off what lets a client cache the shared files (for SMB, "
                      "opportunistic locks: in Samba oplocks = no and level2 oplocks = no)");
      return;
    case FileSystemInfo::Kind::kFuse:
      report.Note(subject,
                  FileSystemWords(file_system) +
                      " (not tested here): nodes on several hosts need its locks to "
                      "reach every host and its caches off; only GlusterFS and MooseFS with "
                      "the README's settings have been tested");
      return;
    // Nothing is reported for these. As there is no default, a compiler can warn of a kind added
    // later and not handled.
    case FileSystemInfo::Kind::kLocalDisk:
    case FileSystemInfo::Kind::kPseudo:
    case FileSystemInfo::Kind::kUnknown:
      return;
  }
}

}  // namespace dupward
