// Feeds each file named on the command line (or each file of a named directory) to the fuzz
// entry once, so the corpus and every saved crash run as an ordinary test.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg = argv[i];
    auto feed = [&](const std::filesystem::path& p) {
      const std::string bytes = vltest::ReadFileBytes(p.string());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++count;
    };
    if (std::filesystem::is_directory(arg)) {
      for (const auto& f : std::filesystem::directory_iterator(arg))
        if (f.is_regular_file()) feed(f.path());
    } else {
      feed(arg);
    }
  }
  std::printf("%d inputs\n", count);
  return count > 0 ? 0 : 1;
}
