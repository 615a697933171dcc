// vantrel-cli: turns pictures into an animated GIF from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "cli_common.h"

namespace {

const char kUsage[] =
    "usage: vantrel-cli COMMAND [OPTIONS]\n\n"
    "Turns pictures into one looping animated GIF.\n\n"
    "commands:\n"
    "  make    -o OUT.gif [options] INPUT...   write an animated GIF\n"
    "  info    [--json] FILE...               describe files\n"
    "  frames  FILE                           list the frames a file gives\n"
    "  decode  FILE [--frame N] -o OUT.pam    write one frame as PAM/PPM\n\n"
    "Run 'vantrel-cli COMMAND --help' for a command's options.\n"
    "Exit status: 0 done, 1 some frames could not be used, 2 usage error, 3 nothing written.\n";

}  // namespace

// Returns the chosen command's result unchanged as the exit status. Command words match exactly
// and case-sensitively, so "Make" ends as an unknown command.
int main(int argc, char** argv) {
  using namespace vantrel::cli;
  // Must come before argv[1] and argv + 2 are used. Usage goes to stderr here because the call is
  // wrong, but to stdout when help was asked for.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  // Drops the program name and command word: "make -o a.gif b.png" hands RunMake {"-o", "a.gif",
  // "b.png"}. With argc == 2 the vector is empty.
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "make") return RunMake(args);
  if (command == "info") return RunInfo(args);
  if (command == "frames") return RunFrames(args);
  if (command == "decode") return RunDecode(args);
  std::fprintf(stderr, "vantrel-cli: unknown command '%s'\n", command.c_str());
  std::fputs("Run 'vantrel-cli --help' for the commands.\n", stderr);
  return kExitUsage;
}
