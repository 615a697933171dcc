// vantrel-cli: turns pictures into an animated GIF from the command line.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::puts("usage: vantrel-cli COMMAND [OPTIONS]\n\n"
              "Turns pictures into one looping animated GIF.\n\n"
              "commands:\n"
              "  make    -o OUT.gif [options] INPUT...   write an animated GIF\n"
              "  info    [--json] FILE...               describe files\n"
              "  frames  FILE                           list the frames a file gives\n"
              "  decode  FILE [--frame N] -o OUT.pam    write one frame as PAM/PPM\n\n"
              "Run 'vantrel-cli COMMAND --help' for a command's options.");
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "vantrel-cli: unknown command '%s'\n", argv[1]);
  return 2;
}
