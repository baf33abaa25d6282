/*
 * Gives a test its own copy of the build's Wine prefix and starts Windows programs in it. The
 * constructor picks an unused path and has the shell script clone the prefix there, Run starts a
 * program with that path as WINEPREFIX, and the destructor has the script remove it. Both the
 * script and the programs are started through RunProgram with an environment put together here.
 */
#include "wine_prefix.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace dupward {
namespace {

const std::map<std::string, std::string> kShellEnvironment = {{"PATH", "/usr/bin:/bin"}};

// Runs cmake/wine-prefix.sh with `arguments`; throws when it fails.
void PrefixScript(const std::vector<std::string>& arguments) {
  RunOptions options;
  options.arguments = arguments;
  options.environment = kShellEnvironment;
  options.capture_stderr = true;
  options.time_limit_seconds = 120;
  const ProgramResult result = RunProgram(WINE_PREFIX_SCRIPT, ".", options);
  if (result.exit_status != 0) {
    throw std::runtime_error("wine-prefix.sh " + arguments.front() + " failed: " + result.errors);
  }
}

}  // namespace

std::string WindowsName(const std::string& linux_path) {
  // The path must be absolute to make sense after the drive: "/tmp/a" becomes "Z:\tmp\a".
  std::string name = "Z:" + linux_path;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

WinePrefix::WinePrefix(const std::map<std::string, std::string>& ports) {
  // The process id keeps test programs that run side by side apart, and the counter keeps the
  // prefixes of one process apart: the first ends in "-0", the next in "-1".
  static std::atomic<int> made{0};
  path_ = (std::filesystem::temp_directory_path() /
           ("dupward-wine-" + std::to_string(::getpid()) + "-" + std::to_string(made++)))
              .string();
  std::vector<std::string> arguments = {"clone", BUILD_WINE_PREFIX, path_};
  for (const auto& [port, device] : ports) arguments.push_back(port + "=" + device);
  PrefixScript(arguments);
}

WinePrefix::~WinePrefix() {
  // An exception that left a destructor would end the whole test program, so a failed removal is
  // passed over.
  try {
    PrefixScript({"remove", path_});
  } catch (const std::exception&) {
  }
}

std::map<std::string, std::string> WinePrefix::Environment() const {
  // getenv gives null when HOME is not set, and a std::string must not be made from null.
  const char* home = std::getenv("HOME");
  return {{"WINEPREFIX", path_},
          {"WINEDEBUG", "-all"},
          {"HOME", home != nullptr ? home : "/"},
          {"PATH", "/usr/bin:/bin"}};
}

ProgramResult WinePrefix::Run(const std::string& program, const std::string& directory,
                              const std::map<std::string, std::string>& environment,
                              const std::vector<std::string>& arguments) const {
  RunOptions options;
  options.environment = Environment();
  // Assignment replaces an entry of the same name, so the caller's value wins over the one from
  // Environment().
  for (const auto& [name, value] : environment) options.environment[name] = value;
  options.arguments = {WindowsName(program)};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  // Wine's cmd.exe reports "Invalid function." on its standard error after
  // each ECHO to a COM port, where Windows' says nothing; the tests keep
  // that out of the console transcript.
  options.capture_stderr = true;
  options.time_limit_seconds = 120;
  return RunProgram(kWine, directory, options);
}

}  // namespace dupward
