// doscmd: a stand-in for the DOS command interpreter, enough of it for a BBS
// door that tells its caller things with "ECHO <text> >> COM<n>".  A sysop on
// Linux points COMSPEC at it and COM1..COM4 at the callers' lines.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "echo_target.h"
#include "platform/com_port.h"
#include "platform/env.h"
#include "platform/failure.h"

namespace {

class SystemOutputs final : public dupward::doscmd::EchoOutputs {
 public:
  SystemOutputs() : env_(dupward::NewSystemEnv()) {}

  void WriteStandardOutput(std::string_view bytes) override { env_->WriteStdout(bytes); }
  void WriteStandardError(std::string_view bytes) override { env_->WriteStderr(bytes); }
  void WriteComPort(int port, std::string_view bytes) override {
    const std::string variable = "COM" + std::to_string(port);
    const std::optional<std::string> device =
        dupward::ComPortDevicePath(port, env_->GetEnvironment(variable));
    // Refused before anything is opened: guessing a device could send this
    // caller's text down another caller's line.
    if (!device) throw dupward::Failure(dupward::UnmappedPortMessage(port));
    dupward::doscmd::WriteToDevice(*device, bytes);
  }
  void WriteFile(std::string_view dos_name, std::string_view bytes, bool append) override {
    using dupward::doscmd::FileRedirection;
    dupward::doscmd::WriteToDosFile(dos_name, bytes,
                                    append ? FileRedirection::kAppend : FileRedirection::kReplace);
  }

 private:
  std::unique_ptr<dupward::Env> env_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  SystemOutputs outputs;
  return dupward::doscmd::RunDoscmd(args, outputs);
}
