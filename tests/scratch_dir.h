// A real folder on disk for the tests where the real system is the point.
#pragma once

#include <string>

namespace dupward {

// Creates a fresh folder under the system's temporary folder, makes it the
// current directory, and on destruction goes back and removes it with
// everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Whole-file helpers, by path on the real disk.
std::string ReadWholeFile(const std::string& path);  // "" when missing
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace dupward
