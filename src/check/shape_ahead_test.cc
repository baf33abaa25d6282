#include "check/shape_ahead.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doubles/mem_env.h"
#include "platform/env_wrapper.h"
#include "platform/failure.h"

namespace dupward {
namespace {

// Over a MemEnv (whose locks keep other handles out, as Windows' do, so the
// shape is never read beside the call): windows that fail at their release
// once `windows_fail` is set, as a window of a file that shrank meanwhile
// does.
class FailingWindowsEnv final : public EnvWrapper {
 public:
  FailingWindowsEnv() : EnvWrapper(memory) {}

  std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override {
    return std::make_unique<WindowFile>(EnvWrapper::Open(name, mode), windows_fail);
  }

  MemEnv memory;
  bool windows_fail = false;

 private:
  class FailingWindow final : public MappedWindow {
   public:
    explicit FailingWindow(std::unique_ptr<MappedWindow> window) : window_(std::move(window)) {}
    unsigned char* data() override { return window_->data(); }
    size_t size() const override { return window_->size(); }
    void Release() override { throw Failure("the file shrank while it was mapped"); }

   private:
    std::unique_ptr<MappedWindow> window_;
  };

  class WindowFile final : public FileWrapper {
   public:
    WindowFile(std::unique_ptr<File> file, bool fail) : FileWrapper(std::move(file)), fail_(fail) {}
    std::unique_ptr<MappedWindow> MapWindow(uint64_t offset, size_t length,
                                            size_t margin) override {
      std::unique_ptr<MappedWindow> window = target().MapWindow(offset, length, margin);
      if (!fail_ || !window) return window;
      return std::make_unique<FailingWindow>(std::move(window));
    }

   private:
    bool fail_;
  };
};

// The counts that tell the two versions of the file below apart, wherever
// the one ends and the other begins.
std::vector<uint64_t> Counts(const TextShape& shape) {
  return {shape.size, shape.cr_lf, shape.lone_lf, shape.lines, shape.place.offset};
}

// Reads the whole of `file` from where it stands, `step` bytes a read.
void ReadToTheEnd(File& file, size_t step) {
  std::vector<char> buffer(step);
  while (file.Read(buffer.data(), buffer.size()) > 0) {
  }
}

// What the call read of DUPWARD.DAT without its lock is taken into the
// shape as it was read, and everything else is read from the file after the
// call: what it read under the lock (which must not be held longer for the
// shape), what it read again or out of order, what a window it could not
// read through held, and all of it when the file was replaced meanwhile.
// The test changes the file after the call, so the shape shows which bytes
// came from where.
TEST(ShapeAhead, TakesWhatTheCallReadBeforeItsLockAndReadsTheRestItself) {
  std::string before, after;
  while (before.size() < 7000) {
    before += "55512\r\n";
    after += "5551\n\r\n";  // as long, with a lone LF in each line
  }
  const uint64_t size = before.size();
  const struct {
    const char* what;
    std::function<void(File&)> call;
    // How many bytes of `before` the shape holds, the rest being `after`'s.
    uint64_t taken;
    bool windows_fail = false;
    bool replaced = false;  // another file is renamed over DUPWARD.DAT
  } cases[] = {
      {"nothing read", [](File&) {}, 0},
      {"read whole before the lock",
       [](File& file) {
         ReadToTheEnd(file, 999);
         file.Lock();
       },
       size},
      {"read in part, the rest under the lock",
       [](File& file) {
         std::vector<char> buffer(3501);
         file.Read(buffer.data(), buffer.size());
         file.Lock();
         ReadToTheEnd(file, 999);
       },
       3501},
      {"read whole, and again under the lock",
       [](File& file) {
         ReadToTheEnd(file, 4096);
         file.Lock();
         file.Seek(0);
         ReadToTheEnd(file, 4096);
       },
       size},
      {"read whole, then back near the end for a Ctrl-Z",
       [size](File& file) {
         ReadToTheEnd(file, 4096);
         file.Seek(size - 100);
         ReadToTheEnd(file, 4096);
       },
       size},
      {"read further on first, then from the start",
       [](File& file) {
         file.Seek(2000);
         ReadToTheEnd(file, 500);
         file.Seek(0);
         ReadToTheEnd(file, 1000);
       },
       size},
      {"read over what it had read",
       [](File& file) {
         std::vector<char> buffer(3000);
         file.Read(buffer.data(), 2000);
         file.Seek(1500);
         file.Read(buffer.data(), 3000);
       },
       4500},
      {"mapped and released",
       [](File& file) { file.MapWindow(0, 2 * kMapWindowAlignment, 64)->Release(); }, size},
      {"mapped and released under the lock",
       [](File& file) {
         file.Lock();
         file.MapWindow(0, 2 * kMapWindowAlignment, 64)->Release();
       },
       0},
      {"mapped, not read through",
       [](File& file) {
         try {
           file.MapWindow(0, 2 * kMapWindowAlignment, 64)->Release();
         } catch (const Failure&) {
         }
       },
       0, true},
      {"read whole, then replaced", [](File& file) { ReadToTheEnd(file, 999); }, 0, false, true},
  };
  for (const auto& c : cases) {
    FailingWindowsEnv env;
    env.memory.WriteFile("DUPWARD.DAT", before);
    env.windows_fail = c.windows_fail;
    TextShape shape;
    {
      ShapeAhead ahead(env, "DUPWARD.DAT");
      {
        const std::unique_ptr<File> file = ahead.paced_env().Open("DUPWARD.DAT", OpenMode::kRead);
        c.call(*file);
        file->Close();
      }
      if (c.replaced) {
        env.memory.WriteFile("DUPWARD.NEW", after);
        env.memory.RenameOver("DUPWARD.NEW", "DUPWARD.DAT");
      } else {
        env.memory.WriteFile("DUPWARD.DAT", after);
      }
      env.windows_fail = false;
      ahead.Take(shape)->Close();
    }
    MemEnv expected;
    expected.WriteFile("F", before.substr(0, c.taken) + after.substr(c.taken));
    EXPECT_EQ(Counts(shape), Counts(ShapeOf(*expected.Open("F", OpenMode::kRead)))) << c.what;
  }
}

}  // namespace
}  // namespace dupward
