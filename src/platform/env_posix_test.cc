#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_name_posix.h"
#include "platform/env.h"
#include "platform/failure.h"
#include "platform/file_system_posix.h"
#include "platform/posix_fd.h"
#include "platform/real_name_posix.h"
#include "scratch_dir.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

TEST(MapDosName, FindsComponentsIgnoringCaseAndKeepsNewSpellings) {
  ScratchDir dir;
  fs::create_directories("bbs/Node1");
  WriteWholeFile("bbs/Node1/tribbs.sys", "x");
  WriteWholeFile("dupward.cfg", "x");
  const std::string root = dir.path();
  const struct {
    std::string name;
    std::string path;
  } cases[] = {
      {"DUPWARD.CFG", "dupward.cfg"},
      {"C:DUPWARD.CFG", "dupward.cfg"},
      {"BBS\\NODE1\\TRIBBS.SYS", "bbs/Node1/tribbs.sys"},
      {"bbs/node1/TriBBS.sys", "bbs/Node1/tribbs.sys"},
      {"C:" + root + "\\BBS\\NODE1\\TRIBBS.SYS", root + "/bbs/Node1/tribbs.sys"},
      {"BBS\\NODE1\\JOKER.DAT", "bbs/Node1/JOKER.DAT"},
      {"MISSING\\JOKER.DAT", "MISSING/JOKER.DAT"},
      {".\\BBS\\..\\DUPWARD.CFG", "./bbs/../dupward.cfg"},
  };
  for (const auto& c : cases) EXPECT_EQ(MapDosName(c.name), c.path) << c.name;
}

// Names that differ only in case are different files here but one on DOS:
// the exact spelling wins, and without it DupWard does not guess.
TEST(MapDosName, TakesTheExactSpellingAndNeverGuessesBetweenCaseVariants) {
  ScratchDir dir;
  WriteWholeFile("JOKER.DAT", "upper");
  WriteWholeFile("joker.dat", "lower");
  WriteWholeFile("Joker.Dat", "mixed");
  fs::create_directories("bbs/Node1");
  fs::create_directories("bbs/NODE1");
  fs::create_directories("bbs/Only");
  EXPECT_EQ(MapDosName("joker.dat"), "joker.dat");
  EXPECT_EQ(MapDosName("JOKER.DAT"), "JOKER.DAT");
  EXPECT_EQ(MapDosName("BBS\\NODE1\\TRIBBS.SYS"), "bbs/NODE1/TRIBBS.SYS");
  EXPECT_EQ(MapDosName("BBS\\ONLY\\NEW.LOG"), "bbs/Only/NEW.LOG");
  const struct {
    const char* name;
    const char* failure;
  } ambiguous[] = {
      {"JOKER.dat",
       "\"JOKER.dat\" could mean \"JOKER.DAT\", \"Joker.Dat\" and \"joker.dat\" in .: no file "
       "is spelt \"JOKER.dat\" exactly"},
      {"C:BBS\\node1\\TRIBBS.SYS",
       "\"C:BBS\\node1\\TRIBBS.SYS\" could mean \"NODE1\" and \"Node1\" in bbs/: no file is "
       "spelt \"node1\" exactly"},
  };
  for (const auto& c : ambiguous) {
    try {
      MapDosName(c.name);
      ADD_FAILURE() << c.name << " was mapped";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.failure);
    }
  }
}

TEST(MapDosName, RefusesUnusableNamesAndDirectoryNames) {
  for (const char* name : {"", "A*.DAT", "C:\\BBS\\", "C:", "\\"}) {
    EXPECT_THROW(MapDosName(name), Failure) << name;
  }
}

TEST(PosixEnv, OpensCaseInsensitivelyAndCreatesWithTheSpellingGiven) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  WriteWholeFile("dupward.cfg", "abc");
  auto file = env->Open("DUPWARD.CFG", OpenMode::kRead);
  char buffer[8];
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 3u);
  file->Close();

  env->Open("New.Log", OpenMode::kReadWrite)->Close();
  EXPECT_TRUE(fs::exists("New.Log"));
  EXPECT_THROW(env->Open("NEW.TXT", OpenMode::kRead), Failure);
  EXPECT_FALSE(fs::exists("NEW.TXT"));
  fs::create_directory("sub");
  EXPECT_THROW(env->Open("SUB", OpenMode::kRead), Failure);
  EXPECT_THROW(env->Open("SUB", OpenMode::kReadWrite), Failure);
}

// A file of DupWard's own beside an open one is opened by its name as it
// stands: missing is no failure until it is to be made, and a link or a
// FIFO planted under its name is refused without a wait.
TEST(PosixEnv, OpensAFileBesideAnotherByItsOwnNameOnly) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  WriteWholeFile("there.$da", "abc");
  WriteWholeFile("elsewhere", "abc");
  fs::create_symlink("elsewhere", "link.$da");
  ASSERT_EQ(::mkfifo("fifo.$da", 0600), 0);
  const std::string here = fs::current_path().string() + "/";
  EXPECT_EQ(env->OpenBeside(here + "missing.$da", BesideMode::kRead), nullptr);
  EXPECT_EQ(env->OpenBeside(here + "MISSING.$DA", BesideMode::kReadWrite), nullptr);
  EXPECT_EQ(env->OpenBeside(here + "THERE.$DA", BesideMode::kRead), nullptr) << "no other spelling";
  EXPECT_FALSE(fs::exists("missing.$da"));
  for (const BesideMode mode : {BesideMode::kRead, BesideMode::kReadWrite, BesideMode::kCreate}) {
    const auto there = env->OpenBeside(here + "there.$da", mode);
    ASSERT_NE(there, nullptr);
    char buffer[8];
    EXPECT_EQ(there->Read(buffer, sizeof buffer), 3u);
    there->Close();
    EXPECT_THROW(env->OpenBeside(here + "link.$da", mode), Failure);
    EXPECT_THROW(env->OpenBeside(here + "fifo.$da", mode), Failure);
  }
  env->OpenBeside("\\\\?\\" + here + "made.$da", BesideMode::kCreate)->Close();
  EXPECT_TRUE(fs::exists("made.$da"));
}

// A symbolic link is replaced by a rename, never written through, and is
// one file with what it leads to; RealName finds where a linked file is, so
// that what belongs beside it goes there.
TEST(PosixEnv, SymbolicLinksAreReplacedAndFollowedToWhereTheFileIs) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  fs::create_directories("shared/dat");
  fs::create_directory("node");
  WriteWholeFile("shared/dat/board.dat", "records");
  fs::create_symlink("../shared/dat/board.dat", "node/middle.dat");
  fs::create_symlink("middle.dat", "node/DUPWARD.DAT");
  fs::create_symlink("nowhere.dat", "node/DANGLING.DAT");
  fs::create_directory("odd,folder");
  WriteWholeFile("odd,folder/x.dat", "x");
  fs::create_symlink("../odd,folder/x.dat", "node/ODD.DAT");

  const auto real_name = [&](const std::string& name) {
    return env->Open(name, OpenMode::kReadWrite)->RealName();
  };
  const std::string real = real_name("NODE\\DUPWARD.DAT");
  EXPECT_EQ(real, fs::canonical("shared/dat/board.dat").string());
  EXPECT_EQ(real_name("node/middle.dat"), real);
  EXPECT_EQ(real_name("SHARED\\DAT\\BOARD.DAT"), "shared/dat/board.dat");
  // A link that led nowhere leads to the file its opening created.
  EXPECT_EQ(real_name("NODE\\DANGLING.DAT"), dir.path() + "/node/nowhere.dat");
  // A place that no DOS name can spell comes as the system's own path,
  // which the Env takes as it is: what goes beside the file goes there.
  const std::string odd = real_name("NODE\\ODD.DAT");
  EXPECT_EQ(odd, "\\\\?\\" + fs::canonical("odd,folder/x.dat").string());
  EXPECT_TRUE(env->SameFile(odd, "NODE\\ODD.DAT"));
  EXPECT_TRUE(env->Exists(odd));
  env->Open(odd.substr(0, odd.size() - 5) + "BESIDE.JNL", OpenMode::kReadWrite)->Close();
  EXPECT_TRUE(FileExists("odd,folder/BESIDE.JNL"));
  // Where the system cannot tell where an open file is, the links are read.
  EXPECT_EQ(FollowLinks("node/DUPWARD.DAT"), dir.path() + "/node/../shared/dat/board.dat");
  EXPECT_EQ(FollowLinks("shared/dat/board.dat"), dir.path() + "/shared/dat/board.dat");
  EXPECT_TRUE(env->SameFile("NODE\\DUPWARD.DAT", real));
  EXPECT_TRUE(env->Exists("node\\DANGLING.DAT"));
  EXPECT_TRUE(env->Exists("node\\nowhere.dat"));
  EXPECT_TRUE(env->Exists("shared/dat"));
  EXPECT_FALSE(env->Exists("node/missing.dat"));
  // Spelt as given: one look-up, no other spelling looked for.
  EXPECT_FALSE(env->Exists("SHARED\\DAT\\BOARD.DAT"));

  WriteWholeFile("node/NEW.$$$", "new");
  env->RenameOver("NODE\\NEW.$$$", "NODE\\DUPWARD.DAT");
  EXPECT_FALSE(fs::is_symlink("node/DUPWARD.DAT"));
  EXPECT_EQ(ReadWholeFile("node/DUPWARD.DAT"), "new");
  EXPECT_EQ(ReadWholeFile("shared/dat/board.dat"), "records");
  env->Remove("NODE\\MIDDLE.DAT");
  EXPECT_FALSE(fs::exists(fs::symlink_status("node/middle.dat")));
  EXPECT_EQ(ReadWholeFile("shared/dat/board.dat"), "records");
}

TEST(PosixEnv, ALockExcludesOtherHandlesUntilClosed) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  auto holder = env->Open("DUPWARD.DAT", OpenMode::kReadWrite);
  holder->Lock();
  // Locking is advisory here: the holder's own reads and writes work, and a
  // second handle is kept out of the lock, not out of the bytes.
  holder->Write("x", 1);
  int status = -1;
  const pid_t child = ::fork();
  if (child == 0) {
    // A lock taken after the holder's is refused at once.
    const int fd = ::open("DUPWARD.DAT", O_RDWR);
    ::_exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0);
  }
  ASSERT_GT(child, 0);
  ::waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  holder->Close();
  auto next = env->Open("dupward.dat", OpenMode::kReadWrite);
  EXPECT_NO_THROW(next->Lock());
}

// On a local disk a waiting node blocks in the kernel, which hands it the
// lock as its holder lets go; the wait still ends on a hang-up, and at its
// time limit.  Each node is a child process that reports how its wait
// ended: 0 locked, 1 asked to end, 2 timed out, 3 anything else.
TEST(PosixEnv, AWaitForALockEndsWhenItIsFreedOrOnAHangUpOrAtItsLimit) {
  ScratchDir dir;
  const int holder = ::open("DUPWARD.DAT", O_RDWR | O_CREAT, 0644);
  ASSERT_GE(holder, 0);
  // (Elsewhere the wait polls, and must end the same ways.)
  if (!LockWaitMayBlock(holder)) std::printf("the scratch folder's lock waits poll\n");
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const auto waiter = [holder](int wait_milliseconds) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    // (The holder's lock is the parent's alone.)
    ::close(holder);
    const auto env = NewSystemEnv();
    const int fd = ::open("DUPWARD.DAT", O_RDWR);
    try {
      LockExclusive(fd, "DUPWARD.DAT", wait_milliseconds, LockWaitMayBlock(fd));
      ::_exit(0);
    } catch (const Failure& failure) {
      const std::string what = failure.what();
      ::_exit(what.find("asked to end") != std::string::npos ? 1
              : what.find("gave up") != std::string::npos    ? 2
                                                             : 3);
    }
  };
  const auto status_of = [](pid_t child) {
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // Time limit: 50 ms.
  EXPECT_EQ(status_of(waiter(50)), 2);
  // Hang-up: sent while the node waits (it waits up to a minute).
  const pid_t hung_up = waiter(60'000);
  ::usleep(100'000);
  ::kill(hung_up, SIGHUP);
  EXPECT_EQ(status_of(hung_up), 1);
  // Freed: the waiting node takes it.
  const pid_t next = waiter(60'000);
  ::usleep(100'000);
  ::close(holder);
  EXPECT_EQ(status_of(next), 0);
}

TEST(PosixEnv, ExaminesWhatStandsBehindANameWithoutOpeningIt) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  fs::create_directories("bbs/Node1");
  WriteWholeFile("bbs/Node1/TRIBBS.SYS", "drop");
  WriteWholeFile("JOKER.DAT", "");
  WriteWholeFile("joker.dat", "");
  WriteWholeFile("doscmd", "#!/bin/sh\n");
  fs::permissions("doscmd", fs::perms::owner_all);
  ASSERT_EQ(::mkfifo("line", 0600), 0);
  const auto examine = [&](const std::string& name, NameSyntax syntax = NameSyntax::kDos) {
    return env->Examine(name, syntax);
  };

  const NameInfo drop = examine("C:BBS\\NODE1\\tribbs.sys");
  EXPECT_EQ(drop.problem, "");
  EXPECT_EQ(drop.path, "bbs/Node1/TRIBBS.SYS");
  EXPECT_EQ(drop.full_path, dir.path() + "/bbs/Node1/TRIBBS.SYS");
  EXPECT_EQ(drop.kind, NameInfo::Kind::kFile);
  EXPECT_TRUE(drop.readable);
  EXPECT_FALSE(drop.executable);
  EXPECT_TRUE(examine("doscmd").executable);

  // Two spellings of one DOS name: both are named.
  EXPECT_EQ(examine("Joker.Dat").case_variants,
            (std::vector<std::string>{"JOKER.DAT", "joker.dat"}));
  EXPECT_EQ(examine("bbs\\node1\\x").case_variants, std::vector<std::string>{});

  const NameInfo missing = examine("\\" + dir.path() + "\\NO\\WHERE\\JOKER.DAT");
  EXPECT_EQ(missing.kind, NameInfo::Kind::kMissing);
  EXPECT_EQ(missing.missing_folder, dir.path() + "/NO");
  EXPECT_EQ(examine("JOKER.DAT\\X").missing_folder, "JOKER.DAT");
  const NameInfo creatable = examine("BBS\\NEW.LOG");
  EXPECT_EQ(creatable.missing_folder, "");
  EXPECT_TRUE(creatable.writable);

  EXPECT_EQ(examine("BBS").kind, NameInfo::Kind::kDirectory);
  EXPECT_NE(examine("BBS\\").problem, "");
  EXPECT_NE(examine("A|B").problem, "");
  // A FIFO is only looked at: examining it neither blocks nor opens it.
  EXPECT_EQ(examine("line").kind, NameInfo::Kind::kFifo);
  const NameInfo null_device = examine("/dev/null", NameSyntax::kSystem);
  EXPECT_EQ(null_device.kind, NameInfo::Kind::kCharacterDevice);
  EXPECT_TRUE(null_device.writable);
  // A system path is taken as it is: no case folding, colons allowed.
  EXPECT_EQ(examine("BBS", NameSyntax::kSystem).kind, NameInfo::Kind::kMissing);
  EXPECT_EQ(examine("a:b:c", NameSyntax::kSystem).problem, "");
  EXPECT_FALSE(fs::exists("BBS\\NEW.LOG"));
  EXPECT_FALSE(fs::exists("bbs/NEW.LOG"));
}

// Where a link leads, who owns a file, what it permits and where it lies:
// what --check says of a board's files.
TEST(PosixEnv, ExaminesLinksOwnersAndFileSystems) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  fs::create_directories("SHARED");
  WriteWholeFile("SHARED/DUPWARD.DAT", "");
  fs::permissions("SHARED/DUPWARD.DAT", fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink("SHARED/DUPWARD.DAT", "DUPWARD.DAT");
  fs::create_symlink("GONE/JOKER.DAT", "JOKER.DAT");
  fs::create_symlink("SHARED/NEW.LOG", "NEW.LOG");

  const NameInfo linked = env->Examine("DUPWARD.DAT", NameSyntax::kDos);
  EXPECT_EQ(linked.kind, NameInfo::Kind::kFile);
  EXPECT_EQ(linked.link_target, dir.path() + "/SHARED/DUPWARD.DAT");
  EXPECT_EQ(linked.permissions, "rw-r--r--");
  EXPECT_TRUE(linked.owned_by_user);
  EXPECT_EQ(linked.owner, env->User().name);
  EXPECT_NE(linked.file_system.kind, FileSystemInfo::Kind::kUnknown);
  EXPECT_EQ(env->Examine("SHARED\\DUPWARD.DAT", NameSyntax::kDos).link_target, "");

  // A link that leads nowhere: a create lands at its target, so the
  // target's folder is what counts, and the failure names them.
  const NameInfo dangling = env->Examine("JOKER.DAT", NameSyntax::kDos);
  EXPECT_EQ(dangling.kind, NameInfo::Kind::kMissing);
  EXPECT_EQ(dangling.link_target, dir.path() + "/GONE/JOKER.DAT");
  EXPECT_EQ(dangling.missing_folder, dir.path() + "/GONE");
  std::string failure;
  try {
    env->Open("JOKER.DAT", OpenMode::kReadWrite);
  } catch (const Failure& caught) {
    failure = caught.what();
  }
  EXPECT_EQ(failure, "cannot create " + dir.path() + "/JOKER.DAT (a link to " + dir.path() +
                         "/GONE/JOKER.DAT): the folder " + dir.path() + "/GONE does not exist");
  const NameInfo creatable = env->Examine("NEW.LOG", NameSyntax::kDos);
  EXPECT_EQ(creatable.missing_folder, "");
  EXPECT_TRUE(creatable.writable);
}

// `n` bytes of a window from `from` (negative: in the margin before it).
std::string View(MappedWindow& window, ptrdiff_t from, size_t n) {
  return std::string(reinterpret_cast<const char*>(window.data()) + from, n);
}

TEST(PosixEnv, MapsWindowsOfAFileWithRoomAroundThem) {
  ScratchDir dir;
  std::string bytes;
  for (size_t i = 0; bytes.size() < kMapWindowAlignment + 5000; ++i) bytes += std::to_string(i);
  bytes.resize(kMapWindowAlignment + 5000);
  WriteWholeFile("DUPWARD.DAT", bytes);
  const auto env = NewSystemEnv();
  auto file = env->Open("DUPWARD.DAT", OpenMode::kRead);
  const size_t margin = 256;
  const std::string zeros(margin, '\0');

  auto first = file->MapWindow(0, kMapWindowAlignment, margin);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->size(), kMapWindowAlignment);
  EXPECT_EQ(View(*first, 0, first->size()), bytes.substr(0, kMapWindowAlignment));
  EXPECT_EQ(View(*first, -static_cast<ptrdiff_t>(margin), margin), zeros);
  EXPECT_EQ(View(*first, static_cast<ptrdiff_t>(first->size()), margin), zeros);
  // Changes stay in the window.
  first->data()[0] = 'x';
  first->data()[-1] = 'x';
  first->Release();
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), bytes);

  // The last window ends with the file, and past it a window is empty.
  auto last = file->MapWindow(kMapWindowAlignment, kMapWindowAlignment, margin);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(View(*last, 0, last->size()), bytes.substr(kMapWindowAlignment));
  EXPECT_EQ(View(*last, static_cast<ptrdiff_t>(last->size()), margin), zeros);
  auto past = file->MapWindow(2 * kMapWindowAlignment, kMapWindowAlignment, margin);
  ASSERT_NE(past, nullptr);
  EXPECT_EQ(past->size(), 0u);
  last->Release();
  past->Release();
  // Windows leave the position alone.
  char byte = 0;
  EXPECT_EQ(file->Read(&byte, 1), 1u);
  EXPECT_EQ(byte, bytes[0]);
}

TEST(PosixEnv, AWindowOfAFileThatShrinksFailsAndDoesNotCrash) {
  ScratchDir dir;
  WriteWholeFile("DUPWARD.DAT", std::string(3 * 4096, 'r'));
  const auto env = NewSystemEnv();
  auto file = env->Open("DUPWARD.DAT", OpenMode::kRead);
  auto window = file->MapWindow(0, kMapWindowAlignment, 64);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->size(), 3u * 4096);
  EXPECT_EQ(window->data()[8192], 'r');
  // Another program (a sysop's editor) cuts the file short.
  fs::resize_file("DUPWARD.DAT", 100);
  volatile unsigned char* bytes = window->data();
  EXPECT_EQ(bytes[4096 + 10], 0);  // gone: zeros stand in
  EXPECT_THROW(window->Release(), Failure);
  // A new window sees the file as it is now.
  auto again = file->MapWindow(0, kMapWindowAlignment, 64);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->size(), 100u);
  EXPECT_NO_THROW(again->Release());
}

// Whole windows are mapped one after another into the same room: each must
// show its own bytes and zero margins, whatever the last one left there,
// also after a window the file shrank under, and beside a window still held.
TEST(PosixEnv, WindowsMappedInTurnEachShowTheirOwnBytes) {
  ScratchDir dir;
  std::string bytes;
  for (size_t i = 0; bytes.size() < 3 * kMapWindowAlignment + 700; ++i) {
    bytes += std::to_string(i * 7919);
  }
  bytes.resize(3 * kMapWindowAlignment + 700);
  WriteWholeFile("DUPWARD.DAT", bytes);
  const auto env = NewSystemEnv();
  auto file = env->Open("DUPWARD.DAT", OpenMode::kRead);
  const size_t margin = 256;
  const std::string zeros(margin, '\0');
  auto expect_window = [&](MappedWindow& window, size_t index) {
    const size_t offset = index * kMapWindowAlignment;
    const size_t size = std::min<size_t>(kMapWindowAlignment, bytes.size() - offset);
    ASSERT_EQ(window.size(), size);
    EXPECT_EQ(View(window, 0, size), bytes.substr(offset, size)) << "window " << index;
    EXPECT_EQ(View(window, -static_cast<ptrdiff_t>(margin), margin), zeros) << "window " << index;
    EXPECT_EQ(View(window, static_cast<ptrdiff_t>(size), margin), zeros) << "window " << index;
  };
  auto scribble = [&](MappedWindow& window) {
    std::memset(window.data() - margin, 'x', margin);
    std::memset(window.data(), 'x', window.size() + margin);
  };

  for (const size_t index : {0, 1, 0, 2, 3, 1}) {
    auto window = file->MapWindow(index * kMapWindowAlignment, kMapWindowAlignment, margin);
    ASSERT_NE(window, nullptr);
    expect_window(*window, index);
    scribble(*window);
    window->Release();
  }
  // Two at once.
  auto held = file->MapWindow(kMapWindowAlignment, kMapWindowAlignment, margin);
  auto beside = file->MapWindow(2 * kMapWindowAlignment, kMapWindowAlignment, margin);
  ASSERT_NE(held, nullptr);
  ASSERT_NE(beside, nullptr);
  scribble(*held);
  expect_window(*beside, 2);
  scribble(*beside);
  held->Release();
  beside->Release();
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), bytes);

  // The file shrinks under a window, and grows back.
  auto window = file->MapWindow(kMapWindowAlignment, kMapWindowAlignment, margin);
  ASSERT_NE(window, nullptr);
  fs::resize_file("DUPWARD.DAT", kMapWindowAlignment + 100);
  volatile unsigned char* mapped = window->data();
  EXPECT_EQ(mapped[8192], 0);
  EXPECT_THROW(window->Release(), Failure);
  WriteWholeFile("DUPWARD.DAT", bytes);
  for (const size_t index : {1, 2}) {
    auto again = file->MapWindow(index * kMapWindowAlignment, kMapWindowAlignment, margin);
    ASSERT_NE(again, nullptr);
    expect_window(*again, index);
    EXPECT_NO_THROW(again->Release());
  }
}

// The type the mount table gives the file system mounted at `folder`.
std::string MountedAt(const std::string& folder) {
  const std::string table = ReadWholeFile("/proc/self/mountinfo");
  std::string type;
  for (size_t start = 0; start < table.size();) {
    const size_t end = table.find('\n', start);
    const std::string line = table.substr(start, end - start);
    start = end == std::string::npos ? table.size() : end + 1;
    if (line.find(" " + folder + " ") == std::string::npos) continue;
    const size_t separator = line.find(" - ");
    if (separator != std::string::npos) {
      type = line.substr(separator + 3, line.find(' ', separator + 3) - separator - 3);
    }
  }
  return type;
}

// devtmpfs gives the magic number of tmpfs; only the mount table tells them
// apart.  A file of procfs or devtmpfs is the kernel's own; one on disk is not.
TEST(FileSystems, TheKernelsOwnAreToldFromDisksAndMemory) {
  ScratchDir dir;
  WriteWholeFile("DUPWARD.DAT", "x");
  EXPECT_NE(FileSystemAt("DUPWARD.DAT").kind, FileSystemKind::kPseudo);
  const FileSystemType proc = FileSystemAt("/proc/self/status");
  EXPECT_EQ(proc.kind, FileSystemKind::kPseudo);
  EXPECT_EQ(proc.name, "proc");
  UniqueFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(FileSystemOf(status.get()).name, "proc");
  if (MountedAt("/dev") == "devtmpfs") {
    EXPECT_EQ(FileSystemAt("/dev/null").name, "devtmpfs");
    EXPECT_EQ(FileSystemAt("/dev/null").kind, FileSystemKind::kPseudo);
  }
  if (MountedAt("/dev/shm") == "tmpfs") {
    EXPECT_EQ(FileSystemAt("/dev/shm").kind, FileSystemKind::kMemory);
  }
  EXPECT_EQ(ClassifyFileSystem(0x6969).kind, FileSystemKind::kNetwork);
  EXPECT_EQ(ClassifyFileSystem(0x65735546).kind, FileSystemKind::kFuse);
  EXPECT_EQ(ClassifyFileSystem(0x12345678).name, "0x12345678");
}

// The files a FUSE client keeps at its mount's root are read on such a
// mount only; elsewhere the answer still tells the file system, also for a
// name that is a link to a file not there yet.
TEST(FileSystems, MountFilesAreReadOnlyOnAFileSystemInUserSpace) {
  ScratchDir dir;
  WriteWholeFile("DUPWARD.DAT", "x");
  const MountFile local = ReadMountFileAt("DUPWARD.DAT", "DUPWARD.DAT");
  EXPECT_EQ(local.file_system.kind, FileSystemAt("DUPWARD.DAT").kind);
  EXPECT_EQ(local.root, "");
  EXPECT_FALSE(local.text);
  EXPECT_EQ(local.problem, "");
  const MountFile proc = ReadMountFileAt("/proc/self/status", "self/status");
  EXPECT_EQ(proc.file_system.name, "proc");
  EXPECT_FALSE(proc.text);
  if (MountedAt("/dev/shm") == "tmpfs") {
    const std::string target = "/dev/shm/dupward-test-missing-" + std::to_string(::getpid());
    ASSERT_EQ(::symlink(target.c_str(), "JOKER.DAT"), 0);
    const MountFile linked = ReadMountFileAt("JOKER.DAT", "x");
    EXPECT_EQ(linked.file_system.kind, FileSystemKind::kMemory);
  }
  EXPECT_FALSE(ReadMountFileAt("/no/such/folder/x", "x").text);
}

// What cannot be started is found out before anything is started.
TEST(PosixEnv, FindsOnlyAProgramThatCanBeStarted) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  WriteWholeFile("SCRIPT", "#!/bin/sh\nexit 3\n");
  WriteWholeFile("NOTEXEC", "#!/bin/sh\n");
  WriteWholeFile("PLAIN", "echo not a program\n");
  ::chmod("SCRIPT", 0755);
  ::chmod("PLAIN", 0755);
  fs::create_directory("FOLDER");
  ASSERT_EQ(::mkfifo("FIFO", 0700), 0);
  for (const char* program :
       {"MISSING.EXE", "NOTEXEC", "PLAIN", "FOLDER", "FIFO", "", "A|B", "\\proc\\self\\status"}) {
    EXPECT_THROW(env->FindProgram(program), Failure) << program;
  }
  // Finding it starts nothing and holds nothing open: the FIFO was not even
  // opened, or finding it would have waited for a writer.
  const std::unique_ptr<Program> script = env->FindProgram("script");
  EXPECT_EQ(script->Run("EXIT"), 3);
  EXPECT_EQ(script->Run("EXIT"), 3);
  EXPECT_EQ(env->FindProgram("/bin/false")->Run("EXIT"), 1);
  EXPECT_EQ(env->FindProgram("/bin/true")->Run("EXIT"), 0);
}

// The interpreter is started while the termination signals are held, but
// gets the signal mask the program started with, here one with SIGUSR2
// blocked: a hang-up must still end it, and the BBS's own choice stays.
TEST(PosixEnv, TheInterpreterGetsTheSignalMaskTheProgramStartedWith) {
  ScratchDir dir;
  sigset_t usr2, before;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  ::sigprocmask(SIG_BLOCK, &usr2, &before);
  const auto env = NewSystemEnv();
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  // A shell clears its mask as it starts; perl keeps it.
  WriteWholeFile("MASK.PL",
                 "#!/usr/bin/perl\nopen(S, '/proc/self/status'); open(M, '>MASK');\n"
                 "for (<S>) { print M $1 if /^SigBlk:\\s*(\\S+)/ }\n");
  ::chmod("MASK.PL", 0755);
  ASSERT_EQ(env->FindProgram("MASK.PL")->Run("EXIT"), 0);
  const unsigned long long blocked = std::stoull(ReadWholeFile("MASK"), nullptr, 16);
  const auto bit = [](int signal) { return 1ULL << (signal - 1); };
  EXPECT_EQ(blocked & (bit(SIGHUP) | bit(SIGINT) | bit(SIGTERM)), 0u);
  EXPECT_NE(blocked & bit(SIGUSR2), 0u);
}

// A terminal the process was started on is told from any other: run by
// hand, the door command names the sysop's own terminal as the port.
TEST(PosixEnv, KnowsTheTerminalItWasStartedOnFromAnyOther) {
  struct Pty {
    UniqueFd master;
    std::string slave;
  };
  auto open_pty = [] {
    Pty pty;
    pty.master.Reset(::posix_openpt(O_RDWR | O_NOCTTY));
    EXPECT_GE(pty.master.get(), 0);
    EXPECT_EQ(::grantpt(pty.master.get()), 0);
    EXPECT_EQ(::unlockpt(pty.master.get()), 0);
    pty.slave = ::ptsname(pty.master.get());
    return pty;
  };
  const Pty own = open_pty();
  const Pty other = open_pty();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Standard input and output elsewhere; standard error is the terminal.
    const int null = ::open("/dev/null", O_RDWR);
    const int terminal = ::open(own.slave.c_str(), O_RDWR | O_NOCTTY);
    if (null < 0 || terminal < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 ||
        ::dup2(terminal, 2) < 0) {
      ::_exit(10);
    }
    const auto env = NewSystemEnv();
    int failed = 0;
    if (!env->IsOwnTerminal(own.slave)) failed |= 1;
    if (env->IsOwnTerminal(other.slave)) failed |= 2;
    if (env->IsOwnTerminal("/dev/null")) failed |= 4;
    if (env->IsOwnTerminal("/nowhere/tty")) failed |= 8;
    ::_exit(failed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace dupward
