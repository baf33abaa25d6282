// The Windows env on the real system (under Wine in the test run): names with
// drive letters and in any case, what cannot be opened, a lock between two
// processes, the clock, the environment and the command interpreter.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>

#include "platform/env.h"
#include "platform/failure.h"
#include "program_runner.h"
#include "scratch_dir.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

// The test prefix maps drive T: to a folder of its own.
constexpr char kTestDrive[] = "T:";

std::string Contents(Env& env, const std::string& name) {
  auto file = env.Open(name, OpenMode::kRead);
  std::string bytes(64, '\0');
  bytes.resize(file->Read(bytes.data(), bytes.size()));
  file->Close();
  return bytes;
}

std::string FailureText(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TEST(WindowsEnv, DriveLettersSeparatorsAndAnyCaseReachTheSameFile) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  const std::string folder =
      std::string(kTestDrive) + "\\" + fs::path(dir.path()).filename().string();
  fs::create_directories(folder + "\\Bbs\\Node1");
  struct RemovedAtTheEnd {
    ~RemovedAtTheEnd() {
      std::error_code ignored;
      fs::current_path(back, ignored);
      fs::remove_all(folder, ignored);
    }
    std::string folder;
    fs::path back = fs::current_path();
  } cleanup{folder};

  env->Open(folder + "\\BBS\\NODE1\\TRIBBS.SYS", OpenMode::kReadWrite)->Write("drop", 4);
  EXPECT_EQ(fs::directory_iterator(folder + "\\Bbs\\Node1")->path().filename(), "TRIBBS.SYS");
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
  const std::string pipe_name = "\\\\.\\pipe\\dupward-" + fs::path(dir.path()).filename().string();
  const HANDLE pipe = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                       512, 512, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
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
    const OpenMode mode =
        std::string(name) == "MISSING.DAT" ? OpenMode::kRead : OpenMode::kReadWrite;
    const std::string text = FailureText([&] { env->Open(name, mode); });
    const std::string start = "cannot open " + std::string(name) + ": ";
    EXPECT_TRUE(text.starts_with(start) && text.size() > start.size() + 3) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
  EXPECT_FALSE(fs::exists("MISSING.DAT"));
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
  EXPECT_EQ(RunProgram(LOCK_PROBE_BINARY, dir.path(), probe).output, "lock refused\r\n");
  holder->Close();
  EXPECT_EQ(RunProgram(LOCK_PROBE_BINARY, dir.path(), probe).output, "lock taken\r\n");
}

TEST(WindowsEnv, ALockWaitsForTheHolderToLetGo) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  auto holder = env->Open("DUPWARD.DAT", OpenMode::kReadWrite);
  holder->Lock();
  auto waiter = env->Open("dupward.dat", OpenMode::kReadWrite);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder->Close();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(waiter->Lock());
  const auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(20));
  waiter->Close();
}

auto AsTuple(const SYSTEMTIME& t) {
  return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

TEST(WindowsEnv, TheClockIsTheLocalTime) {
  const auto env = NewSystemEnv();
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  const ClockReading now = env->Now();
  GetLocalTime(&after);
  const auto reading = std::make_tuple(static_cast<WORD>(now.year), static_cast<WORD>(now.month),
                                       static_cast<WORD>(now.day), static_cast<WORD>(now.hour),
                                       static_cast<WORD>(now.minute), static_cast<WORD>(now.second),
                                       static_cast<WORD>(now.nanosecond / 1'000'000));
  EXPECT_LE(AsTuple(before), reading);
  EXPECT_LE(reading, AsTuple(after));
  EXPECT_EQ(now.nanosecond % 1'000'000, 0);
}

TEST(WindowsEnv, EnvironmentNamesMatchWithoutRegardToCase) {
  const auto env = NewSystemEnv();
  const std::string long_value(1000, 'v');
  SetEnvironmentVariableA("DupWard_Test_Long", long_value.c_str());
  SetEnvironmentVariableA("DupWard_Test_Empty", "");
  EXPECT_EQ(env->GetEnvironment("DUPWARD_TEST_LONG"), long_value);
  EXPECT_EQ(env->GetEnvironment("dupward_test_long"), long_value);
  EXPECT_EQ(env->GetEnvironment("DUPWARD_TEST_EMPTY"), std::string());
  EXPECT_EQ(env->GetEnvironment("DUPWARD_TEST_MISSING"), std::nullopt);
  SetEnvironmentVariableA("DupWard_Test_Long", nullptr);
  SetEnvironmentVariableA("DupWard_Test_Empty", nullptr);
}

TEST(WindowsEnv, TheInterpreterGetsOneCommandLineAndItsStatusIsNotLookedAt) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  const std::string log = dir.path() + "\\COMMANDS.LOG";
  SetEnvironmentVariableA("DUPWARD_COMMAND_LOG", log.c_str());
  SetEnvironmentVariableA("DUPWARD_STAND_IN_STATUS", "7");
  EXPECT_NO_THROW(env->RunCommand(TRUE_BINARY, "ECHO Allowed Per Phone Number... >> COM2"));
  EXPECT_NO_THROW(env->RunCommand(TRUE_BINARY, "EXIT"));
  SetEnvironmentVariableA("DUPWARD_COMMAND_LOG", nullptr);
  SetEnvironmentVariableA("DUPWARD_STAND_IN_STATUS", nullptr);
  const std::string program = "\"" + std::string(TRUE_BINARY) + "\"";
  EXPECT_EQ(ReadWholeFile(log),
            program + " /C ECHO Allowed Per Phone Number... >> COM2\n" + program + " /C EXIT\n");
}

TEST(WindowsEnv, AnInterpreterThatCannotStartIsAFailureInTheSystemsWords) {
  ScratchDir dir;
  const auto env = NewSystemEnv();
  WriteWholeFile("PLAIN.COM", "not a program");
  fs::create_directory("DIR.EXE");
  for (const std::string program : {"MISSING.EXE", "PLAIN.COM", "DIR.EXE", "\\COMMAND.COM"}) {
    const std::string text = FailureText([&] { env->RunCommand(program, "EXIT"); });
    const std::string start = "cannot start the command interpreter " + program + ": ";
    EXPECT_TRUE(text.starts_with(start) && text.size() > start.size() + 3) << text;
  }
  EXPECT_EQ(FailureText([&] { env->RunCommand("", "EXIT"); }), "unusable file name \"\"");
  EXPECT_EQ(FailureText([&] { env->RunCommand("CMD\".EXE", "EXIT"); }),
            "unusable file name \"CMD\".EXE\"");
}

}  // namespace
}  // namespace dupward
