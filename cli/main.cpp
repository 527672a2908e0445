// vermilux-cli: the imaging core from the shell.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;

constexpr char kUsage[] = "usage: vermilux-cli --help | --version\n";

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "vermilux-cli: %s\n", problem);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command given");
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (args[0] == "--version") {
    std::puts("vermilux-cli 2.2.7");
    return kExitOk;
  }
  return Usage(("unknown command: " + args[0]).c_str());
}
