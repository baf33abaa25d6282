// A Wine prefix of one test's own, for the tests that Linux drives around
// the Windows build: made from the build's prefix with its COM ports mapped
// as the test says before any Wine program runs in it, and removed with its
// Wine server at the end.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "program_runner.h"

namespace dupward {

// The program that starts the build's Wine programs: 64-bit or 32-bit Wine.
inline constexpr char kWine[] = WINE_LOADER;

// The Windows name of a Linux path under Wine: drive Z: is the Linux root.
std::string WindowsName(const std::string& linux_path);

class WinePrefix {
 public:
  // `ports` maps port names ("COM1") to Linux paths; the other ports of
  // COM1 to COM4 go to capture files of the prefix's own.
  explicit WinePrefix(const std::map<std::string, std::string>& ports = {});
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;
  ~WinePrefix();

  const std::string& path() const { return path_; }

  // What a Wine program needs from the Linux environment, for this prefix.
  std::map<std::string, std::string> Environment() const;

  // Runs the Windows program `program` (a Linux path) under Wine in
  // `directory`, with `environment` on top of Environment().
  ProgramResult Run(const std::string& program, const std::string& directory,
                    const std::map<std::string, std::string>& environment = {},
                    const std::vector<std::string>& arguments = {}) const;

 private:
  std::string path_;
};

}  // namespace dupward
