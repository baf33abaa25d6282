/*
 * Examines one door node and prints what would keep a call from working, as findings marked fine,
 * worth noting or to be fixed. CheckNode drives it: it settles an interrupted --forget, rehearses
 * a whole call, and only then inspects the files, because the rehearsal has to see DUPWARD.DAT as
 * a call would. Data runs downward from there: the lines of DUPWARD.CFG name the drop file and the
 * duplicate files, the drop file gives the port and the telephone number, and the number leads to
 * the matching record. The Check and Report functions share one CheckReport, whose count of fixes
 * decides the closing words and the exit code. Where the door has its own reader or chooser, that
 * one decides, and the code here only explains the outcome.
 */
#include "check/check.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/call_rehearsal.h"
#include "check/check_advice.h"
#include "check/check_names.h"
#include "check/check_report.h"
#include "check/file_system_notes.h"
#include "check/shape_ahead.h"
#include "check/text_shape.h"
#include "duplicates/disposition.h"
#include "inputs/config.h"
#include "inputs/drop_file.h"
#include "inputs/drop_layout.h"
#include "io/console_file.h"
#include "io/dos_text.h"
#include "io/sysop_output.h"
#include "io/text_file.h"
#include "io/visible_text.h"
#include "notify/caller_notifier.h"
#include "phonedb/found_line.h"
#include "phonedb/journal.h"
#include "phonedb/phone_database.h"
#include "phonedb/phone_scan.h"
#include "platform/ascii.h"
#include "platform/dos_name.h"
#include "platform/failure.h"
#include "platform/path_parts.h"
#include "run/run_log.h"

namespace dupward {
namespace {

// The most lines a check reads of DUPWARD.CFG or a drop file.
constexpr size_t kMostLinesRead = 1000;
// Fewer digits than this in a telephone number match many records.
constexpr size_t kFewestDigits = 7;

// Wraps a message of the door in the phrase the findings use, so that role.when_broken can be
// completed with the very constant the door's code defines instead of a retyped copy of it.
std::string Shows(std::string_view message) { return "shows \"" + std::string(message) + "\""; }

// The sentence is built at the first call and kept, so the returned reference stays good for the
// rest of the program. Both the drop file and DUPWARD.DAT use it as the result of being unusable.
const std::string& EveryRunShowsDropFileMessage() {
  static const std::string words = "every run " + Shows(kDropFileFailureMessage);
  return words;
}

// Says what an unusable command interpreter leads to, and in which order: the files are written
// first and the failure message comes after them. Kept in a static like the words above.
const std::string& InterpreterFailureWords() {
  static const std::string words =
      "a registration writes DUPWARD.DAT and then " + Shows(kDropFileFailureMessage) +
      ", and a lockout writes every file and then " + Shows(kLockoutScreenStage.failure);
  return words;
}

// A text file of the board, read as the door reads it.
struct FileLines {
  // Taken from the file itself, so its counts do not stop at kMostLinesRead as `lines` does.
  TextShape shape;
  std::vector<std::string> lines;  // at most kMostLinesRead
  bool more = false;               // there were more than that
};

// Opens the file through the report's Env, measures its shape and collects its lines. A Failure
// from any of these steps, the close included, becomes one Fix for `role` and an empty result, so
// a caller that gets nothing back can simply return: the finding is already made.
std::optional<FileLines> ReadText(CheckReport& report, const NameRole& role,
                                  std::string_view name) {
  try {
    const std::unique_ptr<File> file = report.env().Open(name, OpenMode::kRead);
    FileLines text;
    text.shape = ShapeOf(*file);
    LineReader reader(*file);
    while (!reader.AtEnd()) {
      // Tested only after AtEnd has said that something is left, so a file of exactly 1000 lines
      // is not marked as having more, while one of 1001 is.
      if (text.lines.size() == kMostLinesRead) {
        text.more = true;
        break;
      }
      text.lines.push_back(reader.ReadLine());
    }
    file->Close();
    return text;
  } catch (const Failure& failure) {
    report.Fix(role.subject, std::string("cannot be read: ") + failure.what() + "; until then " +
                                 role.when_broken);
    return std::nullopt;
  }
}

// How the lines of DUPWARD.CFG or a drop file end, and what the reader
// skips.  `convert` says how to give the file CR LF line ends.
void ReportShape(CheckReport& report, const NameRole& role, const TextShape& shape,
                 const std::string& convert) {
  // With no CR anywhere the whole file is one line to the door, which is worse than a few stray
  // LFs and gets its own words. Five LF-only lines give lone_lf 5 and no other ends, so this
  // branch; four CR LF and one LF give the next one. An empty file gets no word about line ends.
  if (shape.lone_lf > 0 && shape.cr_lf + shape.bare_cr == 0) {
    report.Fix(role.subject,
               "its lines end in LF only (as Linux editors save them), but DupWard ends a line "
               "only at a CR: it reads the whole file as one line, so " +
                   role.when_broken + "; " + convert);
  } else if (shape.lone_lf > 0) {
    report.Fix(role.subject, Counted(shape.lone_lf, "line end is", "line ends are") +
                                 " LF only, which DupWard reads as part of the line, joining it "
                                 "to the next one: " +
                                 convert);
  } else if (shape.size > 0) {
    report.Ok(role.subject, shape.bare_cr > 0 ? "lines end in CR LF or CR" : "lines end in CR LF");
  }
  // Both conditions are needed: a Ctrl-Z that is the very last byte hides nothing and is no
  // finding.
  if (shape.ctrl_z && shape.hidden_bytes > 0) {
    report.Fix(role.subject, "a Ctrl-Z at byte " + std::to_string(*shape.ctrl_z) +
                                 " ends the file for DupWard: the " +
                                 Counted(shape.hidden_bytes, "byte", "bytes") +
                                 " behind it are never read; remove it");
  }
  // Only a Note here, since skipped NULs do not stop the file from being read; CheckDatabase makes
  // the same count a Fix, because there they can mean damaged records.
  if (shape.nuls > 0) {
    report.Note(role.subject, "holds " + Counted(shape.nuls, "NUL byte", "NUL bytes") +
                                  " (the first at byte " + std::to_string(shape.first_nul) +
                                  "), which DupWard skips as if they were not there");
  }
}

// Where the next entry of a file DupWard appends to goes, by the appender's
// own rules (io/dos_text.h): after the line end it still needs, over a
// padding run of Ctrl-Z, and never where a Ctrl-Z before it hides it.
void ReportAppendPlace(CheckReport& report, const NameRole& role, const AppendPlace& place) {
  // The cases are taken from the most to the least serious. A refused place ends the report, since
  // there is no offset to speak of, and a hiding Ctrl-Z ends it too; only below that can two
  // findings appear together, one on where the entry goes and one on the missing line end.
  if (!place.refusal.empty()) {
    report.Fix(role.subject, place.refusal + "; until then " + role.when_broken);
    return;
  }
  // The bytes behind the Ctrl-Z leave the Ctrl-Z itself out: in a file of 100 bytes with one at
  // byte 90, that is 100 - 90 - 1 = 9 bytes.
  if (place.hidden_by) {
    report.Note(role.subject,
                "a Ctrl-Z at byte " + std::to_string(*place.hidden_by) +
                    " ends the text for every reader, with " +
                    Counted(place.file_size - *place.hidden_by - 1, "byte", "bytes") +
                    " behind it: DupWard writes each entry at that Ctrl-Z and everything from it "
                    "on again after the entry, so the entries stay in sight");
    return;
  }
  // The SAUCE record is asked about before the padding, so a file that has both gets only the
  // words about the record.
  if (place.sauce) {
    report.Note(role.subject, "ends in a SAUCE record (as an ANSI editor saves a screen" +
                                  (place.sauce->comment_lines == 0
                                       ? std::string()
                                       : ", with " + Counted(place.sauce->comment_lines,
                                                             "comment line", "comment lines")) +
                                  "): DupWard writes each entry before it, at byte " +
                                  std::to_string(place.offset) + ", so the record stays last");
  } else if (place.padding > 0) {
    report.Note(role.subject, "ends in " + Counted(place.padding, "Ctrl-Z", "Ctrl-Zs") +
                                  " (as a file transfer pads a file): DupWard writes the next "
                                  "entry over them, from byte " +
                                  std::to_string(place.offset));
  }
  // Stands apart from the chain above, because a last line without its end can come before a SAUCE
  // record or before padding as well as at the end of a plain file.
  if (!place.line_end.empty()) {
    report.Note(role.subject,
                "its last line has no line end (as some editors save a file); DupWard writes "
                "one before the next entry, so the entry starts a line of its own");
  }
}

// A file DupWard appends to, when it is there.
void CheckAppendedFile(CheckReport& report, const NameRole& role, std::string_view dos_name,
                       const NameCheck& name) {
  // A missing file has no end to describe, and CheckName has already had the chance to report a
  // name that cannot be used, so both are passed over in silence.
  if (!name.usable || name.info.kind != NameInfo::Kind::kFile) return;
  try {
    const std::unique_ptr<File> file = report.env().Open(dos_name, OpenMode::kRead);
    ReportAppendPlace(report, role, FindAppendPlace(*file));
    file->Close();
  } catch (const Failure& failure) {
    // Covers failures of opening, of finding the place and of closing alike; the finding does not
    // undo the name's earlier verdict, which the caller keeps in its own NameCheck.
    report.Fix(role.subject, std::string("cannot be read: ") + failure.what());
  }
}

// --- DUPWARD.CFG ---

struct ConfigView {
  // Filled even when the door refuses the file, so that the names it does hold can still be
  // checked. Test the size before indexing.
  std::vector<std::string> lines;  // up to five
  // True only when ReadConfig itself accepted the file, not when five lines were merely counted.
  bool complete = false;           // all five are there
  // Empty unless `complete` is true; an empty mode is not the same value as kUnsure, which is a
  // switch line that was read and not understood.
  std::optional<Disposition> mode;
};

// ChooseDisposition settles the mode, and what follows only puts it into words. For the two clear
// modes that is an Ok; for kUnsure the rest of the function works out why the line does not count
// and reports a Fix.
Disposition CheckSwitch(CheckReport& report, const std::string& line) {
  const std::string subject = "DUPWARD.CFG line 5, lockout switch";
  const Disposition mode = ChooseDisposition(line);
  switch (mode) {
    case Disposition::kLockout:
      report.Ok(subject, Visible(line) +
                             ": lockout mode; a duplicate goes into the joker list and the callers "
                             "log, the sysop logon screen gets an alert and the caller is told");
      return mode;
    case Disposition::kQuiet:
      report.Ok(subject, Visible(line) +
                             ": quiet mode: a duplicate only alerts the sysop on the sysop "
                             "logon screen");
      return mode;
    case Disposition::kUnsure:
      break;
  }
  std::string why;
  // Strips blanks and tabs from both ends to see whether a valid letter is hidden between them.
  // For " Y " the first and last letter are both at index 1, so the length is 1 + 1 - 1 = 1 and
  // `bare` is "Y". A line of blanks only finds no first letter and leaves `bare` empty.
  const size_t first = line.find_first_not_of(" \t");
  const std::string bare = first == std::string::npos
                               ? ""
                               : line.substr(first, line.find_last_not_of(" \t") + 1 - first);
  // Asks about the untouched line, so only a truly empty one is called empty; a line of blanks
  // goes on to the last branch, since its `bare` matches none of the letters.
  if (line.empty()) {
    why = "it is empty";
  } else if (bare == "Y" || bare == "y" || bare == "N" || bare == "n") {
    why = "that is " + bare + ", but it " + EdgeBlanks(line);
  } else {
    why = "only Y or y (lockout) and N or n (quiet) count";
  }
  // The message quoted is the first line of the door's own announcement for an unsure switch, so
  // it follows any change made there.
  report.Fix(subject, Visible(line) + ": " + why + ", so DupWard is unsure: a duplicate only " +
                          Shows(Announcement(Disposition::kUnsure).front()) +
                          " and nothing is written; make the line exactly Y (lockout) or N "
                          "(quiet)");
  return mode;
}

// Checks DUPWARD.CFG in steps that each need the one before: the name, the text, the line ends,
// the number of lines, and last the door's own reading. It returns whatever lines it got, because
// the later checks can use the first of them even when the fifth is missing.
ConfigView CheckConfig(CheckReport& report) {
  ConfigView view;
  NameRole role;
  role.subject = "DUPWARD.CFG";
  role.when_broken = "every run " + Shows(kConfigFailureMessage);
  const NameCheck name = CheckName(report, kConfigFileName, role);
  if (!name.usable) return view;
  // LastPart gives the name as it stands in the folder, so this tells the sysop that a spelling
  // such as dupward.cfg was accepted.
  if (LastPart(name.info.path) != kConfigFileName) {
    report.Ok(role.subject,
              "found as " + std::string(LastPart(name.info.path)) + " (DOS names ignore case)");
  }
  const std::optional<FileLines> text = ReadText(report, role, kConfigFileName);
  if (!text) return view;
  if (text->shape.byte_order_mark) {
    report.Fix(role.subject,
               "begins with a UTF-8 byte-order mark (EF BB BF), which becomes the start of line "
               "1, the drop file's name, so " +
                   EveryRunShowsDropFileMessage() + ": save it without one, as plain ASCII");
  }
  ReportShape(report, role, text->shape,
              "save it with CR LF line ends (" + CrLfExample(name.info.path) + ")");
  const size_t count = text->lines.size();
  // Counts at most kMostLinesRead lines, which is ample for telling fewer than five from enough;
  // `more` keeps the summary from giving 1000 as the full number.
  if (count < 5) {
    report.Fix(role.subject, "has " + Counted(count, "line", "lines") +
                                 ", but DupWard needs 5 (the drop file, the joker list, the "
                                 "callers log, the sysop logon screen and the lockout switch), "
                                 "so " +
                                 role.when_broken + ": add the missing lines");
  } else {
    report.Ok(role.subject, (text->more ? "more than " + std::to_string(count) + " lines"
                                        : Counted(count, "line", "lines")) +
                                (count > 5 ? "; lines after the fifth are ignored" : ""));
  }
  // A first filling from the lines counted above. It is replaced below when ReadConfig succeeds
  // and stays when it throws, so a file of three lines still has its first three names checked.
  view.lines.assign(text->lines.begin(), text->lines.begin() + std::min<size_t>(count, 5));
  // The door's own reading decides.
  try {
    const Config config = ReadConfig(report.env());
    view.lines.assign(config.lines.begin(), config.lines.end());
    view.complete = true;
  } catch (const Failure& failure) {
    // With fewer than five lines the missing ones have been reported already, and a second Fix for
    // the same cause would raise the count twice.
    if (count >= 5) {
      report.Fix(role.subject, std::string("DupWard cannot read it: ") +
                                   MarkInvisible(failure.what()) + "; until then " +
                                   role.when_broken);
    }
  }
  // Guards the index as well as the meaning: lines[4] is sure to be there only after a complete
  // reading.
  if (view.complete) view.mode = CheckSwitch(report, view.lines[4]);
  return view;
}

// --- the drop file ---

void ReportField(CheckReport& report, const std::vector<std::string>& lines, int number,
                 std::string_view meaning) {
  if (lines.size() < static_cast<size_t>(number)) return;
  const std::string subject =
      "drop file line " + std::to_string(number) + ", " + std::string(meaning);
  const std::string& line = lines[static_cast<size_t>(number - 1)];
  const std::string_view field = CallerField(line);
  std::string shown = Visible(field);
  if (field.size() < line.size()) {
    report.Fix(subject, shown +
                            " and then a LF: the BBS ended a line with LF only, so this one "
                            "runs on into the next lines (not shown)");
    return;
  }
  // The tests on a telephone number go from the worst downward, and each returns, so that a number
  // gets one finding. The danger in all of them is the same: the door looks for the number
  // anywhere in a record, so the shorter it is, the more records hold it.
  if (number == 8) {
    size_t digits = 0;
    for (char c : field) digits += c >= '0' && c <= '9';
    if (field.empty()) {
      report.Fix(subject, shown +
                              ": an empty number is found in every record that is not empty, so "
                              "every caller is taken for a duplicate of the first record; have "
                              "the BBS require a full telephone number");
      return;
    }
    // The first test counts characters and the second digits. "555-12" has 6 characters and is a
    // Fix, as is "NONE" for want of a digit; "55-12-34" has 8 characters but 6 digits and is only
    // a Note below; "555-1234" has 7 digits and passes.
    if (digits == 0 || field.size() < kFewestDigits) {
      report.Fix(subject, shown +
                              (digits == 0 ? ": a number without a digit"
                                           : ": a number shorter than 7 characters") +
                              " is no telephone number: it is found in many records (it matches "
                              "anywhere in a line), so new callers are locked out as duplicates; "
                              "the BBS's lines may be out of place, or it lets callers leave the "
                              "number short: have it require a full telephone number");
      return;
    }
    if (digits < kFewestDigits) {
      report.Note(subject, shown +
                               ": a short number is found in many records (it matches "
                               "anywhere in a line); have the BBS require a full number");
      return;
    }
  }
  // The emptiness test is needed because an empty field also has no character outside the digits.
  // "19200" is caught here, while "R2D2" passes.
  if (number == 2 && !field.empty() &&
      field.find_first_not_of("0123456789") == std::string_view::npos) {
    report.Fix(subject, shown +
                            ": a name made only of digits is no caller's name (a speed or a "
                            "record number, when the BBS's lines are out of place), and it is "
                            "what the joker list and DUPWARD.DAT would hold for this caller: have "
                            "the BBS write TRIBBS.SYS with the caller's name on line 2");
    return;
  }
  if (number == 12) {
    // The port is turned back into text and compared with the line, which exposes every line that
    // fell back to COM1. "3" gives 3 and matches; "7" gives 1, and "1" differs from "7", so the
    // Note is made.
    const int port = PortNumber(line);
    if (line != std::to_string(port)) {
      report.Note(subject, shown + " is not exactly 1, 2, 3 or 4, so DupWard uses COM1");
      return;
    }
    // Adds the port's name to what is shown, so that the Ok at the end reads as COM2 for a line
    // holding 2.
    shown += ": COM" + std::to_string(port);
  }
  report.Ok(subject, shown);
}

struct DropView {
  std::optional<DropFile> drop;  // when the door takes it
  // Stays 1 when no drop file could be taken, so that the interpreter and port checks still have a
  // port to look at; it is also the port the door falls back to.
  int port = 1;
  // Used only to see whether the run log or the console file names the same file.
  std::string full_path;
};

DropView CheckDropFile(CheckReport& report, const std::string& name) {
  DropView view;
  NameRole role;
  role.subject = "DUPWARD.CFG line 1, drop file";
  role.when_broken = EveryRunShowsDropFileMessage();
  const NameCheck checked = CheckName(report, name, role);
  // Set before the early return, so that a drop file that cannot be used still takes part in the
  // later comparison of paths.
  view.full_path = checked.info.full_path;
  if (!checked.usable) return view;
  // From here on the findings concern the file itself and no longer the line of DUPWARD.CFG that
  // names it.
  role.subject = "drop file";
  // Its lines are counted and their ends looked at; none is shown unless
  // the door takes the file, since a refused one may hold the password
  // where a field should be.
  const std::optional<FileLines> text = ReadText(report, role, name);
  if (!text) return view;
  if (text->shape.byte_order_mark) {
    report.Note(role.subject,
                "begins with a UTF-8 byte-order mark, which is harmless: DupWard does not use "
                "line 1");
  }
  ReportShape(report, role, text->shape,
              "have the BBS write CR LF line ends, or convert the file before the door starts (" +
                  CrLfExample(checked.info.path) + ")");
  // The door's own reading decides: a drop file it refuses may hold the
  // password where a field is expected, so none of its fields is shown.
  std::string refusal;
  // The failure is kept and not reported at once, because the best words for it depend on the
  // tests below: another BBS's file, too few lines, or something else.
  try {
    view.drop = ReadDropFile(report.env(), name);
  } catch (const Failure& failure) {
    refusal = failure.what();
  }
  const size_t count = text->lines.size();
  // Another BBS's file is named as that, whatever its lines lack.
  const std::span<const std::string> first_lines(text->lines.data(), std::min<size_t>(count, 20));
  // Either sign is enough, the file's name or its first lines. It counts only together with a
  // refusal, so a file the door accepts is never reported for looking like another layout.
  const bool other_bbs = OtherLayoutByName(name) || OtherLayoutByLines(first_lines);
  if (other_bbs && !view.drop) {
    report.Fix(role.subject, "refused: " + MarkInvisible(refusal) + ", so " + role.when_broken);
  } else if (count < 20) {
    report.Fix(role.subject,
               "has " + Counted(count, "line", "lines") +
                   ", but DupWard needs 20 (it uses lines 2, 8, 9, 12 and 19, and the twentieth "
                   "must be there), so " +
                   role.when_broken +
                   ": have the BBS write all twenty lines, or add the missing ones before the "
                   "door starts");
  } else if (!view.drop) {
    // Chooses the advice by the last words of the refusal. If the wording of that message changes
    // where it is thrown, this test has to change with it, or the sysop gets the general advice in
    // place of the one on line ends.
    const bool line_ends = refusal.ends_with("cannot be told apart");
    report.Fix(role.subject, "refused: " + MarkInvisible(refusal) + ", so " + role.when_broken +
                                 (line_ends ? ": have the BBS end every line with CR LF (or every "
                                              "one with a CR), with no LF elsewhere"
                                            : ": have the BBS write TRIBBS.SYS's lines as it "
                                              "should, each in its place"));
  } else {
    report.Ok(role.subject, (text->more ? "more than " + std::to_string(count) + " lines"
                                        : Counted(count, "line", "lines")) +
                                "; DupWard reads the first 20 and never shows line 3, the "
                                "password");
  }
  if (!view.drop) return view;
  ReportField(report, text->lines, 2, "caller's name");
  ReportField(report, text->lines, 8, "telephone number");
  ReportField(report, text->lines, 9, "location");
  ReportField(report, text->lines, 12, "port");
  // Takes the port from the door's own reading through PortNumber, the function ReportField also
  // uses, so what was shown and what is checked later agree.
  view.port = PortNumber(view.drop->port());
  return view;
}

// --- the other files of the configuration ---

// Checks DUPWARD.CFG lines 2 to 4; returns whether the files the configured
// mode writes can all be used, and the message of the first that cannot.
struct DuplicateFiles {
  std::optional<std::string> first_failure;  // what a duplicate would show
  // Holds every path that could be worked out, including those of files the present mode does not
  // write, so that a collision with the run log is seen before the mode is switched.
  std::vector<std::string> full_paths;
};

DuplicateFiles CheckDuplicateFiles(CheckReport& report, const ConfigView& config) {
  DuplicateFiles files;
  // An unsure switch is to be mended into Y or N, so every file counts then.
  const bool quiet = config.mode == Disposition::kQuiet;
  // An unset mode, left by an incomplete DUPWARD.CFG, also compares unequal to kQuiet, so the
  // files are then checked as for a lockout.
  const bool lockout = !quiet;
  struct {
    int line;
    const char* meaning;
    std::string_view failure;
    bool used;
  } const rows[] = {
      {2, "joker list", kJokerListStage.failure, lockout},
      {3, "callers log", kCallersLogStage.failure, lockout},
      {4, "sysop logon screen", quiet ? kQuietScreenStage.failure : kLockoutScreenStage.failure,
       true},
  };
  for (const auto& row : rows) {
    if (config.lines.size() < static_cast<size_t>(row.line)) break;
    NameRole role;
    role.subject = "DUPWARD.CFG line " + std::to_string(row.line) + ", " + row.meaning;
    role.use = NameRole::Use::kAppended;
    role.when_broken =
        std::string(row.line == 4 ? "a duplicate " : "a lockout ") + Shows(row.failure);
    role.created_when = row.line == 4 ? "at the first duplicate" : "at the first lockout";
    role.used = row.used;
    const std::string& dos_name = config.lines[static_cast<size_t>(row.line - 1)];
    const NameCheck name = CheckName(report, dos_name, role);
    CheckAppendedFile(report, role, dos_name, name);
    // The file system matters only for a file that will really be written, so the row must be in
    // use as well as usable.
    if (name.usable && row.used) {
      ReportFileSystem(report, role.subject, name.info.file_system, dos_name);
    }
    // Does not ask whether the name is usable, since a file with a problem can still be the one
    // another setting names too.
    if (!name.info.full_path.empty()) files.full_paths.push_back(name.info.full_path);
    if (row.used && !name.usable && !files.first_failure) files.first_failure = Shows(row.failure);
  }
  return files;
}

// --- DUPWARD.DAT ---

struct DatabaseView {
  // Becomes true once the name is found usable and goes back to false if the file then cannot be
  // read.
  bool usable = false;
  // Kept apart from `usable`: a DUPWARD.DAT that is not there yet is usable, because the first
  // call creates it.
  bool exists = false;
  // The first record that holds the caller's number, when one does.
  std::optional<Record> match;
  std::string full_path;
};

// `number`: the caller's, to find the record that holds it, when the
// rehearsed call found one.
DatabaseView CheckDatabase(CheckReport& report, const std::optional<std::string>& number,
                           ShapeAhead& shape_ahead) {
  // Reports on the records file from the shape that ShapeAhead gathered, then names what would
  // keep a number from being found. The caller's record is looked up only when `number` is given,
  // in the same opened file.
  DatabaseView view;
  NameRole role;
  role.subject = "DUPWARD.DAT";
  role.use = NameRole::Use::kAppended;
  role.when_broken = EveryRunShowsDropFileMessage();
  role.created_when = "at the first call";
  const NameCheck name = CheckName(report, kPhoneDatabaseName, role);
  view.full_path = name.info.full_path;
  if (!name.usable) return view;
  view.usable = true;
  // A missing file has nothing to measure and is no fault of the set-up, so the check ends here
  // with the file still counted as usable.
  if (name.info.kind == NameInfo::Kind::kMissing) return view;
  view.exists = true;

  // Read without the lock: the call's rehearsal has taken its turn with the
  // nodes already, and none of them need wait for these readings.  The
  // caller's record is looked for with the door's own search.
  TextShape shape;
  try {
    // Fills in `shape` and hands over the opened file, which the journal tests and the search
    // below go on using; it must therefore stay open until the search is done.
    const std::unique_ptr<File> file = shape_ahead.Take(shape);
    ReportAppendPlace(report, role, shape.place);
    // An empty answer means that a journal can serve this file; otherwise the answer is the
    // reason, quoted in the finding.
    if (const std::string why = JournalCannotServe(*file); !why.empty()) {
      report.Fix(role.subject,
                 "--forget refuses to rewrite it, and a torn entry is put right only "
                 "for the node that tore it: " +
                     MarkInvisible(why));
    }
    // The name is worked out from the opened file, so this cannot be moved ahead of the opening or
    // behind the close.
    if (report.env().Exists(SetAsideName(*file))) {
      report.Fix(role.subject,
                 MarkInvisible(SetAsideName(*file)) +
                     " is the journal of a --forget that was cut off, set aside because "
                     "DUPWARD.DAT was not the file or the state it was made for (the run log "
                     "says why): look at DUPWARD.DAT with --find, compare it with DUPWARD.BAK, "
                     "and remove the journal once DUPWARD.DAT is as it should be");
    }
    // The search is given the number in capitals. When it finds a record, ReadFoundLine fetches
    // that record's line number and text from the search result, and CheckNode passes both on to
    // ReportCall.
    if (number) {
      const NumberSearch search = SearchForNumber(*file, UpperCaseAscii(*number));
      if (search.found) view.match = ReadFoundLine(*file, search);
    }
    file->Close();
  } catch (const Failure& failure) {
    // Takes back the `usable` set above and leaves before the shape is reported, since its counts
    // may be incomplete after a failure.
    report.Fix(role.subject, std::string("cannot be read: ") + failure.what() + "; until then " +
                                 role.when_broken);
    view.usable = false;
    return view;
  }
  // Empty lines are lines but not records: 12 lines with 2 empty ones are summed up as 10 records
  // and 2 empty lines.
  const uint64_t empty_lines = shape.empty_lines;
  const uint64_t records = shape.lines - shape.empty_lines;
  const uint64_t cut_lines = shape.long_lines;
  const uint64_t first_cut = shape.first_long_line;

  std::string summary =
      Counted(shape.size, "byte", "bytes") + ", " + Counted(records, "record", "records");
  if (empty_lines > 0) summary += " and " + Counted(empty_lines, "empty line", "empty lines");
  report.Ok(role.subject, summary);
  // Added to each piece of advice that has the sysop rewrite the file, because a node adding a
  // record in the middle of that could lose it.
  const std::string quietly = " while no node runs";
  // The same cases as in ReportShape, told by their effect on the search: records joined into one
  // long line can run past the 32,767 bytes the door reads of a line, and a number beyond that
  // point is missed.
  if (shape.lone_lf > 0 && shape.cr_lf + shape.bare_cr == 0) {
    report.Fix(role.subject,
               "its lines end in LF only, so DupWard reads the whole file as one record and a "
               "number after its first 32,767 bytes is never found: convert it to CR LF line "
               "ends" +
                   quietly + " (for example: unix2dos DUPWARD.DAT)");
  } else if (shape.lone_lf > 0) {
    report.Fix(role.subject, Counted(shape.lone_lf, "line end is", "line ends are") +
                                 " LF only: DupWard reads such a record as one with the record "
                                 "after it, and a number past 32,767 bytes of such a run is never "
                                 "found; end those lines with CR LF" +
                                 quietly);
  } else if (shape.size > 0) {
    report.Ok(role.subject, "lines end in CR LF");
  }
  // Can come on top of the line end findings, as a line may be too long for either reason: LF ends
  // that joined several records, or one record that really is that long.
  if (cut_lines > 0) {
    report.Fix(role.subject,
               Counted(cut_lines, "line is", "lines are") +
                   " longer than 32,767 bytes (the first is line " + std::to_string(first_cut) +
                   "): DupWard reads only the first 32,767 bytes of a line, so a number after "
                   "them is never found; split them" +
                   quietly);
  }
  // The line ends behind the Ctrl-Z stand in for the records hidden there, which is why the
  // finding says "about": empty lines or a last line without its end make the two differ.
  if (shape.ctrl_z && shape.hidden_bytes > 0) {
    report.Fix(role.subject, "a Ctrl-Z at byte " + std::to_string(*shape.ctrl_z) +
                                 " ends the file for DupWard: the " +
                                 Counted(shape.hidden_bytes, "byte", "bytes") +
                                 " behind it (about " +
                                 Counted(shape.hidden_line_ends, "record", "records") +
                                 ") are never searched; remove the Ctrl-Z" + quietly);
  }
  // A Fix and not a Note as for the other files: in a file of records, NULs point to entries that
  // may have been lost.
  if (shape.nuls > 0) {
    report.Fix(role.subject, "holds " + Counted(shape.nuls, "NUL byte", "NUL bytes") +
                                 " (the first at byte " + std::to_string(shape.first_nul) +
                                 "), which DupWard skips; NULs are usually what a crash leaves, "
                                 "so look at the records there");
  }
  ReportFileSystem(report, role.subject, name.info.file_system, kPhoneDatabaseName);
  return view;
}

// --- the command interpreter and the caller's port ---

struct InterpreterView {
  // Whether the interpreter's name passed CheckName. CheckPort uses it to keep from commenting on
  // an interpreter that has been reported already.
  bool startable = false;
  // Decided by the name alone; it tells CheckPort whether the COM variables have the meaning given
  // to them there.
  bool is_doscmd = false;
};

// `system_ports`: COM1 to COM4 are the system's own devices, so the system
// has a command interpreter of its own that writes to them.
InterpreterView CheckInterpreter(CheckReport& report, bool system_ports) {
  // Finds out whether the command interpreter can be started and whether it is doscmd. The role's
  // subject and advice are set before CheckName runs, because that is where they are put into a
  // finding.
  InterpreterView view;
  Env& env = report.env();
  const std::optional<std::string> comspec = env.GetEnvironment("COMSPEC");
  NameRole role;
  role.subject = comspec
                     ? "COMSPEC, command interpreter"
                     : "command interpreter (COMSPEC is not set, so DupWard runs \\COMMAND.COM)";
  role.use = NameRole::Use::kProgram;
  role.when_broken = InterpreterFailureWords();
  role.advice = system_ports ? "point COMSPEC at the system's command interpreter, as Windows "
                               "sets it (for example C:\\Windows\\System32\\cmd.exe)"
                             : "point COMSPEC at doscmd in the door's command, for example "
                               "COMSPEC=/usr/bin/doscmd";
  const NameCheck name = CheckName(report, CommandInterpreter(env), role);
  view.startable = name.usable;
  // Compares the last part of the resolved path without regard to case, so /usr/bin/doscmd and
  // DOSCMD both count, while doscmd.exe does not.
  view.is_doscmd = EqualIgnoringAsciiCase(LastPart(name.info.path), "doscmd");
  return view;
}

// Whether the caller is reached on COM`port`, a device of the system itself
// (`device`; nothing when the system has none).
bool CheckSystemPort(CheckReport& report, int port, const std::optional<std::string>& device) {
  // Handles a port that belongs to the system itself, where no variable maps it. Returns true only
  // for a character device; everything else is a Fix.
  const std::string name = "COM" + std::to_string(port);
  // Without a device an untouched NameInfo stands in, and it must have no problem and be of kind
  // kMissing: that is the one branch that does not read through `device`, which is empty then.
  const NameInfo info = device ? report.env().Examine(*device, NameSyntax::kSystem) : NameInfo{};
  if (!info.problem.empty()) {
    report.Fix(name, *device + ": " + info.problem);
    return false;
  }
  // Names every kind and has no default, so that a compiler can point here when a kind is added.
  switch (info.kind) {
    case NameInfo::Kind::kCharacterDevice:
      report.Ok(name, *device +
                          ", a device of this system, to which the command interpreter "
                          "writes as " +
                          name);
      return true;
    case NameInfo::Kind::kMissing:
      report.Fix(name, "this system has no device " + name +
                           ", so the caller is told nothing: install the driver of the node's "
                           "port (a telnet board needs a virtual COM port driver that gives the "
                           "node's session that name), or have the BBS name the node's port on "
                           "drop-file line 12");
      return false;
    case NameInfo::Kind::kFile:
    case NameInfo::Kind::kDirectory:
    case NameInfo::Kind::kFifo:
    case NameInfo::Kind::kOther:
      break;
  }
  report.Fix(name, *device +
                       " is not a serial device: have the BBS name the node's port on "
                       "drop-file line 12");
  return false;
}

// Whether the caller is reached on `port`.
bool CheckPort(CheckReport& report, int port, const InterpreterView& interpreter) {
  // Follows the port to the device behind it and returns whether writing there works. The tests
  // run in a fixed order: a mapping, a name without problems, a kind that can be a device, then
  // the right to write. Each failure returns at once, so that one cause gives one Fix.
  Env& env = report.env();
  const ComPortRoute route = env.RouteComPort(port);
  // No variable means that the port is the system's own device and not one that doscmd maps.
  if (route.variable.empty()) {
    return CheckSystemPort(report, port, route.device);
  }
  const std::string& variable = route.variable;
  // An interpreter that cannot be started is a Fix already, so only a working one that is not
  // doscmd is mentioned. The check goes on in either case, as doscmd would see the port.
  if (interpreter.startable && !interpreter.is_doscmd) {
    report.Note(variable, "COMSPEC is not doscmd, so what stands behind " + variable +
                              " is that interpreter's affair; as doscmd would see it:");
  }
  const std::optional<std::string>& device = route.device;
  if (!device) {
    // The serial device suggested counts from 0 while the ports count from 1: COM1 gives
    // /dev/ttyS0 and COM2 gives /dev/ttyS1.
    report.Fix(variable, "not mapped, so doscmd sends the caller nothing: set " + variable +
                             " to the caller's device in the door's command: " + variable +
                             "=$(tty) when the BBS gives the door the caller's terminal, or the "
                             "node's serial device, such as " +
                             variable + "=/dev/ttyS" + std::to_string(port - 1) + " for a modem");
    return false;
  }
  // Examined in the system's own syntax and not as a DOS name, because a mapping holds a path such
  // as /dev/ttyS0.
  const NameInfo info = env.Examine(*device, NameSyntax::kSystem);
  const std::string shown = variable + "=" + MarkInvisible(*device);
  if (!info.problem.empty()) {
    report.Fix(variable, shown + ": " + info.problem);
    return false;
  }
  // Sorts out what can never serve, before permissions are looked at; asking for write permission
  // on a missing device or a folder would be the wrong advice.
  switch (info.kind) {
    case NameInfo::Kind::kMissing:
      report.Fix(variable, shown +
                               ": there is no such device, and doscmd never creates one: "
                               "name the caller's device");
      return false;
    case NameInfo::Kind::kDirectory:
      report.Fix(variable, shown + " is a folder, not a device: name the caller's device");
      return false;
    case NameInfo::Kind::kFile:
    case NameInfo::Kind::kCharacterDevice:
    case NameInfo::Kind::kFifo:
    case NameInfo::Kind::kOther:
      break;
  }
  // Run by hand, the door command names the sysop's own terminal here; a
  // call names the caller's, which this user cannot look at now.
  if (info.kind == NameInfo::Kind::kCharacterDevice && env.IsOwnTerminal(*device)) {
    report.Note(variable, shown + " is the terminal this check runs on" +
                              (info.writable ? "" : ", which this user may not write to") +
                              "; a call uses the caller's terminal, which the door command "
                              "names there as the call starts");
    return true;
  }
  if (!info.writable) {
    report.Fix(variable, shown +
                             ": this user may not write to it: give the door's user write "
                             "permission (for a serial line, usually the group dialout)");
    return false;
  }
  // What is left can be written to. A regular file and a named pipe get a Note but still return
  // true, so ReportCall is told that the port takes the messages; only kOther falls through to the
  // Fix below.
  switch (info.kind) {
    case NameInfo::Kind::kFile:
      report.Note(variable, shown +
                                " is a regular file: the caller's messages are added to it; "
                                "they reach no caller (right for a capture only)");
      return true;
    case NameInfo::Kind::kFifo:
      report.Note(variable,
                  shown + " is a named pipe: doscmd gives up on it unless something reads it");
      return true;
    case NameInfo::Kind::kCharacterDevice:
      report.Ok(variable, shown + ", a terminal or serial device this user can write to");
      return true;
    case NameInfo::Kind::kMissing:
    case NameInfo::Kind::kDirectory:
    case NameInfo::Kind::kOther:
      break;
  }
  report.Fix(variable, shown + " is neither a device nor a file: name the caller's device");
  return false;
}

// --- the run log ---

void CheckRunLog(CheckReport& report, const std::vector<std::string>& board_files) {
  // Checks the name of the run log and then compares its full path with those of the board's
  // files, since an entry appended to one of them would mix log lines with its contents.
  const std::optional<std::string> name = report.env().GetEnvironment(kRunLogVariable);
  // An empty value is treated like an unset one, and either is a choice and not a fault, so it is
  // only a Note.
  if (!name || name->empty()) {
    report.Note(kRunLogVariable,
                "not set, so no run log is kept (set it to a file name to get "
                "one line per run, failures explained)");
    return;
  }
  NameRole role;
  role.subject = kRunLogVariable;
  role.use = NameRole::Use::kAppended;
  role.when_broken = "the run log is skipped";
  role.created_when = "at the next run";
  const NameCheck checked = CheckName(report, *name, role);
  for (const std::string& file : board_files) {
    // Empty paths are left out because they stand for names that were never resolved; two of them
    // would otherwise count as the same file.
    if (!file.empty() && file == checked.info.full_path) {
      report.Fix(role.subject, "names " + file +
                                   ", a file DupWard already uses, so the run log would be "
                                   "appended to it: name a file of its own");
    }
  }
}

// --- the console's file ---

void CheckConsoleFile(CheckReport& report, const std::vector<std::string>& board_files) {
  // Does for the console file what CheckRunLog does for the run log, with the run log's own path
  // added to those that are taken. Without a console file there is nothing to say, so no finding
  // is made.
  const std::optional<std::string> name = ConsoleFileName(report.env());
  if (!name) return;
  NameRole role;
  role.subject = kConsoleFileVariable;
  role.use = NameRole::Use::kAppended;
  role.when_broken =
      "every call stops at its first console line, registering no one (the run log says why)";
  role.created_when = "at the next call";
  const NameCheck checked = CheckName(report, *name, role);
  // A copy, so that the run log can be added for this comparison without changing the caller's
  // list.
  std::vector<std::string> taken = board_files;
  if (const std::optional<std::string> log = report.env().GetEnvironment(kRunLogVariable)) {
    // The name is resolved to its full path first, because the comparison is by exact text and the
    // variable may hold a relative or DOS name.
    if (!log->empty()) taken.push_back(report.env().Examine(*log, NameSyntax::kDos).full_path);
  }
  for (const std::string& file : taken) {
    if (!file.empty() && file == checked.info.full_path) {
      report.Fix(role.subject, "names " + file +
                                   ", a file DupWard already uses, so the console would be "
                                   "appended to it: name a file of its own");
      // One finding is enough. The list can hold a path twice, for example when the run log names
      // a board file too, and each match would add to the number of things to fix.
      break;
    }
  }
}

// --- what a cut-off --forget left ---

// Settles a journal of DUPWARD.DAT, as every run that takes its lock does,
// and says so.  A DUPWARD.DAT that is not there or cannot be opened is left
// to the findings below.
void SettleJournal(CheckReport& report) {
  // Works on the node's real Env and not on the rehearsal's, so what it settles is really settled
  // and the call rehearsed next starts from that state. A failure here is reported and does not
  // end the check.
  Env& env = report.env();
  if (env.Examine(kPhoneDatabaseName, NameSyntax::kDos).kind != NameInfo::Kind::kFile) return;
  try {
    // The function passed in is given what was settled: it adds that to the run log and makes a
    // Note, which leaves the exit code alone. The opened file is not needed for anything else and
    // is closed at once, before the rehearsal takes the same lock.
    OpenLockedDatabase(env, OpenMode::kRead, [&](const JournalSettled& settled) {
      AppendJournalLog(env, settled);
      report.Note("DUPWARD.DAT", JournalWords(settled));
    }).file->Close();
  } catch (const Failure& failure) {
    report.Fix("DUPWARD.DAT", std::string("cannot be settled: ") + MarkInvisible(failure.what()));
  }
}

// --- who judges ---

// Permissions are judged for the user who runs the check, who may not be
// the user the door runs as.
void ReportUser(CheckReport& report) {
  // Warns when the verdicts on permissions may not hold for the door. An administrator is told in
  // any case, as hardly any write is refused to him; another user only when DUPWARD.DAT is there
  // and has a known owner who is someone else.
  Env& env = report.env();
  const RunningUser user = env.User();
  const NameInfo database = env.Examine(kPhoneDatabaseName, NameSyntax::kDos);
  const std::string subject = "permissions";
  if (user.administrator) {
    // The owner of DUPWARD.DAT is the best hint at the door's user, but not when it is the
    // administrator himself, so an empty name is passed to the advice then.
    report.Note(subject, "judged for " + (user.name.empty() ? "root" : user.name) +
                             ", whom no permission stops, so a file the door's user may not "
                             "write passes here; " +
                             RunCheckAsAdvice(database.owner == user.name ? "" : database.owner));
  } else if (database.kind == NameInfo::Kind::kFile && !database.owned_by_user &&
             !database.owner.empty()) {
    report.Note(subject, "judged for " + (user.name.empty() ? "this user" : user.name) +
                             ", but DUPWARD.DAT belongs to " + database.owner + "; " +
                             RunCheckAsAdvice(database.owner));
  }
}

}  // namespace

// Runs the whole check and returns the exit code: 0 when there is nothing to fix and the rehearsed
// call went through, otherwise 1. The order of the steps matters, since each view filled here is
// handed to a later one.
int CheckNode(Env& env) {
  CheckReport report(env);
  // Examined for its full path, from which the folder in the heading is taken; the same path later
  // keeps the run log and the console file from naming DUPWARD.CFG.
  const NameInfo here = env.Examine(kConfigFileName, NameSyntax::kDos);
  Say(env, "DupWard 2.0: checking the node in " +
               (here.full_path.empty() ? std::string("this folder") : FolderOf(here.full_path)) +
               " (nothing is written)");
  ReportUser(report);

  // What a --forget that was cut off left is put back for real first, as
  // every run that takes DUPWARD.DAT's lock does; then the call, which is
  // the first to read the file, and takes its lock just as the door does.
  SettleJournal(report);
  // DUPWARD.DAT's shape, for the findings, is read meanwhile where the
  // system lets the file be read while the call holds its lock.
  ShapeAhead database_shape(env, kPhoneDatabaseName);
  // Runs on the Env that database_shape hands out and not on `env`, which ties the call to the
  // reading of the shape. database_shape has to live until CheckDatabase has taken its result.
  const RehearsedCall call = RehearseCall(database_shape.paced_env());

  const ConfigView config = CheckConfig(report);
  DropView drop;
  // Asks only for a first line, not for a complete DUPWARD.CFG, so the drop file is checked even
  // when later lines are missing.
  if (!config.lines.empty()) drop = CheckDropFile(report, config.lines[0]);
  const DuplicateFiles files = CheckDuplicateFiles(report, config);
  // Passed on only when the door took the drop file and the rehearsed call found the number; in
  // the other cases there is no record to show and CheckDatabase is spared the search.
  const std::optional<std::string> number = drop.drop && CallFoundTheNumber(call)
                                                ? std::optional<std::string>(drop.drop->telephone())
                                                : std::nullopt;
  const DatabaseView database = CheckDatabase(report, number, database_shape);
  const InterpreterView interpreter =
      CheckInterpreter(report, env.RouteComPort(drop.port).variable.empty());
  CallFacts facts;
  facts.port = drop.port;
  facts.port_reached = CheckPort(report, drop.port, interpreter);
  if (database.match) facts.match = CallFacts::Match{database.match->line, database.match->text};

  // Collects the files the board already uses, for the two checks below; it must be complete
  // before they run. Some of the paths may be empty, which both checks allow for.
  std::vector<std::string> board_files = files.full_paths;
  board_files.push_back(here.full_path);
  board_files.push_back(database.full_path);
  board_files.push_back(drop.full_path);
  CheckRunLog(report, board_files);
  CheckConsoleFile(report, board_files);

  // Comes after the findings, with the facts they gathered, and before fixes() is read, so that
  // anything it adds to the report is counted.
  ReportCall(report, call, facts);
  // Kept apart from the fixes, because a rehearsed call can fail for a cause that none of the
  // checks recognised; the closing line says so, and the exit code is then 1 even with no fixes.
  const bool failed = CallFailed(call);
  if (report.fixes() == 0) {
    Say(env, failed ? "Nothing found to fix, yet the call fails: see above." : "Nothing to fix.");
  } else {
    Say(env, Counted(report.fixes(), "thing", "things") + " to fix.");
  }
  return report.fixes() == 0 && !failed ? 0 : 1;
}

}  // namespace dupward
