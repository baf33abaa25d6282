// The file-name check and its mapping onto a POSIX tree.  Names are mapped in
// a scratch directory holding a few entries, so the case-insensitive lookup
// runs; a name may only leave that directory by starting at the root or by
// naming a parent directory itself.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/dos_name.h"
#include "platform/dos_name_posix.h"
#include "platform/failure.h"
#include "scratch_dir.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Which names can be used, straight from the rules: not empty, no control
// character, none of * ? " + , ; < = > [ ] |, and a colon only right after a
// leading drive letter.
bool UsableByTheRules(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("*?\"+,;<=>[]|").find(c) != std::string_view::npos) return false;
    if (c == ':' && !(i == 1 && IsLetter(name[0]))) return false;
  }
  return true;
}

std::vector<std::string> Split(std::string_view text, bool (*separator)(char)) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (separator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool IsSlash(char c) { return c == '/'; }

const dupward::ScratchDir& Scratch() {
  static const dupward::ScratchDir* dir = [] {
    auto* made = new dupward::ScratchDir;
    std::filesystem::create_directories("BBS/Node1");
    dupward::WriteWholeFile("BBS/Joker.Dat", "x");
    dupward::WriteWholeFile("TRIBBS.SYS", "x");
    return made;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scratch();
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool usable = dupward::IsUsableDosName(name);
  FUZZ_CHECK(usable == UsableByTheRules(name));

  const std::optional<dupward::DosPath> parsed = dupward::ParseDosName(name);
  FUZZ_CHECK(parsed.has_value() == usable);
  if (!parsed) {
    // A path of the system spelt verbatim is taken as it is, whatever it
    // holds (File::RealName gives such names).
    if (const std::optional<std::string_view> verbatim = dupward::VerbatimPath(name)) {
      FUZZ_CHECK(dupward::MapDosName(name) == *verbatim);
      return 0;
    }
    bool failed = false;
    try {
      dupward::MapDosName(name);
    } catch (const dupward::Failure&) {
      failed = true;
    }
    FUZZ_CHECK(failed);
    return 0;
  }

  std::string_view rest = name;
  if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') rest.remove_prefix(2);
  FUZZ_CHECK(parsed->components == Split(rest, IsSeparator));
  FUZZ_CHECK(parsed->from_root == (!rest.empty() && IsSeparator(rest.front())));
  if (rest.empty() || IsSeparator(rest.back())) FUZZ_CHECK(parsed->names_directory);

  std::string path;
  try {
    path = dupward::MapDosName(name);
  } catch (const dupward::Failure&) {
    FUZZ_CHECK(parsed->names_directory);
    return 0;
  }
  FUZZ_CHECK(!parsed->names_directory);
  FUZZ_CHECK(!path.empty());
  FUZZ_CHECK((path.front() == '/') == parsed->from_root);
  const std::vector<std::string> mapped = Split(path, IsSlash);
  FUZZ_CHECK(mapped.size() == parsed->components.size());
  bool climbs = false;
  for (size_t i = 0; i < mapped.size(); ++i) {
    FUZZ_CHECK(dupward::EqualIgnoringAsciiCase(mapped[i], parsed->components[i]));
    climbs = climbs || mapped[i] == "..";
  }
  if (!parsed->from_root && !climbs) {
    const std::filesystem::path inside = std::filesystem::path(path).lexically_normal();
    FUZZ_CHECK(inside.is_relative());
    FUZZ_CHECK(inside.empty() || *inside.begin() != "..");
  }
  return 0;
}
