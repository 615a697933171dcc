// cli: vantrel-cli, the command line companion of the window: make writes the GIF; info,
// frames and decode show what a file holds.
//
// Shared pieces of the command line: exit statuses, messages, argument parsing helpers and
// the progress bar.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitPartial = 1;   // some frames could not be used; the output holds the others
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNothing = 3;   // nothing written

int RunMake(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunFrames(const std::vector<std::string>& args);
int RunDecode(const std::vector<std::string>& args);

// "vantrel-cli <command>: <text>" on stderr.
void Error(const std::string& command, const std::string& text);
// A usage error: the message, a pointer to --help, status 2.
int UsageError(const std::string& command, const std::string& text);

// A whole decimal number within [min, max]; false for anything else.
bool ParseInt(const std::string& text, int64_t min, int64_t max, int& out);

// A decimal number ("2", "0.5", "29.97") within [min, max]; false for anything else.
bool ParseDecimal(const std::string& text, double min, double max, double& out);

// Walks the arguments of one command: options (with their values) and operands.
class TArgs {
 public:
  explicit TArgs(const std::vector<std::string>& args) : args_(args) {}
  // The next argument, or false at the end. After "--" every argument is an operand.
  bool Next(std::string& arg);
  bool IsOption(const std::string& arg) const { return !operandsOnly_ && arg.size() > 1 && arg[0] == '-'; }
  // The value of an option given as "--name value" or "--name=value" (or "-X value").
  bool Value(const std::string& arg, std::string& value);

 private:
  const std::vector<std::string>& args_;
  size_t pos_ = 0;
  bool operandsOnly_ = false;
  std::string inlineValue_;
  bool hasInline_ = false;
};

// The option name of an argument ("--width=3" -> "--width").
std::string OptionName(const std::string& arg);

// A one-line bar on stderr, drawn only when stderr is a terminal and not silenced.
class TProgressBar {
 public:
  TProgressBar(bool enabled, std::string label);
  ~TProgressBar();
  void Update(int done, int total);
  void Finish();

 private:
  bool enabled_;
  std::string label_;
  int lastWidth_ = -1;
  bool drawn_ = false;
};

bool StderrIsTerminal();

// Text for JSON strings (quotes included).
std::string JsonString(const std::string& text);

}  // namespace vantrel::cli
