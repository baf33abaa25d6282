#include "check/check_names.h"

#include <optional>
#include <vector>

#include "check/check_advice.h"
#include "check/file_system_notes.h"
#include "io/visible_text.h"
#include "platform/dos_name.h"
#include "platform/failure.h"

namespace dupward {
namespace {

// Where a name starts from, e.g. "the drive letter C: dropped, from the
// root folder".  A system with drive letters of its own keeps the letter in
// the path the name stands for.
std::string Origin(const DosPath& dos, const std::string& full_path) {
  const std::string drive = dos.drive == 0 ? "" : std::string(1, dos.drive) + ":";
  if (!drive.empty() && EqualIgnoringAsciiCase(std::string_view(full_path).substr(0, 2), drive)) {
    return dos.from_root ? "from the root folder of drive " + drive
                         : "relative to the current folder of drive " + drive;
  }
  std::string origin;
  if (!drive.empty()) origin = "the drive letter " + drive + " dropped, ";
  origin += dos.from_root ? "from the root folder" : "relative to the door folder";
  return origin;
}

std::string KindWords(NameInfo::Kind kind) {
  switch (kind) {
    case NameInfo::Kind::kMissing:
      return "nothing";
    case NameInfo::Kind::kFile:
      return "a file";
    case NameInfo::Kind::kDirectory:
      return "a folder";
    case NameInfo::Kind::kCharacterDevice:
      return "a device";
    case NameInfo::Kind::kFifo:
      return "a named pipe";
    case NameInfo::Kind::kOther:
      break;
  }
  return "a special file";
}

// Why the name itself cannot be used, whatever is on disk.
std::string WhyUnusable(std::string_view name) {
  if (name.empty()) return "it is empty";
  const std::optional<size_t> at = FindUnusableByte(name);
  if (!at) return "it names a folder, not a file";
  const char c = name[*at];
  if (c == ':') return "it holds a colon that is not right after a drive letter";
  if (static_cast<unsigned char>(c) < 0x20) {
    return "it holds the control byte " + MarkInvisible(std::string_view(&c, 1));
  }
  return std::string("it holds the character ") + c + ", which no DOS name may hold";
}

std::string Spellings(const std::vector<std::string>& variants) {
  std::string spellings;
  for (const std::string& variant : variants)
    spellings += (spellings.empty() ? "" : ", ") + variant;
  return spellings;
}

std::string Consequence(const NameRole& role) {
  return role.when_broken.empty() ? "" : "; until then " + role.when_broken;
}

}  // namespace

NameCheck CheckName(CheckReport& report, std::string_view name, const NameRole& role) {
  NameCheck check;
  auto fix = [&](const std::string& text) {
    if (role.used) {
      report.Fix(role.subject, role.advice.empty() ? text : text + "; " + role.advice);
    } else {
      report.Note(role.subject, text + " (not used in the configured mode)");
    }
  };
  std::string shown = Visible(name);
  const std::string edges = EdgeBlanks(name);
  if (!edges.empty()) shown += " (" + edges + ", which is part of the name)";

  const std::optional<DosPath> dos = ParseDosName(name);
  if (!dos || dos->names_directory) {
    fix(shown + " cannot be used: " + WhyUnusable(name) + Consequence(role));
    return check;
  }
  check.info = report.env().Examine(name, NameSyntax::kDos);
  const NameInfo& info = check.info;
  if (!info.problem.empty()) {
    if (info.case_variants.size() > 1) {
      fix(shown + " matches several spellings that differ only in letter case (" +
          Spellings(info.case_variants) + ") and none is spelt exactly so: keep only one of them" +
          Consequence(role));
    } else {
      fix(shown + " cannot be used: " + info.problem + Consequence(role));
    }
    return check;
  }
  if (info.case_variants.size() > 1) {
    // The door takes the exact spelling; the others only confuse.
    report.Note(role.subject, shown +
                                  " is spelt exactly so, and that spelling is the one DupWard "
                                  "uses; these differ only in letter case: " +
                                  Spellings(info.case_variants));
  }

  std::string where =
      shown + " is " + MarkInvisible(info.full_path) + " (" + Origin(*dos, info.full_path) + ")";
  if (!info.link_target.empty()) where += ", a link to " + MarkInvisible(info.link_target);
  switch (info.kind) {
    case NameInfo::Kind::kMissing:
      if (!info.missing_folder.empty()) {
        const NameInfo folder = report.env().Examine(info.missing_folder, NameSyntax::kSystem);
        if (folder.problem.empty() && folder.kind != NameInfo::Kind::kMissing) {
          fix(where + ", but " + info.missing_folder + " on the way is " + KindWords(folder.kind) +
              ", not a folder: correct the name" + Consequence(role));
        } else {
          fix(where + ", but the folder " + info.missing_folder + " does not exist: create it or " +
              (info.link_target.empty() ? "correct the name" : "correct the link") +
              Consequence(role));
        }
      } else if (role.use != NameRole::Use::kAppended) {
        fix(where + ", which does not exist" + Consequence(role));
      } else if (!info.writable) {
        fix(where +
            ", which does not exist and cannot be created there: no permission to "
            "write in its folder" +
            Consequence(role));
      } else {
        report.Note(role.subject,
                    where + ", which does not exist yet: DupWard creates it " + role.created_when);
        check.usable = true;
      }
      return check;
    case NameInfo::Kind::kDirectory:
      fix(where + ", which is a folder, not a file: name the file in it" + Consequence(role));
      return check;
    case NameInfo::Kind::kFile:
      break;
    case NameInfo::Kind::kCharacterDevice:
    case NameInfo::Kind::kFifo:
    case NameInfo::Kind::kOther:
      fix(where + ", which is " + KindWords(info.kind) +
          ", not a regular file: DupWard uses regular files only" + Consequence(role));
      return check;
  }
  if (role.use == NameRole::Use::kProgram) {
    // The platform's own look-up, which starts nothing, says what a start
    // would meet.
    try {
      report.env().FindProgram(name);
    } catch (const Failure& failure) {
      fix(where + ", which cannot be started: " + MarkInvisible(failure.what()) + "; " +
          (info.executable ? StartAdvice() : ExecutableAdvice(info.path)) + Consequence(role));
      return check;
    }
    report.Ok(role.subject, where + ", a program that can be started");
    check.usable = true;
    return check;
  }
  if (!info.readable) {
    fix(where + ", which this user may not read: give it read permission" + Consequence(role));
    return check;
  }
  if (role.use == NameRole::Use::kAppended && !info.writable) {
    fix(where + ", which this user may not write; " + WritableAdvice(info, report.env().User()) +
        Consequence(role));
    return check;
  }
  // Where a file is written matters to the nodes that share it.
  const std::string file_system =
      role.use == NameRole::Use::kAppended ? FileSystemWords(info.file_system) : "";
  report.Ok(role.subject,
            where +
                (role.use == NameRole::Use::kAppended ? ", a file DupWard can read and append to"
                                                      : ", a file DupWard can read") +
                (file_system.empty() ? "" : "; " + file_system));
  check.usable = true;
  return check;
}

}  // namespace dupward
