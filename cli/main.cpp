// vermilux-cli: the imaging core from the shell.
//
//   vermilux-cli INPUT [OPERATION...] -o OUTPUT   load by content, apply the operations in
//                                                 order, save by the output's extension
//   vermilux-cli info FILE                        print "FORMAT WIDTHxHEIGHT"
//   vermilux-cli thumbs DIR [--sort KEY]          make or check DIR's thumbnail cache
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "cli/ThumbsCommand.h"
#include "imaging/PictureCodecs.h"
#include "imaging/XBitmap.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

constexpr char kUsage[] =
    "usage: vermilux-cli INPUT [OPERATION...] -o OUTPUT\n"
    "       vermilux-cli info FILE\n"
    "       vermilux-cli thumbs DIR [--threads N] [--sort name|date|type|size] [--descending]\n"
    "       vermilux-cli --help | --version\n"
    "INPUT is read as a Windows bitmap, JPEG or GIF by its content; OUTPUT is written as\n"
    "BMP (.bmp or no extension), JPEG (.jpg, .jpeg) or GIF (.gif).\n";

int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "vermilux-cli: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

int Failed(const std::string& message) {
  std::fprintf(stderr, "vermilux-cli: %s\n", message.c_str());
  return kExitFailed;
}

/// One operation of the pipeline between INPUT and -o: its switch, the number of values that
/// follow it, a line of help, and the work on the picture.
struct TOperation {
  const char* Switch;
  int ValueCount;
  const char* Help;
  void (*Apply)(vl::TEffectsBitmap& picture, std::span<const std::string> values);
};

/// The operations, looked up by switch; each new one is one more entry here.
constexpr TOperation kOperations[] = {
    {nullptr, 0, nullptr, nullptr},  // end of the table
};

const TOperation* FindOperation(const std::string& name) {
  for (const TOperation& op : kOperations)
    if (op.Switch && name == op.Switch) return &op;
  return nullptr;
}

struct TStep {
  const TOperation* Operation;
  std::vector<std::string> Values;
};

int Info(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("info takes one FILE");
  vl::TXBitmap picture;
  try {
    const vl::TPictureFormat format = picture.LoadFromFile(args[1]);
    std::printf("%s %dx%d", vl::PictureFormatName(format), picture.Width(), picture.Height());
    if (const auto* gif = dynamic_cast<const vl::TGifLoadOptions*>(picture.LoadOptions());
        gif && gif->Transparent)
      std::printf(" transparent=#%02X%02X%02X", vl::RedOf(gif->TransparentColour),
                  vl::GreenOf(gif->TransparentColour), vl::BlueOf(gif->TransparentColour));
    std::printf("\n");
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
  return kExitOk;
}

int Convert(const std::vector<std::string>& args) {
  const std::string& input = args[0];
  std::string output;
  std::vector<TStep> steps;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) return Usage("-o needs an OUTPUT file");
      if (!output.empty()) return Usage("-o given twice");
      output = args[++i];
      continue;
    }
    const TOperation* op = FindOperation(args[i]);
    if (!op) return Usage("unknown operation: " + args[i]);
    if (args.size() - 1 - i < static_cast<std::size_t>(op->ValueCount))
      return Usage(args[i] + " needs " + std::to_string(op->ValueCount) + " value(s)");
    TStep step{op, {}};
    for (int k = 0; k < op->ValueCount; ++k)
      step.Values.push_back(args[++i]);
    steps.push_back(std::move(step));
  }
  if (output.empty()) return Usage("no OUTPUT given (-o OUTPUT)");
  try {
    vl::TEffectsBitmap picture;
    picture.LoadFromFile(input);
    for (const TStep& step : steps)
      step.Operation->Apply(picture, step.Values);
    picture.SaveToFile(output);
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command given");
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, stdout);
    for (const TOperation& op : kOperations)
      if (op.Switch) std::printf("  %-24s %s\n", op.Switch, op.Help);
    return kExitOk;
  }
  if (args[0] == "--version") {
    std::puts("vermilux-cli 2.2.7");
    return kExitOk;
  }
  if (args[0] == "info") return Info(args);
  if (args[0] == "thumbs") return vlcli::Thumbs(args);
  if (!args[0].empty() && args[0][0] == '-') return Usage("unknown command: " + args[0]);
  return Convert(args);
}
