// The Windows env on the real system (under Wine in the test run): names with
// drive letters and in any case, what cannot be opened, a lock between two
// processes, the clock, the environment and the command interpreter.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/failure.h"
#include "platform/lock_win32.h"
#include "platform/win32_handle.h"
#include "program_runner.h"
#include "scratch_dir.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

// The test prefix maps drive T: to a folder of its own.
constexpr char kTestDrive[] = "T:";

// One Read into a 64-byte buffer is enough for the few bytes these tests store; a longer file
// would come back cut off. An empty file gives "", and a failing Open passes its Failure on to the
// caller.
std::string Contents(Env& env, const std::string& name) {
  auto file = env.Open(name, OpenMode::kRead);
  std::string bytes(64, '\0');
  bytes.resize(file->Read(bytes.data(), bytes.size()));
  file->Close();
  return bytes;
}

// Catches Failure alone, so another kind of exception still reaches the test framework as an
// error. An operation that succeeds gives "(no failure)", which matches no expected text and so
// shows up plainly in a failed comparison.
std::string FailureText(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

// A folder of the test's own on the test drive, named like `dir`, removed
// at the end (the current folder first put back where it was).
class TestDriveFolder {
 public:
  // The last part of the scratch folder's path serves as the name here, so the folder on the test
  // drive is as distinct as the scratch folder itself.
  explicit TestDriveFolder(const ScratchDir& dir)
      : path_(std::string(kTestDrive) + "\\" + fs::path(dir.path()).filename().string()) {
    fs::create_directories(path_);
  }
  // Windows does not remove a folder that is a process's current one, so the current folder moves
  // away before the removal. Both calls take an error_code, because an exception leaving a
  // destructor would end the whole test program.
  ~TestDriveFolder() {
    std::error_code ignored;
    fs::current_path(back_, ignored);
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  // Taken at construction, before a test moves into the folder; the destructor returns to it.
  fs::path back_ = fs::current_path();
};

TEST(WindowsEnv, DriveLettersSeparatorsAndAnyCaseReachTheSameFile) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  const TestDriveFolder test_folder(dir);
  const std::string& folder = test_folder.path();
  fs::create_directories(folder + "\\Bbs\\Node1");

  // The folder is spelled in another case than it was created with, yet the file must land in it.
  // The File is a temporary that is gone at the end of this statement, before the reads below open
  // the file again.
  env->Open(folder + "\\BBS\\NODE1\\TRIBBS.SYS", OpenMode::kReadWrite)->Write("drop", 4);
  // The path comparison heeds case, so this checks that a new file keeps the spelling it was
  // opened with.
  EXPECT_EQ(fs::directory_iterator(folder + "\\Bbs\\Node1")->path().filename(), "TRIBBS.SYS");
  // Two of the names below depend on this current folder: "T:NODE1\TRIBBS.SYS" has no separator
  // after the drive, so it starts from the current folder of T:, here Bbs, and "node1/TRIBBS.SYS"
  // starts there as well.
  fs::current_path(folder + "\\Bbs");
  const std::string drive_letter(kTestDrive);
  for (const std::string& name :
       {folder + "\\bbs\\node1\\tribbs.sys", folder + "/Bbs/Node1/TriBBS.Sys",
        drive_letter + "NODE1\\TRIBBS.SYS", std::string("node1/TRIBBS.SYS"),
        std::string(".\\Node1\\..\\NODE1\\TRIBBS.SYS")}) {
    EXPECT_EQ(Contents(*env, name), "drop") << name;
  }
  fs::current_path(dir.path());
  env->Open(dir.path() + "\\New.Log", OpenMode::kReadWrite)->Close();
  EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "New.Log");
  EXPECT_EQ(Contents(*env, "NEW.LOG"), "");
}

TEST(WindowsEnv, OnlyDiskFilesOpen) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  fs::create_directory("SUB");
  // Pipe names are shared by the whole machine; the scratch folder's name keeps test programs that
  // run side by side from meeting on one pipe.
  const std::string pipe_name = "\\\\.\\pipe\\dupward-" + fs::path(dir.path()).filename().string();
  const HANDLE pipe = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                       512, 512, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // Each row gives the exact text of the failure. A directory is worded differently by how it is
  // named: "SUB\" is refused for its form, as "names a directory", while "SUB" is reported as "is
  // a directory".
  const struct {
    std::string name;
    OpenMode mode;
    std::string failure;
  } cases[] = {
      {"", OpenMode::kReadWrite, "unusable file name \"\""},
      {"JOKER*.DAT", OpenMode::kReadWrite, "unusable file name \"JOKER*.DAT\""},
      {"\"JOKER\".DAT", OpenMode::kReadWrite, "unusable file name \"\"JOKER\".DAT\""},
      {"SUB\\", OpenMode::kReadWrite, "\"SUB\\\" names a directory"},
      {"C:", OpenMode::kRead, "\"C:\" names a directory"},
      {"SUB", OpenMode::kRead, "SUB is a directory"},
      {"sub", OpenMode::kReadWrite, "sub is a directory"},
      {"NUL", OpenMode::kReadWrite, "cannot open NUL: not a disk file"},
      {"nul", OpenMode::kRead, "cannot open nul: not a disk file"},
      {pipe_name, OpenMode::kReadWrite, "cannot open " + pipe_name + ": not a disk file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureText([&] { env->Open(c.name, c.mode); }), c.failure) << c.name;
  }
  CloseHandle(pipe);

  // The system's own words for what went wrong.
  for (const char* name : {"MISSING.DAT", "NO\\SUCH\\DIR\\JOKER.DAT"}) {
    // MISSING.DAT is opened for reading because kReadWrite would create it. The other name fails
    // in kReadWrite too, since its folders do not exist.
    const OpenMode mode =
        std::string(name) == "MISSING.DAT" ? OpenMode::kRead : OpenMode::kReadWrite;
    const std::string text = FailureText([&] { env->Open(name, mode); });
    const std::string start = "cannot open " + std::string(name) + ": ";
    // The system's wording differs between systems and languages, so only the start is compared
    // exactly, and more than three characters must follow it. The next check matters because
    // Windows ends its message texts with a line break, which must not get into the failure.
    EXPECT_TRUE(text.starts_with(start) && text.size() > start.size() + 3) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
  // A failed open for reading must not leave an empty file behind.
  EXPECT_FALSE(fs::exists("MISSING.DAT"));
}

// A named pipe that no client has reached.
class ListeningPipe {
 public:
  // The pipe is overlapped so that Untouched() can ask for a connection and return at once instead
  // of blocking until a client arrives.
  explicit ListeningPipe(const std::string& name)
      : pipe_(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                               PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr)),
        event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    connection_.hEvent = event_;
  }
  // The pipe is closed before the event, because a connect begun by Untouched() may still be
  // pending and refers to that event.
  ~ListeningPipe() {
    CloseHandle(pipe_);
    CloseHandle(event_);
  }
  bool valid() const { return pipe_ != INVALID_HANDLE_VALUE; }
  // True while no client has connected (or connected and gone again).
  bool Untouched() {
    // With no client so far, an overlapped connect fails with ERROR_IO_PENDING. A client that is
    // already there gives ERROR_PIPE_CONNECTED, and one that came and left gives ERROR_NO_DATA;
    // both count as touched. The call leaves a connect pending in `connection_`, so it belongs
    // after the operations being checked.
    if (ConnectNamedPipe(pipe_, &connection_)) return false;
    return GetLastError() == ERROR_IO_PENDING;
  }

 private:
  HANDLE pipe_;
  HANDLE event_;
  OVERLAPPED connection_{};
};

// Searches from Z down to E and gives the first letter with no drive behind it, or 0 when each of
// them is in use, which the caller must check for.
char FreeDriveLetter() {
  for (char letter = 'Z'; letter > 'D'; --letter) {
    const std::string root = std::string(1, letter) + ":\\";
    if (GetDriveTypeA(root.c_str()) == DRIVE_NO_ROOT_DIR) return letter;
  }
  return 0;
}

TEST(WindowsEnv, ExamineTellsWhatStandsBehindANameWithoutOpeningIt) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  const TestDriveFolder test_folder(dir);
  const std::string folder = test_folder.path();
  fs::create_directories(folder + "\\BBS");
  for (const char* file : {"JOKER.DAT", "READONLY.DAT", "DUPWARD.EXE", "tool.com", "NOTES.TXT"}) {
    WriteWholeFile(folder + "\\BBS\\" + file, "x");
  }
  const std::string read_only = folder + "\\BBS\\READONLY.DAT";
  ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  // A file that is open with no sharing at all is still looked at.
  const std::string joker = folder + "\\BBS\\JOKER.DAT";
  // Share mode 0 makes other attempts to open the file for reading or writing fail while this
  // handle lives. The first rows below still expect JOKER.DAT to be readable and writable.
  const HANDLE held =
      CreateFileA(joker.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string pipe_name = "\\\\.\\pipe\\dupward-" + fs::path(dir.path()).filename().string();
  ListeningPipe pipe(pipe_name);
  ASSERT_TRUE(pipe.valid());
  const char free_drive = FreeDriveLetter();
  ASSERT_NE(free_drive, 0);
  const std::string no_drive = std::string(1, free_drive) + ":";

  using Kind = NameInfo::Kind;
  // `missing_folder` is the first part of the path that fails to be a folder: for
  // NOWHERE\DEEPER\NEW.LOG it is NOWHERE, not DEEPER, and for a name below JOKER.DAT it is that
  // file. A full path has its slashes turned into backslashes but keeps the case as typed, so
  // "/bbs/joker.dat" stays in small letters.
  const struct {
    std::string name;
    NameSyntax syntax;
    Kind kind;
    std::string full_path;  // the name itself when empty
    bool readable, writable, executable;
    std::string missing_folder = {};
    std::string problem = {};
  } cases[] = {
      {joker, NameSyntax::kDos, Kind::kFile, "", true, true, false},
      {folder + "/bbs/joker.dat", NameSyntax::kDos, Kind::kFile, folder + "\\bbs\\joker.dat", true,
       true, false},
      {read_only, NameSyntax::kDos, Kind::kFile, "", true, false, false},
      {folder + "\\BBS\\DUPWARD.EXE", NameSyntax::kDos, Kind::kFile, "", true, true, true},
      {folder + "\\BBS\\tool.com", NameSyntax::kDos, Kind::kFile, "", true, true, true},
      {folder + "\\BBS\\NOTES.TXT", NameSyntax::kSystem, Kind::kFile, "", true, true, false},
      {folder + "\\BBS", NameSyntax::kDos, Kind::kDirectory, "", true, true, false},
      {folder + "\\BBS\\NEW.LOG", NameSyntax::kDos, Kind::kMissing, "", false, true, false},
      {folder + "\\NOWHERE\\DEEPER\\NEW.LOG", NameSyntax::kDos, Kind::kMissing, "", false, false,
       false, folder + "\\NOWHERE"},
      {joker + "\\NEW.LOG", NameSyntax::kDos, Kind::kMissing, "", false, false, false, joker},
      {no_drive + "\\BBS\\JOKER.DAT", NameSyntax::kDos, Kind::kMissing,
       no_drive + "\\BBS\\JOKER.DAT", false, false, false, "", "there is no drive " + no_drive},
      {"NUL", NameSyntax::kDos, Kind::kCharacterDevice, "\\\\.\\NUL", true, true, false},
      {folder + "\\BBS\\com1", NameSyntax::kDos, Kind::kCharacterDevice, "\\\\.\\com1", true, true,
       false},
      {"\\\\.\\COM1", NameSyntax::kSystem, Kind::kCharacterDevice, "", true, true, false},
      {"\\\\.\\COM9", NameSyntax::kSystem, Kind::kMissing, "", false, false, false},
      {pipe_name, NameSyntax::kSystem, Kind::kFifo, "", true, true, false},
  };
  for (const auto& c : cases) {
    const NameInfo info = env->Examine(c.name, c.syntax);
    EXPECT_EQ(info.problem, c.problem) << c.name;
    // Where a problem is expected, only its text is compared; the other columns of such a row do
    // not count.
    if (!c.problem.empty()) continue;
    EXPECT_EQ(info.path, c.name);
    EXPECT_EQ(info.full_path, c.full_path.empty() ? c.name : c.full_path) << c.name;
    EXPECT_EQ(info.kind, c.kind) << c.name;
    EXPECT_EQ(info.readable, c.readable) << c.name;
    EXPECT_EQ(info.writable, c.writable) << c.name;
    EXPECT_EQ(info.executable, c.executable) << c.name;
    EXPECT_EQ(info.missing_folder, c.missing_folder) << c.name;
    // Another spelling of the case names the same file here, so there are no variants to report,
    // not even for "bbs/joker.dat" beside BBS\JOKER.DAT.
    EXPECT_EQ(info.case_variants, std::vector<std::string>{}) << c.name;
  }
  // In DOS syntax these names are refused in the same words that Open uses for them.
  for (const auto& [name, problem] : std::vector<std::pair<std::string, std::string>>{
           {"JOKER*.DAT", "unusable file name \"JOKER*.DAT\""},
           {"BBS\\", "\"BBS\\\" names a directory"},
           {"C:", "\"C:\" names a directory"}}) {
    EXPECT_EQ(env->Examine(name, NameSyntax::kDos).problem, problem) << name;
  }
  EXPECT_EQ(env->Examine("", NameSyntax::kSystem).problem, "an empty path");
  // Opening refuses the pipe as a device before it reaches it.
  EXPECT_EQ(FailureText([&] { env->Open(pipe_name, OpenMode::kRead); }),
            "cannot open " + pipe_name + ": not a disk file");
  // This comes after both the Examine of the pipe's name and the Open that was refused, so it
  // covers the two of them.
  EXPECT_TRUE(pipe.Untouched());
  // An open handle without delete sharing, or the read-only attribute, would keep Windows from
  // deleting the files. Both must go before `test_folder` is destroyed, as its destructor ignores
  // errors and would leave the folder behind.
  CloseHandle(held);
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsEnv, ALockKeepsAnotherProcessFromLockingUntilClosed) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  const std::string path = dir.path() + "\\DUPWARD.DAT";
  auto holder = env->Open(path, OpenMode::kReadWrite);
  holder->Write("x", 1);
  holder->Lock();
  // The holder's own handle goes on reading and writing.
  holder->Seek(0);
  char byte = 0;
  EXPECT_EQ(holder->Read(&byte, 1), 1u);
  holder->Write("y", 1);

  RunOptions probe;
  probe.arguments = {path};
  // The probe is a process of its own, started once while the lock is held and once after Close.
  // The second run shows that closing the file is enough to free the lock, with no separate
  // unlock.
  EXPECT_EQ(RunProgram(LOCK_PROBE_BINARY, dir.path(), probe).output, "lock refused\r\n");
  holder->Close();
  EXPECT_EQ(RunProgram(LOCK_PROBE_BINARY, dir.path(), probe).output, "lock taken\r\n");
}

TEST(WindowsEnv, ALockWaitsForTheHolderToLetGo) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  auto holder = env->Open("DUPWARD.DAT", OpenMode::kReadWrite);
  holder->Lock();
  // The other case of the name still reaches the same file, so the two locks really compete.
  auto waiter = env->Open("dupward.dat", OpenMode::kReadWrite);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder->Close();
  });
  const auto start = std::chrono::steady_clock::now();
  // Blocks this thread while `release` sleeps and then closes the holder.
  EXPECT_NO_THROW(waiter->Lock());
  const auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  // The lower bound is below the 300 ms of sleep because the other thread may have begun to sleep
  // before `start` was read. A Lock that did not wait would come out near 0.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(20));
  waiter->Close();
}

// Pauses far longer than a test waits: a waiter given them takes a freed lock
// while the test waits only when the release wakes it.
constexpr WaitPauses kOnlyWoken{600'000, 600'000};

// Two handles of one file, the name of the event that wakes its waiters, and
// a waiter on a thread of its own that waits with kOnlyWoken, ended by the
// termination request `stop_`.
class LockWakeTest : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration, and each step needs the one before:
  // `path_` uses `dir_`, OpenShared() uses `path_`, and the wake name is derived from the open
  // `holder_`. Keep that order when adding or moving fields.
  LockWakeTest()
      : path_(dir_.path() + "\\DUPWARD.DAT"),
        holder_(OpenShared()),
        waiter_(OpenShared()),
        wake_name_(LockWakeName(holder_.get())) {}
  // A test that stops at a failed ASSERT can leave the waiter running, and destroying a joinable
  // std::thread ends the program. The request comes before the join, since with kOnlyWoken the
  // waiter could otherwise sleep for ten minutes.
  ~LockWakeTest() override {
    if (waiting_.joinable()) {
      SetEvent(stop_.get());
      waiting_.join();
    }
  }

  // OPEN_ALWAYS lets the first call create the file and the second open the same one; the share
  // modes allow both handles to stay open together.
  UniqueHandle OpenShared() {
    return UniqueHandle(CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  // Starts the waiter and returns once it has missed its first try and made
  // the event it waits on (false after 30 s without).
  bool StartWaiting() {
    // A test may start the waiter more than once, and these events stay set until reset. The
    // previous thread must have been joined, as Taken() does, because assigning to a joinable
    // std::thread ends the program.
    ResetEvent(stop_.get());
    ResetEvent(taken_.get());
    ResetEvent(over_.get());
    failure_.clear();
    waiting_ = std::thread([this] {
      try {
        LockFile(waiter_.get(), path_, MonotonicMilliseconds(), stop_.get(), kOnlyWoken);
        // Reached only when LockFile returns without throwing. `over_` is set in both cases, and
        // last, so whoever sees it set finds `taken_` already decided.
        SetEvent(taken_.get());
      } catch (const Failure& failure) {
        failure_ = failure.what();
      }
      SetEvent(over_.get());
    });
    // The event can be opened by name only once it has been made, so success here means the waiter
    // has got that far. Each of the 30,000 tries sleeps at least about 1 ms. The handle is closed
    // again on every round.
    for (int tries = 0; tries < 30'000; ++tries) {
      const UniqueHandle wake(OpenEventA(SYNCHRONIZE, FALSE, wake_name_.c_str()));
      if (wake.valid()) return true;
      Sleep(1);
    }
    return false;
  }

  // Whether the waiter has taken the lock by now.
  bool TakenNow() { return WaitForSingleObject(taken_.get(), 0) == WAIT_OBJECT_0; }

  // Whether the waiter took the lock once its wait is over; a wait not over
  // within 30 s is asked to end.
  bool Taken() {
    // The join follows in either case, so `failure_` can be read afterwards without a race. A
    // waiter that had to be asked to end throws and leaves `taken_` unset, which gives false.
    if (WaitForSingleObject(over_.get(), 30'000) != WAIT_OBJECT_0) SetEvent(stop_.get());
    waiting_.join();
    return TakenNow();
  }

  ScratchDir dir_;
  std::string path_;
  UniqueHandle holder_;
  UniqueHandle waiter_;
  std::string wake_name_;
  // The three events are manual-reset and start unset: one stays set however often it is looked
  // at, so TakenNow() can be called repeatedly and a request set early is not lost.
  UniqueHandle stop_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  UniqueHandle taken_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  UniqueHandle over_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  std::thread waiting_;
  std::string failure_;  // the waiter's, once it is over
};

TEST_F(LockWakeTest, TheReleaseOfAnotherProcessWakesTheWaiter) {
  ASSERT_TRUE(holder_.valid() && waiter_.valid());
  EXPECT_EQ(wake_name_.rfind("Local\\DupWard lock ", 0), 0u) << wake_name_;
  const std::string tag = fs::path(dir_.path()).filename().string();
  const std::string held_name = "Local\\DupWard test held " + tag;
  const std::string release_name = "Local\\DupWard test release " + tag;
  const UniqueHandle held(CreateEventA(nullptr, TRUE, FALSE, held_name.c_str()));
  const UniqueHandle release(CreateEventA(nullptr, TRUE, FALSE, release_name.c_str()));
  ASSERT_TRUE(held.valid() && release.valid());

  RunOptions hold;
  hold.arguments = {path_, "hold", held_name, release_name};
  RunningProgram other = StartProgram(LOCK_PROBE_BINARY, dir_.path(), hold);
  // The other process must hold the lock before the waiter starts, or the waiter would get it at
  // its first try and never wait.
  ASSERT_EQ(WaitForSingleObject(held.get(), 30'000), WAIT_OBJECT_0);
  const bool waiting = StartWaiting();
  // Set before the result of StartWaiting() is asserted, so the other process is let go even when
  // the test stops there.
  SetEvent(release.get());
  ASSERT_TRUE(waiting);
  // Taken() gives the waiter 30 s while its own pauses last 600 s, so taking the lock in time
  // shows that the release woke it.
  EXPECT_TRUE(Taken()) << failure_;
  EXPECT_EQ(CollectProgram(other).exit_status, 0);
  RunOptions probe;
  probe.arguments = {path_};
  // A further process being refused shows that the waiter truly holds the lock and did not merely
  // return.
  EXPECT_EQ(RunProgram(LOCK_PROBE_BINARY, dir_.path(), probe).output, "lock refused\r\n");
  UnlockFile(waiter_.get());
}

// A wake is only a hint to try again: with the lock still held (as when
// another node took the freed lock first), the waiter goes on waiting, and a
// termination request ends the wait whatever wakes come with it.
TEST_F(LockWakeTest, AWakeWithTheLockHeldIsOnlyAnotherTryAndARequestStillEndsTheWait) {
  ASSERT_TRUE(holder_.valid() && waiter_.valid());
  // The pass that ends in a release comes first and leaves the file unlocked, so the second pass
  // can lock it anew through `holder_`.
  for (const bool asked_to_end : {false, true}) {
    SCOPED_TRACE(asked_to_end ? "asked to end" : "released");
    LockFile(holder_.get(), path_, MonotonicMilliseconds(), nullptr);
    ASSERT_TRUE(StartWaiting());
    const UniqueHandle wake(OpenEventA(EVENT_MODIFY_STATE, FALSE, wake_name_.c_str()));
    // Fifty wakes spread over at least about 100 ms give the waiter many chances to return wrongly
    // while the lock is held.
    for (int i = 0; i < 50; ++i) {
      SetEvent(wake.get());
      Sleep(2);
    }
    EXPECT_FALSE(TakenNow());
    if (asked_to_end) {
      // A wake and the request are both set while the lock is still held: the wait must end in the
      // failure for the request, not go back to sleep.
      SetEvent(wake.get());
      SetEvent(stop_.get());
      EXPECT_FALSE(Taken());
      EXPECT_EQ(failure_, "gave up waiting for the lock on " + path_ + ": asked to end");
      UnlockFile(holder_.get());
    } else {
      UnlockFile(holder_.get());
      EXPECT_TRUE(Taken()) << failure_;
      // Without this unlock the next pass would wait at its first LockFile, which is given no
      // event that could end it.
      UnlockFile(waiter_.get());
    }
  }
}

// The fields run from the largest unit to the smallest, so comparing tuples compares times. The
// day of the week is left out, as it would upset that order.
auto AsTuple(const SYSTEMTIME& t) {
  return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

TEST(WindowsEnv, TheClockIsTheLocalTime) {
  const auto env = NewSystemEnv();
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  const ClockReading now = env->Now();
  GetLocalTime(&after);
  // Brought to the same WORD fields as AsTuple gives; 345,000,000 nanoseconds, for example, become
  // 345 milliseconds. The reading must then lie between the two taken around it, with equality
  // allowed because the calls can fall in one millisecond.
  const auto reading = std::make_tuple(static_cast<WORD>(now.year), static_cast<WORD>(now.month),
                                       static_cast<WORD>(now.day), static_cast<WORD>(now.hour),
                                       static_cast<WORD>(now.minute), static_cast<WORD>(now.second),
                                       static_cast<WORD>(now.nanosecond / 1'000'000));
  EXPECT_LE(AsTuple(before), reading);
  EXPECT_LE(reading, AsTuple(after));
  // The system's clock gives whole milliseconds, so nothing finer may appear in the reading.
  EXPECT_EQ(now.nanosecond % 1'000'000, 0);
}

TEST(WindowsEnv, EnvironmentNamesMatchWithoutRegardToCase) {
  const auto env = NewSystemEnv();
  // Longer than the 256 bytes GetEnvironment starts with, so its second round is needed: the first
  // call reports 1001, the size with the closing zero, and the second, with a buffer of 1001,
  // returns 1000.
  const std::string long_value(1000, 'v');
  SetEnvironmentVariableA("DupWard_Test_Long", long_value.c_str());
  SetEnvironmentVariableA("DupWard_Test_Empty", "");
  EXPECT_EQ(env->GetEnvironment("DUPWARD_TEST_LONG"), long_value);
  EXPECT_EQ(env->GetEnvironment("dupward_test_long"), long_value);
  // The system reports length 0 both for an empty variable and for a missing one; only the last
  // error tells them apart. An empty value must therefore not come back as nullopt.
  EXPECT_EQ(env->GetEnvironment("DUPWARD_TEST_EMPTY"), std::string());
  EXPECT_EQ(env->GetEnvironment("DUPWARD_TEST_MISSING"), std::nullopt);
  // A null value deletes the variable, so later tests in this process do not see it.
  SetEnvironmentVariableA("DupWard_Test_Long", nullptr);
  SetEnvironmentVariableA("DupWard_Test_Empty", nullptr);
}

TEST(WindowsEnv, TheInterpreterGetsOneCommandLineAndGivesItsStatus) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  const std::string log = dir.path() + "\\COMMANDS.LOG";
  // The program started below inherits these two variables, so they must be set before Run; they
  // name the log it writes and the status it ends with.
  SetEnvironmentVariableA("DUPWARD_COMMAND_LOG", log.c_str());
  SetEnvironmentVariableA("DUPWARD_STAND_IN_STATUS", "7");
  const std::unique_ptr<Program> interpreter = env->FindProgram(TRUE_BINARY);
  EXPECT_EQ(interpreter->Run("ECHO Allowed Per Phone Number... >> COM2"), 7);
  EXPECT_EQ(interpreter->Run("EXIT"), 7);
  SetEnvironmentVariableA("DUPWARD_COMMAND_LOG", nullptr);
  SetEnvironmentVariableA("DUPWARD_STAND_IN_STATUS", nullptr);
  const std::string program = "\"" + std::string(TRUE_BINARY) + "\"";
  // Each run adds one line: the program's path in quotes, /C, then the command as given. The ">>
  // COM2" has to arrive as plain text in the command line, not be acted on along the way.
  EXPECT_EQ(ReadWholeFile(log),
            program + " /C ECHO Allowed Per Phone Number... >> COM2\n" + program + " /C EXIT\n");
}

TEST(WindowsEnv, AnInterpreterThatCannotStartIsAFailureInTheSystemsWords) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  WriteWholeFile("PLAIN.COM", "not a program");
  fs::create_directory("DIR.EXE");
  // Checks the fixed start of the message and that more than three characters of the system's own
  // text follow it.
  const auto starts_as_failure = [](const std::string& program, const std::string& text) {
    const std::string start = "cannot start the command interpreter " + program + ": ";
    return text.starts_with(start) && text.size() > start.size() + 3;
  };
  // Found out before anything is started.
  for (const std::string program : {"MISSING.EXE", "DIR.EXE", "\\COMMAND.COM", "NUL"}) {
    // FindProgram alone must fail for these names; Run is never reached.
    const std::string text = FailureText([&] { env->FindProgram(program); });
    EXPECT_TRUE(starts_as_failure(program, text)) << text;
  }
  EXPECT_EQ(FailureText([&] { env->FindProgram(""); }), "unusable file name \"\"");
  EXPECT_EQ(FailureText([&] { env->FindProgram("CMD\".EXE"); }),
            "unusable file name \"CMD\".EXE\"");
  // Whether a file is a program, Windows says only when it starts it (with
  // NTVDM a .COM file needs no header).  Wine hands a DOS program to a
  // runner of its own, which ends with a failing status.
  const std::unique_ptr<Program> plain = env->FindProgram("PLAIN.COM");
  // Stays empty when Run throws, and `text` then holds the failure. When Run returns, `text` is
  // "(no failure)" and the status must be other than 0. Either outcome passes.
  std::optional<int> status;
  const std::string text = FailureText([&] { status = plain->Run("EXIT"); });
  EXPECT_TRUE(starts_as_failure("PLAIN.COM", text) || (status && *status != 0)) << text;
}

}  // namespace
}  // namespace dupward
