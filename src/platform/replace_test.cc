// Replacing and removing files on the system this is built for (under Wine
// for Windows): a rename takes the place of a link without writing through
// it, and tells one file under two names from two files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/env.h"
#include "platform/failure.h"
#include "scratch_dir.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

TEST(SystemEnv, RenamesOverAHardLinkWithoutWritingThroughIt) {
  ScratchDir dir;
  const std::unique_ptr<Env> env = NewSystemEnv();
  WriteWholeFile("OTHER.TXT", "another file");
  fs::create_hard_link("OTHER.TXT", "DUPWARD.BAK");
  WriteWholeFile("DUPWARD.$$$", "new copy");
  EXPECT_TRUE(env->SameFile("dupward.bak", "OTHER.TXT"));
  EXPECT_FALSE(env->SameFile("DUPWARD.$$$", "OTHER.TXT"));
  EXPECT_FALSE(env->SameFile("MISSING.TXT", "MISSING.TXT"));

  env->RenameOver("DUPWARD.$$$", "DUPWARD.BAK");
  EXPECT_EQ(ReadWholeFile("DUPWARD.BAK"), "new copy");
  EXPECT_EQ(ReadWholeFile("OTHER.TXT"), "another file");
  EXPECT_FALSE(FileExists("DUPWARD.$$$"));
  EXPECT_FALSE(env->SameFile("DUPWARD.BAK", "OTHER.TXT"));
  EXPECT_EQ(env->Open("DUPWARD.BAK", OpenMode::kRead)->RealName(), "DUPWARD.BAK");
  EXPECT_TRUE(env->Exists("DUPWARD.BAK"));
  EXPECT_FALSE(env->Exists("DUPWARD.$$$"));

  fs::create_directory("FOLDER");
  EXPECT_THROW(env->RenameOver("DUPWARD.BAK", "FOLDER"), Failure);
  EXPECT_THROW(env->RenameOver("MISSING.TXT", "DUPWARD.BAK"), Failure);
  EXPECT_THROW(env->Remove("FOLDER"), Failure);
  env->Remove("DUPWARD.BAK");
  env->Remove("DUPWARD.BAK");
  EXPECT_FALSE(FileExists("DUPWARD.BAK"));
  EXPECT_EQ(ReadWholeFile("OTHER.TXT"), "another file");
}

}  // namespace
}  // namespace dupward
