// Running the built program's sysop commands in the current folder, on
// Linux and Windows alike.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"

namespace dupward {

// Runs dupward with `arguments` and exactly `environment`, standard error
// captured.  Whatever it is asked, its output never carries the terminal's
// control sequences or the drop file's password.
inline ProgramResult Sysop(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
  RunOptions options;
  options.arguments = arguments;
  options.environment = environment;
  options.capture_stderr = true;
  ProgramResult result =
      RunProgram(DUPWARD_BINARY, std::filesystem::current_path().string(), options);
  EXPECT_FALSE(result.signalled || result.timed_out);
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.output.find(kPassword), std::string::npos);
  return result;
}

// Every file under the current folder with its bytes, and every folder.
inline std::map<std::string, std::string> Tree() {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    const std::string path = entry.path().string();
    tree[path] = entry.is_regular_file() ? ReadWholeFile(path) : "<" + path + ">";
  }
  return tree;
}

}  // namespace dupward
