/*
 * These tests pin down the in-memory file system that the door's other tests run on, and the
 * wrapper that logs its operations and makes chosen ones fail. Each test builds its own MemEnv,
 * sets up a small board through its helpers, and acts through handles from Open or through calls
 * on the env itself. It then compares the whole board, or single files, with what should be left.
 * Handles on one file share its bytes and its lock, while each keeps its own position, so the
 * order of opens, locks, writes and closes within a test matters.
 */
#include "doubles/mem_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "doubles/fault_env.h"
#include "platform/failure.h"

namespace dupward {
namespace {

// Reads from the handle's current position until Read gives 0, so a handle that has already moved
// yields only the rest. The buffer is tiny on purpose: the 8 bytes of "record\r\n" take at least
// two reads, which shows that the position moves on between them.
std::string ReadAll(File& file) {
  std::string bytes;
  char buffer[4];
  while (const size_t got = file.Read(buffer, sizeof buffer)) bytes.append(buffer, got);
  return bytes;
}

TEST(MemEnv, FindsNamesAsDosDoesAndKeepsTheSpellingGiven) {
  MemEnv env;
  env.MakeDirectory("\\TriBBS\\Node1");
  env.WriteFile("C:\\tribbs\\NODE1\\TriBBS.Sys", "drop");
  // Each spelling must lead to the one file written above: another case, forward slashes without a
  // leading one, "." and ".." steps (through X, which does not exist), and another drive letter
  // without a root.
  for (const char* name :
       {"C:\\TRIBBS\\NODE1\\TRIBBS.SYS", "tribbs/node1/tribbs.sys",
        "\\TRIBBS\\.\\X\\..\\NODE1\\TRIBBS.SYS", "D:TRIBBS\\NODE1\\TRIBBS.SYS"}) {
    const auto file = env.Open(name, OpenMode::kRead);
    EXPECT_EQ(ReadAll(*file), "drop") << name;
  }
  // Opening for reading and writing creates the missing file, here empty. It is listed under the
  // folder's first spelling, TriBBS, but keeps its own as given, New.Log.
  env.Open("TRIBBS\\New.Log", OpenMode::kReadWrite)->Close();
  EXPECT_EQ(env.Files(), (std::map<std::string, std::string>{
                             {"\\TriBBS\\New.Log", ""}, {"\\TriBBS\\Node1\\TriBBS.Sys", "drop"}}));
}

TEST(MemEnv, RefusesWhatASystemRefuses) {
  MemEnv env;
  env.MakeDirectory("SUB");
  env.WriteFile("LOCKED.DAT", "x");
  env.SetReadOnly("LOCKED.DAT", true);
  const struct {
    const char* name;
    OpenMode mode;
  } cases[] = {
      {"MISSING.TXT", OpenMode::kRead}, {"NODIR\\NEW.TXT", OpenMode::kReadWrite},
      {"SUB", OpenMode::kRead},         {"SUB", OpenMode::kReadWrite},
      {"SUB\\", OpenMode::kReadWrite},  {"", OpenMode::kReadWrite},
      {"A|B", OpenMode::kReadWrite},    {"LOCKED.DAT", OpenMode::kReadWrite},
  };
  for (const auto& c : cases) EXPECT_THROW(env.Open(c.name, c.mode), Failure) << c.name;
  // A refused open must leave nothing behind, neither the file nor the folder it would have
  // needed.
  EXPECT_FALSE(env.Exists("MISSING.TXT"));
  EXPECT_FALSE(env.Exists("NODIR"));
  // The read-only mark refuses writing alone; the same file still opens for reading.
  EXPECT_NO_THROW(env.Open("LOCKED.DAT", OpenMode::kRead));
}

TEST(MemEnv, ALockKeepsEveryOtherHandleOut) {
  MemEnv env;
  env.WriteFile("DUPWARD.DAT", "record\r\n");
  auto holder = env.Open("DUPWARD.DAT", OpenMode::kReadWrite);
  holder->Lock();
  // Opening a locked file succeeds. The lock is felt only when the second handle tries to lock,
  // read or write.
  auto other = env.Open("dupward.dat", OpenMode::kReadWrite);
  char byte;
  EXPECT_THROW(other->Lock(), Failure);
  EXPECT_THROW(other->Read(&byte, 1), Failure);
  EXPECT_THROW(other->Write("x", 1), Failure);
  EXPECT_EQ(env.MostHandlesOnOneFile(), 2u);
  // The holder itself reads and writes freely; closing lets the other in.
  EXPECT_EQ(ReadAll(*holder), "record\r\n");
  // ReadAll left the holder at the end of the file, so these bytes are added after the record
  // instead of overwriting it.
  holder->Write("more", 4);
  holder->Close();
  other->Lock();
  // The refused calls did not move this handle, so it still reads from the first byte and sees
  // what the holder added.
  EXPECT_EQ(ReadAll(*other), "record\r\nmore");
}

TEST(MemEnv, ExaminesNamesWithoutTouchingTheBoard) {
  MemEnv env;
  env.MakeDirectory("\\DOS");
  env.WriteFile("C:\\DOS\\Command.Com", "program");
  env.WriteFile("JOKER.DAT", "");
  env.SetReadOnly("JOKER.DAT", true);
  const auto files = env.Files();

  const NameInfo program = env.Examine("c:\\dos\\command.com", NameSyntax::kDos);
  EXPECT_EQ(program.problem, "");
  EXPECT_EQ(program.path, "\\DOS\\Command.Com");
  EXPECT_EQ(program.kind, NameInfo::Kind::kFile);
  EXPECT_TRUE(program.executable);
  const NameInfo joker = env.Examine("joker.dat", NameSyntax::kSystem);
  EXPECT_TRUE(joker.readable);
  EXPECT_FALSE(joker.writable);
  EXPECT_FALSE(joker.executable);
  EXPECT_EQ(env.Examine("DOS", NameSyntax::kDos).kind, NameInfo::Kind::kDirectory);

  // A missing file in an existing folder has no missing folder to report, and writable then says
  // that it could be created there.
  const NameInfo fresh = env.Examine("DOS\\NEW.LOG", NameSyntax::kDos);
  EXPECT_EQ(fresh.kind, NameInfo::Kind::kMissing);
  EXPECT_EQ(fresh.missing_folder, "");
  EXPECT_TRUE(fresh.writable);
  // The folder reported is the first one missing on the way down, so \NO and not \NO\WHERE. A file
  // standing where a folder is needed is reported the same way.
  EXPECT_EQ(env.Examine("\\NO\\WHERE\\X.DAT", NameSyntax::kDos).missing_folder, "\\NO");
  EXPECT_EQ(env.Examine("JOKER.DAT\\X", NameSyntax::kDos).missing_folder, "\\JOKER.DAT");
  for (const char* unusable : {"", "A+B", "DOS\\"}) {
    EXPECT_NE(env.Examine(unusable, NameSyntax::kDos).problem, "") << unusable;
  }
  EXPECT_EQ(env.Files(), files);
  EXPECT_FALSE(env.Exists("DOS\\NEW.LOG"));
}

TEST(MemEnv, AWindowIsACopyWithRoomAroundItAndHonoursTheLock) {
  MemEnv env;
  env.WriteFile("DUPWARD.DAT", "record\r\n");
  auto holder = env.Open("DUPWARD.DAT", OpenMode::kReadWrite);
  // Asks for a window from offset 0 with 16 bytes of room on each side. The window's size is cut
  // to the file's 8 bytes, and the room is not counted in it: indexes -16 and size + 15 are its
  // outermost bytes, and both read as zero.
  auto window = holder->MapWindow(0, kMapWindowAlignment, 16);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(window->data()), window->size()),
            "record\r\n");
  EXPECT_EQ(window->data()[-16], 0);
  EXPECT_EQ(window->data()[window->size() + 15], 0);
  window->data()[0] = 'R';
  window->Release();
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), "record\r\n");
  // A window starting past the end of the file is an empty one, not nullptr, which stands for a
  // file that cannot be mapped.
  EXPECT_EQ(holder->MapWindow(kMapWindowAlignment, kMapWindowAlignment, 16)->size(), 0u);
  holder->Lock();
  auto other = env.Open("DUPWARD.DAT", OpenMode::kRead);
  EXPECT_THROW(other->MapWindow(0, kMapWindowAlignment, 16), Failure);
}

TEST(MemEnv, APowerCutKeepsWhatWasSyncedAndKillsTheOpenHandles) {
  MemEnv env;
  env.WriteFile("OLD.TXT", "old");
  env.WriteFile("GONE.TXT", "gone");
  auto old = env.Open("OLD.TXT", OpenMode::kReadWrite);
  old->Lock();
  // Moves past the three bytes of "old", so the file reads "old new" until the cut takes the
  // unsynced part back.
  old->Seek(3);
  old->Write(" new", 4);
  auto kept = env.Open("KEPT.TXT", OpenMode::kReadWrite);
  kept->Write("kept", 4);
  kept->Sync();
  kept->Write(" lost", 5);
  // In this milder model a new name survives the cut without a sync and only its bytes are lost,
  // so NEW.TXT is left empty. The removal of GONE.TXT stays as well.
  env.Open("NEW.TXT", OpenMode::kReadWrite)->Write("unsynced", 8);
  // This one's writes had reached the disk before the cut, synced or not.
  env.Open("WRITTEN.TXT", OpenMode::kReadWrite)->Write("written", 7);
  env.RemoveFile("GONE.TXT");

  env.CutPower({"written.txt"});
  EXPECT_EQ(env.Files(), (std::map<std::string, std::string>{{"\\KEPT.TXT", "kept"},
                                                             {"\\NEW.TXT", ""},
                                                             {"\\OLD.TXT", "old"},
                                                             {"\\WRITTEN.TXT", "written"}}));
  EXPECT_THROW(old->Write("x", 1), Failure);
  EXPECT_THROW(kept->Sync(), Failure);
  // The lock died with its handle.
  auto again = env.Open("OLD.TXT", OpenMode::kReadWrite);
  again->Lock();
  EXPECT_EQ(ReadAll(*again), "old");
  // Letting go of a handle that died in the cut must not bring its lost write back.
  old.reset();
  EXPECT_EQ(env.ReadFile("OLD.TXT"), "old");
  // The second cut names no file, yet WRITTEN.TXT keeps its bytes: what reached the disk before
  // the first cut counts as stored from then on.
  env.CutPower();
  EXPECT_EQ(env.ReadFile("WRITTEN.TXT"), "written");
}

// The strict model: a name change stays only once its folder was stored;
// and of an unsynced write each sector is kept or not, the length old or
// new, every combination coming up over the draws.
TEST(MemEnv, AHarshPowerCutKeepsStoredNamesAndAnySectorsOfWhatWasNotSynced) {
  // Collects one letter per sector for each draw. A length of 1024 gives 2 sectors and 4 shapes,
  // 1536 gives 3 sectors and 8 shapes, so 12 are possible and the 64 seeds must show at least 8.
  std::set<std::string> seen;
  for (uint64_t seed = 1; seed <= 64; ++seed) {
    MemEnv env;
    env.MakeDirectory("DIR");
    env.MakeDirectory("OTHER");
    env.WriteFile("DIR\\OLD.TXT", std::string(1024, 'a'));
    env.WriteFile("DIR\\GONE.TXT", "gone");
    env.WriteFile("OTHER\\TMP.TXT", "renamed");
    auto old = env.Open("DIR\\OLD.TXT", OpenMode::kReadWrite);
    // Overwrites both old sectors and adds a third without a sync, so the contents and the length
    // are both open at the cut. The temporary string lives until the end of the statement, long
    // enough for its data to be read.
    old->Write(std::string(1536, 'b').data(), 1536);
    auto made = env.Open("DIR\\NEW.TXT", OpenMode::kReadWrite);
    made->Write("new", 3);
    // This stores the bytes but not the name: DIR itself is never stored, so NEW.TXT is gone after
    // the cut and the removed GONE.TXT is back.
    made->Sync();
    env.Remove("DIR\\GONE.TXT");
    // A rename stores its own folder (every name there), not another.
    env.RenameOver("OTHER\\TMP.TXT", "OTHER\\FINAL.TXT");
    env.Open("STORED.TXT", OpenMode::kReadWrite)->Close();
    // Takes the file's name, not the folder's, and stores the folder that holds it.
    env.SyncFolder("STORED.TXT");

    env.CutPowerHarshly({true, seed});
    const auto files = env.Files();
    EXPECT_FALSE(files.contains("\\DIR\\NEW.TXT"));
    EXPECT_EQ(env.ReadFile("DIR\\GONE.TXT"), "gone");
    EXPECT_EQ(env.ReadFile("OTHER\\FINAL.TXT"), "renamed");
    EXPECT_FALSE(files.contains("\\OTHER\\TMP.TXT"));
    EXPECT_EQ(env.ReadFile("STORED.TXT"), "");
    const std::string kept = *env.ReadFile("DIR\\OLD.TXT");
    ASSERT_TRUE(kept.size() == 1024 || kept.size() == 1536) << kept.size();
    std::string shape;
    for (size_t at = 0; at < kept.size(); at += 512) {
      const std::string sector = kept.substr(at, 512);
      const char first = sector.front();
      EXPECT_EQ(sector, std::string(sector.size(), first));
      // The third sector, at 1024, lies past the old end and has no old bytes, so when its write
      // is lost it reads as zeros rather than 'a'.
      EXPECT_TRUE(first == 'b' || first == (at < 1024 ? 'a' : '\0'));
      shape += first == 'b' ? 'n' : 'o';
    }
    seen.insert(shape);
  }
  // Both lengths, and each sector old or new.
  EXPECT_GE(seen.size(), 8u);
}

// A rename replaces the entry at its new name, a link there included, and
// never what that entry's file holds; handles keep their file.
TEST(MemEnv, RenamesOverRemovesAndTellsOneFileUnderTwoNames) {
  MemEnv env;
  env.WriteFile("DATA.DAT", "data");
  env.WriteFile("NEW.$$$", "new");
  env.LinkFile("DATA.DAT", "COPY.BAK");
  EXPECT_TRUE(env.SameFile("copy.bak", "DATA.DAT"));
  EXPECT_TRUE(env.SameFile("DATA.DAT", "DATA.DAT"));
  EXPECT_FALSE(env.SameFile("NEW.$$$", "DATA.DAT"));
  // A missing file is not the same file as anything, even under an identical name.
  EXPECT_FALSE(env.SameFile("MISSING", "MISSING"));

  auto held = env.Open("NEW.$$$", OpenMode::kRead);
  env.RenameOver("NEW.$$$", "copy.bak");
  EXPECT_EQ(env.Files(),
            (std::map<std::string, std::string>{{"\\COPY.BAK", "new"}, {"\\DATA.DAT", "data"}}));
  // Only the name COPY.BAK was given to the new file; DATA.DAT keeps its bytes, and the two names
  // no longer share a file.
  EXPECT_FALSE(env.SameFile("COPY.BAK", "DATA.DAT"));
  char byte = 0;
  EXPECT_EQ(held->Read(&byte, 1), 1u);
  EXPECT_EQ(env.Open("copy.bak", OpenMode::kRead)->RealName(), "\\COPY.BAK");

  EXPECT_THROW(env.RenameOver("MISSING", "COPY.BAK"), Failure);
  env.MakeDirectory("FOLDER");
  EXPECT_THROW(env.RenameOver("COPY.BAK", "FOLDER"), Failure);
  EXPECT_THROW(env.Remove("FOLDER"), Failure);
  env.Remove("COPY.BAK");
  // Removing a name that is already gone is not a failure.
  env.Remove("COPY.BAK");
  EXPECT_FALSE(env.Exists("COPY.BAK"));
}

// The lengths each read gives, reading `file` to its end in reads of 100.
std::vector<size_t> ReadLengths(File& file) {
  std::vector<size_t> lengths;
  char buffer[100];
  while (const size_t got = file.Read(buffer, sizeof buffer)) lengths.push_back(got);
  return lengths;
}

TEST(MemEnv, HandsOutReadsAndWindowsAsItsReadPatternSays) {
  MemEnv env;
  const std::string bytes(1000, 'x');
  env.WriteFile("A.DAT", bytes);
  env.WriteFile("B.DAT", bytes);

  env.read_pattern = {.longest_read = 30};
  // 33 reads of 30 give 990 bytes, and a last one of 10 makes up the 1000.
  std::vector<size_t> thirties(33, 30);
  thirties.push_back(10);
  EXPECT_EQ(ReadLengths(*env.Open("A.DAT", OpenMode::kRead)), thirties);

  // Seeded: lengths from 1 up, the same ones on every handle, and (one read
  // in four) up to the rare longest.
  env.read_pattern = {.longest_read = 7, .seed = 42, .rare_longest_read = 90};
  const std::vector<size_t> lengths = ReadLengths(*env.Open("A.DAT", OpenMode::kRead));
  EXPECT_EQ(ReadLengths(*env.Open("A.DAT", OpenMode::kRead)), lengths);
  EXPECT_EQ(*std::min_element(lengths.begin(), lengths.end()), 1u);
  EXPECT_GT(*std::max_element(lengths.begin(), lengths.end()), 7u);
  EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), 90u);

  // A file's own pattern wins over the env's; a file not mapped reads.
  env.read_pattern = ReadPattern();
  env.SetReadPattern("B.DAT", {.longest_read = 500, .mappable = false});
  // The pattern allows 500 bytes a read, but the caller's buffer holds 100, so the smaller limit
  // rules and 1000 bytes take ten reads.
  EXPECT_EQ(ReadLengths(*env.Open("B.DAT", OpenMode::kRead)), (std::vector<size_t>(10, 100)));
  EXPECT_EQ(env.Open("B.DAT", OpenMode::kRead)->MapWindow(0, kMapWindowAlignment, 16), nullptr);
  EXPECT_NE(env.Open("A.DAT", OpenMode::kRead)->MapWindow(0, kMapWindowAlignment, 16), nullptr);
  EXPECT_THROW(env.SetReadPattern("MISSING.DAT", ReadPattern()), Failure);
}

TEST(FaultInjectionEnv, LogsEveryOperationAndFailsTheChosenOnes) {
  MemEnv memory;
  FaultInjectionEnv env(memory);
  auto file = env.Open("LOG.TXT", OpenMode::kReadWrite);
  file->Lock();
  file->Write("one", 3);
  env.WriteStdout("shown");
  file->Write("two", 3);
  file->Close();
  // Operations are numbered from 1: open, lock, write, console, write, close. The second write is
  // therefore 5 and stands at index 4 of the log, with the 5 bytes of "shown" printed before it.
  // Find gives 0 when there is no such operation.
  EXPECT_EQ(env.Find(Operation::kWrite, "LOG.TXT", 2), 5);
  EXPECT_EQ(env.operation_log[4].stdout_before, 5u);
  EXPECT_EQ(env.Find(Operation::kCommand), 0);

  MemEnv second_memory;
  FaultInjectionEnv failing(second_memory);
  failing.fail_at = {5};
  // The failing write still stores its first byte, so "two" leaves a "t" behind "one".
  failing.failed_write_lands = 1;
  auto again = failing.Open("LOG.TXT", OpenMode::kReadWrite);
  again->Lock();
  again->Write("one", 3);
  failing.WriteStdout("shown");
  EXPECT_THROW(again->Write("two", 3), Failure);
  again->Close();
  EXPECT_EQ(second_memory.ReadFile("LOG.TXT"), "onet");
  EXPECT_EQ(second_memory.stdout_bytes, "shown");
}

}  // namespace
}  // namespace dupward

namespace dupward {
namespace {

TEST(MemEnv, HoldsLinksSpellingsDevicesAndWhatMayNotBeWritten) {
  MemEnv env;
  env.MakeDirectory("SHARED");
  env.MakeDirectory("NODE1");
  env.MakeLink("NODE1\\DUPWARD.DAT", "\\SHARED\\DUPWARD.DAT");
  env.MakeLink("NODE1\\GONE.DAT", "\\MISSING\\GONE.DAT");
  // A dangling link into a folder that exists creates its target.
  env.Open("node1\\dupward.dat", OpenMode::kReadWrite)->Write("rec", 3);
  EXPECT_EQ(env.ReadFile("SHARED\\DUPWARD.DAT"), "rec");
  const NameInfo linked = env.Examine("NODE1\\DUPWARD.DAT", NameSyntax::kDos);
  // The full path names the link itself; where it leads is told apart in link_target.
  EXPECT_EQ(linked.full_path, "\\NODE1\\DUPWARD.DAT");
  EXPECT_EQ(linked.link_target, "\\SHARED\\DUPWARD.DAT");
  EXPECT_THROW(env.Open("NODE1\\GONE.DAT", OpenMode::kReadWrite), Failure);
  EXPECT_EQ(env.Examine("NODE1\\GONE.DAT", NameSyntax::kDos).missing_folder, "\\MISSING");

  // The exact spelling wins; without one, several spellings are refused.
  env.WriteFile("NODE1\\TRIBBS.SYS", "exact");
  env.WriteFileAsSpelled("NODE1\\tribbs.sys", "stale");
  EXPECT_EQ(ReadAll(*env.Open("NODE1\\TRIBBS.SYS", OpenMode::kRead)), "exact");
  EXPECT_EQ(ReadAll(*env.Open("NODE1\\tribbs.sys", OpenMode::kRead)), "stale");
  EXPECT_THROW(env.Open("NODE1\\Tribbs.Sys", OpenMode::kRead), Failure);
  const NameInfo exact = env.Examine("NODE1\\TRIBBS.SYS", NameSyntax::kDos);
  EXPECT_EQ(exact.problem, "");
  // The list holds every spelling present, the exact match included.
  EXPECT_EQ(exact.case_variants,
            (std::vector<std::string>{"\\NODE1\\TRIBBS.SYS", "\\NODE1\\tribbs.sys"}));
  EXPECT_NE(env.Examine("NODE1\\Tribbs.Sys", NameSyntax::kDos).problem, "");

  env.MakeDevice("COM1");
  EXPECT_EQ(env.Examine("COM1", NameSyntax::kSystem).kind, NameInfo::Kind::kCharacterDevice);
  EXPECT_THROW(env.Open("COM1", OpenMode::kRead), Failure);

  env.SetReadOnly("SHARED", true);
  EXPECT_FALSE(env.Examine("SHARED\\NEW.LOG", NameSyntax::kDos).writable);
  EXPECT_THROW(env.Open("SHARED\\NEW.LOG", OpenMode::kReadWrite), Failure);

  EXPECT_NO_THROW(env.FindProgram("\\DOS\\ANYTHING"));
  // Until this is set any program name is accepted. Afterwards the file must exist, and that alone
  // is not enough: TRIBBS.SYS is there and is still refused as a program.
  env.programs_need_files = true;
  env.WriteFile("NODE1\\DOSCMD.EXE", "");
  EXPECT_NO_THROW(env.FindProgram("\\NODE1\\DOSCMD.EXE"));
  EXPECT_THROW(env.FindProgram("\\DOS\\ANYTHING"), Failure);
  EXPECT_THROW(env.FindProgram("NODE1\\TRIBBS.SYS"), Failure);
}

}  // namespace
}  // namespace dupward
