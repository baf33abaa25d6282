/*
 * Runs the two echo writers against real files, a FIFO and a pseudo-terminal, and checks how a
 * port's environment entry becomes a device path. The file cases use bare names, so they depend on
 * the scratch directory being the current one, while the device cases pass full paths. Failed
 * writes must surface as a thrown Failure, and some cases also check that no stray file is left.
 */
#include "echo_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/com_port.h"
#include "platform/failure.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"

namespace dupward::doscmd {
namespace {

namespace fs = std::filesystem;

TEST(ComPortDevicePathTest, TheEnvironmentEntryAndNoDefault) {
  EXPECT_EQ(ComPortDevicePath(1, std::nullopt), std::nullopt);
  EXPECT_EQ(ComPortDevicePath(4, std::string()), std::nullopt);
  EXPECT_EQ(ComPortDevicePath(2, std::string("/dev/pts/7")), "/dev/pts/7");
  EXPECT_EQ(UnmappedPortMessage(3),
            "COM3 is not mapped: set COM3 to the caller's device in the door's command: "
            "COM3=$(tty) when the BBS gives the door the caller's terminal, or the node's serial "
            "device, such as COM3=/dev/ttyS2 for a modem");
}

// In the final Ctrl-Z case the old file has 6 bytes and the last one is the mark, so writing
// starts at offset 5 and the result is 10 bytes. The literal with the earlier mark is split
// because c and d are hex digits and would otherwise join the \x1a escape.
TEST(WriteToDosFileTest, AppendCreatesOrExtendsOverwritingOnlyAFinalCtrlZ) {
  const struct {
    const char* what;
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {"missing file is created", std::nullopt, "Hi \r\n"},
      {"empty file", "", "Hi \r\n"},
      {"text without line end", "abc", "abcHi \r\n"},
      {"final Ctrl-Z is overwritten", "abc\r\n\x1a", "abc\r\nHi \r\n"},
      {"earlier Ctrl-Z stays",
       "ab\x1a"
       "cd",
       "ab\x1a"
       "cdHi \r\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.before) WriteWholeFile("CAPTURE.TXT", *c.before);
    WriteToDosFile("C:capture.txt", "Hi \r\n", FileRedirection::kAppend);
    // An existing file is found whatever the case; a new one takes the name given.
    EXPECT_EQ(ReadWholeFile(c.before ? "CAPTURE.TXT" : "capture.txt"), c.after) << c.what;
    // A count of one proves that the lower-case name did not create a second file beside
    // CAPTURE.TXT.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << c.what;
  }
}

TEST(WriteToDosFileTest, ReplaceEmptiesOrCreates) {
  ScratchDir dir;
  // The old content is longer than the new, so a missed truncation would leave a visible tail.
  WriteWholeFile("OUT.TXT", "a much longer old content\x1a");
  WriteToDosFile("OUT.TXT", "x\r\n", FileRedirection::kReplace);
  EXPECT_EQ(ReadWholeFile("OUT.TXT"), "x\r\n");
  WriteToDosFile("NEW.TXT", "y\r\n", FileRedirection::kReplace);
  EXPECT_EQ(ReadWholeFile("NEW.TXT"), "y\r\n");
}

TEST(WriteToDosFileTest, UnusableNamesAndDirectoriesFail) {
  ScratchDir dir;
  fs::create_directory("SUB");
  for (const char* name : {"A+B.TXT", "SUB", "NOWHERE\\X.TXT", ""}) {
    EXPECT_THROW(WriteToDosFile(name, "x\r\n", FileRedirection::kAppend), Failure) << name;
  }
  EXPECT_FALSE(FileExists("A+B.TXT"));
}

TEST(WriteToDeviceTest, NeverCreatesAPathThatIsNotThere) {
  ScratchDir dir;
  EXPECT_THROW(WriteToDevice(dir.path() + "/ttyS9", "x\r\n"), Failure);
  EXPECT_FALSE(FileExists("ttyS9"));
  fs::create_directory("dir");
  EXPECT_THROW(WriteToDevice(dir.path() + "/dir", "x\r\n"), Failure);
}

TEST(WriteToDeviceTest, ACaptureFileGetsTheBytesAtItsEnd) {
  ScratchDir dir;
  WriteWholeFile("COM1.OUT", "earlier\r\n");
  WriteToDevice(dir.path() + "/COM1.OUT", "x \r\n");
  EXPECT_EQ(ReadWholeFile("COM1.OUT"), "earlier\r\nx \r\n");
}

// A non-blocking write-only open of a FIFO fails when nobody reads it, where a blocking open would
// hang the test.
TEST(WriteToDeviceTest, AFifoWithoutReaderFailsAtOnce) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo("line", 0600), 0);
  EXPECT_THROW(WriteToDevice(dir.path() + "/line", "x\r\n"), Failure);
}

TEST(WriteToDeviceTest, ReachesTheFarEndOfAPseudoTerminal) {
  doscmd::PseudoTerminal line;
  WriteToDevice(line.slave_name(), "Hello \r\n");
  EXPECT_EQ(line.Drain(), "Hello \r\n");
}

TEST(WriteToDeviceTest, GivesUpOnALineThatTakesNoMore) {
  doscmd::PseudoTerminal line;
  line.FillSlave();
  // The slave has no room left, so poll() runs out after 200 ms instead of the default 5000.
  EXPECT_THROW(WriteToDevice(line.slave_name(), "x\r\n", 200), Failure);
}

}  // namespace
}  // namespace dupward::doscmd
