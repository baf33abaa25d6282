/*
 * Checks that a DryRunEnv laid over an in-memory board acts towards its user as the board would,
 * yet leaves the board's files, commands, output and keys alone. Each test fills a MemEnv, works
 * through the dry run, then compares what that recorded with what the board holds. Locks are the
 * exception: they are taken on the board's own file.
 */
#include "check/dry_run_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "doubles/mem_env.h"
#include "platform/failure.h"

namespace dupward {
namespace {

// Reads from the start wherever the handle stood, and leaves it at the end. The three-byte buffer
// spreads the contents over several reads, and appending by count keeps zero bytes.
std::string ReadAll(File& file) {
  std::string bytes;
  char buffer[3];
  file.Seek(0);
  while (const size_t got = file.Read(buffer, sizeof buffer)) bytes.append(buffer, got);
  return bytes;
}

TEST(DryRunEnv, ReadsSeeWhatWasWrittenWhileTheBoardStaysAsItWas) {
  MemEnv board;
  board.MakeDirectory("BBS");
  board.WriteFile("BBS\\LOG.TXT", "one\r\ntwo\r\n");
  const auto files = board.Files();
  DryRunEnv dry(board);

  const auto log = dry.Open("bbs\\log.txt", OpenMode::kReadWrite);
  log->Seek(5);
  // Starts at the t of "two" and runs past the old end: 5 + 10 makes 15 bytes of a file that had
  // 10, so both overwriting and growing are covered.
  log->Write("TWO\r\nthree", 10);
  // Another handle on the same file sees the write too.
  const auto reader = dry.Open("BBS\\LOG.TXT", OpenMode::kRead);
  EXPECT_EQ(ReadAll(*reader), "one\r\nTWO\r\nthree");
  log->Truncate(3);
  // Four bytes past the new end of 3: offsets 3 to 6 must read as zeros, 8 bytes in all.
  log->Seek(7);
  log->Write("!", 1);
  EXPECT_EQ(ReadAll(*reader), std::string("one\0\0\0\0!", 8));
  EXPECT_EQ(reader->Size(), 8u);
  EXPECT_THROW(reader->Write("x", 1), Failure);

  const auto fresh = dry.Open("BBS\\NEW.TXT", OpenMode::kReadWrite);
  fresh->Write("new", 3);
  EXPECT_EQ(ReadAll(*dry.Open("BBS\\NEW.TXT", OpenMode::kRead)), "new");
  log->Close();
  fresh->Close();

  EXPECT_EQ(board.Files(), files);
  ASSERT_EQ(dry.writes().size(), 2u);
  EXPECT_EQ(dry.writes()[0].path, "\\BBS\\LOG.TXT");
  EXPECT_FALSE(dry.writes()[0].created);
  // The two writes, 10 + 1; the truncation adds nothing.
  EXPECT_EQ(dry.writes()[0].bytes_written, 11u);
  EXPECT_EQ(dry.writes()[1].path, "\\BBS\\NEW.TXT");
  EXPECT_TRUE(dry.writes()[1].created);
}

// The rehearsed scan maps the file's own bytes as the door's does, and so
// holds the lock no longer: a write of nothing (the door's, before its
// scan) leaves the file as it was, mappable, while a real write does not.
TEST(DryRunEnv, MapsTheFileUntilSomethingIsWrittenToIt) {
  MemEnv board;
  board.WriteFile("DUPWARD.DAT", "555-1234 A\r\n");
  DryRunEnv dry(board);
  const auto file = dry.Open("DUPWARD.DAT", OpenMode::kReadWrite);
  file->Seek(12);
  file->Write("", 0);
  const std::unique_ptr<MappedWindow> window = file->MapWindow(0, 2 * kMapWindowAlignment, 0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(window->data()), window->size()),
            "555-1234 A\r\n");
  window->Release();
  EXPECT_EQ(file->Size(), 12u);
  file->Write("x", 1);
  // The board's file lacks the x, so a mapping of it would be out of date; the reader is left with
  // Read, which does see it.
  EXPECT_EQ(file->MapWindow(0, 2 * kMapWindowAlignment, 0), nullptr);
  EXPECT_EQ(ReadAll(*file), "555-1234 A\r\nx");
}

TEST(DryRunEnv, RefusesWhatTheSystemWouldRefuseAndStartsNothing) {
  MemEnv board;
  board.MakeDirectory("BBS");
  board.MakeDirectory("LOCKED");
  board.SetReadOnly("LOCKED", true);
  board.WriteFile("BBS\\READONLY.DAT", "x");
  board.SetReadOnly("BBS\\READONLY.DAT", true);
  board.MakeLink("BBS\\SHARED.DAT", "\\GONE\\SHARED.DAT");
  board.WriteFile("BBS\\TEXT.TXT", "");
  board.programs_need_files = true;
  DryRunEnv dry(board);

  // In turn: a missing folder, a read-only folder, a read-only file, a link into a missing folder,
  // a folder itself, and a name with a character DOS does not allow.
  for (const char* name : {"NOWHERE\\NEW.DAT", "LOCKED\\NEW.DAT", "BBS\\READONLY.DAT",
                           "BBS\\SHARED.DAT", "BBS", "A|B"}) {
    EXPECT_THROW(dry.Open(name, OpenMode::kReadWrite), Failure) << name;
  }
  try {
    dry.Open("BBS\\SHARED.DAT", OpenMode::kReadWrite);
  } catch (const Failure& failure) {
    EXPECT_STREQ(
        failure.what(),
        "cannot create \\BBS\\SHARED.DAT (a link to \\GONE\\SHARED.DAT): the folder \\GONE "
        "does not exist");
  }
  EXPECT_NO_THROW(dry.Open("BBS\\READONLY.DAT", OpenMode::kRead));
  EXPECT_THROW(dry.FindProgram("BBS\\TEXT.TXT"), Failure);
  EXPECT_THROW(dry.FindProgram("BBS\\MISSING.COM"), Failure);

  board.WriteFile("BBS\\DOSCMD.EXE", "");
  const auto program = dry.FindProgram("BBS\\DOSCMD.EXE");
  EXPECT_EQ(program->Run("ECHO hello >> COM1"), 0);
  dry.WriteStdout("shown");
  dry.WaitForKey();
  EXPECT_TRUE(board.commands.empty());
  EXPECT_EQ(board.stdout_bytes, "");
  EXPECT_EQ(board.keys_waited, 0);
  ASSERT_EQ(dry.commands().size(), 1u);
  EXPECT_EQ(dry.commands()[0].command_line, "ECHO hello >> COM1");
  EXPECT_EQ(dry.console(), "shown");
  EXPECT_EQ(dry.keys_waited(), 1);
  // Neither the refused opens nor the one for reading may leave a record here.
  EXPECT_TRUE(dry.writes().empty());
}

TEST(DryRunEnv, TakesTheRealLock) {
  MemEnv board;
  board.WriteFile("DUPWARD.DAT", "record\r\n");
  DryRunEnv dry(board);
  const auto held = dry.Open("DUPWARD.DAT", OpenMode::kReadWrite);
  held->Lock();
  // The board's locks are mandatory: a node's handle cannot get in.
  const auto node = board.Open("DUPWARD.DAT", OpenMode::kReadWrite);
  EXPECT_THROW(node->Lock(), Failure);
  // Closing gives up the lock without an unlock call, so the node's handle that was refused now
  // gets in.
  held->Close();
  EXPECT_NO_THROW(node->Lock());
}

}  // namespace
}  // namespace dupward
