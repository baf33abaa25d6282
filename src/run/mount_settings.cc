#include "run/mount_settings.h"

#include <map>

namespace dupward {
namespace {

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The lines of `text`, each trimmed.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(Trimmed(text.substr(0, end)));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// "0", "0.000": a timeout of none.  Anything else, "0.5" or "1" or a word,
// counts as one.
bool IsZero(std::string_view value) {
  bool digit = false;
  for (const char c : value) {
    if (c == '0') {
      digit = true;
    } else if (c != '.') {
      return false;
    }
  }
  return digit;
}

bool IsOff(std::string_view value) {
  return value == "off" || value == "no" || value == "false" || value == "0" || value == "disable";
}

// One translator of a GlusterFS graph: "volume NAME", "type KIND", its
// "option KEY VALUE" lines, "end-volume".
struct Translator {
  std::string name;
  std::string type;
  std::map<std::string, std::string, std::less<>> options;
};

std::vector<Translator> Graph(std::string_view volfile) {
  std::vector<Translator> graph;
  bool open = false;
  for (const std::string_view line : Lines(volfile)) {
    const size_t blank = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, blank);
    const std::string_view rest =
        blank == std::string_view::npos ? std::string_view() : Trimmed(line.substr(blank));
    if (word == "volume") {
      graph.push_back({std::string(rest), "", {}});
      open = true;
    } else if (word == "end-volume") {
      open = false;
    } else if (open && word == "type") {
      graph.back().type = std::string(rest);
    } else if (open && word == "option") {
      const size_t space = rest.find_first_of(" \t");
      if (space == std::string_view::npos) continue;
      graph.back().options[std::string(rest.substr(0, space))] =
          std::string(Trimmed(rest.substr(space)));
    }
  }
  return graph;
}

// The caching translators that must not be in a shared board's graph: each
// keeps or answers for what another host may have changed meanwhile.
// (open-behind is not among them: it only puts off the server's open of a
// file until the file is first used, and a lock or a read is a use; the
// lab's rounds with it on are all right.)
struct CachingTranslator {
  const char* type;
  const char* setting;  // as the setting is known to users
  const char* option;   // as `gluster volume set` names it
  const char* why;
};

constexpr CachingTranslator kCachingTranslators[] = {
    {"performance/write-behind", "write-behind", "performance.write-behind",
     "a write is answered before the server has it"},
    {"performance/quick-read", "quick-read", "performance.quick-read",
     "a small file is read whole from the client's copy"},
    {"performance/md-cache", "stat-prefetch", "performance.stat-prefetch",
     "a kept file size makes a host write over another host's last entry"},
    {"performance/read-ahead", "read-ahead", "performance.read-ahead",
     "pages read ahead are read again after another host changed them"},
    {"performance/io-cache", "io-cache", "performance.io-cache",
     "the client keeps file pages another host may have changed"},
    {"performance/nl-cache", "nl-cache", "performance.nl-cache",
     "a remembered missing name makes a host create DUPWARD.DAT anew"},
};

// The FUSE options of the glusterfs command line that keep what the kernel
// knows of a file, with the value each has when it is not given.
struct FuseOption {
  const char* name;
  const char* when_missing;
  bool off_is_safe;  // a switch that must be off, not a timeout that must be 0
  const char* why;
};

constexpr FuseOption kFuseOptions[] = {
    {"attribute-timeout", "1", false, "the kernel keeps a file's size for that long"},
    {"entry-timeout", "1", false, "the kernel keeps which file a name is for that long"},
    {"negative-timeout", "0", false,
     "a remembered missing name makes a host create DUPWARD.DAT anew"},
    // Without it the client keeps the pages where the kernel can tell it
    // of changes, which every kernel of this century can.
    {"fopen-keep-cache", "on", true, "the kernel keeps a file's pages from one open to the next"},
};

// The value of `--name=VALUE` on the command line `cmdline`, which may be
// quoted as .meta/cmdline quotes it, or of `--name VALUE` for an option
// whose value must be given; "on" for a switch given bare; nothing when it
// is not there.
std::optional<std::string> CommandLineValue(std::string_view cmdline, std::string_view name,
                                            bool is_switch) {
  const std::string flag = "--" + std::string(name);
  for (size_t at = cmdline.find(flag); at != std::string_view::npos;
       at = cmdline.find(flag, at + 1)) {
    if (at > 0 && cmdline[at - 1] != ' ' && cmdline[at - 1] != '"') continue;
    size_t from = at + flag.size();
    const char next = from < cmdline.size() ? cmdline[from] : ' ';
    if (next == '=') {
      ++from;
    } else if (next != ' ' && next != '"') {
      continue;  // a longer option's name
    } else if (is_switch) {
      return std::string("on");
    } else {
      ++from;
    }
    const size_t end = cmdline.find_first_of(" \"", from);
    return std::string(cmdline.substr(from, end == std::string_view::npos ? end : end - from));
  }
  return std::nullopt;
}

void Add(MountJudgement& judgement, std::string name, std::string seen, bool safe, std::string why,
         std::string mend) {
  judgement.settings.push_back(
      {std::move(name), std::move(seen), safe, std::move(why), std::move(mend)});
}

// The MooseFS client settings that let a host keep what another host may
// have changed: the value each has when the client does not say, and the
// mount option that mends it.
struct MooseSetting {
  const char* name;
  const char* when_missing;
  const char* why;
  const char* mend;
};

constexpr MooseSetting kMooseSettings[] = {
    {"mfscachemode", "AUTO", "the client keeps file pages another host may have changed",
     "mfscachemode=DIRECT"},
    {"mfsattrcacheto", "1", "the client keeps a file's size for that long", "mfsattrcacheto=0"},
    {"mfsentrycacheto", "0", "the client keeps which file a name is for that long",
     "mfsentrycacheto=0"},
    {"mfsdirentrycacheto", "1", "the client keeps a folder's names for that long",
     "mfsdirentrycacheto=0"},
    {"mfsnegentrycacheto", "0", "a remembered missing name makes a host create DUPWARD.DAT anew",
     "mfsnegentrycacheto=0"},
    {"mfsnobsdlocks", "(not defined)", "flock locks then stay on this host",
     "mount without mfsnobsdlocks"},
};

void JudgeMoose(MountJudgement& judgement, const MooseSetting& setting, std::string_view value,
                bool given) {
  const std::string name = setting.name;
  bool safe;
  if (name == "mfscachemode") {
    safe = value == "DIRECT";
  } else if (name == "mfsnobsdlocks") {
    safe = value == "(not defined)";
  } else {
    safe = IsZero(value);
  }
  std::string seen(value);
  if (!given) seen += " (the client's default)";
  const std::string mend =
      name == "mfsnobsdlocks" ? setting.mend : std::string("mount with -o ") + setting.mend;
  Add(judgement, name, seen, safe, setting.why, mend);
}

}  // namespace

std::string MountJudgement::UnsafeWords() const {
  std::string words;
  for (const MountSetting& setting : settings) {
    if (setting.safe) continue;
    if (!words.empty()) words += ", ";
    words += setting.name + " " + setting.seen;
  }
  return words;
}

std::string MountJudgement::SeenWords() const {
  std::string words;
  for (const MountSetting& setting : settings) {
    if (!words.empty()) words += ", ";
    words += setting.name + " " + setting.seen;
  }
  return words;
}

std::vector<std::string> GlusterClients(std::string_view volfile) {
  std::vector<std::string> clients;
  for (const Translator& translator : Graph(volfile)) {
    if (translator.type == "protocol/client") clients.push_back(translator.name);
  }
  return clients;
}

std::string GlusterVolume(std::string_view volfile) {
  for (const Translator& translator : Graph(volfile)) {
    if (translator.type != "protocol/client") continue;
    // "board-client-0": the volume's name and the brick's number.
    const size_t suffix = translator.name.rfind("-client-");
    if (suffix != std::string::npos && suffix > 0) return translator.name.substr(0, suffix);
  }
  return "VOLUME";
}

MountJudgement JudgeGluster(const GlusterTexts& texts) {
  MountJudgement judgement;
  if (texts.volfile) {
    const std::vector<Translator> graph = Graph(*texts.volfile);
    const std::string volume = GlusterVolume(*texts.volfile);
    for (const CachingTranslator& caching : kCachingTranslators) {
      bool present = false;
      for (const Translator& translator : graph)
        present = present || translator.type == caching.type;
      Add(judgement, caching.setting, present ? "on" : "off", !present, caching.why,
          "gluster volume set " + volume + " " + caching.option + " off");
    }
    // Each client translator keeps its locks through a reconnection only
    // with strict-locks on; the worst of them counts.
    std::string strict = "on";
    size_t index = 0;
    bool any = false;
    for (const Translator& translator : graph) {
      if (translator.type != "protocol/client") continue;
      any = true;
      std::string value = "off (the client's default)";
      if (index < texts.strict_locks.size() && texts.strict_locks[index]) {
        value = std::string(Trimmed(*texts.strict_locks[index]));
      } else if (const auto option = translator.options.find("strict-locks");
                 option != translator.options.end()) {
        value = option->second;
      }
      ++index;
      if (value != "on") strict = value;
    }
    if (any) {
      Add(judgement, "strict-locks", strict, strict == "on",
          "a host cut off while it held a lock may reopen the file without it",
          "gluster volume set " + volume + " client.strict-locks on");
    }
  }
  if (texts.cmdline) {
    for (const FuseOption& option : kFuseOptions) {
      const std::optional<std::string> given =
          CommandLineValue(*texts.cmdline, option.name, option.off_is_safe);
      const std::string value = given.value_or(option.when_missing);
      const bool safe = option.off_is_safe ? IsOff(value) : IsZero(value);
      Add(judgement, option.name, value + (given ? "" : " (the client's default)"), safe,
          option.why,
          "mount with --" + std::string(option.name) + (option.off_is_safe ? "=off" : "=0"));
    }
  }
  return judgement;
}

MountJudgement JudgeMooseParams(std::string_view params) {
  std::map<std::string, std::string, std::less<>> values;
  for (const std::string_view line : Lines(params)) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    values[std::string(Trimmed(line.substr(0, colon)))] =
        std::string(Trimmed(line.substr(colon + 1)));
  }
  MountJudgement judgement;
  for (const MooseSetting& setting : kMooseSettings) {
    auto found = values.find(setting.name);
    // A setting not given shows as "(not defined)": the client then uses
    // its own value (for a switch, that is the same thing).
    if (found != values.end() && found->second == "(not defined)" &&
        std::string_view(setting.name) != "mfsnobsdlocks") {
      found = values.end();
    }
    JudgeMoose(judgement, setting, found == values.end() ? setting.when_missing : found->second,
               found != values.end());
  }
  return judgement;
}

MountJudgement JudgeMooseOptions(std::string_view options) {
  std::map<std::string, std::string, std::less<>> values;
  while (!options.empty()) {
    const size_t comma = options.find(',');
    const std::string_view option = options.substr(0, comma);
    options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
    const size_t equals = option.find('=');
    // A bare switch is "defined", as .params calls it.
    values[std::string(option.substr(0, equals))] =
        equals == std::string_view::npos ? "defined" : std::string(option.substr(equals + 1));
  }
  MountJudgement judgement;
  for (const MooseSetting& setting : kMooseSettings) {
    const auto found = values.find(setting.name);
    if (found != values.end()) JudgeMoose(judgement, setting, found->second, true);
  }
  return judgement;
}

}  // namespace dupward
